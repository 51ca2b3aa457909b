#pragma once

#include "platform/foundation/RunLoop.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Window;
}
class AppController;
class ContactListController;
class MainAppWindow;
class PrefsWindowController;

// The headless tour (`lumiq --headless --snapshots DIR`): once the application has launched it
// waits for the login view, signs in with the demo account, waits for the main view, and writes
// a picture of each window and view on the way, one PNG named after it; then it places calls
// (one ringing in, one connected, one on hold) and pictures the main view with their panels, a
// chat, the messaging windows, a file offer, a presence request, and the video window of an
// answered video call with all its layers. It ends the application with status 0, or 1 after
// logging the step that failed.
class SnapshotTour {
public:
    explicit SnapshotTour(std::filesystem::path folder, platform::TimeInterval stepTimeout = 120);
    ~SnapshotTour();

    // Starts polling the application on the main run loop.
    void start();
    // The files written so far, in order.
    const std::vector<std::filesystem::path>& written() const { return _written; }
    // Why the tour stopped, once it failed.
    const std::optional<std::string>& failure() const { return _failure; }
    bool finished() const { return _finished; }

    // The demo account the tour signs in with.
    static constexpr const char* demoUser = "alice";
    static constexpr const char* demoPassword = "wonderland";

private:
    // Whether the network's notice was pictured (and closed).
    bool noticeTaken_ = false;
    enum class Stage {
        waitForLogin,
        waitForMainView,
        waitForContacts,
        // The Directory tab over the demo's directory, and the Directory pane.
        waitForDirectory,
        waitForCalls,
        waitForHold,
        waitForHangUp,
        // A call with its second call, and a conference on the server with its parties.
        waitForSecondCall,
        waitForPartiesHangUp,
        // A call to a busy party: its panel says so, then goes.
        waitForBusyCall,
        waitForBusyCallGone,
        waitForChat,
        waitForChatEnd,
        // The message archive and the other messaging windows.
        waitForArchive,
        waitForChatRooms,
        waitForFileTransfer,
        waitForPresenceRequest,
        waitForGroupChat,
        waitForVideoCall,
        waitForVideoPictures,
        waitForVideoLayers,
        waitForVideoEnd,
        // The troubleshooting window's device test evaluating and with its verdict, the
        // Devices pane of the Preferences window, the panes over the calls just made, the log
        // sent, the network pane and the feedback window, posted.
        troubleshooting,
        // Signed in again as the user with a personal address book: its list as a tree, flat
        // and filtered.
        personalAddressBook,
        // Signed in again as the user whose call panels carry the message button: a party that
        // takes messages and a withheld caller, each ringing in, talked on and held.
        callPanels,
        // Signed in again as a user whose line needs an emergency address: the provisioning
        // page, its address sheet and the confirmation page.
        emergencyAddress,
        done
    };
    void poll();
    // Runs the current stage's step; false while it still waits for the application.
    bool pollStage(AppController& controller, MainAppWindow& window, const std::string& view);
    void nextStage(Stage stage);
    // What the tour says when the current stage waited too long.
    std::string timeoutReason(const std::string& view) const;
    bool pollLogin(AppController& controller, MainAppWindow& window, const std::string& view);
    bool pollMainView(AppController& controller, MainAppWindow& window, const std::string& view);
    bool pollContacts(MainAppWindow& window);
    bool snapshotContactList(ContactListController& list, MainAppWindow& window);
    bool snapshotContactEditor();
    bool snapshotNewGroupAndImport(ContactListController& list);
    bool pollCalls();
    bool pollHold(AppController& controller, MainAppWindow& window);
    bool pollHangUp();
    bool pollPartiesHangUp();
    bool pollBusyCallGone();
    bool pollChatEnd(AppController& controller);
    // Whether the phone reports its accounts enabled and ready for calls.
    static bool phoneReady();
    // Types the user's name and password into the login view and signs in; false (nothing
    // done) until the login view is there and no sign-in is under way.
    static bool signInAs(const char* user, const char* password);
    // Moves a stage's `step` on to `next` and starts the step's clock; true, so that a poll
    // returns it to say it went on.
    bool advanceStep(int& step, int next);
    void placeCalls();
    // The second call's strip, the parties' rows and the conference-bridge panel.
    void startSecondCall();
    bool pollSecondCall();
    // The busy call's panel saying why, pictured once it does.
    bool pollBusyCall();
    // The chat: bob writes, the user answers in rich text, bob replies.
    bool pollChat();
    // The archive window on the chat just ended, searched.
    bool pollArchive();
    bool pollChatRooms();
    // A group chat joined from an invitation, once the demo room's members have talked.
    bool pollGroupChat();
    // The broadcast window with a message typed, and an invitation into a group chat.
    bool snapshotBroadcastAndInvitation();
    // The workgroup window as it opens.
    bool snapshotWorkgroup();
    // The main window on the demo's web tab, and the Preferences window on "Files/Web".
    bool snapshotWebTab();
    // The Preferences window on its Accounts pane, and the account editor on the first
    // SIP account (cancelled).
    bool snapshotPreferences();
    bool snapshotCallPanes(PrefsWindowController& preferences);
    // The History tab over the tour's calls, and the details bubble of the newest one.
    bool snapshotHistory();
    // The Favourites tab with a few of the user's contacts marked, then its first row extended.
    bool snapshotFavourites(const std::string& name);
    // The address book's context menus: a blocked contact's and that of two contacts.
    bool snapshotPersonalContactMenus();
    void startDirectory();
    bool pollDirectory();
    // A file offer from a demo party in its transfer window, then a request to see the
    // user's presence; both are turned down afterwards.
    void startFileTransfer();
    bool pollFileTransfer();
    bool pollPresenceRequest();
    // The video call: a caller with video is answered, the window shows both pictures, then
    // its menu, statistics and the not-sending notice.
    void startVideoCall();
    bool pollVideo();
    void startTroubleshooting();
    bool pollTroubleshooting();
    bool nextTroubleshootingStep();
    bool snapshotTroubleshootingPanes(AppController& app);
    bool snapshotNetworkAndFeedback();
    void startPersonalAddressBook();
    bool pollPersonalAddressBook();
    void startCallPanels();
    bool pollCallPanels();
    void startEmergencyAddress();
    bool pollEmergencyAddress();
    // The hosted-service window, each page, against the demo's loopback service.
    bool pollHostedService();
    bool pollHostedSignUp();
    bool pollHostedRecovery();
    bool pollHostedFriends();
    bool pollHostedOtherWindows();
    bool nextHostedStep();
    // The About box.
    bool snapshotPanels();
    bool snapshot(platform::Window& window, const std::string& name);
    void fail(std::string reason);
    void finish();

    std::filesystem::path _folder;
    platform::TimeInterval _stepTimeout;
    platform::TimeInterval _stepStarted = 0;
    // The step the looks are counted for (its start), and how often the tour looked for its
    // state in vain.
    platform::TimeInterval _stepLooked = -1;
    long _looks = 0;
    Stage _stage = Stage::waitForLogin;
    std::shared_ptr<platform::Timer> _timer;
    std::vector<std::filesystem::path> _written;
    std::optional<std::string> _failure;
    bool _finished = false;
    int _troubleshootingStep = 0;
    int _pabStep = 0;
    int _panelStep = 0;
    int _e911Step = 0;
    bool _e911Provisioned = false;
    bool _e911Confirmed = false;
    // This sign-in's disclaimer, accepted.
    bool _e911DisclaimerAccepted = false;
    int _hostedStep = 0;
    // The hosted stage's step from which it signs in as another user, away from the main view.
    static constexpr int kHostedUpdateStep = 28;
};
