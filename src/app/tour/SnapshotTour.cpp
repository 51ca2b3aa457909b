#include "app/tour/SnapshotTour.h"

#include "app/base/Features.h"
#include "app/calls/CallModuleController.h"
#include "app/calls/LayerMenuItem.h"
#include "app/calls/ToastWindowController.h"
#include "app/calls/VideoView.h"
#include "app/calls/VideoWindow.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactImportWindowController.h"
#include "app/contacts/ContactListController.h"
#include "app/core/AppController.h"
#include "app/core/LoginController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/main_window/MainAppWindow.h"
#include "app/messaging/ChatInvitationWindowController.h"
#include "app/messaging/ChatRoomListWindowController.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/IMBroadcastWindowController.h"
#include "app/messaging/IMWindowController.h"
#include "app/messaging/WorkgroupWindowController.h"
#include "engine/AccountService.h"
#include "engine/CocoaCAOpenGLLayer.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/PhoneStatusService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"
#include "engine/StartupService.h"
#include "engine/ToastService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Application.h"
#include "platform/kit/Event.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "platform/layers/TextLayer.h"

#include <algorithm>
#include <system_error>

namespace {

platform::TimeInterval now() {
    return platform::RunLoop::main().now();
}

} // namespace

// The demo's people and servers answer five times faster while the tour runs: it pictures
// the states, and their waits would make up most of its time.
constexpr double kTourPace = 0.2;

// How often the tour looks at the program.
constexpr platform::TimeInterval kPollInterval = 0.1;

SnapshotTour::SnapshotTour(std::filesystem::path folder, platform::TimeInterval stepTimeout)
    : _folder(std::move(folder)), _stepTimeout(stepTimeout) {
    SimulatedNetwork::setPace(kTourPace);
}

SnapshotTour::~SnapshotTour() {
    SimulatedNetwork::setPace(1.0);
    if (_timer)
        _timer->invalidate();
}

void SnapshotTour::start() {
    std::error_code error;
    std::filesystem::create_directories(_folder, error);
    if (error) {
        fail("the folder " + _folder.string() + " cannot be made: " + error.message());
        return;
    }
    _stepStarted = now();
    _timer = platform::Timer::scheduledTimerWithTimeInterval(kPollInterval, true,
                                                             [this](platform::Timer&) { poll(); });
}

void SnapshotTour::poll() {
    AppController* controller = AppController::sharedAppController();
    MainAppWindow* window = controller ? controller->mainWindow() : nullptr;
    if (!window) {
        fail("the application has no main window");
        return;
    }
    const std::string view = window->currentViewName();
    if (_stepStarted != _stepLooked) {
        _stepLooked = _stepStarted;
        _looks = 0;
    }
    if (pollStage(*controller, *window, view))
        return;
    // A step gives up once it has looked for its state as often as the poll would in the
    // step's time, and at least that time has passed: a program starved of the processor looks
    // less often, and its steps wait for their states as long as they need, not for a time.
    ++_looks;
    if (_looks * kPollInterval <= _stepTimeout || now() - _stepStarted <= _stepTimeout)
        return;
    std::string reason = timeoutReason(view);
    if (reason.find("the window shows") == std::string::npos)
        reason += " (the window shows \"" + view + "\")";
    fail(std::move(reason));
}

