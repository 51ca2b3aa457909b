// The main, context and Dock menus: the dynamic menus rebuilt as they open, validation of every
// item that reaches the controller, the Dock menu, and the menu commands with the register of
// open chat windows.

#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/ServerConferenceViewController.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactOperations.h"
#include "app/core/MessageArea.h"
#include "app/core/AboutPanelController.h"
#include "app/core/AppController.h"
#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/core/LoginController.h"
#include "app/core/MainMenu.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/main_window/ToolbarController.h"
#include "app/messaging/ChatRoomListWindowController.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/messaging/WorkgroupWindowController.h"
#include "app/pab/PabContactOperations.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/troubleshooting/FeedbackWindowController.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "engine/CallHistoryService.h"
#include "engine/ConversationService.h"
#include "engine/OVCallEntryModel.h"
#include "engine/OVConversationModel.h"
#include "engine/OVAutoUpdateModel.h"
#include "engine/OVConnectService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "engine/PresenceService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Control.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/TextView.h"
#include "support/Localization.h"
#include "support/MenuExtensions.h"
#include "support/Notifications.h"
#include "support/ValueTransformers.h"
#include "widgets/QXContentView.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kAlwaysOnTopKey = "mainPhone.ui.alwaysOnTop";
// The phone status that still offers the full Dock menu although it disables the phone's
// controls: no SIP account, where messaging and presence still work.
constexpr int kNoSipAccountStatus = 7;

template <class T> std::shared_ptr<T> representedObjectOf(platform::Object* sender) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    if (!item || !item->representedObject().isObject())
        return nullptr;
    return std::dynamic_pointer_cast<T>(item->representedObject().object());
}

const PresenceMessageTranslator& presenceTranslator() {
    if (featureOn("allow_pab"))
        return PabContactOperations::instance();
    return ContactOperations::instance();
}

// The window the Window menu's commands act on: the key window, else the main window.
platform::Window* commandWindow(platform::Window* mainWindow) {
    platform::Window* window = platform::Application::sharedApplication().keyWindow();
    return window ? window : mainWindow;
}

// The key window when it is not the main window and has a toolbar of its own, else nullptr.
platform::Window* toolbarWindow(platform::Window* mainWindow) {
    platform::Window* window = platform::Application::sharedApplication().keyWindow();
    return window && window != mainWindow && window->toolbar() ? window : nullptr;
}

// Whether Close Window acts on the window: shown, not a sheet, with a close button. The main
// window, which holds the menu bar, closes only where the screen keeps a window within the
// user's reach (under a window manager), as Minimize does: without one it would only vanish,
// leaving the program running with nothing on the screen.
bool closable(const platform::Window* window, const platform::Window* mainWindow) {
    if (window && window == mainWindow && !platform::screenKeepsMiniaturizedWindows())
        return false;
    return window && window->isVisible() && !window->isSheet() &&
           (window->styleMask() & platform::ClosableWindowMask);
}

} // namespace

// The menus the controller is the delegate of, and the share item it keeps; when the controller
// goes the menus forget it and the share item leaves the application menu.
struct AppController::MenuAdoption {
    AppController* controller = nullptr;
    std::vector<std::weak_ptr<platform::Menu>> menus;
    std::weak_ptr<platform::Menu> applicationMenu;
    std::shared_ptr<platform::MenuItem> shareItem;

    ~MenuAdoption() {
        for (const auto& weak : menus)
            if (auto menu = weak.lock(); menu && menu->delegate() == controller)
                menu->setDelegate(nullptr);
        if (auto menu = applicationMenu.lock();
            menu && shareItem && menu->indexOfItem(shareItem.get()) >= 0)
            menu->removeItem(shareItem.get());
        if (shareItem && shareItem->submenu())
            for (const auto& item : shareItem->submenu()->itemArray())
                item->setTarget(nullptr);
    }
};

void AppController::adoptMenus() {
    auto adoption = std::make_shared<MenuAdoption>();
    adoption->controller = this;
    adoption->applicationMenu = _applicationMenu;
    for (const auto& menu : {_viewMenu, _contactMenu, _applicationMenu, _helpMenu,
                             _ibUpdateAvailableMenu, _actionMenu}) {
        if (!menu)
            continue;
        menu->setDelegate(this);
        adoption->menus.push_back(menu);
    }
    if (_menuAdoption && _menuAdoption->shareItem)
        adoption->shareItem = std::move(_menuAdoption->shareItem);
    _menuAdoption = std::move(adoption);

    if (_ibUpdateAvailableMenuItem) {
        _ibUpdateAvailableMenuItem->setTitle(
            QXLS("msg.autoupdate.available", "Update available..."));
        _ibUpdateAvailableMenuItem->setHidden(true);
        // A square as tall as the menu's text.
        if (auto image = platform::Image::imageNamed("DownloadUpdateIcon")) {
            auto icon = image->copy();
            const double side = platform::Font::menuFontOfSize(0).pointSize();
            icon->setSize({side, side});
            _ibUpdateAvailableMenuItem->setImage(icon);
        }
    }
}

platform::MenuItem* AppController::shareMenuItem() const {
    return _menuAdoption ? _menuAdoption->shareItem.get() : nullptr;
}

