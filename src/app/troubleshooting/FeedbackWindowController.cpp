/*
 * Builds a feedback form in code: two numbered rating rows, a type pop-up, a comment box, two
 * privacy links, and Cancel and Submit buttons, plus a confirmation panel shown as a sheet. Each
 * controller lives in a static list and leaves it through `releaseOnNextPass`. `window()` builds
 * both windows on first use. `windowDidLoad` then copies the `OVFeedback` state into the controls,
 * and control actions write it back. `submit` posts the form and shows the sheet with a spinner.
 * `ovfbSubmitComplete` turns the sheet into the result and, after a failure, brings back a form
 * that was closed. `actions()` maps the action names the controls send to methods.
 */
#include "app/troubleshooting/FeedbackWindowController.h"

#include "app/base/ActionTable.h"
#include "app/base/DeferredRelease.h"
#include "app/troubleshooting/SupportServiceHTTPTransport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/kit/Button.h"
#include "platform/kit/Cell.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"
#include "widgets/QXHyperlinkButton.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames below count y from the bottom edge: `kHeight - 40` is the top line, and y 14 is the
// button row.
constexpr double kWidth = 460, kHeight = 440;
// These action names are used both by the controls' `setAction` and by the `actions()` table, so
// the two must match exactly.
constexpr std::string_view kTypeChanged = "typeChanged:";
constexpr std::string_view kFeedbackChanged = "feedbackChanged:";
constexpr std::string_view kSubmit = "submit:";
constexpr std::string_view kClose = "close:";
constexpr std::string_view kCellClicked = "ratingCellClicked:";

// Owns every controller made by `sharedFeedbackWindowController`; a controller lives as long as it
// stays in this list.
std::vector<std::shared_ptr<FeedbackWindowController>>& openControllers() {
    static std::vector<std::shared_ptr<FeedbackWindowController>> controllers;
    return controllers;
}

// Rounded push button that sends `action` to `target`; the `string_view` is copied into a
// `std::string` for `setAction`.
std::shared_ptr<platform::Button> pushButton(const std::string& title, const platform::Rect& frame,
                                             std::string_view action,
                                             platform::ActionTarget* target) {
    auto button = std::make_shared<platform::Button>(frame);
    button->setTitle(title);
    button->setBezelStyle(platform::BezelStyle::Rounded);
    button->setTarget(target);
    button->setAction(std::string(action));
    return button;
}

// Why the service did not take the feedback, in the user's words.
std::string failureText(int code) {
    // Codes -1 and -2 get their own messages; any other code, such as 404, is shown in parentheses
    // in the general message.
    if (code == -1)
        return QXLS("msg.feedback.failed.unreachable",
                    "Your feedback could not be sent: the feedback service cannot be reached. "
                    "Check your connection and try again.");
    if (code == -2)
        return QXLS("msg.feedback.failed.timeout",
                    "Your feedback could not be sent: the feedback service did not answer in "
                    "time. Try again later.");
    return platform::formatString(
        QXLS("msg.feedback.failed.refused",
             "Your feedback could not be sent: the feedback service gave an answer that "
             "could not be used (%i). Try again later."),
        code);
}

} // namespace

// The frame is split evenly: 300 points wide with 5 cells gives 60 each. Column 2 then sits at x
// 120 with title "3" and tag 2, so tags are 0-based and titles are 1-based.
FeedbackRatingView::FeedbackRatingView(const platform::Rect& frame, int cells) : View(frame) {
    const double width = frame.width() / cells;
    for (int column = 0; column < cells; ++column) {
        auto cell = platform::make<platform::Button>(
            platform::Rect(column * width, 0, width, frame.height()));
        cell->setButtonType(platform::RadioButton);
        cell->setTitle(std::to_string(column + 1));
        cell->setTag(column);
        cell->setState(platform::OffState);
        cell->setTarget(this);
        cell->setAction(std::string(kCellClicked));
        cells_.push_back(cell);
        addSubview(cell);
    }
}