bool SnapshotTour::pollStage(AppController& controller, MainAppWindow& window,
                             const std::string& view) {
    switch (_stage) {
    case Stage::waitForLogin:
        return pollLogin(controller, window, view);
    case Stage::waitForMainView:
        return pollMainView(controller, window, view);
    case Stage::waitForContacts:
        return pollContacts(window);
    case Stage::waitForDirectory:
        return pollDirectory();
    case Stage::waitForCalls:
        return pollCalls();
    case Stage::waitForHold:
        return pollHold(controller, window);
    case Stage::waitForHangUp:
        return pollHangUp();
    case Stage::waitForSecondCall:
        return pollSecondCall();
    case Stage::waitForPartiesHangUp:
        return pollPartiesHangUp();
    case Stage::waitForBusyCall:
        return pollBusyCall();
    case Stage::waitForBusyCallGone:
        return pollBusyCallGone();
    case Stage::waitForChat:
        return pollChat();
    case Stage::waitForChatEnd:
        return pollChatEnd(controller);
    case Stage::waitForArchive:
        return pollArchive();
    case Stage::waitForChatRooms:
        return pollChatRooms();
    case Stage::waitForFileTransfer:
        return pollFileTransfer();
    case Stage::waitForPresenceRequest:
        return pollPresenceRequest();
    case Stage::waitForGroupChat:
        return pollGroupChat();
    case Stage::waitForVideoCall:
    case Stage::waitForVideoPictures:
    case Stage::waitForVideoLayers:
    case Stage::waitForVideoEnd:
        return pollVideo();
    case Stage::troubleshooting:
        return pollTroubleshooting();
    case Stage::personalAddressBook:
        return pollPersonalAddressBook();
    case Stage::callPanels:
        return pollCallPanels();
    case Stage::emergencyAddress:
        return pollEmergencyAddress();
    case Stage::done:
        return true;
    }
    return false;
}

void SnapshotTour::nextStage(Stage stage) {
    _stage = stage;
    _stepStarted = now();
}

bool SnapshotTour::pollLogin(AppController& controller, MainAppWindow& window,
                             const std::string& view) {
    const auto login = controller.loginController();
    if (view != "login" || !login || !login->username() || !login->password())
        return false;
    if (!snapshot(window, "login"))
        return true;
    // A remembered automatic sign-in of the demo user goes on by itself. Another user's (a home
    // left signed in as someone else) is stopped, as pressing Login does, and the demo user
    // signs in instead.
    if (login->username()->stringValue() != demoUser &&
        (login->autoLoginInProgress() || login->loggingIn()))
        login->login(nullptr);
    if (!login->autoLoginInProgress())
        signInAs(demoUser, demoPassword);
    nextStage(Stage::waitForMainView);
    return true;
}

bool SnapshotTour::pollMainView(AppController& controller, MainAppWindow& window,
                                const std::string& view) {
    // A refused sign-in leaves the login view with its reason and no request under way (a
    // sign-in clears the reason of the one before as it starts).
    const auto login = controller.loginController();
    if (view == "login" && login && !login->loggingIn() && !login->autoLoginInProgress() &&
        login->errorMsg() && !login->errorMsg()->stringValue().empty()) {
        fail("the sign-in as the demo user failed: " + login->errorMsg()->stringValue());
        return true;
    }
    if (view != "mainView")
        return false;
    // The picture shows the phone ready, not the account still being enabled.
    if (!phoneReady())
        return false;
    if (!snapshot(window, "main-view"))
        return true;
    // The toolbar and the function tabs laid out again for a wider, taller window, and the
    // window back to its size.
    const platform::Size size = window.contentSize();
    window.setContentSize({size.width + 140, size.height + 60});
    window.display();
    if (!snapshot(window, "main-view-wide"))
        return true;
    window.setContentSize(size);
    window.display();
    nextStage(Stage::waitForContacts);
    return true;
}

bool SnapshotTour::pollContacts(MainAppWindow& window) {
    ContactListController* list = FunctionModuleController::sharedController().contactList();
    if (!list || list->contactOutlineView().numberOfRows() == 0)
        return false;
    if (!snapshotContactList(*list, window) || !snapshotContactEditor())
        return true;
    if (!snapshotBroadcastAndInvitation() || !snapshotWorkgroup() || !snapshotPreferences())
        return true;
    if (!snapshotWebTab())
        return true;
    if (!snapshotNewGroupAndImport(*list))
        return true;
    startDirectory();
    return true;
}