platform::Window* AppController::mainWnidowAttachedSheet() const {
    return _appWindow ? _appWindow->attachedSheet() : nullptr;
}

// Dynamic menus.

void AppController::menuNeedsUpdate(platform::Menu& menu) {
    if (&menu == _applicationMenu.get())
        updateApplicationMenu(menu);
    else if (&menu == _contactMenu.get())
        updateContactMenu(menu);
    else if (&menu == _viewMenu.get())
        updateViewMenu(menu);
    else if (&menu == _helpMenu.get())
        updateHelpMenu();
    else if (&menu != _ibUpdateAvailableMenu.get())
        updateFocusContextMenu(menu);
}

void AppController::updateApplicationMenu(platform::Menu& menu) {
    updateConnectServiceItem();
    if (featureOn("connectServiceEnabled") && _ibConnectServiceMenuItem)
        updateShareItem(menu);
}

void AppController::updateConnectServiceItem() {
    if (!_ibConnectServiceMenuItem)
        return;
    platform::MenuItem& item = *_ibConnectServiceMenuItem;
    const auto model = _connectAccountModel;
    if (model && model->showSignUp()) {
        item.setTitle(QXLS("msg.menuitem.register_connect", "Register for Corvane"));
        item.setAction("connectionServiceOperation:");
    } else if (model && model->showSignIn()) {
        item.setTitle(QXLS("msg.menuitem.sign_in_connect", "Sign in to Corvane"));
        item.setAction("connectionServiceOperation:");
    } else if (model && model->showSignOut()) {
        item.setTitle(QXLS("msg.menuitem.sign_out_connect", "Sign out of Corvane"));
        item.setAction("connectionServiceOperation:");
    } else {
        item.setAction({});
    }
}

void AppController::updateShareItem(platform::Menu& menu) {
    const bool signedIn = _connectAccountModel && _connectAccountModel->showSignOut();
    if (signedIn) {
        makeShareItem();
        platform::MenuItem* share = _menuAdoption->shareItem.get();
        if (menu.indexOfItem(share) < 0)
            menu.insertItem(_menuAdoption->shareItem,
                            menu.indexOfItem(_ibConnectServiceMenuItem.get()) + 1);
    } else if (platform::MenuItem* share = shareMenuItem(); share && menu.indexOfItem(share) >= 0) {
        menu.removeItem(share);
    }
}

void AppController::makeShareItem() {
    if (!_menuAdoption) {
        _menuAdoption = std::make_shared<MenuAdoption>();
        _menuAdoption->controller = this;
    }
    if (_menuAdoption->shareItem)
        return;
    // The addresses are read once, when the items are made.
    auto share = std::make_shared<platform::MenuItem>(
        QXLS("msg.menuitem.share.friends", "Share with Contacts"), "", "");
    auto submenu = std::make_shared<platform::Menu>("blubber");
    const auto phone = _phoneService;
    const struct {
        const char* key;
        const char* title;
        const char* action;
        std::string url;
        const char* image;
    } rows[] = {
        {"msg.menuitem.share.twitter", "Twitter", "launchUrl:",
         phone ? phone->menuShareTwitterUrl() : "", "twitterSmall"},
        {"msg.menuitem.share.facebook", "Facebook", "launchUrl:",
         phone ? phone->menuShareFacebookUrl() : "", "facebookSmall"},
        {"msg.menuitem.share.linkedIn", "LinkedIn", "launchUrl:",
         phone ? phone->menuShareLinkedInUrl() : "", "linkedinSmall"},
        {"msg.menuitem.share.email", "Email", "openInviteFriendsWindow:", "", "emailSmall"},
    };
    for (const auto& row : rows) {
        auto item = OrvantaExtensions::addItemWithTitle(
            *submenu, QXLS(row.key, row.title), this, row.action, "",
            std::string_view(row.action) == "launchUrl:" ? platform::Value(row.url)
                                                         : platform::Value());
        OrvantaExtensions::setImageWithName(*item, row.image);
    }
    share->setSubmenu(submenu);
    _menuAdoption->shareItem = share;
}

void AppController::updateContactMenu(platform::Menu& menu) {
    OrvantaExtensions::removeAllItems(menu);
    // The import and export commands lead the menu, disabled while nobody is signed in, so
    // that the menu never opens empty; the contact list appends its entries.
    OrvantaExtensions::addItemWithTitle(
        menu, QXLS("msg.menuitem.import_contacts", "Import Contacts..."), nullptr,
        "importContacts:", "");
    OrvantaExtensions::addItemWithTitle(
        menu, QXLS("msg.menuitem.export_contacts", "Export Contacts..."), nullptr,
        "exportContacts:", "");
    if (_loggedOut || _forceShutDown)
        return;
    platform::NotificationCenter::defaultCenter().postNotificationName(
        MenuUpdateContactList, nullptr,
        platform::Value(platform::Value::Dictionary{
            {std::string(ContextMenu), platform::Value(menu.shared_from_this())}}));
}

