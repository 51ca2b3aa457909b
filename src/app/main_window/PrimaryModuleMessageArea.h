#pragma once

#include "platform/graphics/AttributedString.h"

#include <memory>
#include <string_view>

class PrimaryModuleController;

namespace platform {
class Button;
class TextView;
class Timer;
class View;
} // namespace platform

// The message area under the call entry: it joins the module's view stack sized to its text.
// While it shows it grows for a taller message but never shrinks for a shorter one, so that
// nothing under it moves while the user aims at it. A message that goes by itself takes the
// area with it, but not from under the pointer: while the pointer is over what would move
// (the area, what lies under it in the window and the windows docked to it) the area stays
// blank until the pointer leaves that part or the user's next click or key. The user's
// dismiss button takes the area away at once. The first message after the start stays two
// seconds after it was emptied. The dismiss button sends "dismissMessage:" to the module and
// shows only with a message.
class PrimaryModuleMessageArea {
public:
    explicit PrimaryModuleMessageArea(PrimaryModuleController& module) : _module(module) {}
    ~PrimaryModuleMessageArea();
    PrimaryModuleMessageArea(const PrimaryModuleMessageArea&) = delete;
    PrimaryModuleMessageArea& operator=(const PrimaryModuleMessageArea&) = delete;

    // The views the module's definition gave.
    void setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::TextView> text,
                  std::shared_ptr<platform::Button> dismiss);
    platform::View* view() const { return _view.get(); }

    // The text shown; an empty text blanks the area, which keeps its height.
    void setMessage(const platform::AttributedString& message);
    const platform::AttributedString& message() const { return _message; }
    // The user dismissed the message: it goes at once with the area, the first one too.
    void dismiss();
    // The pending hiding of the first message is dropped.
    void stop();
    // A link of the message was clicked: "viewAccount" opens the account preferences,
    // "retryAccount" retries the failed accounts, "retryDeskphone" connects the deskphone
    // again, "configureDeskphone" opens the device preferences and "findFriends" asks the
    // hosted service to find friends.
    void followLink(std::string_view link);

private:
    void display();
    // The area goes now when nothing under the pointer would move, else once that is so.
    void removeWhenOutOfTheWay();
    bool pointerOverWhatMoves() const;
    void removeArea();
    void stopWaitingToRemove();

    PrimaryModuleController& _module;
    std::shared_ptr<platform::View> _view;
    std::shared_ptr<platform::TextView> _text;
    std::shared_ptr<platform::Button> _dismiss;
    platform::AttributedString _message;
    bool _firstMessageReset = true;
    // The emptying under way is the user's dismissal.
    bool _dismissed = false;
    std::shared_ptr<platform::Timer> _hideTimer;
    // A display asked for while another one runs comes a moment later.
    std::shared_ptr<platform::Timer> _retryTimer;
    // The window server's observer of the user's events while a blank area waits to go.
    int _removalObserver = 0;
};