bool SnapshotTour::snapshotContactList(ContactListController& list, MainAppWindow& window) {
    // The contact list as a tree, as a flat list and filtered, once the demo contacts show.
    if (!snapshot(window, "contacts-tree"))
        return false;
    if (list.isTreeViewMode())
        list.contextFilterShowGroups();
    if (!snapshot(window, "contacts-flat"))
        return false;
    list.filterTextBox().setStringValue("e");
    list.filterChanged();
    if (!snapshot(window, "contacts-filter"))
        return false;
    // A filter that finds nobody, which says so.
    list.filterTextBox().setStringValue("qqq");
    list.filterChanged();
    if (!snapshot(window, "contacts-nomatch"))
        return false;
    list.filterTextBox().setStringValue("");
    list.filterChanged();
    list.contextFilterShowGroups();
    return true;
}

bool SnapshotTour::snapshotContactEditor() {
    // A contact open in the contact editor.
    auto phone = currentPhone();
    if (!phone)
        return true;
    const auto found = phone->getContactManager()->lookup("", "sip:dave@sip.lumiq.example", "");
    if (found.empty())
        return true;
    auto editor = ContactEditorController::openForContact(found.front());
    const bool pictured = snapshot(editor->window(), "contact-editor");
    ContactEditorController::cleanup();
    return pictured;
}

bool SnapshotTour::snapshotNewGroupAndImport(ContactListController& list) {
    // The new-group sheet, and the address-book import on the demo's card folder.
    list.contextNewGroup();
    const bool newGroup = snapshot(list.newGroupPanel(), "new-group");
    list.newGroupCancel();
    if (!newGroup)
        return false;
    auto import = ContactImportWindowController::initWithParams(
        false, 1,
        platform::AddressBook::vCardFolder(platform::Bundle::mainBundle().resourcePath() /
                                           "engine" / "address-book"));
    if (!import)
        return true;
    const bool pictured = snapshot(*import->window(), "address-book-import");
    import->cancel();
    return pictured;
}

bool SnapshotTour::pollCalls() {
    // Both placed calls answered: the second goes on hold and a third rings in.
    // Calls go out once the accounts allow them.
    placeCalls();
    const auto calls = CallModuleController::sharedController().conversations();
    const auto connected = std::count_if(calls.begin(), calls.end(), [](const auto& call) {
        return call->wasConnected() && call->isLive();
    });
    if (connected < 2)
        return false;
    calls[1]->hold();
    Scenario().incomingCall("sip:carol@sip.lumiq.example", "Carol Chen");
    nextStage(Stage::waitForHold);
    return true;
}

bool SnapshotTour::pollHold(AppController& controller, MainAppWindow& window) {
    const auto calls = CallModuleController::sharedController().conversations();
    if (calls.size() < 3 || !calls[1]->isHoldingLocally() || !calls[2]->isRinging())
        return false;
    // The first call is recorded, so that its end brings the sheet of the saved recording.
    if (!calls[0]->isRecording()) {
        if (calls[0]->canStartRecording())
            calls[0]->startRecording();
        return false;
    }
    if (!snapshot(window, "main-view-calls"))
        return true;
    // Carol's call rings in a toast of its own.
    for (const auto& toast : controller.toastWindowControllers())
        if (toast->window() && toast->toast()->type() == Toast::typeIncomingCall) {
            if (!snapshot(*toast->window(), "toast-call"))
                return true;
            break;
        }
    // The calls end before the tour does, so quitting asks nothing. Meanwhile the network
    // tells of a change of its own, shown in a toast of its kind.
    if (auto phone = currentPhone())
        phone->getConversationService()->endAll();
    Scenario().otherNotice("Your administrator is updating your settings. Calls and messages "
                           "may be unavailable for a few minutes.");
    nextStage(Stage::waitForHangUp);
    return true;
}