void AppController::updateViewMenu(platform::Menu& menu) {
    FunctionModuleController::sharedController().appendMenu(menu);
    if (_chatRoomListMenuItem)
        updateChatRoomListItem(*_chatRoomListMenuItem);
}

void AppController::updateChatRoomListItem(platform::MenuItem& item) {
    std::vector<std::shared_ptr<OVAccount>> accounts;
    if (_accountService)
        for (const auto& account : _accountService->accounts())
            if (account->status() == OVAccount::statusEnabled &&
                account->protocol() == OVAccount::XMPPprotocol)
                accounts.push_back(account);
    item.setSubmenu(nullptr);
    if (accounts.empty()) {
        item.setTarget(nullptr);
        item.setAction({});
        item.setRepresentedObject(platform::Value());
    } else if (accounts.size() == 1) {
        item.setTarget(this);
        item.setAction("openChatRoomListWindow:");
        item.setRepresentedObject(platform::Value(accounts.front()));
    } else {
        item.setTarget(this);
        item.setAction("openChatRoomListWindow:");
        item.setRepresentedObject(platform::Value());
        auto submenu = std::make_shared<platform::Menu>("blubber");
        for (const auto& account : accounts)
            OrvantaExtensions::addItemWithTitle(*submenu, account->domain(), this,
                                                "openChatRoomListWindow:", "",
                                                platform::Value(account));
        item.setSubmenu(submenu);
    }
}

void AppController::updateHelpMenu() {
    if (_ibSendFeedbackMenuItem)
        _ibSendFeedbackMenuItem->setHidden(!featureOn("connectServiceEnabled") &&
                                           !featureOn("feedbackEnabled"));
    if (_ibCheckUpdateMenuItem)
        updateCheckUpdateItem(*_ibCheckUpdateMenuItem);
}

void AppController::updateCheckUpdateItem(platform::MenuItem& item) {
    const std::string server =
        _phoneService ? _phoneService->stringSetting(PhoneService::appSettingsSource,
                                                     "feature:auto_update:code_server_url")
                      : std::string();
    // Without an update server there is nothing to check; the feature switch decides
    // otherwise.
    if (server.empty())
        item.setHidden(true);
    if (item.isHidden())
        return;
    if (_autoUpdateModel && _autoUpdateModel->isUpdateAvailable()) {
        item.setTitle(QXLS("msg.autoupdate.available", "Update available..."));
        if (auto image = platform::Image::imageNamed("DownloadUpdateIcon")) {
            auto icon = image->copy();
            icon->setSize({16, 16});
            item.setImage(icon);
        }
    } else {
        item.setTitle(QXLS("msg.autoupdate.check", "Check for updates..."));
        item.setImage(nullptr);
    }
}

void AppController::updateFocusContextMenu(platform::Menu& menu) {
    // The context-dependent menus: what the focused list offers.
    OrvantaExtensions::removeAllItems(menu);
    if (_appWindow)
        _appWindow->addFocusContextualItems(menu);
    if (menu.numberOfItems() == 0)
        OrvantaExtensions::addItemWithTitle(
            menu, QXLS("msg.menuitem.noTarget", "No current target"), this, "", "");
}

void AppController::menuWillOpen(platform::Menu& menu) {
    if (&menu == _ibUpdateAvailableMenu.get() && _ibUpdateAvailableMenuItem &&
        !_ibUpdateAvailableMenuItem->isHidden())
        checkForUpdates(this);
}

void AppController::ovmdPropertyChanged(const std::string& /*propertyName*/) {
    // Other models report to the same delegate; the item only follows the update model.
    if (_ibUpdateAvailableMenuItem && _autoUpdateModel)
        _ibUpdateAvailableMenuItem->setHidden(!_autoUpdateModel->isUpdateAvailable());
}

// Validation.

