/*
 * Runs the call area of the main window: one panel per call in a collection view inside a scroll
 * view, panels for server-side conference bridges, and a sheet announcing saved call recordings.
 * setupServices() makes it the delegate of the phone's conversation service and of a new
 * conversations model. The model's callbacks append ordinary panels and remove them, while bridge
 * announcements insert a bridge panel at the top. Keyboard commands pick their target from the
 * window's first responder, falling back to live calls. Recording prompts queue up, and a
 * repeating timer shows them one sheet at a time.
 */
#include "app/calls/CallModuleController.h"

#include "app/base/ActionTable.h"
#include "app/base/DockController.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/base/SettingPath.h"
#include "app/base/SheetsTracker.h"
#include "app/calls/ConversationView.h"
#include "app/calls/ConversationViewController.h"
#include "app/calls/ServerConferenceViewController.h"
#include "engine/StartupService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/Panel.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/Window.h"
#include "support/BrandText.h"
#include "support/Localization.h"
#include "support/StringExtensions.h"
#include "widgets/QXCollectionScrollView.h"
#include "widgets/QXCollectionViewItem.h"
#include "widgets/QXGradient.h"
#include "widgets/QXPartitionView.h"

#include <algorithm>

namespace {

// A function-local static holds the instance; sharedController() fills it lazily and
// releaseSharedController() empties it.
std::unique_ptr<CallModuleController>& sharedInstance() {
    static std::unique_ptr<CallModuleController> controller;
    return controller;
}

// Set as the animation duration just before each insert or removal, since applyModuleConfig() sets
// 0.5.
constexpr double kItemAnimation = 0.7;
// The period of the repeating timer that retries a queued recording prompt until the queue is
// empty.
constexpr double kPromptInterval = 1.0;

} // namespace

// The view starts 340 wide and 0 tall; its height comes later through
// collectionViewRequiresSize(). The recording sheet is built once here and reused for every
// prompt.
CallModuleController::CallModuleController() {
    _collectionView = platform::make<QXCollectionView>(platform::Rect(0, 0, 340, 0));
    _collectionView->setAutoresizingMask(platform::ViewWidthSizable);
    _scrollView = platform::make<QXCollectionScrollView>(_collectionView,
                                                         platform::Rect(0, 0, 340, 0));
    buildRecordingSheet();
}

// Cuts each path back into this object: the timer, both delegates, the item delegate and the
// button targets. The panels are cleaned up as well.
CallModuleController::~CallModuleController() {
    if (_showCallRecordingTimer)
        _showCallRecordingTimer->invalidate();
    if (_conversationsModel)
        _conversationsModel->removeDelegate(this);
    if (_conversationService)
        _conversationService->removeDelegate(this);
    for (const auto& panel : _panels)
        panel->cleanup();
    _collectionView->setDelegate(nullptr);
    _collectionView->removeAllItems();
    if (_recordingOKButton)
        _recordingOKButton->setTarget(nullptr);
    if (_recordingOpenButton)
        _recordingOpenButton->setTarget(nullptr);
}

// Created on the first call; after releaseSharedController(), the next call builds a new one.
CallModuleController& CallModuleController::sharedController() {
    auto& shared = sharedInstance();
    if (!shared)
        shared = std::make_unique<CallModuleController>();
    return *shared;
}

// Lets callers check for the instance without creating one.
bool CallModuleController::sharedControllerExists() {
    return sharedInstance() != nullptr;
}

void CallModuleController::releaseSharedController() {
    sharedInstance().reset();
}

std::shared_ptr<platform::View> CallModuleController::theView() {
    return _scrollView;
}