bool SnapshotTour::pollHangUp() {
    auto phone = currentPhone();
    if (phone && phone->getConversationService()->linesInUse() > 0)
        return false;
    // The network's notice, in its toast until closed; the user closes it.
    if (auto* controller = AppController::sharedAppController()) {
        const auto toasts = controller->toastWindowControllers();
        const auto notice = std::find_if(toasts.begin(), toasts.end(), [](const auto& toast) {
            return toast->window() && toast->toast() &&
                   toast->toast()->type() == Toast::typeOther;
        });
        if (notice != toasts.end()) {
            if (!snapshot(*(*notice)->window(), "toast-notice"))
                return true;
            noticeTaken_ = true;
            (*notice)->close(nullptr);
            return false;
        }
        if (!noticeTaken_)
            return false;
    }
    auto& area = CallModuleController::sharedController();
    platform::Panel* saved = area.recordingSaveSheet();
    if (!saved || !saved->isVisible() || area.recordingSheetName().empty())
        return false;
    if (!snapshot(*saved, "call-recording-saved"))
        return true;
    area.recordingSaveOK(nullptr);
    startSecondCall();
    return true;
}

bool SnapshotTour::pollPartiesHangUp() {
    auto phone = currentPhone();
    if (phone && phone->getConversationService()->linesInUse() > 0)
        return false;
    // The ended panels leave after showing how the calls ended; the busy call comes alone.
    if (!CallModuleController::sharedController().panels().empty() ||
        !CallModuleController::sharedController().conferencePanels().empty())
        return false;
    if (phone)
        phone->getConversationService()->audioConversation("sip:busy@sip.lumiq.example", -1);
    nextStage(Stage::waitForBusyCall);
    return true;
}

bool SnapshotTour::pollBusyCallGone() {
    auto phone = currentPhone();
    if (phone && !phone->getConversationService()->getAllConversations().empty())
        return false;
    if (!snapshotHistory() || !snapshotFavourites("favourites"))
        return true;
    Scenario().incomingMessage("sip:bob@sip.lumiq.example", "Hi Alice, are you free later?",
                               "Bob Baker");
    nextStage(Stage::waitForChat);
    return true;
}

bool SnapshotTour::pollChatEnd(AppController& controller) {
    // Quitting with a session still open would ask first.
    if (!controller.imSessions().empty())
        return false;
    nextStage(Stage::waitForArchive);
    return true;
}

std::string SnapshotTour::timeoutReason(const std::string& view) const {
    switch (_stage) {
    case Stage::waitForLogin:
        return "the login view never appeared";
    case Stage::waitForMainView:
        return "the sign-in as the demo user never reached the main view (the window shows \"" +
               view + "\")";
    case Stage::waitForContacts:
        return "the contact list never showed the demo contacts";
    case Stage::waitForDirectory:
        return "the Directory tab never showed the demo directory";
    case Stage::waitForHangUp:
        return "the demo calls never ended, or the sheet of the saved recording never showed";
    case Stage::waitForPartiesHangUp:
        return "the demo calls never ended";
    case Stage::waitForBusyCall:
        return "the busy call's panel never said why it failed";
    case Stage::waitForBusyCallGone:
        return "the busy call's panel never went";
    case Stage::waitForSecondCall:
        return "the second call and the conference bridge never showed";
    case Stage::waitForChat:
        return "the demo chat never reached its reply";
    case Stage::waitForChatEnd:
        return "the demo chat never ended";
    case Stage::waitForArchive:
        return "the message archive never showed the demo chat";
    case Stage::waitForChatRooms:
        return "the chat room list never showed the demo rooms";
    case Stage::waitForFileTransfer:
        return "the file offer never showed in a transfer window";
    case Stage::waitForPresenceRequest:
        return "the presence request never showed";
    case Stage::waitForGroupChat:
        return "the demo group chat never filled";
    case Stage::waitForVideoCall:
    case Stage::waitForVideoPictures:
        return "the video call never showed both pictures";
    case Stage::waitForVideoLayers:
        return "the video window's layers never settled";
    case Stage::waitForVideoEnd:
        return "the video call never ended";
    case Stage::troubleshooting:
        return "the troubleshooting windows stopped at " + std::to_string(_troubleshootingStep);
    case Stage::callPanels:
        return "the call panels' walk stopped at " + std::to_string(_panelStep);
    case Stage::emergencyAddress:
        // Both emergency-address pages done, the hosted service's windows follow.
        if (_e911Provisioned && _e911Confirmed && _e911Step == 0)
            return "the hosted service's windows stopped at " + std::to_string(_hostedStep);
        return "the emergency-address steps stopped at " + std::to_string(_e911Step);
    default:
        return "the demo calls never reached their states";
    }
}