namespace {

bool isRingingIn(const std::shared_ptr<Conversation>& call) {
    const int status = call ? call->connectionStatus() : -1;
    return status == Conversation::statusRingingIncoming ||
           status == Conversation::statusRingingWaiting;
}

// Whether the Calls menu's command would act now, on the panel the call module picks for it
// (the focused one, or the one it falls back to); nullopt for other actions.
std::optional<bool> callCommandAvailable(std::string_view action) {
    static constexpr std::array<std::string_view, 6> kPanelActions = {
        "answerIncomingCall:",   "declineIncomingCall:",       "hangUpOrEndTransferActiveCall:",
        "toggleHoldActiveCall:", "performTransferActiveCall:", "toggleMicMute:"};
    if (std::find(kPanelActions.begin(), kPanelActions.end(), action) == kPanelActions.end())
        return std::nullopt;
    if (!CallModuleController::sharedControllerExists())
        return false;
    const CallModuleController& calls = CallModuleController::sharedController();
    const auto& panels = calls.panels();

    if (action == "answerIncomingCall:" || action == "declineIncomingCall:")
        return std::any_of(panels.begin(), panels.end(),
                           [](const auto& panel) { return isRingingIn(panel->conversation()); });
    if (action == "toggleMicMute:")
        return std::any_of(panels.begin(), panels.end(), [](const auto& panel) {
            const auto call = panel->conversation();
            const int status = call ? call->connectionStatus() : -1;
            return call && call->isLive() &&
                   (status == Conversation::statusConnected || status == Conversation::statusHeld);
        });
    if (action == "hangUpOrEndTransferActiveCall:") {
        // A bridge panel counts as a call, as the call module acts on it.
        if (const auto* bridge = calls.bridgeToHangUp()) {
            const auto call = bridge->conversation();
            return call && call->isLive();
        }
        ConversationViewController* target = calls.panelForCallKeys(true);
        const auto call = target ? target->conversation() : nullptr;
        if (!call)
            return false;
        if (target->invitingToConference())
            return true;
        return !target->isTransfering() && !isRingingIn(call) && call->isLive();
    }
    if (action == "toggleHoldActiveCall:") {
        if (const auto* bridge = calls.bridgeToHold()) {
            const auto call = bridge->conversation();
            return call && (call->canHold() || call->canResume());
        }
        ConversationViewController* target = calls.panelForCallKeys(false);
        const auto call = target ? target->conversation() : nullptr;
        return call && target->conversationModel() && (call->canHold() || call->canResume());
    }
    // Transfer: the call the other call keys take (the focused one, else the only call up),
    // connected with one party and not held (a held call has no room for the transfer's
    // number); while a transfer is being set up, once a number is in.
    if (!featureOn("transfersEnabled"))
        return false;
    ConversationViewController* target = calls.panelToTransfer();
    const auto call = target ? target->conversation() : nullptr;
    if (!call || isRingingIn(call))
        return false;
    if (target->isTransfering())
        return !target->numberEntry().empty();
    return call->connectionStatus() == Conversation::statusConnected &&
           !call->isHoldingLocally() && target->conversationModel() &&
           target->conversationModel()->canTransferBegin();
}

} // namespace