// Narrower than the main window at its narrowest, so that the sheet hangs inside it; each line
// as tall as its font needs, a long name or folder cut in its middle with an ellipsis.
void CallModuleController::buildRecordingSheet() {
    constexpr double width = 320, height = 132, line = 22;
    _recordingSaveSheet = platform::make<platform::Panel>(platform::Rect{0, 0, width, height},
                                                          platform::TitledWindowMask);
    // Kept when closed, since the same panel is shown again for each prompt.
    _recordingSaveSheet->setReleasedWhenClosed(false);
    _recordingSaveSheet->setTitle(QXLS("msg.call.recording.saved_title", "Call Recording Saved"));
    auto content = std::make_shared<platform::View>(platform::Rect{0, 0, width, height});
    auto labelOf = [&](double y) {
        auto field = std::make_shared<platform::TextField>(platform::Rect{16, y, width - 32, line});
        field->setEditable(false);
        field->setBordered(false);
        field->setBezeled(false);
        field->setDrawsBackground(false);
        field->setLineBreakMode(platform::LineBreakMode::ByTruncatingMiddle);
        content->addSubview(field);
        return field;
    };
    labelOf(98)->setStringValue(
        QXLS("msg.call.recording.saved", "The call recording was saved:"));
    _recordingSaveSheetNameLabel = labelOf(74);
    // The name and the folder are selectable, so the user can copy them.
    _recordingSaveSheetNameLabel->setSelectable(true);
    _recordingSaveSheetLocationLabel = labelOf(50);
    _recordingSaveSheetLocationLabel->setSelectable(true);
    _recordingOKButton =
        std::make_shared<platform::Button>(platform::Rect{width - 96, 12, 80, 28});
    _recordingOKButton->setTitle(QXLS("msg.opt.dialog.button.ok", "OK"));
    _recordingOKButton->setAction("recordingSaveOK:");
    // The buttons point back at this controller; the destructor clears both targets.
    _recordingOKButton->setTarget(this);
    // Return presses OK.
    _recordingOKButton->setKeyEquivalent("\r");
    _recordingOpenButton = std::make_shared<platform::Button>(platform::Rect{16, 12, 120, 28});
    _recordingOpenButton->setTitle(QXLS("msg.call.recording.open_folder", "Open Folder"));
    _recordingOpenButton->setAction("recordingOpenFolder:");
    _recordingOpenButton->setTarget(this);
    content->addSubview(_recordingOKButton);
    content->addSubview(_recordingOpenButton);
    _recordingSaveSheet->setContentView(content);
}

// Clears _brandApplied so that the brand styling is applied again, for example after cleanup(). It
// may still wait until the view sits in the stack.
void CallModuleController::setup() {
    _phoneService = currentPhone();
    _brandApplied = false;
    applyModuleConfig();
}

// _brandApplied is set only once the scroll view's superview is a QXPartitionView. A call before
// the module joins the stack does nothing, and a later call tries again.
void CallModuleController::applyModuleConfig() {
    if (_brandApplied)
        return;
    const platform::Value empty;
    const platform::Value& brand = hub::brand()["CallModuleConfig"];
    auto* stack = dynamic_cast<QXPartitionView*>(_scrollView->superview());
    if (!stack)
        return;
    _brandApplied = true;
    const long index = stack->getModuleIndex(_scrollView.get());
    if (index >= 0) {
        // Width from 100 to 10000, height 0 until the panels report their size.
        stack->setModuleConstraints(index, platform::Size(100, 0), platform::Size(10000, 0));
        stack->setModule(index, true);
        const auto space = [&](std::string_view key) {
            return static_cast<float>(brandNumber(brand, key, 0, -1000, 1000));
        };
        stack->setModuleSpaceing(index, QXModuleSpace{space("SpaceAbove"), space("SpaceBelow")});
    }
    _collectionView->setBackgroundGradient(
        QXGradient::gradientFromString(brand["Gradient"].string()));
    _collectionView->setAnimate(false);
    _collectionView->setLayout(1);
    _collectionView->setAnimationDuration(0.5);
    _collectionView->setDelegate(this);
}

// Without a phone nothing changes, and any earlier services stay. Delegates are removed from the
// previous service and model before the new ones are taken, so a repeated setup leaves one
// registration each.
void CallModuleController::setupServices() {
    auto phone = currentPhone();
    if (!phone)
        return;
    _phoneService = phone;
    // The module joins the main window's stack after set-up: its place is styled now.
    applyModuleConfig();
    if (_conversationService)
        _conversationService->removeDelegate(this);
    _conversationService = phone->getConversationService();
    _conversationService->setDelegate(this);
    if (_conversationsModel)
        _conversationsModel->removeDelegate(this);
    // A new model each time. Its existing calls go through the same path as new ones, where
    // panelOf() skips calls that already have a panel.
    _conversationsModel = OVConversationsModel::create();
    _conversationsModel->setDelegate(this);
    // Calls the engine already holds get their panels now.
    if (!_conversationsModel->getConversations().empty())
        ovmdConversationCollectionAdded(_conversationsModel->getConversations());
}