bool SnapshotTour::phoneReady() {
    auto phone = currentPhone();
    const auto statusService = phone ? phone->getPhoneStatusService() : nullptr;
    const auto status = statusService ? statusService->status() : nullptr;
    return status && status->value() == OVPhoneStatus::ready;
}

bool SnapshotTour::advanceStep(int& step, int next) {
    step = next;
    _stepStarted = platform::RunLoop::main().now();
    return true;
}

bool SnapshotTour::signInAs(const char* user, const char* password) {
    AppController* controller = AppController::sharedAppController();
    MainAppWindow* window = controller ? controller->mainWindow() : nullptr;
    const auto login = controller ? controller->loginController() : nullptr;
    if (!window || window->currentViewName() != "login" || !login || !login->username() ||
        !login->password() || login->loggingIn())
        return false;
    login->username()->setStringValue(user);
    login->password()->setStringValue(password);
    login->login(nullptr);
    return true;
}

void SnapshotTour::placeCalls() {
    auto phone = currentPhone();
    if (!phone)
        return;
    auto service = phone->getConversationService();
    if (!service->newConversationAllowed())
        return;
    const char* const addresses[] = {"sip:dave@sip.lumiq.example", "sip:erin@sip.lumiq.example"};
    for (auto i = service->getAllConversations().size(); i < std::size(addresses); ++i) {
        Scenario().callsTo(addresses[i], RemoteAnswer::answers);
        service->audioConversation(addresses[i], -1);
    }
}

bool SnapshotTour::pollChat() {
    AppController* controller = AppController::sharedAppController();
    IMWindowController* chat = nullptr;
    for (const auto& object : controller ? controller->imWindowControllers()
                                         : std::vector<std::shared_ptr<platform::Object>>{}) {
        if (auto* window = dynamic_cast<IMWindowController*>(object.get()))
            chat = window;
    }
    if (!chat || !chat->webView())
        return false;
    // Entries of this chat; the block of the party's last archived chat, shown above them when
    // an earlier run left one, is not one of them.
    auto paras = chat->webView()->mainFrameDocument().getElementById("paras");
    std::size_t shown = 0;
    for (const auto& entry : paras ? paras.children() : std::vector<platform::DOMElement>{})
        if (entry.getAttribute("id") != "archive_div")
            ++shown;
    if (shown == 1 && chat->input().string().empty()) {
        // The user answers in bold and plain text and sends it.
        chat->window()->makeKeyAndOrderFront(nullptr);
        chat->setBold(true);
        chat->inputView()->insertText("Sure!");
        chat->setBold(false);
        chat->inputView()->insertText(" Call me at 5 :-)");
        chat->sendUserInput();
        return false;
    }
    // Bob's reply has come and he is typing no more.
    if (shown < 3)
        return false;
    chat->inputView()->insertText("See you");
    if (!snapshot(*chat->window(), "chat"))
        return true;
    // The session ends first, so its transcript goes to the archive; the window closes after.
    chat->endChat();
    _stage = Stage::waitForChatEnd;
    _stepStarted = now();
    return true;
}