// The commands the controller answers: each with what performs it and, where it may be
// refused, when its menu item is enabled. Commands without a validation are enabled once the
// engine has started.
const ActionTable<AppController>& AppController::actions() {
    using C = AppController;
    const auto always = [](C&) { return true; };
    const auto started = [](C&) { return engineStarted(); };
    const auto startedAndRunning = [](C& c) { return engineStarted() && !c._forceShutDown; };
    // The Calls menu's commands act on a call: with none there is nothing for them to do.
    const auto callAvailable = [](C&, platform::MenuItem& item) {
        return engineStarted() && callCommandAvailable(item.action()).value_or(false);
    };
    static const ActionTable<C> table{
        // Window commands the platform's windows answer by themselves in a desktop with a
        // global menu bar; here the menu bar lives in the main window, so the controller passes
        // them on to the window they concern (the key window, else the main window).
        {"performClose:",
         // Windows whose controllers close them themselves take the command before it gets
         // here; this closes the others as their close buttons do.
         [](C& c, platform::Object* sender) {
             if (platform::Window* window = commandWindow(c._appWindow);
                 closable(window, c._appWindow))
                 window->performClose(sender);
         },
         [](C& c) { return closable(commandWindow(c._appWindow), c._appWindow); }},
        // Minimize acts where the window stays within reach: a window manager keeps it
        // iconified for the user to bring back. Without one the item is disabled, since the
        // window would only vanish (and with the main window, the menu bar with it).
        {"performMiniaturize:",
         [](C& c, platform::Object* sender) {
             if (platform::Window* window = commandWindow(c._appWindow))
                 window->performMiniaturize(sender);
         },
         [](C& c) {
             const platform::Window* window = commandWindow(c._appWindow);
             return window && window->isVisible() && platform::screenKeepsMiniaturizedWindows();
         }},
        // Zoom acts where it changes the window: the main window within its size limits,
        // another window when it may be resized.
        {"performZoom:",
         [](C& c, platform::Object* sender) {
             if (platform::Window* window = commandWindow(c._appWindow))
                 window->zoom(sender);
         },
         [](C& c) {
             platform::Window* window = commandWindow(c._appWindow);
             if (!window || !window->isVisible())
                 return false;
             if (window == c._appWindow)
                 return c._appWindow->canZoom();
             return (window->styleMask() & platform::ResizableWindowMask) != 0;
         }},
        // A window with a toolbar of its own (a chat) shows or hides it; the main window's
        // toolbar shows only with a view that has one.
        {"toggleToolbarShown:",
         [](C& c, platform::Object* sender) {
             if (platform::Window* window = toolbarWindow(c._appWindow))
                 window->toggleToolbarShown(sender);
             else if (c._appWindow)
                 c._appWindow->toggleToolbarShown(sender);
         },
         [](C& c) {
             if (platform::Window* window = toolbarWindow(c._appWindow))
                 return window->isVisible();
             const QXContentView* content = c._appWindow ? c._appWindow->qxContentView() : nullptr;
             return content && content->hasToolbar() && c._appWindow->toolbar();
         }},
        // The main window is brought back when it is hidden, minimised or behind another window.
        {"showMainWindow:", &C::showMainWindow,
         [](C& c) {
             return c._appWindow && (!c._appWindow->isVisible() || c._appWindow->isMiniaturized() ||
                                     !c._appWindow->isKeyWindow());
         }},
        // Bringing all to front needs a window besides the main one.
        {"arrangeInFront:", &C::arrangeInFront,
         [](C& c) {
             for (platform::Window* window : platform::Application::sharedApplication().windows())
                 if (window != c._appWindow && window->isVisible() && !window->isSheet() &&
                     window->level() == platform::NormalWindowLevel)
                     return true;
             return false;
         }},
        {"alwaysOnTop:", &C::alwaysOnTop,
         [](C&, platform::MenuItem& item) {
             item.setState(
                 platform::UserDefaults::standardUserDefaults().boolForKey(kAlwaysOnTopKey)
                     ? platform::OnState
                     : platform::OffState);
             return true;
         }},

        // Windows of their own.
        {"openPreferencesWindow:", &C::openPreferencesWindow, started},
        {"openTroubleshootingWindow:", &C::openTroubleshootingWindow, started},
        {"openTroubleshootingAudioTab:", &C::openTroubleshootingAudioTab},
        {"openTroubleshootingDiagnosticsTab:", &C::openTroubleshootingDiagnosticsTab},
        {"openPreferenceDeviceTab:", &C::openPreferenceDeviceTab},
        {"openPreferenceAccountTab:", &C::openPreferenceAccountTab},
        // The feedback window follows the other window commands: it opens whenever its item
        // is enabled, that is once the engine has started.
        {"openFeedbackWindow:", &C::openFeedbackWindow, startedAndRunning},
        {"openABoutPanel:", &C::openABoutPanel, always},
        {"openInviteFriendsWindow:", &C::openInviteFriendsWindow},
        {"openIMArchiveWindow:", &C::openIMArchiveWindow, startedAndRunning},
        {"openChatRoomListWindow:", &C::openChatRoomListWindow},
        {"openWorkgroupWindow:", &C::openWorkgroupWindow},
        {"softphoneHelp:", &C::softphoneHelp, always},
        {"launchUrl:", &C::launchUrl},
        {"checkForUpdates:", &C::checkForUpdates, started},

        // Calls.
        {"answerIncomingCall:", &C::answerIncomingCall, callAvailable},
        {"declineIncomingCall:", &C::declineIncomingCall, callAvailable},
        {"hangUpOrEndTransferActiveCall:", &C::hangUpOrEndTransferActiveCall, callAvailable},
        {"toggleHoldActiveCall:", &C::toggleHoldActiveCall, callAvailable},
        {"performTransferActiveCall:", &C::performTransferActiveCall, callAvailable},
        {"toggleMicMute:", &C::toggleMicMute, callAvailable},
        // Placing a call needs something entered to call, redialling a number called before,
        // the conference a focus to call; each needs a line free.
        {"placeCall:", &C::placeCall,
         [](C&) {
             const auto& entry = PrimaryModuleController::sharedController().callEntryModel();
             return engineStarted() && entry && entry->canAudioCall();
         }},
        {"redial:", &C::redial,
         [](C& c) {
             const auto history =
                 c._phoneService ? c._phoneService->getCallHistoryService() : nullptr;
             return engineStarted() && history && c._conversationService &&
                    c._conversationService->canAudioConversation() &&
                    !history->redialHistoryItems().empty();
         }},
        {"muteMicFromDock:", &C::muteMicFromDock},
        {"endCallFromDock:", &C::endCallFromDock, started},
        {"pullFromMobile:", &C::pullFromMobile,
         [](C& c) {
             return engineStarted() && c._conversationService &&
                    c._conversationService->canPullFromMobile();
         }},
        {"volumeChanged:", &C::volumeChanged},
        {"makeTestCall:", &C::makeTestCall},
        {"retryAccounts:", &C::retryAccounts},

        // Signing out and quitting.
        {"logout:", &C::logout, startedAndRunning},
        // Quitting waits only for a sign-in request still unanswered: once it succeeded, the
        // pages shown before the main view (emergency address, intro video) may be quit, as the
        // termination request itself allows.
        {"quit:", &C::quit,
         [](C& c) {
             const bool signingIn =
                 c._loginController && c._loginController->loggingIn() && !c._loggedIn;
             return !signingIn && !c._forceShutDown;
         }},

        // Contacts in and out.
        {"importContacts:", &C::importContacts,
         [](C& c) { return engineStarted() && !c._loggedOut && !c._forceShutDown; }},
        {"exportContacts:", &C::exportContacts,
         [](C& c) { return engineStarted() && !c._loggedOut && !c._forceShutDown; }},

        // The toolbar's and the hub's commands (performEventHubAction runs only these).
        {"toggleDialpad:", &C::toggleDialpad},
        {"toggleSpeakerPhone:", &C::toggleSpeakerPhone},
        {"toggleVideo:", &C::toggleVideo},
        {"toggleDeskphone:", &C::toggleDeskphone},
        {"voiceMailPressed:", &C::voiceMailPressed},
        {"missedCallsPressed:", &C::missedCallsPressed},
        {"presenceChanged:", &C::presenceChanged},
        {"toggleAnonymousCalling:", &C::toggleAnonymousCalling},
        {"toggleAutoAnswer:", &C::toggleAutoAnswer},
        {"toggleLettersToNumbers:", &C::toggleLettersToNumbers},
        {"startFocusConference:", &C::startFocusConference,
         [](C& c) {
             return engineStarted() && c._conversationService &&
                    c._conversationService->canConferenceFocusConversation();
         }},
        {"findFriends:", &C::findFriends},
        {"showToolBarCallback:", &C::showToolBarCallback},
        {"connectionServiceOperation:", &C::connectionServiceOperation},
    };
    return table;
}

