/*
 * Pictures the Preferences window: the Accounts pane, and the account sheet of the first SIP
 * account. Then it pictures each registered pane from a fixed list, and the codecs pane's video
 * tab when it has one. Last come the quick-transfer dialog filled in, and the contact-storage pane
 * on a window made for it. A failed picture returns false at once. Without an app controller or a
 * shared preferences controller, it takes no pictures and returns true.
 */
#include "app/core/AppController.h"
#include "app/tour/SnapshotTour.h"
#include "app/preferences/PrefsAccountSheetController.h"
#include "app/preferences/PrefsAccountsController.h"
#include "app/preferences/PrefsCodecsController.h"
#include "app/preferences/PrefsContactStorageController.h"
#include "app/preferences/PrefsWindowController.h"
#include "app/preferences/QuickTransferEditController.h"
#include "engine/AccountService.h"

#include <algorithm>
#include "platform/kit/Panel.h"
#include "platform/kit/TabView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"

bool SnapshotTour::snapshotPreferences() {
    AppController* app = AppController::sharedAppController();
    if (!app)
        return true;
    app->openPreferenceAccountTab(nullptr);
    // When opening the accounts tab leaves no shared controller, the pictures are skipped rather
    // than failed.
    if (!PrefsWindowController::sharedControllerExists())
        return true;
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    platform::Window* window = preferences.window();
    // The pane is looked up by name and cast, so a pane of any other type counts as no Accounts
    // pane.
    auto pane = std::dynamic_pointer_cast<PrefsAccountsController>(preferences.pane("Accounts"));
    if (!window || !pane) {
        fail("the Preferences window has no Accounts pane");
        return false;
    }
    if (!snapshot(*window, "preferences-accounts"))
        return false;
    // Only the first SIP account in the pane's rows is pictured. With no SIP account there is no
    // editor picture, and the method goes on.
    for (const auto& account : pane->rows()) {
        if (account->protocol() != OVAccount::SIPprotocol)
            continue;
        pane->editor().showAccountSheet(account, *window, false);
        const bool pictured = snapshot(*pane->editor().window(), "account-editor");
        // The sheet is cancelled before the result is checked, so it is closed whether or not the
        // picture succeeded.
        pane->editor().cancel();
        if (!pictured)
            return false;
        break;
    }
    if (!snapshotCallPanes(preferences))
        return false;
    window->performClose(nullptr);
    return true;
}

// The panes of calls, codecs and the network, each as its switches give it; the contact
// storage pane, which no toolbar item shows, on a window of its own.
bool SnapshotTour::snapshotCallPanes(PrefsWindowController& preferences) {
    platform::Window& window = *preferences.window();
    const auto& registered = preferences.prefIdentifiers();
    for (const auto& [identifier, name] :
         {std::pair{"Application", "preferences-application"}, std::pair{"Privacy", "preferences-privacy"},
          std::pair{"QuickTransfer", "preferences-quick-transfer"}, std::pair{"Alerts", "preferences-alerts"},
          std::pair{"BandwidthSaver", "preferences-bandwidth-saver"},
          std::pair{"Network", "preferences-network"}, std::pair{"Codecs", "preferences-codecs"},
          std::pair{"CallAutomation", "preferences-calls"},
          std::pair{"DiallingPreferences", "preferences-dialling"},
          std::pair{"PrivacyOptions", "preferences-privacy-options"}}) {
        // Panes that are not registered are skipped, so the list may name panes that the window
        // does not have.
        if (std::find(registered.begin(), registered.end(), identifier) == registered.end())
            continue;
        preferences.displayViewWithIdentifier(identifier, false);
        if (!snapshot(window, name))
            return false;
        // The dynamic cast is null for every pane but the codecs pane. A codecs pane without a
        // video tab gives an index below 0, so no video picture is taken for it.
        if (auto codecs = std::dynamic_pointer_cast<PrefsCodecsController>(preferences.pane(identifier));
            codecs && codecs->codecsTabView()->indexOfTabViewItemWithIdentifier("video") >= 0) {
            codecs->codecsTabView()->selectTabViewItemWithIdentifier("video");
            if (!snapshot(window, "preferences-codecs-video"))
                return false;
        }
    }
    // The quick-transfer dialog as Add shows it, filled in (its modal run is the user's).
    auto& dialog = QuickTransferEditController::sharedController();
    dialog.displayName()->setStringValue("Reception");
    dialog.number()->setStringValue("sip:reception@sip.lumiq.example");
    dialog.window()->center();
    dialog.window()->orderFront(nullptr);
    const bool dialogPictured = snapshot(*dialog.window(), "quick-transfer-edit");
    dialog.window()->orderOut(nullptr);
    if (!dialogPictured)
        return false;
    PrefsContactStorageController storage;
    // The window takes the frame of the pane's view. It is not released when closed, so the close
    // below leaves it to the local pointer.
    auto own = platform::make<platform::Window>(storage.view()->frame(), platform::TitledWindowMask);
    own->setReleasedWhenClosed(false);
    own->setTitle("Contact Storage");
    own->setContentView(storage.view());
    // The pane is told that it shows, then that it hides, around the picture, with the preferences
    // controller passed in both times.
    storage.viewWillShow(preferences);
    const bool pictured = snapshot(*own, "preferences-contact-storage");
    storage.viewDidHide(preferences);
    own->close();
    return pictured;
}