bool SnapshotTour::pollArchive() {
    auto& archive = IMArchiveWindowController::sharedIMArchiveWindowController();
    if (!archive.window()->isVisible()) {
        if (AppController* controller = AppController::sharedAppController()) {
            const std::vector<std::shared_ptr<platform::Object>> chats =
                controller->imWindowControllers();
            for (const auto& object : chats) {
                if (auto* chat = dynamic_cast<IMWindowController*>(object.get()))
                    chat->close();
            }
        }
        archive.showWindow(nullptr);
        return false;
    }
    if (archive.items().empty() || archive.shownTranscript().empty())
        return false;
    // A search whose matches show highlighted.
    if (archive.filterTextField().stringValue().empty()) {
        archive.filterTextField().setStringValue("call");
        archive.filterTextChanged();
        return false;
    }
    if (archive.shownTranscript().find("#ffff00") == std::string::npos)
        return false;
    if (!snapshot(*archive.window(), "archive"))
        return true;
    IMArchiveWindowController::close();
    // The rooms of the session's chat server.
    if (auto phone = currentPhone()) {
        for (const auto& account : phone->getAccountService()->accounts()) {
            if (account->protocol() == OVAccount::XMPPprotocol) {
                ChatRoomListWindowController::sharedChatRoomListWindowController().setAccount(
                    account);
                _stage = Stage::waitForChatRooms;
                _stepStarted = now();
                return true;
            }
        }
    }
    startFileTransfer();
    return true;
}

bool SnapshotTour::snapshotBroadcastAndInvitation() {
    auto phone = currentPhone();
    if (!phone)
        return true;
    std::vector<std::shared_ptr<OVEntity>> recipients;
    for (const auto& contact : phone->getContactManager()->allContacts())
        if (!contact->imAddresses().empty() && recipients.size() < 4)
            recipients.push_back(contact);
    if (auto broadcast = IMBroadcastWindowController::initWithBroadcast(recipients, false)) {
        broadcast->setBold(true);
        broadcast->inputView()->insertText("Team lunch");
        broadcast->setBold(false);
        broadcast->inputView()->insertText(" today at 12:30 <3");
        const bool pictured = snapshot(*broadcast->window(), "broadcast");
        IMBroadcastWindowController::closeAll();
        if (!pictured)
            return false;
    }
    auto invitation = std::make_shared<ChatInvitation>(nullptr, "lunch@rooms.chat.lumiq.example",
                                                       "bob@chat.lumiq.example", "Bob Baker",
                                                       "Where shall we go for lunch?");
    auto window = ChatInvitationWindowController::initWithChatInvitation(invitation);
    const bool pictured = snapshot(*window->window(), "chat-invitation");
    ChatInvitationWindowController::closeAll();
    return pictured;
}

bool SnapshotTour::snapshotWorkgroup() {
    auto& workgroup = WorkgroupWindowController::sharedController();
    workgroup.showWindow(nullptr);
    const bool pictured = snapshot(*workgroup.window(), "workgroup");
    WorkgroupWindowController::releaseSharedController();
    return pictured;
}

bool SnapshotTour::pollChatRooms() {
    // The list asked for the rooms shows its window once they are in. Looking at it must not
    // replace it meanwhile, as the shared controller does with a hidden window: the new one
    // would never ask, or would take the end of the first one's answer without its rooms.
    ChatRoomListWindowController* list = ChatRoomListWindowController::currentController();
    if (!list || !list->window()->isVisible() || list->rooms().empty())
        return false;
    list->itemsTableView().selectRow(0, false);
    if (!snapshot(*list->window(), "chat-rooms"))
        return true;
    ChatRoomListWindowController::releaseSharedChatRoomListWindowController();
    Scenario().chatInvitation("lunch@rooms.chat.lumiq.example", "bob@chat.lumiq.example",
                              "Bob Baker", "Where shall we go for lunch?");
    _stage = Stage::waitForGroupChat;
    _stepStarted = now();
    return true;
}

bool SnapshotTour::pollGroupChat() {
    for (const auto& invitation : ChatInvitationWindowController::openControllers())
        invitation->accept(nullptr);
    AppController* controller = AppController::sharedAppController();
    if (!controller)
        return false;
    IMWindowController* group = nullptr;
    for (const auto& object : controller->imWindowControllers())
        if (auto* chat = dynamic_cast<IMWindowController*>(object.get());
            chat && chat->imSession() && chat->imSession()->isGroupChat())
            group = chat;
    // The demo room: its members come in and talk, and the last of them leaves again.
    if (!group || group->imSession()->chatParticipants().size() < 2 ||
        !group->transcript().isReady() ||
        group->webView()->mainFrameDocument().getElementById("paras").children().size() < 6)
        return false;
    if (!snapshot(*group->window(), "group-chat"))
        return true;
    group->endChat();
    group->close();
    startFileTransfer();
    return true;
}

