#pragma once

#include "app/base/ActionTable.h"
#include "platform/foundation/Object.h"
#include "platform/kit/Responder.h"
#include "platform/kit/View.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

template <class Owner> class ActionTable;

class QXCollectionWindow;
class QXContentView;
class QXScalableButton;
namespace platform {
class Image;
class Movie;
} // namespace platform

// Draws a movie's current picture, scaled to fit and centred on black; with no movie, a line
// of text saying why.
class MovieView : public platform::View {
public:
    explicit MovieView(const platform::Rect& frame);

    void setMovie(std::shared_ptr<platform::Movie> movie);
    const std::shared_ptr<platform::Movie>& movie() const { return movie_; }
    void setMessage(std::string message);
    // The picture shown last (null before the first), and how many were drawn.
    const std::shared_ptr<platform::Image>& shownImage() const { return image_; }
    unsigned long picturesShown() const { return shown_; }
    // Takes the movie's newest picture and asks to be drawn (the movie tells it).
    void pictureArrived();

    void drawRect(const platform::Rect& dirtyRect) override;

private:
    std::shared_ptr<platform::Movie> movie_;
    std::shared_ptr<platform::Image> image_;
    std::string message_;
    unsigned long shown_ = 0;
};

// The hosted service's intro video, the page "connectVideo" of the main window before the
// engine starts: the engine's video file, decoded by the media framework, plays from half a
// second in; Start ends it at once, Watch again (shown at its end) plays it again.
class ConnectVideoController : public platform::Object,
                               public TableActionTarget<ConnectVideoController> {
public:
    // The shared controller, made on first use (and after a discard): its page is made, the
    // video opened and started.
    static std::shared_ptr<ConnectVideoController> instance();
    static bool instanceExists();
    static void releaseInstance();

    // The video file of `instance()` when none is given: the engine's.
    explicit ConnectVideoController(std::filesystem::path videoFile);
    ~ConnectVideoController() override;
    ConnectVideoController(const ConnectVideoController&) = delete;
    ConnectVideoController& operator=(const ConnectVideoController&) = delete;

    // Only when no window is held and the window has no "connectVideo" page: adds the page and
    // keeps the window (not owned).
    void initializeWithWindow(QXCollectionWindow& window);
    // Only for the window held, while it has the page: takes the page out and ends the shared
    // controller (on the next pass of the run loop, since it may run inside its own action).
    void discard(QXCollectionWindow& window);

    // Actions: "continue:" (Start) and "watchAgain:".
    void continuePressed(platform::Object* sender);
    void watchAgain(platform::Object* sender);
    // The movie played to its end.
    void movieDidEnd();

    bool isPlaying() const;
    QXCollectionWindow* window() const { return window_; }
    const std::shared_ptr<QXContentView>& view() const { return myView_; }
    MovieView* movieView() const { return movieView_.get(); }
    QXScalableButton* launchButton() const { return launchButton_.get(); }
    QXScalableButton* watchAgainButton() const { return watchAgainButton_.get(); }
    // Why the video could not be opened ("" when it plays).
    const std::string& openError() const { return openError_; }

private:
    friend class TableActionTarget<ConnectVideoController>;
    static const ActionTable<ConnectVideoController>& actions();
    void buildView();
    void openMovie(const std::filesystem::path& file);

    std::shared_ptr<QXContentView> myView_;
    std::shared_ptr<MovieView> movieView_;
    std::shared_ptr<QXScalableButton> launchButton_;
    std::shared_ptr<QXScalableButton> watchAgainButton_;
    QXCollectionWindow* window_ = nullptr;
    std::shared_ptr<platform::Movie> movie_;
    std::string openError_;
};