// Returns the tag of the first cell that is on, or -1 when none is.
long FeedbackRatingView::selectedColumn() const {
    for (const auto& cell : cells_)
        if (cell->state() == platform::OnState)
            return cell->tag();
    return -1;
}

// Turns on only the cell whose tag matches. A column with no cell, such as -1, turns every cell
// off.
void FeedbackRatingView::selectCellAtColumn(long column) {
    for (const auto& cell : cells_)
        cell->setState(cell->tag() == column ? platform::OnState : platform::OffState);
}

void FeedbackRatingView::deselectAllCells() {
    selectCellAtColumn(-1);
}

// A cell click selects only that cell, since the radio buttons are separate views. It then
// forwards the view's own action with the view as sender, which is how `feedbackChanged` tells the
// two rows apart. Returns true even when no target is set.
bool FeedbackRatingView::tryToPerform(std::string_view action, platform::Object* sender) {
    if (action != kCellClicked)
        return View::tryToPerform(action, sender);
    if (auto* cell = dynamic_cast<platform::Button*>(sender))
        selectCellAtColumn(cell->tag());
    if (target_ && !action_.empty())
        target_->tryToPerform(action_, this);
    return true;
}

// Advertises the cell-click action on top of what `View` answers for.
bool FeedbackRatingView::respondsToAction(std::string_view action) const {
    return action == kCellClicked || View::respondsToAction(action);
}

// Each call creates a new controller and appends it to the list. The returned reference stays
// valid only while the list still holds it.
FeedbackWindowController& FeedbackWindowController::sharedFeedbackWindowController() {
    auto controller = std::make_shared<FeedbackWindowController>();
    openControllers().push_back(controller);
    return *controller;
}

bool FeedbackWindowController::sharedFeedbackWindowControllerExists() {
    return !openControllers().empty();
}

// The newest controller still in the list, or null when the list is empty.
FeedbackWindowController* FeedbackWindowController::lastController() {
    return openControllers().empty() ? nullptr : openControllers().back().get();
}

// The list is moved out and then cleared, because a moved-from vector is valid but unspecified.
// Each window loses its delegate and is hidden, and the controllers are destroyed when the local
// vector ends.
void FeedbackWindowController::releaseSharedFeedbackWindowController() {
    auto controllers = std::move(openControllers());
    openControllers().clear();
    for (const auto& controller : controllers)
        if (controller->_window) {
            controller->_window->setDelegate(nullptr);
            controller->_window->orderOut(nullptr);
        }
}

FeedbackWindowController::FeedbackWindowController() {
    // The transport is installed before `OVFeedback::create`, and this controller registers as
    // delegate of the feedback and of each of its items.
    SupportServiceHTTPTransport::install();
    _feedback = OVFeedback::create();
    _feedback->setDelegate(this);
    _feedbackItemArray = _feedback->feedbackItems();
    for (const auto& item : _feedbackItemArray)
        item->setDelegate(this);
    // Positions in this list are the feedback type values: `windowDidLoad` selects index
    // `feedbackType()` and `typeChanged` stores the selected index. Index 0 is the "Select type"
    // prompt.
    _feedbackTypeArray = {
        QXLS("msg.feedback.select_type", "Select type"),
        QXLS("msg.feedback.type.install", "Install and setup"),
        QXLS("msg.feedback.type.use", "Ease of Use"),
        QXLS("msg.feedback.type.network", "Network"),
        QXLS("msg.feedback.type.callim", "Call/IM"),
        QXLS("msg.feedback.type.performance", "Performance"),
        QXLS("msg.contact.address_type.other", "Other"),
    };
}