std::optional<bool> AppController::validateMenuItem(platform::MenuItem& item) {
    const std::string& action = item.action();
    const bool importOrExport =
        action == "chooseImportTypeChange:" || action == "chooseExportTypeChange:";
    // While a sheet is up on the main window only the import and export choices in it act.
    if (mainWnidowAttachedSheet())
        return importOrExport;
    if (importOrExport)
        return true;
    // The Phone menu's call options: the primary module shows their state and titles.
    static constexpr std::pair<std::string_view, std::string_view> phoneToggles[] = {
        {"toggleVideo:", "toggleVideo:"},
        {"toggleAnonymousCalling:", "togglAnonymousCalling:"},
        {"toggleAutoAnswer:", "togglAutoAnswer:"},
        {"toggleLettersToNumbers:", "togglLettersToNumbers:"},
        {"toggleDeskphone:", "toggleDeskphone:"},
    };
    for (const auto& [own, primary] : phoneToggles)
        if (action == own)
            return engineStarted() &&
                   PrimaryModuleController::sharedController()
                       .validateToggle(item, primary)
                       .value_or(true);
    return actions().validate(*this, item).value_or(engineStarted());
}

// The responder chain.

// The Dock menu.

std::shared_ptr<platform::Menu>
AppController::applicationDockMenu(platform::Application& /*sender*/) {
    const auto statusService = _phoneStatusService;
    const int status =
        statusService && statusService->status() ? statusService->status()->value() : 0;
    const bool full =
        EnabledOnPhoneStatusTransformer().transformedValue(platform::Value(status)).boolValue() ||
        status == kNoSipAccountStatus;
    const bool offersLogout =
        featureOn("loginEnabled") &&
        (!_loginProfile || _loginProfile->type() != LoginProfileItem::NO_LOGIN);

    auto menu = std::make_shared<platform::Menu>();
    const auto addLogout = [&] {
        OrvantaExtensions::addItemWithTitle(*menu, QXLS("msg.contextmenuitem.logout", "Logout"),
                                            this, "logout:", "");
    };
    if (!full) {
        if (_phoneService && offersLogout) {
            addLogout();
            return menu;
        }
        return nullptr;
    }

    // One item for each call, to end it.
    const auto contacts = _phoneService ? _phoneService->getContactManager() : nullptr;
    for (const auto& conversation : CallModuleController::sharedController().conversations()) {
        const int connection = conversation->connectionStatus();
        if (connection == Conversation::statusEnded || connection == Conversation::statusFailed)
            continue;
        std::string name;
        if (!conversation->participants().empty()) {
            const auto& participant = conversation->participants().front();
            const auto matches = contacts ? contacts->lookup("", participant->address(), "")
                                          : std::vector<std::shared_ptr<OVEntity>>{};
            if (matches.empty()) {
                name = participant->addressToDisplay();
            } else if (const auto info = participant->getCallInfo()) {
                const std::string type =
                    ContactAddressStringTransformer()
                        .transformedValue(platform::Value(static_cast<int>(info->addressType())))
                        .stringValue();
                name = matches.front()->displayName() + " [" + type + ": " +
                       participant->addressToDisplay() + "]";
            }
        }
        std::string title;
        if (conversation->isConference())
            title = QXLS("msg.contextmenuitem.end_conference", "End Conference");
        else if (conversation->getRelatedConversation())
            continue;
        else
            title = QXLS("msg.contextmenuitem.end_call", "End Call") + " - " + name;
        OrvantaExtensions::addItemWithTitle(*menu, title, this, "endCallFromDock:", "",
                                            platform::Value(conversation));
    }

    if (_conversationService && !_conversationService->getAllConversations().empty()) {
        const bool muted = _phoneService && _phoneService->micMuted();
        OrvantaExtensions::addItemWithTitle(*menu,
                                            muted ? QXLS("msg.contextmenuitem.unmute", "Unmute")
                                                  : QXLS("msg.contextmenuitem.mute", "Mute"),
                                            this, "muteMicFromDock:", "");
    }

    if (featureOn("presenceEnabled") && _presenceService && _presenceService->presenceAllowed() &&
        !PrimaryModuleController::sharedController().customPresenceSheetVisible()) {
        auto availability = OrvantaExtensions::addItemWithTitle(
            *menu, QXLS("msg.contextmenuitem.availability", "My Availability"), this, "", "");
        auto presenceMenu = std::make_shared<platform::Menu>();
        const auto self = _presenceService->getSelfPresence();
        // A status without a text of its own is named as the toolbar names it (Available).
        std::string selfMessage;
        if (self && self->message().empty())
            selfMessage = PresenceMessageStringTransformer()
                              .transformedValue(platform::Value(std::string()))
                              .stringValue();
        else if (self)
            selfMessage = presenceTranslator().translatePresenceMessage(self->message());
        const auto& source = ToolbarController::sharedController().status().menu();
        for (const auto& item :
             source ? source->itemArray() : std::vector<std::shared_ptr<platform::MenuItem>>{}) {
            if (item->isSeparatorItem()) {
                presenceMenu->addItem(platform::MenuItem::separatorItem());
                continue;
            }
            if (item->isHidden())
                continue;
            // The primary module sets the presence; the controller passes the command on.
            auto copy = OrvantaExtensions::addItemWithTitle(*presenceMenu, item->title(), this,
                                                            "presenceChanged:", "", item->tag());
            if (self && static_cast<long>(self->status()) == item->tag() &&
                selfMessage == item->title())
                copy->setState(platform::OnState);
        }
        availability->setSubmenu(presenceMenu);
    }

    if (offersLogout)
        addLogout();
    return menu;
}