// Closes this controller's sheets through the tracker, stops the timer and drops the queued
// prompts, then cleans up and clears every panel and bridge before letting go of the services.
void CallModuleController::cleanup() {
    SheetsTracker::sharedController().closeSheetsForCreator(this);
    if (_showCallRecordingTimer) {
        _showCallRecordingTimer->invalidate();
        _showCallRecordingTimer.reset();
    }
    _collectionView->setAnimationDuration(kItemAnimation);
    for (const auto& panel : _panels)
        panel->cleanup();
    _panels.clear();
    for (const auto& panel : _conferencePanels)
        panel->cleanup();
    _conferencePanels.clear();
    _collectionView->removeAllItems();
    _callRecordingPrompts.clear();
    // Both delegates go with the services, so no later callback reaches a call area that no
    // longer holds them.
    if (_conversationsModel)
        _conversationsModel->removeDelegate(this);
    if (_conversationService)
        _conversationService->removeDelegate(this);
    _phoneService.reset();
    _conversationsModel.reset();
    _conversationService.reset();
}

// A linear search by raw pointer over the ordinary panels only. Returns null when the call has no
// panel.
ConversationViewController* CallModuleController::panelOf(const Conversation* conversation) const {
    for (const auto& panel : _panels)
        if (panel->conversation().get() == conversation)
            return panel.get();
    return nullptr;
}

// The calls of the ordinary panels in panel order; a panel whose call is gone is skipped.
std::vector<std::shared_ptr<Conversation>> CallModuleController::conversations() const {
    std::vector<std::shared_ptr<Conversation>> calls;
    for (const auto& panel : _panels)
        if (auto conversation = panel->conversation())
            calls.push_back(conversation);
    return calls;
}

// Only a conversation that is a remote conference focus gets a panel here; ordinary calls arrive
// through ovmdConversationCollectionAdded(). A bridge panel that fails to instantiate is cleaned
// up and dropped.
void CallModuleController::conversationAdded(const std::shared_ptr<Conversation>& conversation,
                                             bool /*isIncoming*/, bool remoteConferenceFocus) {
    if (!remoteConferenceFocus || !conversation)
        return;
    auto panel = std::make_shared<ServerConferenceViewController>(conversation);
    if (!panel->instantiate()) {
        panel->cleanup();
        return;
    }
    // The calls already up redraw their buttons (a call may now be added to the bridge); the
    // bridge goes first and takes the keyboard.
    for (const auto& other : std::vector(_panels))
        other->newCallAdded();
    for (const auto& other : std::vector(_conferencePanels))
        other->newCallAdded();
    _conferencePanels.push_back(panel);
    auto item = panel->conversationViewItem();
    item->setRepresentedObject(panel);
    _collectionView->setAnimationDuration(kItemAnimation);
    // Inserted at index 0, above the ordinary panels, which are appended.
    _collectionView->insertItem(item, 0);
    _collectionView->showItem(item, true);
    _collectionView->makeKeyItem(item.get());
    scrollPanelToVisible(item);
    hub::updateToolbar();
}

// Only the bridges redraw; the changed conversation itself is not used.
void CallModuleController::onActiveOrRingingConversationChange(
    const std::shared_ptr<Conversation>& /*conversation*/) {
    for (const auto& bridge : std::vector(_conferencePanels))
        bridge->updateCallButtons();
}