// Undoes each delegate registration. The panel and window delegates are cleared only if they still
// point here, an attached sheet is ended, and the window is hidden.
FeedbackWindowController::~FeedbackWindowController() {
    for (const auto& item : _feedbackItemArray)
        item->removeDelegate(this);
    _feedback->removeDelegate(this);
    if (_confirmPanel && _confirmPanel->delegate() == this)
        _confirmPanel->setDelegate(nullptr);
    if (_window) {
        if (_window->delegate() == this)
            _window->setDelegate(nullptr);
        if (_confirmPanel && _confirmPanel->isSheet())
            platform::WindowServer::shared().endSheet(*_confirmPanel, 0);
        _window->orderOut(nullptr);
    }
}

// The window and panel are built on the first call, then `windowDidLoad` fills them. Methods that
// touch the controls (`submit`, `typeChanged`, `close`) rely on this having happened;
// `showFeedbackWindow` goes through here.
platform::Window* FeedbackWindowController::window() {
    if (!loaded_) {
        loaded_ = true;
        buildWindow();
        buildConfirmPanel();
        windowDidLoad();
    }
    return _window.get();
}

void FeedbackWindowController::buildWindow() {
    _window = platform::make<platform::Window>(platform::Rect(0, 0, kWidth, kHeight),
                                               platform::TitledWindowMask |
                                                   platform::ClosableWindowMask);
    // The window survives being closed, since the controller keeps a pointer to it and may show it
    // again after a failed post.
    _window->setReleasedWhenClosed(false);
    _window->setTitle(QXLS("msg.feedback.title", "Send Feedback"));
    _window->setDelegate(this);
    platform::View& content = *_window->contentView();
    // The bundle name is substituted for `%@` in both rating questions.
    const std::string product = platform::Bundle::mainBundle().bundleName();
    auto label = [&](const std::string& text, const platform::Rect& frame) {
        auto field = platform::TextField::labelWithString(text, frame);
        field->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
        field->cell()->setWraps(true);
        content.addSubview(field);
        return field;
    };
    label(platform::formatString(QXLS("msg.feedback.satisfaction",
                                      "How satisfied are you with %@?"),
                                 product),
          platform::Rect(20, kHeight - 40, kWidth - 40, 20));
    // One cell per possible score, from 1 to `OVFeedbackItem::highestScore`.
    _satificationRating = std::make_shared<FeedbackRatingView>(
        platform::Rect(20, kHeight - 66, 300, 22), OVFeedbackItem::highestScore);
    content.addSubview(_satificationRating);
    label(platform::formatString(QXLS("msg.feedback.usefulness",
                                      "How useful is %@ in your work?"),
                                 product),
          platform::Rect(20, kHeight - 100, kWidth - 40, 20));
    _accomplishmentRating = std::make_shared<FeedbackRatingView>(
        platform::Rect(20, kHeight - 126, 300, 22), OVFeedbackItem::highestScore);
    content.addSubview(_accomplishmentRating);
    label(QXLS("msg.feedback.scale", "1 is the least, 5 the most."),
          platform::Rect(330, kHeight - 132, kWidth - 346, 40));
    label(QXLS("msg.feedback.type", "Type of feedback:"),
          platform::Rect(20, kHeight - 164, 140, 20));
    _feedTypeButton = platform::make<platform::PopUpButton>(
        platform::Rect(160, kHeight - 168, 200, 26));
    content.addSubview(_feedTypeButton);
    label(QXLS("msg.feedback.comments", "Comments:"), platform::Rect(20, kHeight - 196, 200, 20));
    // Height 440 - 196 - 96 = 148 from y 92 puts the top at 240, just under the "Comments:" label
    // at y 244.
    auto scroll = platform::make<platform::ScrollView>(
        platform::Rect(20, 92, kWidth - 40, kHeight - 196 - 96));
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(platform::BorderType::BezelBorder);
    // The text view is 402 wide, 18 narrower than the 420-wide scroll view, which has a vertical
    // scroller.
    _commentText = platform::make<platform::TextView>(
        platform::Rect(0, 0, kWidth - 58, kHeight - 196 - 96));
    scroll->setDocumentView(_commentText);
    content.addSubview(scroll);
    label(QXLS("msg.feedback.privacy_note", "Please leave out personal details."),
          platform::Rect(20, 64, 280, 20));
    _privacy1 = std::make_shared<QXHyperlinkButton>(platform::Rect(310, 64, 130, 20));
    _privacy1->setTitle(QXLS("msg.feedback.privacy", "Privacy policy"));
    _privacy2 = std::make_shared<QXHyperlinkButton>(platform::Rect(20, 18, 180, 20));
    _privacy2->setTitle(QXLS("msg.feedback.privacy_statement", "Privacy statement"));
    // Each link sends `hyperlinkPressed` to itself. `addSubview` takes the `shared_ptr`, so the
    // member matching the raw pointer is passed.
    for (QXHyperlinkButton* link : {_privacy1.get(), _privacy2.get()}) {
        link->setTarget(link);
        link->setAction("hyperlinkPressed");
        content.addSubview(std::static_pointer_cast<platform::View>(
            link == _privacy1.get() ? _privacy1 : _privacy2));
    }
    // Cancel sends `close:` with the button as sender, which is not the confirmation button, so it
    // closes the form directly.
    content.addSubview(pushButton(QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                                  platform::Rect(kWidth - 236, 14, 100, 28), kClose, this));
    _commitButton = pushButton(QXLS("msg.feedback.submit", "Submit"),
                               platform::Rect(kWidth - 128, 14, 108, 28), kSubmit, this);
    // Return presses Submit while the form is key.
    _commitButton->setKeyEquivalent("\r");
    content.addSubview(_commitButton);
}