// Window commands.

void AppController::openPreferencesWindow(platform::Object* /*sender*/) {
    if (_loggedOut || _forceShutDown)
        return;
    PrefsWindowController::sharedPreferncesWindowController().showWindow(this);
}

void AppController::openTroubleshootingWindow(platform::Object* /*sender*/) {
    if (_loggedOut || _forceShutDown)
        return;
    TroubleshootingWindowController::sharedTroubleshootingWindowController().showWindow(this);
}

void AppController::openTroubleshootingAudioTab(platform::Object* /*sender*/) {
    if (!engineStarted() || _forceShutDown)
        return;
    auto& troubleshooting =
        TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(this);
    troubleshooting.displayViewWithIdentifier("Audio", false);
}

void AppController::openPreferenceDeviceTab(platform::Object* /*sender*/) {
    if (!engineStarted() || _forceShutDown)
        return;
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    preferences.showWindow(this);
    preferences.displayViewWithIdentifier("Devices", false);
}

void AppController::openPreferenceAccountTab(platform::Object* /*sender*/) {
    if (!engineStarted() || _forceShutDown || !featureOn("account_settings"))
        return;
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    preferences.showWindow(this);
    preferences.displayViewWithIdentifier("Accounts", false);
}

void AppController::openFeedbackWindow(platform::Object* /*sender*/) {
    // Its item is enabled once the engine has started, and then it opens; it follows
    // the other window commands.
    if (!engineStarted() || _forceShutDown)
        return;
    FeedbackWindowController::sharedFeedbackWindowController().showFeedbackWindow();
}

void AppController::openABoutPanel(platform::Object* /*sender*/) {
    AboutPanelController::sharedInstance().showPanel();
}

void AppController::openInviteFriendsWindow(platform::Object* /*sender*/) {
    ConnectInviteFriendsWindowController::sharedInviteWindowController().showWindow(this);
}

void AppController::openIMArchiveWindow(platform::Object* /*sender*/) {
    IMArchiveWindowController::sharedIMArchiveWindowController().showWindow(this);
}

void AppController::openChatRoomListWindow(platform::Object* sender) {
    // The parent item of the accounts' submenu carries no account and opens nothing.
    if (auto account = representedObjectOf<OVAccount>(sender))
        ChatRoomListWindowController::sharedChatRoomListWindowController().setAccount(
            std::move(account));
}

void AppController::openWorkgroupWindow(platform::Object* /*sender*/) {
    WorkgroupWindowController::sharedController().showWindow(this);
}

// Call and device commands.

void AppController::answerIncomingCall(platform::Object* /*sender*/) {
    CallModuleController::sharedController().answerFirstIncomingCall();
}

void AppController::declineIncomingCall(platform::Object* /*sender*/) {
    CallModuleController::sharedController().declineIncomingCall();
}

void AppController::placeCall(platform::Object* /*sender*/) {
    PrimaryModuleController::sharedController().callParticipant(nullptr);
}

void AppController::redial(platform::Object* /*sender*/) {
    PrimaryModuleController::sharedController().redial(nullptr);
}

void AppController::hangUpOrEndTransferActiveCall(platform::Object* sender) {
    CallModuleController::sharedController().hangUpOrEndTransferActiveCall(sender);
}

void AppController::toggleHoldActiveCall(platform::Object* sender) {
    CallModuleController::sharedController().toggleHoldActiveCall(sender);
}

void AppController::performTransferActiveCall(platform::Object* sender) {
    if (featureOn("transfersEnabled"))
        CallModuleController::sharedController().performTransferActiveCall(sender);
}

void AppController::toggleMicMute(platform::Object* /*sender*/) {
    if (_phoneService)
        _phoneService->muteMic(!_phoneService->micMuted());
}

void AppController::muteMicFromDock(platform::Object* sender) {
    toggleMicMute(sender);
}

void AppController::endCallFromDock(platform::Object* sender) {
    if (auto conversation = representedObjectOf<Conversation>(sender))
        conversation->end();
}

void AppController::pullFromMobile(platform::Object* /*sender*/) {
    if (_conversationService)
        _conversationService->pullFromMobile(
            QXLS("msg.handoff.pull.displayname", "Call Handoff from Mobile"));
}

