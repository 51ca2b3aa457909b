/*
 * Pictures the main view during several calls at once and during a busy call. startSecondCall sets
 * both demo parties to answer, calls Erin and opens a server conference. pollSecondCall then adds
 * Frank as Erin's related call and two conference parties once. It waits until all are shown and
 * the bridge's clock runs, then pictures the main view, the docked dialpad and the floating
 * dialpad. After that it ends every call. pollBusyCall waits for one panel reading "Busy" and
 * pictures it.
 */
#include "app/base/Features.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/ServerConferenceViewController.h"
#include "app/core/AppController.h"
#include "app/main_window/DialpadWindowController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/main_window/PrimaryModuleController.h"
#include "app/tour/SnapshotTour.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/StartupService.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/TextField.h"
#include "widgets/QXAttachWindow.h"

// Erin is called and Frank consulted on a second call; a conference on the server has Grace
// joining. The main view then shows the second call's strip, the rows and the bridge panel.
void SnapshotTour::startSecondCall() {
    auto phone = currentPhone();
    if (!phone) {
        fail("the phone went away");
        return;
    }
    auto service = phone->getConversationService();
    // Both addresses are set to answer before either is called, so the related call to Frank can
    // become established too.
    for (const char* address : {"sip:erin@sip.lumiq.example", "sip:frank@sip.lumiq.example"})
        Scenario().callsTo(address, RemoteAnswer::answers);
    service->audioConversation("sip:erin@sip.lumiq.example", -1);
    service->conferenceFocusConversation();
    _stage = Stage::waitForSecondCall;
    _stepStarted = platform::RunLoop::main().now();
}

bool SnapshotTour::pollSecondCall() {
    auto phone = currentPhone();
    if (!phone)
        return false;
    auto service = phone->getConversationService();
    std::shared_ptr<Conversation> erin, focus;
    // Only established calls count; the conference focus is told apart from the ordinary call by
    // isRemoteConferenceFocus.
    for (const auto& call : service->getAllConversations()) {
        if (!call->isEstablished())
            continue;
        if (call->isRemoteConferenceFocus())
            focus = call;
        else
            erin = call;
    }
    if (!erin || !focus)
        return false;
    // The related call and the joining parties are created on the first poll that finds both
    // calls. Later polls see the related call and go on to wait.
    if (!erin->getRelatedConversation()) {
        erin->createRelatedConversation("sip:frank@sip.lumiq.example");
        Scenario().conferenceParticipantJoins(focus->callIdentifier(),
                                              "sip:grace@sip.lumiq.example", "Grace Green");
        Scenario().conferenceParticipantJoins(focus->callIdentifier(),
                                              "sip:henry@sip.lumiq.example", "Henry Irwin");
        return true;
    }
    auto& area = CallModuleController::sharedController();
    auto* panel = area.panelOf(erin.get());
    // The conference must list at least three participants, and Erin's panel must show the related
    // call's strip.
    if (!erin->getRelatedConversation()->isEstablished() || focus->participants().size() < 3 ||
        !panel || !panel->relatedConversationStrip() || area.conferencePanels().empty())
        return false;
    // The bridge's clock has shown a second.
    const auto* clock = area.conferencePanels().front()->callTimerTextField();
    // Without this wait the bridge panel could be pictured with its clock still at zero seconds.
    if (!clock || clock->stringValue().empty() ||
        clock->stringValue() == CallDurationClock::textForSeconds(0))
        return false;
    auto* controller = AppController::sharedAppController();
    if (!controller || !controller->mainWindow() ||
        !snapshot(*controller->mainWindow(), "main-view-call-parties"))
        return true;
    // The dialpad docked in the main window's stack.
    auto on = std::make_shared<platform::Button>();
    on->setButtonType(platform::PushOnPushOffButton);
    on->setState(platform::OnState);
    auto& primary = PrimaryModuleController::sharedController();
    primary.toggleDialpad(on.get());
    // The result is kept so the pad is undocked even when the picture failed.
    const bool pictured = snapshot(*controller->mainWindow(), "main-view-dialpad");
    on->setState(platform::OffState);
    primary.toggleDialpad(on.get());
    if (!pictured)
        return true;
    // The same pad in its floating window, as a brand that docks it beside the main window
    // shows it.
    auto& floating = DialpadWindowController::sharedController();
    floating.showWindow(nullptr);
    const bool floatingPictured = snapshot(*floating.window(), "dialpad-window");
    floating.close();
    if (!floatingPictured)
        return true;
    // The calls end only after all three pictures are written.
    service->endAll();
    _stage = Stage::waitForPartiesHangUp;
    _stepStarted = platform::RunLoop::main().now();
    return true;
}

bool SnapshotTour::pollBusyCall() {
    auto& area = CallModuleController::sharedController();
    // Exactly one panel, with its status text reading "Busy", is required before the picture.
    if (area.panels().size() != 1 || area.panels().front()->callStatus()->stringValue() != "Busy")
        return false;
    auto* controller = AppController::sharedAppController();
    if (!controller || !controller->mainWindow() ||
        !snapshot(*controller->mainWindow(), "main-view-busy-call"))
        return true;
    _stage = Stage::waitForBusyCallGone;
    _stepStarted = platform::RunLoop::main().now();
    return true;
}