void FeedbackWindowController::buildConfirmPanel() {
    _confirmPanel = platform::make<platform::Panel>(platform::Rect(0, 0, 400, 130),
                                                    platform::TitledWindowMask);
    _confirmPanel->setReleasedWhenClosed(false);
    _confirmPanel->setTitle(QXLS("msg.feedback.title", "Send Feedback"));
    platform::View& content = *_confirmPanel->contentView();
    confirmProgress_ =
        platform::make<platform::ProgressIndicator>(platform::Rect(16, 84, 32, 32));
    confirmProgress_->setStyle(platform::ProgressIndicatorStyle::Spinning);
    confirmProgress_->setIndeterminate(true);
    content.addSubview(confirmProgress_);
    // Starts empty; the text is set by `submit` and then by the result.
    confirmText_ = platform::TextField::labelWithString({}, platform::Rect(56, 52, 328, 64));
    confirmText_->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
    confirmText_->cell()->setWraps(true);
    content.addSubview(confirmText_);
    confirmButton_ = pushButton(QXLS("msg.feedback.close", "Close"),
                                platform::Rect(400 - 116, 12, 100, 28), kClose, this);
    // Return presses the one button; Escape reaches close: through the delegate, as a click.
    confirmButton_->setKeyEquivalent("\r");
    content.addSubview(confirmButton_);
    _confirmPanel->setDelegate(this);
}