void SnapshotTour::startVideoCall() {
    Scenario().incomingCall("sip:dave@sip.lumiq.example", "Dave Dunn", true);
    _stage = Stage::waitForVideoCall;
    _stepStarted = now();
}

bool SnapshotTour::pollVideo() {
    auto phone = currentPhone();
    if (!phone)
        return false;
    auto service = phone->getConversationService();
    switch (_stage) {
    case Stage::waitForVideoCall:
        for (const auto& call : service->getAllConversations()) {
            if (call->isRinging() && call->isVideo()) {
                call->answer();
                _stage = Stage::waitForVideoPictures;
                _stepStarted = now();
                return true;
            }
        }
        return false;
    case Stage::waitForVideoPictures: {
        if (!VideoWindow::videoWindowExist())
            return false;
        auto& window = VideoWindow::sharedVideoWindow();
        auto view = window.videoView();
        if (!window.isVisible() || !view || !view->hasRemote() || !view->remoteLayer() ||
            !view->localLayer() || view->remoteLayer()->framesRendered() < 15 ||
            view->localLayer()->framesRendered() < 15 || !view->remoteWaitingLayer().isHidden() ||
            !view->localWaitingLayer().isHidden() || view->rootLayer().isAnimating())
            return false;
        // Every layer: the notice of a picture not sent, both statistics strips and the far
        // end's menu under the pointer.
        if (auto live = service->getLiveConversation())
            live->stopMyVideo();
        for (const auto& item : view->menus())
            if (item->action() == "toggleInfo:")
                view->toggleInfo(item.get());
        _stage = Stage::waitForVideoLayers;
        _stepStarted = now();
        return true;
    }
    case Stage::waitForVideoLayers: {
        auto& window = VideoWindow::sharedVideoWindow();
        auto view = window.videoView();
        const auto point = view->remotePane().frame().center().offsetBy(60, 60);
        view->mouseMoved(platform::Event::mouseEvent(
            platform::EventType::MouseMoved, view->convertPointToView(point, nullptr), 0, &window));
        view->updateInfoContents();
        if (view->rootLayer().isAnimating() || view->localMessageLayer().isHidden())
            return false;
        if (!snapshot(window, "video-call"))
            return true;
        service->endAll();
        _stage = Stage::waitForVideoEnd;
        _stepStarted = now();
        return true;
    }
    case Stage::waitForVideoEnd:
        if (service->linesInUse() > 0)
            return false;
        VideoWindow::sharedVideoWindow().orderOut(nullptr);
        startTroubleshooting();
        return true;
    default:
        return false;
    }
}

bool SnapshotTour::snapshot(platform::Window& window, const std::string& name) {
    const auto path = _folder / (name + ".png");
    const auto image = window.snapshot();
    if (!image || !image->writePNG(path)) {
        fail("the picture " + path.string() + " cannot be written");
        return false;
    }
    _written.push_back(path);
    platform::Log("Snapshot: " + path.string());
    return true;
}

void SnapshotTour::fail(std::string reason) {
    _failure = std::move(reason);
    platform::Log("Snapshot tour failed: " + *_failure);
    finish();
}

void SnapshotTour::finish() {
    _stage = Stage::done;
    _finished = true;
    if (_timer) {
        _timer->invalidate();
        _timer.reset();
    }
    platform::Application::sharedApplication().setExitStatus(_failure ? 1 : 0);
    // Nobody is there to answer a quit confirmation (a chat or a call may still be up when a
    // step fails): the tour ends as a signal ends the program, without asking. It does so on
    // the loop's next pass: a step that failed is still on its way out and may hold a shared
    // controller (the floating dial pad's, whose window it was picturing) that the end of the
    // program releases.
    platform::RunLoop::main().performAfterDelay(
        0, [] { platform::Application::sharedApplication().terminateForSignal(); });
}
