/*
 * Plays the intro video on a fixed-size page of a collection window, with a Start button and a
 * Watch Again button that appears once the video ends. The controller is one lazily made shared
 * instance: its constructor builds the page and opens and starts the movie, initializeWithWindow
 * adds the page to one window, and discard takes it out and drops the shared pointer. MovieView
 * gets each decoded picture through the movie's onFrame callback and draws the newest one scaled
 * to fit, or a centred message when the video could not be opened. The buttons reach
 * continuePressed and watchAgain by the selector names listed in actions().
 */
#include "app/hosted/ConnectVideoController.h"

#include "app/base/ActionTable.h"
#include "app/base/Hub.h"
#include "engine/StartupService.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/system/Movie.h"
#include "support/ButtonExtensions.h"
#include "support/Localization.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXContentView.h"
#include "widgets/QXScalableButton.h"

#include <cmath>

using platform::Rect;

namespace {

constexpr std::string_view kViewName = "connectVideo";
// The page: the picture at the video's own size (640 by 360) above the two buttons.
constexpr double kPageWidth = 660, kPageHeight = 430;
// The side margins are 10 + 640 + 10 = 660, and 60 + 360 = 420 leaves 10 under the 430-point top;
// the band below y 60 holds the buttons at y 14.
const Rect kMovieFrame(10, 60, 640, 360);

// The one pointer that instance, instanceExists, releaseInstance and discard all read or reset.
std::shared_ptr<ConnectVideoController>& sharedInstance() {
    static std::shared_ptr<ConnectVideoController> controller;
    return controller;
}

} // namespace

// The movie view.

MovieView::MovieView(const Rect& frame) : platform::View(frame) {}

void MovieView::setMovie(std::shared_ptr<platform::Movie> movie) {
    // Unhook the old movie first so it no longer calls into this view.
    if (movie_)
        movie_->onFrame = nullptr;
    movie_ = std::move(movie);
    if (movie_) {
        // The callback holds a raw pointer to this view, so it must be cleared before the view
        // goes; the controller's destructor does that.
        movie_->onFrame = [this] { pictureArrived(); };
        // Show the picture at the movie's current position at once instead of waiting for the next
        // callback.
        pictureArrived();
    }
}

void MovieView::setMessage(std::string message) {
    message_ = std::move(message);
    setNeedsDisplay(true);
}

void MovieView::pictureArrived() {
    auto frame = movie_ ? movie_->currentFrame() : nullptr;
    // No picture decoded yet: the last image and the count stay as they were.
    if (!frame)
        return;
    image_ = platform::Image::imageWithPixels(frame->width, frame->height, frame->stride,
                                              frame->pixels);
    // Counts each picture taken from the movie, whether or not a redraw happens before the next
    // one.
    ++shown_;
    setNeedsDisplay(true);
}

void MovieView::drawRect(const Rect& /*dirtyRect*/) {
    platform::Color::blackColor().setFill();
    platform::BezierPath::fillRect(bounds());
    if (image_ && image_->isValid()) {
        const auto size = image_->size();
        // The smaller ratio keeps the aspect: a 640×480 picture gives min(1, 0.75) = 0.75, so
        // 480×360 drawn at x round(80) = 80, y 0.
        const double scale =
            std::min(bounds().width() / size.width, bounds().height() / size.height);
        const double w = size.width * scale, h = size.height * scale;
        image_->drawInRect(Rect(std::round((bounds().width() - w) / 2),
                                std::round((bounds().height() - h) / 2), w, h));
    } else if (!message_.empty()) {
        platform::TextAttributes attributes;
        attributes.font = platform::Font::systemFontOfSize(13);
        attributes.foregroundColor = platform::Color::whiteColor();
        const auto size = platform::sizeWithAttributes(message_, attributes);
        platform::drawAtPoint(message_,
                              {std::round((bounds().width() - size.width) / 2),
                               std::round((bounds().height() - size.height) / 2)},
                              attributes);
    }
}

// The controller.

std::shared_ptr<ConnectVideoController> ConnectVideoController::instance() {
    auto& shared = sharedInstance();
    // After releaseInstance or discard, the next call builds a new page and opens and starts the
    // video again.
    if (!shared)
        shared = std::make_shared<ConnectVideoController>(StartupService::instance().introVideoFile());
    return shared;
}

bool ConnectVideoController::instanceExists() {
    return sharedInstance() != nullptr;
}

void ConnectVideoController::releaseInstance() {
    sharedInstance().reset();
}

ConnectVideoController::ConnectVideoController(std::filesystem::path videoFile) {
    // The view first: openMovie writes its message or movie into movieView_.
    buildView();
    openMovie(videoFile);
}

ConnectVideoController::~ConnectVideoController() {
    // Both callbacks hold raw pointers (onEnd to this controller, onFrame to the movie view), so
    // they are cleared before those objects go.
    if (movie_) {
        movie_->onEnd = nullptr;
        movie_->onFrame = nullptr;
    }
}