// The privacy URL goes to both links. Each rating shows its item's score at column score - 1 (a
// score of 3 lights the "3" cell, column 2), and no score clears the row. Items other than the two
// rated ones are skipped, and Submit is enabled only when `canSubmit()` says so.
void FeedbackWindowController::windowDidLoad() {
    const std::string privacy = _feedback->privacyPolicyUrl();
    _privacy1->setHyperlink(privacy);
    _privacy2->setHyperlink(privacy);
    _feedTypeButton->removeAllItems();
    _feedTypeButton->addItemsWithTitles(_feedbackTypeArray);
    _feedTypeButton->selectItemAtIndex(_feedback->feedbackType());
    _feedTypeButton->setTarget(this);
    _feedTypeButton->setAction(std::string(kTypeChanged));
    for (const auto& item : _feedbackItemArray) {
        FeedbackRatingView* rating =
            item->itemId() == OVFeedbackItem::feedbackItemIdProductSatisfaction
                ? _satificationRating.get()
            : item->itemId() == OVFeedbackItem::feedbackItemIdUsefulness
                ? _accomplishmentRating.get()
                : nullptr;
        if (!rating)
            continue;
        if (item->score() == OVFeedbackItem::feedbackItemScoreNone)
            rating->deselectAllCells();
        else
            rating->selectCellAtColumn(item->score() - 1);
    }
    _satificationRating->setTarget(this);
    _satificationRating->setAction(std::string(kFeedbackChanged));
    _accomplishmentRating->setTarget(this);
    _accomplishmentRating->setAction(std::string(kFeedbackChanged));
    _commitButton->setEnabled(_feedback->canSubmit());
}

void FeedbackWindowController::showFeedbackWindow() {
    platform::Window* shown = window();
    // `window()` builds the form if needed, so this is the entry point that makes the other
    // methods usable.
    shown->center();
    shown->makeKeyAndOrderFront(nullptr);
}

// Linear search by id; returns null when no item has it.
std::shared_ptr<OVFeedbackItem> FeedbackWindowController::itemWithId(OVFeedbackItem::ItemId id) const {
    for (const auto& item : _feedbackItemArray)
        if (item->itemId() == id)
            return item;
    return nullptr;
}

void FeedbackWindowController::typeChanged() {
    // The pop-up index becomes the feedback type, so choosing the prompt at index 0 sets type 0.
    _feedback->setFeedbackType(static_cast<int>(_feedTypeButton->indexOfSelectedItem()));
    _commitButton->setEnabled(_feedback->canSubmit());
}

// The sender decides which item changes: column 3 in the satisfaction row stores score 4, and a
// row with nothing selected stores -1 + 1 = 0. Any other sender only refreshes the Submit button.
void FeedbackWindowController::feedbackChanged(platform::Object* sender) {
    std::shared_ptr<OVFeedbackItem> item;
    FeedbackRatingView* rating = nullptr;
    if (sender == _satificationRating.get()) {
        item = itemWithId(OVFeedbackItem::feedbackItemIdProductSatisfaction);
        rating = _satificationRating.get();
    } else if (sender == _accomplishmentRating.get()) {
        item = itemWithId(OVFeedbackItem::feedbackItemIdUsefulness);
        rating = _accomplishmentRating.get();
    }
    if (item && rating)
        item->setScore(static_cast<int>(rating->selectedColumn()) + 1);
    _commitButton->setEnabled(_feedback->canSubmit());
}

void FeedbackWindowController::submit() {
    if (!_feedback->canSubmit())
        return;
    // Comments are read only now, so edits made after the last rating change are still sent.
    _feedback->setComments(_commentText->string());
    _feedback->submit();
    _commitButton->setEnabled(false);
    // Cleared so that closing the sheet while the post runs, or after it fails, leaves the form
    // open.
    submittedOK_ = false;
    confirmText_->setStringValue(QXLS("msg.feedback.sending", "Sending your feedback..."));
    confirmProgress_->setHidden(false);
    confirmProgress_->startAnimation(this);
    // The post cannot be called back once sent: the sheet can be hidden, and the result
    // brings it back.
    setConfirmTitle(QXLS("msg.feedback.hide", "Hide"));
    beginConfirmSheet();
}

// With a cell width of 130 the button becomes 146 wide. Its right edge stays at 384 (284 + 100),
// so its x moves to 238.
void FeedbackWindowController::setConfirmTitle(const std::string& title) {
    confirmButton_->setTitle(title);
    // The button grows to its title ("Back to the Form"), its right edge staying in place.
    platform::Rect frame = confirmButton_->frame();
    const double right = frame.maxX();
    frame.size.width = std::max(100.0, std::ceil(confirmButton_->cell()->cellSize().width) + 16);
    frame.origin.x = right - frame.size.width;
    confirmButton_->setFrame(frame);
}