void CallModuleController::ovmdConversationCollectionAdded(
    const std::vector<std::shared_ptr<OVConversationModel>>& models) {
    ConversationViewController::registerDefinition();
    for (const auto& model : models) {
        // A null model, or one whose call already has a panel, is skipped, so a repeated
        // announcement adds no second panel.
        if (!model || panelOf(model->getSpaceConversation().get()))
            continue;
        auto panel = std::make_shared<ConversationViewController>(model);
        // A panel that cannot be made drops its own call alone: the others still get theirs.
        if (!panel->instantiate()) {
            panel->cleanup();
            continue;
        }
        // The flag goes to the first panel made after it was set and is then cleared. If two calls
        // arrive in one batch, only the first starts with a conference.
        if (_startCallWithConference) {
            panel->setStartCallWithConference(true);
            _startCallWithConference = false;
        }
        _collectionView->setAnimationDuration(kItemAnimation);
        _panels.push_back(panel);
        _collectionView->appendItem(panel->conversationViewItem());
        _collectionView->showItem(panel->conversationViewItem(), true);
        scrollPanelToVisible(panel->conversationViewItem());
    }
    // After the batch, every panel and bridge redraws its buttons, the new ones included.
    for (const auto& panel : std::vector(_panels))
        panel->newCallAdded();
    for (const auto& bridge : std::vector(_conferencePanels))
        bridge->newCallAdded();
    hub::updateToolbar();
    // With toasts unavailable, the dock raises an application alert. Nothing happens if the
    // features service or the dock controller is missing.
    auto features = StartupService::instance().featuresService();
    if (features && !features->featureAvailable("toastsEnabled") &&
        DockController::sharedDockControllerExists())
        DockController::sharedDockController().applicationAlert();
}

// Panels are matched by interface equality of their model, not by pointer; a model with no panel
// is ignored. The hangup tone plays only for a call that had connected, while sounds are on and
// the hangup sound is not disabled.
void CallModuleController::ovmdConversationCollectionRemoved(
    const std::vector<std::shared_ptr<OVConversationModel>>& models) {
    for (const auto& model : models) {
        auto it = std::find_if(_panels.begin(), _panels.end(), [&](const auto& panel) {
            return panel->conversationModel() &&
                   panel->conversationModel()->isEqualToInterface(model);
        });
        if (it == _panels.end())
            continue;
        auto panel = *it;
        auto item = panel->conversationViewItem();
        // A call that was talking ends with the hangup sound, as the user chose it.
        if (const auto& call = panel->conversation(); call && call->wasConnected())
            if (auto phone = currentPhone();
                phone && SettingPath<bool>("preferences/alerts/enableSounds").read() &&
                !SettingPath<bool>("preferences/alerts/disableHangupSound").read())
                phone->getTonePlayer()->playAlertTone(TonePlayer::hangUpType);
        // The panel leaves the list before focus moves, so makeCallViewFirstResponder() cannot
        // pick the ending call. With no other call to focus, the call entry gets the focus.
        _panels.erase(it);
        if (!makeCallViewFirstResponder()) {
            hub::focusCallEntry();
        }
        panel->cleanup();
        if (item) {
            _collectionView->setAnimationDuration(kItemAnimation);
            _collectionView->removeItem(item);
        }
    }
    // The remaining panels hear of the removal once per batch; the bridges are not told.
    for (const auto& panel : std::vector(_panels))
        panel->callRemoved();
    hub::updateToolbar();
}

// Removes whichever ordinary or bridge panel owns the item and cleans it up. The item leaves the
// view even if no panel matched.
void CallModuleController::removeCall(const std::shared_ptr<QXCollectionViewItem>& item) {
    auto it = std::find_if(_panels.begin(), _panels.end(), [&](const auto& panel) {
        return panel->conversationViewItem() == item;
    });
    if (it != _panels.end()) {
        auto panel = *it;
        _panels.erase(it);
        panel->cleanup();
    }
    auto bridge =
        std::find_if(_conferencePanels.begin(), _conferencePanels.end(),
                     [&](const auto& panel) { return panel->conversationViewItem() == item; });
    if (bridge != _conferencePanels.end()) {
        auto panel = *bridge;
        _conferencePanels.erase(bridge);
        panel->cleanup();
    }
    _collectionView->setAnimationDuration(kItemAnimation);
    if (item)
        _collectionView->removeItem(item);
}

