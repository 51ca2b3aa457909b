#include "app/main_window/PrimaryModuleMessageArea.h"

#include "app/base/Features.h"
#include "app/main_window/PrimaryModuleController.h"
#include "engine/OVDeskphoneService.h"
#include "engine/PhoneService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Color.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Event.h"
#include "platform/kit/TextView.h"
#include "platform/kit/UserInput.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/TextExtensions.h"
#include "widgets/QXLinkTextView.h"

#include <algorithm>
#include <utility>

namespace {

// One message display at a time in the whole process; one asked for meanwhile comes later.
bool displayInProgress = false;

} // namespace

PrimaryModuleMessageArea::~PrimaryModuleMessageArea() {
    stopWaitingToRemove();
    for (const auto& timer : {_hideTimer, _retryTimer})
        if (timer)
            timer->invalidate();
    if (_dismiss)
        _dismiss->setTarget(nullptr);
}

void PrimaryModuleMessageArea::setViews(std::shared_ptr<platform::View> view,
                                        std::shared_ptr<platform::TextView> text,
                                        std::shared_ptr<platform::Button> dismiss) {
    _view = std::move(view);
    _text = std::move(text);
    _dismiss = std::move(dismiss);
    // A selection in the message is all but invisible: the text is there to be read.
    _text->setSelectedTextBackgroundColor(platform::Color(0, 0, 0, 0.01));
    _dismiss->setTarget(&_module);
    _dismiss->setAction("dismissMessage:");
}

void PrimaryModuleMessageArea::setMessage(const platform::AttributedString& message) {
    // The message already shown is left as it is: setting it again would lay it out, size the
    // stack and repaint the window for nothing.
    if (message == _message && !message.string().empty() && _view && _view->superview() &&
        !_retryTimer)
        return;
    _message = message;
    display();
}

void PrimaryModuleMessageArea::dismiss() {
    _firstMessageReset = false;
    _dismissed = true;
    setMessage(platform::AttributedString());
}

void PrimaryModuleMessageArea::stop() {
    if (_hideTimer) {
        _hideTimer->invalidate();
        _hideTimer.reset();
    }
}

void PrimaryModuleMessageArea::display() {
    if (!_view || !_text)
        return;
    if (displayInProgress) {
        if (_retryTimer)
            _retryTimer->invalidate();
        _retryTimer = platform::Timer::scheduledTimerWithTimeInterval(
            0.1, false, [this](platform::Timer&) {
                auto keep = _retryTimer;
                _retryTimer.reset();
                display();
            });
        return;
    }
    displayInProgress = true;
    struct Done {
        ~Done() { displayInProgress = false; }
    } done;

    platform::AttributedString text;
    if (!_message.string().empty()) {
        text = _message;
        text.appendAttributedString(platform::AttributedString("\n", {}));
    }
    const bool dismissVisible = _dismiss && !_dismiss->isHidden();
    if (_firstMessageReset && dismissVisible && text.string().empty()) {
        // The first message after the start stays 2 seconds after it was emptied.
        if (_hideTimer)
            _hideTimer->invalidate();
        _hideTimer =
            platform::Timer::scheduledTimerWithTimeInterval(2.0, false, [this](platform::Timer&) {
                _firstMessageReset = false;
                auto keep = _hideTimer;
                _hideTimer.reset();
                setMessage(platform::AttributedString());
            });
        return;
    }
    const bool dismissed = std::exchange(_dismissed, false);
    if (text.string().empty() && !dismissVisible) {
        // Blank already: a dismissal takes it now, else it goes once out of the way.
        if (dismissed && _view->superview())
            removeArea();
        return;
    }
    stop();
    if (text.string().empty()) {
        if (dismissed) {
            // The user closed it: the area goes, under the pointer that asked for it.
            removeArea();
            return;
        }
        // A message that goes by itself (the phone ready, a notice withdrawn) blanks its
        // area, which goes when nothing the user may be aiming at would move.
        if (auto* links = dynamic_cast<QXLinkTextView*>(_text.get()))
            links->setAttributedText(platform::AttributedString());
        else
            _text->setString("");
        _dismiss->setHidden(true);
        removeWhenOutOfTheWay();
        return;
    }
    stopWaitingToRemove();
    _dismiss->setHidden(false);
    // A message that replaces another one in the area shown makes it taller when it needs to,
    // never shorter: the views under it stay where the user saw them.
    const platform::Size size =
        OrvantaExtensions::sizeForWidth(text, _text->frame().width(), 999.0);
    double height = size.height + 15.0;
    if (_view->superview()) {
        height = std::max(height, _view->frame().height());
    } else {
        // An area that comes back after a dismissal joins the stack at its new height.
        platform::Rect frame = _view->frame();
        frame.size.height = height;
        _view->setFrame(frame);
        _module.addView(_view, 1);
    }
    _module.adjustHeightForView(*_view, height);
    // The text keeps its look and its links ("Click here to retry").
    if (auto* links = dynamic_cast<QXLinkTextView*>(_text.get()))
        links->setAttributedText(text);
    else
        _text->setString(text.string());
}

