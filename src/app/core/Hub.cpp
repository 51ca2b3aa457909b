#include "app/base/Hub.h"

#include "app/base/Features.h"
#include "app/calls/VideoWindow.h"
#include "app/core/AppController.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactOperations.h"
#include "app/history/HistoryListController.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/main_window/DirectoryTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/IMBroadcastWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/messaging/MessageHelpers.h"
#include "app/pab/PabContactEditorController.h"
#include "app/pab/PabContactOperations.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"

#include "platform/kit/Application.h"

#include <string>

namespace hub {

platform::Window* mainWindow() {
    AppController* controller = AppController::sharedAppController();
    return controller ? controller->mainWindow() : nullptr;
}

void restartApplication(platform::Object* sender) {
    if (AppController* controller = AppController::sharedAppController())
        controller->setRestart(true);
    platform::Application::sharedApplication().terminate(sender);
}

void showVideoWindow(platform::Object* sender) {
    auto& window = VideoWindow::sharedVideoWindow();
    if (!window.isVisible())
        window.orderFront(sender);
}

void addPartyToContacts(std::string_view displayName, std::string_view address,
                        std::string_view fieldType) {
    if (featureOn("allow_pab")) {
        PabContactEditorController::showEditor(
            nullptr, {std::string(displayName), std::string(address), std::string(fieldType), {}});
        return;
    }
    ContactEditorController::addParty(displayName, address, fieldType);
}

void editContact(const std::shared_ptr<OVEntity>& contact) {
    if (featureOn("allow_pab")) {
        if (contact) {
            PabContactEditorController::showEditor(contact);
        }
        return;
    }
    ContactOperations::instance().editContact(contact);
}

void showCallHistoryOf(const std::string& text) {
    if (auto* history = HistoryListController::sharedHistoryListController())
        history->filterChanged(text, HistoryListController::kindAll);
    FunctionModuleController::sharedController().displayTab("history", true);
    // Asked from a chat window, the list would change behind it unseen.
    if (platform::Window* window = mainWindow())
        window->makeKeyAndOrderFront(nullptr);
}

void showPreferencesPane(platform::Object* sender, std::string_view identifier) {
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    preferences.showWindow(sender);
    preferences.displayViewWithIdentifier(std::string(identifier), false);
}

void showTroubleshootingPane(platform::Object* sender, std::string_view identifier) {
    auto& troubleshooting =
        TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(sender);
    troubleshooting.displayViewWithIdentifier(std::string(identifier), false);
}

void clearCallEntrySuggestion() {
    PrimaryModuleController::sharedController().clearSuggestion();
}

void toggleAnonymousCalling() {
    PrimaryModuleController::sharedController().togglAnonymousCalling(nullptr);
}

void showChatWindowOf(const std::shared_ptr<IMSession>& session) {
    auto* app = AppController::sharedAppController();
    if (const auto chat = app ? app->lookupIMWindowControllerByIMSession(session) : nullptr)
        if (chat->window())
            chat->window()->makeKeyAndOrderFront(nullptr);
}

platform::Window* chatWindowOfContact(const std::shared_ptr<OVEntity>& contact) {
    auto* app = AppController::sharedAppController();
    auto* chat = app && contact ? app->lookupIMWindowControllerByContact(contact.get()) : nullptr;
    return chat ? chat->window() : nullptr;
}

bool personalContactAllowsAlerts(const std::shared_ptr<OVEntity>& contact) {
    return PabContactOperations::instance().showAvailChecked(contact);
}

void chatWithContact(const std::shared_ptr<OVEntity>& contact) {
    MessageHelpers::newIMSessionWithContact(contact);
}

void broadcastTo(const std::vector<std::shared_ptr<OVEntity>>& recipients, bool sms) {
    IMBroadcastWindowController::initWithBroadcast(recipients, sms);
}

void showArchiveOf(platform::Object* sender, const std::shared_ptr<OVEntity>& contact) {
    auto& archive = IMArchiveWindowController::sharedIMArchiveWindowController();
    archive.showWindow(sender);
    archive.showChatsFor(contact);
}

void inviteFriend(platform::Object* sender, const std::string& name, const std::string& email) {
    auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    invite.showWindow(sender);
    invite.invite(name, email);
}

void showDirectoryTab(bool show) {
    FunctionModuleController::sharedController().displayTab("directory", show);
}

void setupDirectorySearchOptions() {
    if (auto* directory = DirectoryTabViewController::sharedController())
        directory->setupSearchOptions();
}

} // namespace hub