// The call area asks the window for the height of all its panels, but may give way down to its
// tallest panel when the screen has no room for them all: then it scrolls.
void CallModuleController::collectionViewRequiresSize(QXCollectionView&, platform::Size size) {
    auto* stack = dynamic_cast<QXPartitionView*>(_scrollView->superview());
    const long index = stack ? stack->getModuleIndex(_scrollView.get()) : -1;
    if (index >= 0) {
        // Suppose the panels need 500 in all and minimumVisibleHeight() gives 180: the module may
        // shrink from 500 down to 180. A single panel 120 high gets 120 to 120.
        const double least = std::min(size.height, _scrollView->minimumVisibleHeight());
        stack->setModuleConstraints(index, platform::Size(100, least),
                                    platform::Size(10000, size.height),
                                    platform::Size(size.width, size.height));
    }
    // Re-tiles even when the scroll view is not in a stack.
    _scrollView->tile();
}

// Tiles first, so the item's new frame is in place before scrolling to it.
void CallModuleController::scrollPanelToVisible(const std::shared_ptr<QXCollectionViewItem>& item) {
    if (item) {
        _scrollView->tile();
        _scrollView->scrollItemToVisible(*item);
    }
}

// Falls back to the main window while the collection view is in no window.
platform::Window* CallModuleController::window() const {
    if (auto* w = _collectionView->window())
        return w;
    return hub::mainWindow();
}

// The panel whose call view or hold view holds the keyboard focus. Null when the focus is anywhere
// else.
ConversationViewController* CallModuleController::focusedPanel() const {
    auto* w = window();
    auto* view = w ? dynamic_cast<ConversationView*>(w->firstResponder()) : nullptr;
    if (!view)
        return nullptr;
    for (const auto& panel : _panels)
        if (panel->conversationView() == view || panel->conversationHoldView() == view)
            return panel.get();
    return nullptr;
}

// The focused panel wins, live or not. Otherwise, with onlyOne false, it is the first live call's
// panel. With onlyOne true, it is the panel of the only live call, or null when two calls are live
// or any bridge exists: one live call plus one bridge gives null.
ConversationViewController* CallModuleController::panelForCallKeys(bool onlyOne) const {
    if (ConversationViewController* focused = focusedPanel())
        return focused;
    ConversationViewController* found = nullptr;
    for (const auto& panel : _panels) {
        const auto call = panel->conversation();
        if (!call || !call->isLive())
            continue;
        if (!onlyOne)
            return panel.get();
        if (found)
            return nullptr;
        found = panel.get();
    }
    return onlyOne && !_conferencePanels.empty() ? nullptr : found;
}

// Answers the first ringing or waiting call in panel order and gives its view the focus. Does
// nothing when no call is ringing.
void CallModuleController::answerFirstIncomingCall() {
    for (const auto& panel : _panels) {
        auto call = panel->conversation();
        if (!call || (call->connectionStatus() != Conversation::statusRingingIncoming &&
                      call->connectionStatus() != Conversation::statusRingingWaiting))
            continue;
        call->answer();
        if (auto* w = window())
            w->makeFirstResponder(panel->conversationView());
        return;
    }
}

// Declines only the first ringing or waiting call; the focus is left where it is.
void CallModuleController::declineIncomingCall() {
    for (const auto& panel : _panels) {
        auto call = panel->conversation();
        if (call && (call->connectionStatus() == Conversation::statusRingingIncoming ||
                     call->connectionStatus() == Conversation::statusRingingWaiting)) {
            call->decline();
            return;
        }
    }
}

// Unlike focusedPanel(), this checks only the bridge's main view, not a hold view.
ServerConferenceViewController* CallModuleController::focusedBridge() const {
    auto* w = window();
    auto* view = w ? dynamic_cast<ConversationView*>(w->firstResponder()) : nullptr;
    for (const auto& panel : _conferencePanels)
        if (view && panel->outlets().conversationView.get() == view)
            return panel.get();
    return nullptr;
}

// With no focus on any panel, a bridge is hung up only when it is the only thing in the call area.
// One bridge and one ordinary call leave the bridge alone.
ServerConferenceViewController* CallModuleController::bridgeToHangUp() const {
    ServerConferenceViewController* bridge = focusedBridge();
    if (!bridge && !focusedPanel() && _panels.empty() && _conferencePanels.size() == 1)
        bridge = _conferencePanels.front().get();
    return bridge;
}

// Looser than hang-up: with no focus, the first bridge is held or resumed even when ordinary calls
// exist.
ServerConferenceViewController* CallModuleController::bridgeToHold() const {
    ServerConferenceViewController* bridge = focusedBridge();
    if (!bridge && !focusedPanel() && !_conferencePanels.empty())
        bridge = _conferencePanels.front().get();
    return bridge;
}

