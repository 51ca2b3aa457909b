/*
 * Alerts the user to each incoming message in one chat window: the new-IM tone, a Dock badge while
 * the window is not key, and the application's attention request. The badge is tied to a repeating
 * timer that checks every unreadCheckInterval (0.5 s) whether the window is key and then calls
 * stop. The destructor also calls stop, and _window is a reference that must outlive this object.
 */
#include "app/messaging/ChatNewMessageAlerts.h"

#include "app/base/DockController.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "platform/kit/Application.h"
#include "platform/kit/Window.h"

ChatNewMessageAlerts::ChatNewMessageAlerts(platform::Window& window) : _window(window) {}

ChatNewMessageAlerts::~ChatNewMessageAlerts() {
    stop();
}

void ChatNewMessageAlerts::messageReceived(bool firstOne) {
    // Read once, so the tone and badge checks agree.
    const bool key = _window.isKeyWindow();
    if (firstOne || !key) {
        const SettingPath<bool> sounds{"preferences/alerts/enableSounds"};
        const SettingPath<bool> noIMSound{"preferences/alerts/disableNewImSound"};
        if (sounds.read() && !noIMSound.read()) {
            if (auto p = currentPhone()) {
                p->getTonePlayer()->playAlertTone2(TonePlayer::newIMType);
            }
        }
        if (!key) {
            startUnreadTimer();
            _window.requestUserAttention();
        }
    }
    auto& application = platform::Application::sharedApplication();
    // Requested for every message, key window or not.
    application.requestUserAttention(platform::RequestUserAttentionType::InformationalRequest);
    // Brought back only while the application is active and no modal window is running.
    if (application.isActive() && !application.modalWindow() && _window.isMiniaturized()) {
        _window.deminiaturize(nullptr);
        if (!hub::shouldOrderChatWindowFront()) {
            if (platform::Window* keyChat = hub::keyChatWindow()) {
                _window.orderWindow(platform::WindowOrderingMode::Below, keyChat->windowNumber());
            }
        }
    }
}

void ChatNewMessageAlerts::startUnreadTimer() {
    // Later messages while the badge is up neither restart the timer nor raise the badge count.
    if (_unreadTimer) {
        return;
    }
    DockController::sharedDockController().setBadge(1, 1);
    _unreadTimer = platform::Timer::scheduledTimerWithTimeInterval(
        unreadCheckInterval, true, [this](platform::Timer&) {
            if (_window.isKeyWindow()) {
                stop();
            }
        });
}

void ChatNewMessageAlerts::stop() {
    if (!_unreadTimer) {
        return;
    }
    _unreadTimer->invalidate();
    _unreadTimer.reset();
    // The Dock controller may already be gone at shutdown; the badge is cleared only when it still
    // exists.
    if (DockController::sharedDockControllerExists()) {
        DockController::sharedDockController().setBadge(1, 0);
    }
}