void ConnectVideoController::buildView() {
    myView_ = platform::make<QXContentView>(Rect(0, 0, kPageWidth, kPageHeight));
    // Equal minimum and maximum sizes keep the page at exactly 660 by 430.
    myView_->setMinimumSize({kPageWidth, kPageHeight});
    myView_->setMaximumSize({kPageWidth, kPageHeight});
    movieView_ = std::make_shared<MovieView>(kMovieFrame);
    myView_->addSubview(movieView_);

    launchButton_ = std::make_shared<QXScalableButton>(Rect(kPageWidth - 170, 14, 160, 32));
    launchButton_->setTitle(
        QXLS("msg.connect.videoWindow.launchButton", "Start ${PRODUCT_NAME}"));
    launchButton_->setTarget(this);
    launchButton_->setAction("continue:");
    // Return presses Start.
    launchButton_->setKeyEquivalent("\r");
    watchAgainButton_ = std::make_shared<QXScalableButton>(Rect(kPageWidth - 340, 14, 160, 32));
    watchAgainButton_->setTitle(QXLS("msg.connect.videoWindow.watchAgain", "Watch Again"));
    watchAgainButton_->setTarget(this);
    watchAgainButton_->setAction("watchAgain:");
    for (auto* button : {launchButton_.get(), watchAgainButton_.get()}) {
        OrvantaExtensions::setTextColor(*button, platform::Color::blackColor());
        myView_->addSubview(button->shared_from_this());
    }
    launchButton_->setHidden(false);
    // Watch Again stays hidden until movieDidEnd shows it.
    watchAgainButton_->setHidden(true);
}

// Opens the video and plays it from half a second in. A video that cannot be opened plays
// nothing: the page says so and Start still goes on.
void ConnectVideoController::openMovie(const std::filesystem::path& file) {
    movie_ = platform::Movie::open(file, &openError_);
    if (!movie_) {
        // The open call may fail without giving a reason, so a default reason is logged.
        if (openError_.empty())
            openError_ = "the video cannot be opened";
        platform::Log("intro video " + file.string() + ": " + openError_);
        movieView_->setMessage(
            QXLS("msg.connect.videoWindow.cannotPlay", "The video cannot be played."));
        return;
    }
    // Seeking before setMovie makes the first picture shown the one at half a second.
    movie_->setCurrentTime(0.5);
    movieView_->setMovie(movie_);
    // A normal end and an error both reach movieDidEnd, so Watch Again appears either way.
    movie_->onEnd = [this](const std::string& error) {
        if (!error.empty())
            platform::Log("intro video: " + error);
        movieDidEnd();
    };
    movie_->play();
}

bool ConnectVideoController::isPlaying() const {
    return movie_ && movie_->isPlaying();
}

void ConnectVideoController::initializeWithWindow(QXCollectionWindow& window) {
    // Adding the same page twice, or holding a second window, is refused.
    if (window_ || window.indexOfView(myView_.get()) >= 0)
        return;
    window.addView(myView_, std::string(kViewName));
    window_ = &window;
}

void ConnectVideoController::discard(QXCollectionWindow& window) {
    if (&window != window_ || window.indexOfView(myView_.get()) < 0)
        return;
    window.removeView(myView_.get());
    window_ = nullptr;
    if (movie_)
        movie_->pause();
    if (sharedInstance().get() == this) {
        // Moving the pointer out makes instanceExists false at once, while the block's copy keeps
        // the controller alive until the run loop runs it, so the controller is destroyed outside
        // the current call, even when discard runs from one of its own actions.
        auto self = std::move(sharedInstance());
        platform::RunLoop::main().performInModes([self] {}, platform::commonModes());
    }
}

void ConnectVideoController::continuePressed(platform::Object* sender) {
    // The movie is moved to its end before the hub is told the video is finished.
    if (movie_)
        movie_->gotoEnd();
    hub::introVideoFinished(sender);
}

void ConnectVideoController::watchAgain(platform::Object* /*sender*/) {
    // Disabled until the movie ends again, when movieDidEnd enables it.
    watchAgainButton_->setEnabled(false);
    if (movie_)
        movie_->play();
}

void ConnectVideoController::movieDidEnd() {
    watchAgainButton_->setHidden(false);
    watchAgainButton_->setEnabled(true);
    auto& application = platform::Application::sharedApplication();
    platform::Window* main = hub::mainWindow();
    // The main window comes back from the dock only when the application is active, no modal
    // window runs and the window is minimized.
    if (application.isActive() && !application.modalWindow() && main && main->isMiniaturized())
        main->deminiaturize(nullptr);
}

const ActionTable<ConnectVideoController>& ConnectVideoController::actions() {
    // The names must match the actions set on the buttons in buildView.
    static const ActionTable<ConnectVideoController> table{
        {"continue:", &ConnectVideoController::continuePressed},
        {"watchAgain:", &ConnectVideoController::watchAgain},
    };
    return table;
}