// A bridge from bridgeToHangUp() comes first. Otherwise, on the single target call, an open
// conference invitation is cancelled, a transfer under way or a ringing call is left alone, and
// any other call is ended.
void CallModuleController::hangUpOrEndTransferActiveCall(platform::Object* /*sender*/) {
    if (ServerConferenceViewController* bridge = bridgeToHangUp()) {
        bridge->end(nullptr);
        return;
    }
    ConversationViewController* target = panelForCallKeys(true);
    if (!target || !target->conversation())
        return;
    if (target->invitingToConference()) {
        target->cancel(nullptr);
        return;
    }
    if (target->isTransfering())
        return;
    const int status = target->conversation()->connectionStatus();
    if (status == Conversation::statusRingingIncoming ||
        status == Conversation::statusRingingWaiting)
        return;
    target->end(nullptr);
}

// A bridge toggles by its call's local hold state. Otherwise, with onlyOne false, the first live
// call's model toggles hold.
void CallModuleController::toggleHoldActiveCall(platform::Object* /*sender*/) {
    if (ServerConferenceViewController* bridge = bridgeToHold()) {
        if (auto call = bridge->conversation())
            call->isHoldingLocally() ? bridge->resume(nullptr) : bridge->hold(nullptr);
        return;
    }
    ConversationViewController* target = panelForCallKeys(false);
    if (target && target->conversationModel())
        target->conversationModel()->toggleHoldResume();
}

void CallModuleController::performTransferActiveCall(platform::Object* /*sender*/) {
    if (ConversationViewController* target = panelToTransfer())
        target->startTransfer(nullptr);
}

// A panel whose text editor has the focus is chosen first, otherwise the single call for the keys.
// Refused when the call has other than one participant, is ringing in, or its party is still
// connecting. Also refused while an attended transfer or conference invitation is pending, or
// while the party's transfer status is 1, 2 or 4.
ConversationViewController* CallModuleController::panelToTransfer() const {
    ConversationViewController* target = nullptr;
    auto* w = window();
    if (auto* editor = w ? dynamic_cast<platform::TextView*>(w->firstResponder()) : nullptr)
        for (const auto& panel : _panels)
            if (panel->textEditor() == editor)
                target = panel.get();
    if (!target)
        target = panelForCallKeys(true);
    if (!target || !target->conversation())
        return nullptr;
    const auto& call = *target->conversation();
    if (call.participants().size() != 1 ||
        call.connectionStatus() == Conversation::statusRingingIncoming)
        return nullptr;
    const auto& party = *call.participants().front();
    const int transfer = party.transferStatus();
    if (party.connectionStatus() == Participant::statusConnecting ||
        target->attendedTransferPending() || target->invitingToConference() || transfer == 1 ||
        transfer == 2 || transfer == 4)
        return nullptr;
    return target;
}

// Works on copies, so ending calls cannot upset the loops. Bridges already ending are not ended
// twice.
void CallModuleController::endAllConversations() {
    for (const auto& panel : std::vector(_panels))
        panel->end(nullptr);
    for (const auto& bridge : std::vector(_conferencePanels))
        if (!bridge->isEnding())
            bridge->end(nullptr);
}

// True when the service holds a conference or any panel is still inviting to one.
bool CallModuleController::inConference() const {
    if (_conversationService && _conversationService->hasConference())
        return true;
    return std::any_of(_panels.begin(), _panels.end(),
                       [](const auto& panel) { return panel->invitingToConference(); });
}

// canStopRecording() is the test that a recording is running.
bool CallModuleController::recordingInProgress() const {
    return std::any_of(_panels.begin(), _panels.end(), [](const auto& panel) {
        return panel->conversation() && panel->conversation()->canStopRecording();
    });
}

// Stops the outgoing video on every call that sends it.
void CallModuleController::cameraStopped() {
    for (const auto& call : conversations())
        if (call->canStopMyVideo())
            call->stopMyVideo();
}

// The first panel in panel order that has a text editor.
platform::TextView* CallModuleController::getCurrentTextEditor() const {
    for (const auto& panel : _panels)
        if (auto* editor = panel->textEditor())
            return editor;
    return nullptr;
}