void PrimaryModuleMessageArea::removeWhenOutOfTheWay() {
    if (!pointerOverWhatMoves()) {
        removeArea();
        return;
    }
    if (_removalObserver)
        return;
    _removalObserver = platform::addEventObserver([this](const platform::Event& event) {
        switch (event.type()) {
        case platform::EventType::KeyDown:
        case platform::EventType::LeftMouseUp:
        case platform::EventType::RightMouseUp:
        case platform::EventType::OtherMouseUp:
            // The click or key has done what the user aimed at; now the area may go.
            removeArea();
            break;
        case platform::EventType::MouseMoved:
        case platform::EventType::MouseExited:
            if (!pointerOverWhatMoves())
                removeArea();
            break;
        default:
            break;
        }
    });
}

bool PrimaryModuleMessageArea::pointerOverWhatMoves() const {
    platform::Window* window = _view ? _view->window() : nullptr;
    if (!window || !window->isVisible())
        return false;
    // Only a pointer the screen has in the window, its sheet or a window docked to it counts:
    // another program's window lying over it, or the desktop, holds nothing up.
    const platform::Window* under = platform::WindowServer::shared().windowUnderPointer();
    if (!under)
        return false;
    const platform::Point pointer = platform::WindowServer::shared().mouseLocation();
    // The windows docked to it (the dial pad) move with it.
    if (under->parentWindow() == window)
        return under->frame().containsPoint(pointer);
    if (under != window && under->sheetParent() != window)
        return false;
    // The area's top edge and everything of the window under it, on the screen.
    const platform::Rect area = _view->convertRectToView(_view->bounds(), nullptr);
    const platform::Rect frame = window->frame();
    const double top = window->convertBaseToScreen({area.minX(), area.maxY()}).y;
    return platform::Rect(frame.minX(), frame.minY(), frame.width(), top - frame.minY())
        .containsPoint(pointer);
}

void PrimaryModuleMessageArea::removeArea() {
    stopWaitingToRemove();
    if (_view && _view->superview())
        _module.removeView(_view);
}

void PrimaryModuleMessageArea::stopWaitingToRemove() {
    if (_removalObserver)
        platform::removeEventObserver(std::exchange(_removalObserver, 0));
}

void PrimaryModuleMessageArea::followLink(std::string_view link) {
    auto& application = platform::Application::sharedApplication();
    auto contains = [&](std::string_view name) {
        return link.find(name) != std::string_view::npos;
    };
    // The preferences, the account retry and the friend finder are the application
    // controller's commands; the links send the same actions along the responder chain so both
    // roads behave alike.
    if (contains("viewAccount")) {
        application.sendAction("openPreferenceAccountTab:", nullptr, &_module);
    } else if (contains("retryAccount")) {
        application.sendAction("retryAccounts:", nullptr, &_module);
    } else if (contains("retryDeskphone")) {
        const auto phone = currentPhone();
        if (const auto deskphone = phone ? phone->getDeskphoneService() : nullptr)
            deskphone->retrySubscription();
    } else if (contains("configureDeskphone")) {
        application.sendAction("openPreferenceDeviceTab:", nullptr, &_module);
    } else if (contains("findFriends")) {
        application.sendAction("findFriends:", nullptr, &_module);
    }
}
