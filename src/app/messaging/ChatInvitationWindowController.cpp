/*
 * Shows a group chat invitation in a skinned window and keeps its controller alive in a file-level
 * list until the window goes. initWithChatInvitation builds the controller, adds it to that list
 * and observes the account invalidation notification through a weak pointer, so the observer does
 * not hold the controller. Accept, Decline and the window's close each stop observing, move the
 * invitation out so it is answered at most once, then call finish, which orders the window out and
 * passes the list and the controller to releaseOnNextPass. invalidated turns the window into a
 * terminated notice whose Close answers nothing.
 */
#include "app/messaging/ChatInvitationWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/DeferredRelease.h"
#include "app/base/Hub.h"
#include "app/base/Labels.h"
#include "app/base/LogoView.h"
#include "app/base/SkinnedWindow.h"
#include "engine/AccountService.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Button.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"
#include "widgets/QXBaseFrameView.h"
#include "widgets/QXBaseWindow.h"

#include <algorithm>
#include <functional>

namespace {

// The list is created on first use and holds strong references, so each open controller stays
// alive without its creator keeping it.
std::vector<std::shared_ptr<ChatInvitationWindowController>>& openList() {
    static std::vector<std::shared_ptr<ChatInvitationWindowController>> controllers;
    return controllers;
}

// The server part of an address: what follows the first "@" (the whole address without one).
std::string serverOf(const std::string& address) {
    const auto at = address.find('@');
    return at == std::string::npos ? address : address.substr(at + 1);
}

} // namespace

std::shared_ptr<ChatInvitationWindowController>
ChatInvitationWindowController::initWithChatInvitation(std::shared_ptr<ChatInvitation> invitation) {
    auto controller =
        std::make_shared<ChatInvitationWindowController>(Key(), std::move(invitation));
    openList().push_back(controller);
    // The notification center's block holds only this weak pointer, so once the controller is
    // released, lock() fails and the notification is ignored.
    std::weak_ptr<ChatInvitationWindowController> weak = controller;
    platform::NotificationCenter::defaultCenter().addObserver(
        controller.get(), invalidatedNotification, nullptr,
        [weak](const platform::Notification& notification) {
            auto self = weak.lock();
            // Notifications whose object is not an OVAccount are ignored.
            auto* account = dynamic_cast<OVAccount*>(notification.object);
            if (self && account) {
                self->invalidated(account->domain());
            }
        });
    // Invitations come from the other party: in front, but nothing is taken from the window
    // the user types in.
    controller->_window->orderFrontWithoutActivation(platform::WindowOrderingMode::Above);
    return controller;
}

const std::vector<std::shared_ptr<ChatInvitationWindowController>>&
ChatInvitationWindowController::openControllers() {
    return openList();
}

void ChatInvitationWindowController::closeAll() {
    // The moved-from list is left in an unspecified state, so it is cleared explicitly; the
    // controllers stay alive until the local copy is destroyed at the end of this function.
    auto controllers = std::move(openList());
    openList().clear();
    for (const auto& controller : controllers) {
        // Marking them finished turns any later finish() into a no-op, so their windows are
        // neither answered nor released again.
        controller->_finished = true;
        controller->stopObserving();
    }
}

// Key is a private type, so outside code cannot call this constructor directly and must go through
// initWithChatInvitation, which also registers the controller.
ChatInvitationWindowController::ChatInvitationWindowController(
    Key /*key*/, std::shared_ptr<ChatInvitation> invitation)
    : _invitation(std::move(invitation)),
      _window(platform::make<SkinnedWindow>(platform::Rect(0, 0, 380, 200),
                                                   platform::TitledWindowMask |
                                                       platform::ClosableWindowMask)) {
    _window->setTitle(QXLS("msg.imchat.group_chat.title_invitation", "Group Chat Invitation"));
    _window->setContentView(platform::make<platform::View>(platform::Rect(0, 0, 380, 200)));
    // The brand's logo at the bottom left, beside the buttons.
    _logoView = _window->wearVideoWindowSkin("(12,18,72,18)");
    auto* content = _window->contentView();
    // The three fields stack downward from the top: caption, then the inviter's message, then the
    // decline reason.
    _standardInviteMessage = textField(platform::Rect(16, 140, 348, 44), false);
    _userInviteMessage = textField(platform::Rect(16, 100, 348, 36), false);
    _declineMessage = textField(platform::Rect(16, 60, 348, 24), true);
    // The caption and the inviter's message take as many lines as they need.
    for (const auto& field : {_standardInviteMessage, _userInviteMessage}) {
        field->cell()->setWraps(true);
        // Light on the skin's dark ground.
        field->setTextColor(platform::Color::whiteColor());
    }
    // Accept and Close share one frame; Close stays hidden until invalidated swaps them.
    _acceptButton = pushButton(platform::Rect(284, 14, 80, 28),
                           QXLS("msg.imchat.group_chat.accept", "Accept"), "accept:", this);
    _declineButton =
        pushButton(platform::Rect(196, 14, 80, 28),
               QXLS("msg.imchat.group_chat.decline_button", "Decline"), "decline:", this);
    _closeButton = pushButton(platform::Rect(284, 14, 80, 28),
                          QXLS("msg.opt.dialog.button.close", "Close"), "close:", this);
    _closeButton->setHidden(true);
    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{
             _standardInviteMessage, _userInviteMessage, _declineMessage, _acceptButton,
             _declineButton, _closeButton}) {
        content->addSubview(view);
    }
    // Without an invitation, the caption and the message stay empty.
    if (_invitation) {
        _standardInviteMessage->setStringValue(platform::formatString(
            QXLS("msg.imchat.group_chat.invite_caption",
                 "%@ would like to invite you to a Group Chat. If declining enter a reason:"),
            _invitation->remoteDisplayName()));
        _userInviteMessage->setStringValue(_invitation->invitationMsg());
    }
    _declineMessage->setStringValue(QXLS("msg.imchat.group_chat.decline_message", "No thanks..."));
    // The callback captures a raw this; finish and the destructor reset it so the window cannot
    // call into a released controller.
    _window->willClose = [this] { windowClosed(); };
}