// Gives the focus to the first panel that is neither held here nor ending. Returns true when there
// is one, even if no window is found.
bool CallModuleController::makeCallViewFirstResponder() {
    for (const auto& panel : _panels) {
        if (panel->isLocalOnHold() || panel->isEnding())
            continue;
        if (auto* w = window())
            w->makeFirstResponder(panel->conversationView());
        return true;
    }
    return false;
}

// The first prompt starts a repeating timer; later ones only join the queue. After a show attempt
// that leaves the queue empty, the timer stops itself.
void CallModuleController::addCallRecordingPrompt(const std::string& path, const std::string& name,
                                                  const std::string& extension) {
    _callRecordingPrompts.push_back({path, name, extension});
    if (_showCallRecordingTimer)
        return;
    _showCallRecordingTimer = platform::Timer::scheduledTimerWithTimeInterval(
        kPromptInterval, true, [this](platform::Timer&) {
            showNextCallRecordingPrompt();
            if (_callRecordingPrompts.empty() && _showCallRecordingTimer) {
                _showCallRecordingTimer->invalidate();
                _showCallRecordingTimer.reset();
            }
        });
}

// Declines while a prompt sheet is up, the main window already has a sheet, or there is no window.
// The prompt then stays queued for the next timer tick or the end of the current sheet.
void CallModuleController::showNextCallRecordingPrompt() {
    if (_callRecordingPrompts.empty() || _sheetShowing)
        return;
    if (hub::mainWindowHasSheet())
        return;
    auto* w = window();
    if (!w)
        return;
    const Prompt prompt = _callRecordingPrompts.front();
    // Popped before showing, so the end handler's next call moves on to the following prompt.
    _callRecordingPrompts.pop_front();
    _recordingSaveSheetNameLabel->setStringValue(prompt.name + prompt.extension);
    _recordingSaveSheetLocationLabel->setStringValue(prompt.path);
    _sheetShowing = true;
    platform::Application::sharedApplication().beginSheet(
        *_recordingSaveSheet, *w, [this](int code) { recordingSaveDidEnd(code); });
    // Registered so that cleanup() can close it along with this controller's other sheets.
    SheetsTracker::sharedController().registerSheet(_recordingSaveSheet, this);
}

std::string CallModuleController::recordingSheetName() const {
    return _recordingSaveSheetNameLabel->stringValue();
}

std::string CallModuleController::recordingSheetLocation() const {
    return _recordingSaveSheetLocationLabel->stringValue();
}

// Ends the sheet only while it is shown; recordingSaveDidEnd() ignores the return code.
void CallModuleController::recordingSaveOK(platform::Object* /*sender*/) {
    if (_sheetShowing)
        platform::Application::sharedApplication().endSheet(*_recordingSaveSheet, 1);
}

// Reads the folder from the label, so it matches the prompt on screen.
void CallModuleController::recordingOpenFolder(platform::Object* /*sender*/) {
    OrvantaExtensions::openInFinder(_recordingSaveSheetLocationLabel->stringValue());
}

// Clears the showing flag first, so the chained showNextCallRecordingPrompt() can present the next
// queued prompt at once.
void CallModuleController::recordingSaveDidEnd(int /*returnCode*/) {
    _sheetShowing = false;
    SheetsTracker::sharedController().deRegisterSheet(_recordingSaveSheet.get(), this);
    _recordingSaveSheet->orderOut(nullptr);
    showNextCallRecordingPrompt();
}

// Maps the buttons' action names to members. Each name must match the string given to setAction in
// buildRecordingSheet().
const ActionTable<CallModuleController>& CallModuleController::actions() {
    static const ActionTable<CallModuleController> table{
        {"recordingSaveOK:", &CallModuleController::recordingSaveOK},
        {"recordingOpenFolder:", &CallModuleController::recordingOpenFolder},
    };
    return table;
}

bool CallModuleController::respondsToAction(std::string_view action) const {
    return actions().responds(action);
}

// Returns whether the action was found in the table and run.
bool CallModuleController::tryToPerform(std::string_view action, platform::Object* sender) {
    return actions().perform(*this, action, sender);
}