void FeedbackWindowController::beginConfirmSheet() {
    // Begins only when the panel is not already a sheet and the window carries no other sheet, so
    // the calls from `submit` and the result do not stack sheets.
    if (!_confirmPanel->isSheet() && !_window->attachedSheet())
        platform::WindowServer::shared().beginSheet(
            *_confirmPanel, *_window, [this](int code) { confirmSheetDidEnd(code); });
}

// Updates the sheet for the result. Success offers Close; failure shows `failureText(code)` and
// offers "Back to the Form". Submit is re-enabled according to `canSubmit()`.
void FeedbackWindowController::ovfbSubmitComplete(bool success, int code) {
    confirmProgress_->stopAnimation(this);
    confirmProgress_->setHidden(true);
    submittedOK_ = success;
    confirmText_->setStringValue(success ? QXLS("msg.feedback.thanks",
                                                "Thank you. Your feedback has been sent.")
                                         : failureText(code));
    setConfirmTitle(success ? QXLS("msg.feedback.close", "Close")
                                     : QXLS("msg.feedback.back", "Back to the Form"));
    _commitButton->setEnabled(_feedback->canSubmit());
    if (!_window->isVisible()) {
        // Closed while the post went: a success needs nothing more; a failure brings the
        // form back as it was, with why, so that nothing typed is lost.
        if (success) {
            // A successful post with the form already closed leaves nothing to show, so the
            // controller goes to `releaseOnNextPass` instead.
            releaseOnNextPass(openControllers(), *this);
            return;
        }
        showFeedbackWindow();
    }
    beginConfirmSheet();
}

// The return code is not used; ending the sheet only hides the panel.
void FeedbackWindowController::confirmSheetDidEnd(int /*returnCode*/) {
    _confirmPanel->orderOut(nullptr);
}

void FeedbackWindowController::close(platform::Object* sender) {
    // Clicks on the sheet's button and Escape on the panel count as coming from the confirmation;
    // every other sender closes the form.
    const bool fromConfirmation = sender == confirmButton_.get() || sender == _confirmPanel.get();
    if (fromConfirmation) {
        _window->makeFirstResponder(nullptr);
        if (_confirmPanel->isSheet())
            platform::WindowServer::shared().endSheet(*_confirmPanel, 0);
        // A post that failed leaves the form as it was, to try again; one still under way
        // only hides the sheet, which its result brings back.
        if (!submittedOK_ || _feedback->isSubmitting())
            return;
    }
    if (_window)
        _window->close();
}

// The panel has this controller as delegate too, so its closings arrive here and are ignored by
// the first check.
void FeedbackWindowController::windowWillClose(platform::Window& closing) {
    if (&closing != _window.get())
        return;
    if (_confirmPanel && _confirmPanel->isSheet())
        platform::WindowServer::shared().endSheet(*_confirmPanel, 0);
    // Kept while a post goes: its result is still to be told.
    if (_feedback->isSubmitting())
        return;
    // The controller is handed to `releaseOnNextPass` together with its owning list, rather than
    // being removed here while this call is still running on it.
    releaseOnNextPass(openControllers(), *this);
}

// Built once. Three names lead to `close`, so Cancel, Escape and a close command all go through
// the same sender check.
const ActionTable<FeedbackWindowController>& FeedbackWindowController::actions() {
    static const ActionTable<FeedbackWindowController> table{
        {kTypeChanged, &FeedbackWindowController::typeChanged},
        {kFeedbackChanged, &FeedbackWindowController::feedbackChanged},
        {kSubmit, &FeedbackWindowController::submit},
        {kClose, &FeedbackWindowController::close},
        {"cancelOperation:", &FeedbackWindowController::close},
        {"performClose:", &FeedbackWindowController::close},
    };
    return table;
}