void AppController::volumeChanged(platform::Object* sender) {
    if (auto* control = dynamic_cast<platform::Control*>(sender); control && _phoneService)
        _phoneService->setSpeakerVolume(control->intValue());
}

void AppController::makeTestCall(platform::Object* /*sender*/) {
    if (_connectService)
        _connectService->testCall();
}

// Other commands.

void AppController::retryAccounts(platform::Object* /*sender*/) {
    if (!engineStarted() || !_accountService)
        return;
    // Enabling reports status changes that may reach the list; walk a copy.
    const auto accounts = _accountService->accounts();
    for (const auto& account : accounts)
        if (account->failureCause() != OVAccountFailureCause::failureNone && account->toEnable())
            account->enable();
}

void AppController::softphoneHelp(platform::Object* /*sender*/) {
    const platform::Value& address = brandDict()["Menus"]["Help"]["online_help_url"];
    const std::string* text = address.string();
    if (!text)
        return;
    // The desktop's opener can take long on a busy machine: the message area says at once that
    // the help is on its way, until the opener has answered.
    const std::string url = TranslateUrlMacros(std::string_view(*text));
    showOpenerNotice(url, QXLS("msg.help.opening", "Opening ${PRODUCT_NAME} Help in your browser..."));
    openURL(url);
}

void AppController::launchUrl(platform::Object* sender) {
    auto* item = dynamic_cast<platform::MenuItem*>(sender);
    if (item && item->representedObject().isString())
        openURL(TranslateUrlMacros(std::string_view(*item->representedObject().string())));
}

void AppController::checkForUpdates(platform::Object* /*sender*/) {
    if (_loggedOut)
        return;
    if (_autoUpdateModel)
        _autoUpdateModel->checkForUpdates();
    if (_ibUpdateAvailableMenu)
        _ibUpdateAvailableMenu->cancelTracking();
}

void AppController::alwaysOnTop(platform::Object* /*sender*/) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    const bool onTop = !defaults.boolForKey(kAlwaysOnTopKey);
    defaults.setBool(kAlwaysOnTopKey, onTop);
    const platform::WindowLevel level =
        onTop ? platform::FloatingWindowLevel : platform::NormalWindowLevel;
    if (_appWindow)
        _appWindow->setLevel(level);
    if (VideoWindow::videoWindowExist() && engineStarted() &&
        VideoWindow::sharedVideoWindow().isVisible())
        VideoWindow::sharedVideoWindow().setLevel(level);
}

void AppController::showMainWindow(platform::Object* /*sender*/) {
    // A hidden program comes back with it: its windows are where the user works.
    platform::Application::sharedApplication().unhide(this);
    if (_appWindow)
        _appWindow->makeKeyAndOrderFront(nullptr);
}

void AppController::arrangeInFront(platform::Object* /*sender*/) {
    auto& application = platform::Application::sharedApplication();
    for (platform::Window* window : application.windows())
        if (window != _appWindow && window->isVisible() && !window->isSheet() &&
            window->level() == platform::NormalWindowLevel)
            window->orderFront(nullptr);
    if (_appWindow && _appWindow->isVisible())
        _appWindow->makeKeyAndOrderFront(nullptr);
}

// The register of chat windows.

IMWindowController* AppController::lookupIMWindowControllerByIMSession(
    const std::shared_ptr<IMSession>& session) const {
    if (!session)
        return nullptr;
    for (const auto& object : _imWindowControllers)
        if (auto* controller = dynamic_cast<IMWindowController*>(object.get());
            controller && controller->imSession() &&
            session->isEqualToInterface(controller->imSession()))
            return controller;
    return nullptr;
}

IMWindowController*
AppController::lookupIMWindowControllerByContact(const platform::Object* contact) const {
    if (!contact)
        return nullptr;
    for (const auto& object : _imWindowControllers)
        if (auto* controller = dynamic_cast<IMWindowController*>(object.get());
            controller && controller->contact().get() == contact)
            return controller;
    return nullptr;
}

IMWindowController*
AppController::lookupIMWindowControllerByGroupChatId(std::string_view groupChatId) const {
    for (const auto& object : _imWindowControllers) {
        auto* controller = dynamic_cast<IMWindowController*>(object.get());
        if (!controller || !controller->imSession())
            continue;
        const IMSession& session = *controller->imSession();
        if (session.isGroupChat() && session.groupChatId() == groupChatId)
            return controller;
    }
    return nullptr;
}

platform::Window* AppController::currentKeyIMWindow() const {
    for (const auto& object : _imWindowControllers)
        if (auto* controller = dynamic_cast<IMWindowController*>(object.get());
            controller && controller->window() && controller->window()->isKeyWindow())
            return controller->window();
    return nullptr;
}

bool AppController::shouldOrderIMWindowFront() const {
    if (platform::Window* window = currentKeyIMWindow()) {
        window->makeKeyAndOrderFront(nullptr);
        return false;
    }
    return true;
}

bool AppController::shouldOrderWindowFront() const {
    if (currentKeyIMWindow())
        return false;
    return !(_appWindow && _appWindow->isKeyWindow());
}