ChatInvitationWindowController::~ChatInvitationWindowController() {
    stopObserving();
    _window->willClose = nullptr;
    for (const auto& b : {_acceptButton, _declineButton, _closeButton}) {
        b->setTarget(nullptr);
    }
    _window->orderOut(nullptr);
}

platform::Window* ChatInvitationWindowController::window() const {
    return _window.get();
}

std::string ChatInvitationWindowController::captionText() const {
    return _standardInviteMessage->stringValue();
}

std::string ChatInvitationWindowController::inviteMessageText() const {
    return _userInviteMessage->stringValue();
}

void ChatInvitationWindowController::stopObserving() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void ChatInvitationWindowController::accept(platform::Object* /*sender*/) {
    stopObserving();
    // Moving the invitation out empties _invitation, so a later windowClosed or decline finds
    // nothing left to answer.
    if (auto invitation = std::move(_invitation)) {
        invitation->accept();
    }
    finish();
}

void ChatInvitationWindowController::decline(platform::Object* /*sender*/) {
    stopObserving();
    if (auto invitation = std::move(_invitation)) {
        invitation->decline(_declineMessage->stringValue());
    }
    finish();
}

void ChatInvitationWindowController::close(platform::Object* /*sender*/) {
    finish();
}

void ChatInvitationWindowController::invalidated(const std::string& accountDomain) {
    if (!_invitation || serverOf(_invitation->remoteAddress()) != accountDomain) {
        return;
    }
    stopObserving();
    platform::TextAttributes red;
    red.foregroundColor = platform::Color::redColor();
    red.link = "";
    _standardInviteMessage->setAttributedStringValue(platform::AttributedString(
        platform::formatString(QXLS("msg.imchat.group_chat.invite_terminated",
                                    "Group chat invitation from %@ was terminated"),
                               _invitation->remoteDisplayName()),
        red));
    _userInviteMessage->setStringValue("");
    _declineMessage->setStringValue("");
    _declineMessage->setEnabled(false);
    _closeButton->setHidden(false);
    _acceptButton->setHidden(true);
    _declineButton->setHidden(true);
    // With the invitation reset, a later window close only finishes and declines nothing.
    _terminated = true;
    _invitation.reset();
}

void ChatInvitationWindowController::windowClosed() {
    stopObserving();
    // A pending invitation closed from the window's control is declined with whatever reason is in
    // the field, as Decline does.
    if (auto invitation = std::move(_invitation)) {
        invitation->decline(_declineMessage->stringValue());
    }
    finish();
}

const ActionTable<ChatInvitationWindowController>& ChatInvitationWindowController::actions() {
    static const ActionTable<ChatInvitationWindowController> table{
        {"accept:", &ChatInvitationWindowController::accept},
        {"decline:", &ChatInvitationWindowController::decline},
        {"close:", &ChatInvitationWindowController::close},
    };
    return table;
}

void ChatInvitationWindowController::finish() {
    // Several paths lead here (Accept, Decline, Close, the window closing), and closeAll sets the
    // flag itself; the flag ensures the release runs once.
    if (_finished) {
        return;
    }
    _finished = true;
    // The callback is cleared before ordering out, so the window's close no longer calls
    // windowClosed.
    _window->willClose = nullptr;
    _window->orderOut(nullptr);
    releaseOnNextPass(openList(), *this);
}
