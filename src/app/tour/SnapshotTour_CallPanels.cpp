/*
 * Drives the call-panels stage: it signs out, signs in as the panels user, then walks each party
 * in kPanelParties through five steps: ring in, picture ringing and answer, picture talking and
 * hold, picture held and end, then wait until no call remains. A single counter, _panelStep, holds
 * both the sign-in steps and each party's position. After the last party it starts the
 * emergency-address stage.
 */
#include "app/calls/CallModuleController.h"
#include "app/core/AppController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/tour/SnapshotTour.h"
#include "engine/ConversationService.h"
#include "engine/Scenario.h"

#include <string>

namespace {

// The demo user whose call panels carry their own message button.
constexpr const char* kPanelsUser = "bob";
// Written into the login view by signInAs once the main view has signed out.
constexpr const char* kPanelsPassword = "builder";

// Who rings: a party that takes messages, then a caller who withholds the number and so takes
// none.
struct PanelParty {
    const char* address;
    const char* name;
    const char* picture;
};
constexpr PanelParty kPanelParties[] = {
    {"sip:callme@sip.lumiq.example", "Call Me", "call-panel-messages"},
    {"sip:anonymous@anonymous.invalid", "Anonymous", "call-panel-withheld"},
};
constexpr int kPanelStepsPerParty = 5;

enum PanelStep { panelsSignOut, panelsSignIn, panelsParties };
// The steps of each party, in turn.
enum PartyStep { partyRings, partyRinging, partyTalking, partyHeld, partyEnded };

// Null when there is no call or more than one, so the party steps keep waiting until exactly one
// call is up.
std::shared_ptr<Conversation> onlyCall() {
    const auto calls = CallModuleController::sharedController().conversations();
    return calls.size() == 1 ? calls.front() : nullptr;
}

} // namespace

void SnapshotTour::startCallPanels() {
    _stage = Stage::callPanels;
    _panelStep = panelsSignOut;
    _stepStarted = platform::RunLoop::main().now();
}

// Each party's panel ringing in, talked on and held, signed in as the user whose panels offer
// the message button.
bool SnapshotTour::pollCallPanels() {
    AppController* controller = AppController::sharedAppController();
    MainAppWindow* window = controller ? controller->mainWindow() : nullptr;
    if (!window)
        return false;
    const std::string view = window->currentViewName();
    // advanceStep moves _panelStep on, restarts the step's clock and returns true, so each case
    // can return it directly.
    const auto advance = [this](int step) { return advanceStep(_panelStep, step); };
    switch (_panelStep) {
    case panelsSignOut:
        // Signing out only from the main view keeps the tour from logging out during another
        // sign-in.
        if (view != "mainView")
            return false;
        controller->logout(nullptr);
        return advance(panelsSignIn);
    case panelsSignIn:
        return signInAs(kPanelsUser, kPanelsPassword) && advance(panelsParties);
    default:
        break;
    }
    // Steps past panelsParties split into party and party step: with _panelStep at 9, (9 - 2) / 5
    // gives party 1 and 7 % 5 gives partyTalking; at 12 the index reaches 2 and the stage ends.
    const int index = (_panelStep - panelsParties) / kPanelStepsPerParty;
    if (index >= static_cast<int>(std::size(kPanelParties))) {
        startEmergencyAddress();
        return true;
    }
    const PanelParty& party = kPanelParties[index];
    const std::string picture = party.picture;
    const auto next = [&] { return advance(_panelStep + 1); };
    const auto call = onlyCall();
    switch ((_panelStep - panelsParties) % kPanelStepsPerParty) {
    case partyRings:
        // The phone must be ready and have no call left, so the new incoming call is the only one.
        if (view != "mainView" || !phoneReady() ||
            !CallModuleController::sharedController().conversations().empty())
            return false;
        Scenario().incomingCall(party.address, party.name);
        return next();
    case partyRinging:
        if (!call || !call->isRinging())
            return false;
        // When the picture fails, true is returned with the step unchanged.
        if (!snapshot(*window, picture + "-ringing"))
            return true;
        call->answer();
        return next();
    case partyTalking:
        // A locally held call is not pictured as talking.
        if (!call || !call->isEstablished() || call->isHoldingLocally())
            return false;
        if (!snapshot(*window, picture + "-talking"))
            return true;
        call->hold();
        return next();
    case partyHeld:
        if (!call || !call->isHoldingLocally())
            return false;
        if (!snapshot(*window, picture + "-held"))
            return true;
        call->end();
        return next();
    case partyEnded:
    default:
        if (!CallModuleController::sharedController().conversations().empty())
            return false;
        return next();
    }
}
