/*
 * Runs the troubleshooting window's diagnostics pane, where the user previews and sends the
 * standard log, starts or stops an advanced logging session for a chosen problem, opens the log
 * folder, or uploads a chosen text file. One panel, shown as a sheet over the pane's window, holds
 * one step view at a time; showContentWith swaps the step and resizes the panel to fit. Buttons
 * send selector strings that actions() maps to members, and the logging objects report back
 * through the ovdl and ovsl delegate callbacks. viewWillShow must run before the outline or the
 * logging objects are used. viewDidHide drops them all, except a standard-log upload still
 * running, which is held until it completes.
 */
#include "app/troubleshooting/TrsDiagnosticController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "app/troubleshooting/SupportServiceHTTPTransport.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "app/troubleshooting/TrsPaneParts.h"
#include "engine/PhoneService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Button.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/Panel.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TextView.h"
#include "platform/kit/View.h"
#include "platform/kit/Workspace.h"
#include "platform/kit/WindowServer.h"
#include "support/Localization.h"
#include "support/Notifications.h"
#include "support/StringExtensions.h"
#include "widgets/QXHyperlinkButton.h"

using Component = OVDiagnosticLogging::Component;

namespace {

// The pane's size. Every sheet step is kStepWidth wide, and its own height becomes the panel's
// content height.
constexpr double kWidth = 480, kHeight = 250;
constexpr double kStepWidth = 460;

// Each selector string names the action a button sends. actions() maps each one to a member, so a
// string here and its table entry must match exactly.
constexpr std::string_view kStart = "start:";
constexpr std::string_view kStartLogging = "startLogging:";
constexpr std::string_view kStopLogging = "stopLogging:";
constexpr std::string_view kFinishLogging = "finishLogging:";
constexpr std::string_view kRestart = "restart:";
constexpr std::string_view kViewLog = "viewLog:";
constexpr std::string_view kSendLog = "sendLog:";
constexpr std::string_view kOpenLoggingFolder = "openLoggingFolder:";
constexpr std::string_view kSendAdvancedReport = "sendAdvancedReport:";

// The main bundle's name. It fills the %@ in the lead-in and the restart text.
std::string productName() {
    return platform::Bundle::mainBundle().bundleName();
}

// Reads the "CompanyName" key of the bundle's info dictionary. It fills the advanced-option text
// and the titles of both support links.
std::string companyName() {
    return platform::Bundle::mainBundle().objectForInfoDictionaryKey("CompanyName").stringValue();
}

// The brand's address for a support link, else the maker's own.
std::string supportAddress(const char* key, const char* fallback) {
    // A null or empty brand entry falls back. For example, a key the brand leaves empty yields the
    // fallback passed in.
    const std::string* brand = QXHyperlinkButton::brandHyperlinks()[key].string();
    return brand && !brand->empty() ? *brand : fallback;
}

// Each button targets the controller with a selector string. The click is resolved through
// actions(), not through a member pointer held by the button.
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

// The button Return presses in its step.
std::shared_ptr<platform::Button> defaultButton(std::shared_ptr<platform::Button> button) {
    // "\r" makes Return press this button. Start Logging, OK, Send and both Close buttons get it;
    // the restart step gets none.
    button->setKeyEquivalent("\r");
    return button;
}

// Every step starts at the origin. showContentWith copies the step's frame to the content view and
// sizes the panel from that.
std::shared_ptr<platform::View> stepView(double height) {
    return platform::make<platform::View>(platform::Rect(0, 0, kStepWidth, height));
}

// One problem line. The number becomes the ".subcategoryN" suffix of its localization key, and
// english is the fallback text.
struct ProblemText {
    int number;
    const char* english;
};

} // namespace

TrsDiagnosticController::TrsDiagnosticController() = default;

// Detaches from every source that may still hold this object as observer, data source or delegate,
// so no callback reaches a destroyed controller. A sheet still up is ended with code 0, which
// startDidEnd treats as neither cancel nor restart.
TrsDiagnosticController::~TrsDiagnosticController() {
    if (observing_)
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (_categoriesTable) {
        _categoriesTable->setDataSource(nullptr);
        _categoriesTable->setDelegate(nullptr);
    }
    if (_diagnosticLogging)
        _diagnosticLogging->removeDelegate(this);
    if (_standardLogging)
        _standardLogging->removeDelegate(this);
    // _uploadInFlight is set only when the pane hid while a standard-log upload was running.
    if (_uploadInFlight)
        _uploadInFlight->removeDelegate(this);
    // The sheet is ended before the panel's delegate is cleared.
    if (_loggingPanel && _loggingPanel->isSheet())
        platform::WindowServer::shared().endSheet(*_loggingPanel, 0);
    if (_loggingPanel)
        _loggingPanel->setDelegate(nullptr);
}

// Subscribes at most once. observing_ both blocks a second subscription and tells the destructor
// that there is an observer to remove.
void TrsDiagnosticController::awakeFromNib() {
    if (observing_)
        return;
    observing_ = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, SendDiagnosticLogNotification, nullptr, [this](const platform::Notification&) {
            // With a session running (the prompt after the restart it needed), the report
            // to send is its log: the preview with Send. The problem sheet could start nothing.
            if (_diagnosticLogging && _diagnosticLogging->isLoggingStarted() && _standardLogging)
                viewLog();
            else
                start();
        });
}

// Builds the pane and the sheet together on the first call and returns the same view afterwards.
// Other methods call view() only to make sure the outlets exist.
std::shared_ptr<platform::View> TrsDiagnosticController::view() {
    if (!view_) {
        buildView();
        buildSheet();
    }
    return view_;
}

void TrsDiagnosticController::buildView() {
    view_ = platform::make<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    // The width follows the window, and the pane stays pinned to the top.
    view_->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    // Room for four lines: the lead-in and the option text make three in English.
    _logInfoTextField = trs_pane::wrappingLabel({}, platform::Rect(16, kHeight - 80, kWidth - 32, 64));
    view_->addSubview(_logInfoTextField);
    // Two button rows below the text, 34 points apart. With kHeight 250 they sit at 134 and 100.
    const double row1 = kHeight - 116, row2 = kHeight - 150;
    // The _sendReportButton sends kStart, which opens the problem step. The _advancedButton sends
    // kSendAdvancedReport, which opens the file panel.
    _viewLogButton = pushButton(QXLS("msg.diagnostics.logging.view_log", "View Log..."),
                                platform::Rect(16, row1, 140, 28), kViewLog, this);
    _openFolderButton =
        pushButton(QXLS("msg.diagnostics.logging.open_folder", "Open Log Folder"),
                   platform::Rect(164, row1, 150, 28), kOpenLoggingFolder, this);
    _advancedButton = pushButton(QXLS("msg.diagnostics.logging.advanced", "Send Log File..."),
                                 platform::Rect(322, row1, 142, 28), kSendAdvancedReport, this);
    _sendReportButton =
        pushButton(QXLS("msg.diagnostics.logging.choose", "Advanced Logging..."),
                   platform::Rect(16, row2, 180, 28), kStart, this);
    _stopLoggingButton = pushButton(QXLS("msg.diagnostics.logging.stop", "Stop Logging"),
                                    platform::Rect(204, row2, 140, 28), kStopLogging, this);
    // All five buttons are added here; setup decides which of them are hidden.
    for (const auto& button : {_viewLogButton, _openFolderButton, _advancedButton,
                               _sendReportButton, _stopLoggingButton})
        view_->addSubview(button);
    // Shows the status of an advanced upload or a folder error. It starts hidden, and it is
    // selectable so the text can be copied.
    _uploadStatusTextField =
        trs_pane::wrappingLabel({}, platform::Rect(16, 20, kWidth - 32, 64));
    _uploadStatusTextField->setSelectable(true);
    _uploadStatusTextField->setHidden(true);
    view_->addSubview(_uploadStatusTextField);
    // Laid out with the others and never addressed; kept as a label.
}

void TrsDiagnosticController::buildSheet() {
    // One panel serves every step. Because it is not released when closed, the orderOut in
    // startDidEnd keeps it for the next sheet. The 320 height is only the starting size.
    _loggingPanel = platform::make<platform::Panel>(platform::Rect(0, 0, kStepWidth, 320),
                                                    platform::TitledWindowMask);
    _loggingPanel->setReleasedWhenClosed(false);
    _loggingPanel->setTitle(QXLS("msg.diagnostics.logging.title", "Diagnostic Logging"));
    // Escape ends the sheet as its Cancel, Later, Hide or Close button does; Restart is never
    // pressed by a key.
    _loggingPanel->setDelegate(this);
    // Holds exactly one step at a time; currentStep reads its first subview.
    _contentView = platform::make<platform::View>(platform::Rect(0, 0, kStepWidth, 320));
    _loggingPanel->contentView()->addSubview(_contentView);

    // These calls only create the step views. None is shown until showContentWith puts one in
    // _contentView.
    buildProblemStep();
    buildLoggingStartedSteps();
    buildSendLogStep();
    buildSendingStep();
    buildSentSteps();
}

// Choosing a problem.
void TrsDiagnosticController::buildProblemStep() {
    // The problem step: an outline of categories with their problems. Start Logging is enabled
    // only while a problem row is selected.
    _categoriesView = stepView(330);
    _categoriesView->addSubview(trs_pane::wrappingLabel(
        QXLS("msg.diagnostics.logging.choose_problem",
             "Choose the problem you have, then click Start Logging."),
        platform::Rect(16, 292, kStepWidth - 32, 30)));
    auto scroll = platform::make<platform::ScrollView>(platform::Rect(16, 56, kStepWidth - 32, 232));
    scroll->setHasVerticalScroller(true);
    scroll->setBorderType(platform::BorderType::BezelBorder);
    // The outline has one column, identified as "name", and outlineViewObjectValueForTableColumn
    // answers only for that identifier. The table is 2 points narrower than the scroll view's
    // frame.
    _categoriesTable =
        platform::make<platform::OutlineView>(platform::Rect(0, 0, kStepWidth - 34, 232));
    auto column = std::make_shared<platform::TableColumn>("name");
    column->setWidth(kStepWidth - 60);
    column->setEditable(false);
    _categoriesTable->addTableColumn(column);
    _categoriesTable->setOutlineTableColumn(column.get());
    _categoriesTable->setHeaderView(nullptr);
    _categoriesTable->setRowHeight(20);
    scroll->setDocumentView(_categoriesTable);
    _categoriesView->addSubview(scroll);
    // Cancel sends kFinishLogging, which ends the sheet with -1, so no restart follows.
    _categoriesView->addSubview(
        pushButton(QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                   platform::Rect(kStepWidth - 252, 14, 110, 28), kFinishLogging, this));
    _startLoggingButton = defaultButton(
        pushButton(QXLS("msg.diagnostics.logging.start", "Start Logging"),
                   platform::Rect(kStepWidth - 136, 14, 120, 28), kStartLogging, this));
    _categoriesView->addSubview(_startLoggingButton);
}

// Logging started: nothing more to do, or the program must start again.
void TrsDiagnosticController::buildLoggingStartedSteps() {
    // Shown after Start Logging for every category except the application one.
    _finishView = stepView(130);
    _finishView->addSubview(trs_pane::wrappingLabel(
        QXLS("msg.diagnostics.logging.started",
             "Logging has started. Do what led to the problem again, then come back here, "
             "click Stop Logging and send the log."),
        platform::Rect(16, 56, kStepWidth - 32, 64)));
    _finishView->addSubview(defaultButton(pushButton(QXLS("msg.diagnostics.logging.ok", "OK"),
                                                     platform::Rect(kStepWidth - 116, 14, 100, 28),
                                                     kFinishLogging, this)));

    // Logging started; the program must start again.
    _restartView = stepView(130);
    // Filled by startLogging, with the product name, just before this step is shown.
    _restartViewText = trs_pane::wrappingLabel({}, platform::Rect(16, 56, kStepWidth - 32, 64));
    _restartView->addSubview(_restartViewText);
    _restartView->addSubview(pushButton(QXLS("msg.diagnostics.logging.later", "Later"),
                                        platform::Rect(kStepWidth - 232, 14, 100, 28),
                                        kFinishLogging, this));
    // Restart ends the sheet with -2, and startDidEnd then restarts the application.
    _restartView->addSubview(pushButton(QXLS("msg.diagnostics.logging.restart_now", "Restart"),
                                        platform::Rect(kStepWidth - 126, 14, 110, 28), kRestart,
                                        this));
}

// The standard log to send.
void TrsDiagnosticController::buildSendLogStep() {
    // The preview step. Its read-only text view is filled by viewLog from the standard log's
    // content.
    _sendLogView = stepView(380);
    _sendLogView->addSubview(trs_pane::wrappingLabel(
        QXLS("msg.diagnostics.logging.preview", "This log will be sent to support:"),
        platform::Rect(16, 348, kStepWidth - 32, 20)));
    auto logScroll =
        platform::make<platform::ScrollView>(platform::Rect(16, 56, kStepWidth - 32, 288));
    logScroll->setHasVerticalScroller(true);
    logScroll->setBorderType(platform::BorderType::BezelBorder);
    _logContentTextView =
        platform::make<platform::TextView>(platform::Rect(0, 0, kStepWidth - 50, 288));
    _logContentTextView->setEditable(false);
    logScroll->setDocumentView(_logContentTextView);
    _sendLogView->addSubview(logScroll);
    _sendLogView->addSubview(pushButton(QXLS("msg.opt.dialog.button.cancel", "Cancel"),
                                        platform::Rect(kStepWidth - 232, 14, 100, 28),
                                        kFinishLogging, this));
    // viewLog enables this button from canSendLog, and sendLog checks canSendLog again before
    // sending.
    _sendLogButton = defaultButton(pushButton(QXLS("msg.diagnostics.logging.send", "Send"),
                                              platform::Rect(kStepWidth - 126, 14, 110, 28),
                                              kSendLog, this));
    _sendLogView->addSubview(_sendLogButton);
}

// Sending.
void TrsDiagnosticController::buildSendingStep() {
    _logSendingView = stepView(110);
    // The spinner animates from sendLog until ovslLogFileUploadComplete stops it. The bar's 0 to 1
    // range matches the fractions that ovslUploadProgress receives.
    _sendingLogProgressIndicator =
        platform::make<platform::ProgressIndicator>(platform::Rect(16, 66, 32, 32));
    _sendingLogProgressIndicator->setStyle(platform::ProgressIndicatorStyle::Spinning);
    _sendingLogProgressIndicator->setIndeterminate(true);
    _logSendingView->addSubview(_sendingLogProgressIndicator);
    _sendingLogProgressBar =
        platform::make<platform::ProgressIndicator>(platform::Rect(56, 52, kStepWidth - 72, 12));
    _sendingLogProgressBar->setStyle(platform::ProgressIndicatorStyle::Bar);
    _sendingLogProgressBar->setIndeterminate(false);
    _sendingLogProgressBar->setMinValue(0);
    _sendingLogProgressBar->setMaxValue(1);
    _logSendingView->addSubview(_sendingLogProgressBar);
    _logSendingView->addSubview(trs_pane::wrappingLabel(
        QXLS("msg.diagnostics.logging.sending", "Sending the log to support, please wait..."),
        platform::Rect(56, 70, kStepWidth - 72, 24)));
    // Hide only ends the sheet. The upload goes on, and tellLogResult brings its result back
    // later.
    _logSendingView->addSubview(pushButton(QXLS("msg.diagnostics.logging.hide", "Hide"),
                                           platform::Rect(kStepWidth - 116, 14, 100, 28),
                                           kFinishLogging, this));
}

// Sent, or not.
void TrsDiagnosticController::buildSentSteps() {
    // The success step. Its reference field and the first link's title are filled by
    // ovslLogFileUploadComplete.
    _sendLogSucceededView = stepView(190);
    _sendLogSucceededView->addSubview(trs_pane::wrappingLabel(
        QXLS("msg.diagnostics.logging.sent",
             "Your log has been sent. Quote this reference when you contact support:"),
        platform::Rect(16, 142, kStepWidth - 32, 36)));
    _logRefTextView = platform::TextField::labelWithString({}, platform::Rect(16, 116, 300, 20));
    _logRefTextView->setSelectable(true);
    _sendLogSucceededView->addSubview(_logRefTextView);
    // The alternate title holds the same key that supportAddress looks the address up with.
    _logsucceededSupBtn = std::make_shared<QXHyperlinkButton>(platform::Rect(19, 86, 300, 20));
    _logsucceededSupBtn->setAlternateTitle("diagnosticsSupport");
    _logsucceededSupBtn->setHyperlink(
        supportAddress("diagnosticsSupport", "https://www.lumiq.example/support"));
    _supportFaqLinkBtn = std::make_shared<QXHyperlinkButton>(platform::Rect(19, 62, 300, 20));
    _supportFaqLinkBtn->setAlternateTitle("diagnosticsSupportFAQ");
    _supportFaqLinkBtn->setHyperlink(
        supportAddress("diagnosticsSupportFAQ", "https://www.lumiq.example/support/faq"));
    // Both links start where the text above them does.
    for (QXHyperlinkButton* link : {_logsucceededSupBtn.get(), _supportFaqLinkBtn.get()}) {
        link->setAlignment(platform::TextAlignment::Left);
        // Each link is its own target for "hyperlinkPressed", so these clicks never pass through
        // actions().
        link->setTarget(link);
        link->setAction("hyperlinkPressed");
    }
    _sendLogSucceededView->addSubview(_logsucceededSupBtn);
    _sendLogSucceededView->addSubview(_supportFaqLinkBtn);
    _sendLogSucceededView->addSubview(
        defaultButton(pushButton(QXLS("msg.diagnostics.logging.close", "Close"),
                                 platform::Rect(kStepWidth - 116, 14, 100, 28), kFinishLogging,
                                 this)));

    // Not sent.
    _sendLogFailedView = stepView(120);
    // The failure step has only the message and a Close button.
    _sendLogFailedView->addSubview(trs_pane::wrappingLabel(
        QXLS("msg.diagnostics.logging.send_failed",
             "The log could not be sent. Check your connection and try again later, or ask "
             "your administrator if the problem continues."),
        platform::Rect(16, 56, kStepWidth - 32, 54)));
    _sendLogFailedView->addSubview(
        defaultButton(pushButton(QXLS("msg.diagnostics.logging.close", "Close"),
                                 platform::Rect(kStepWidth - 116, 14, 100, 28), kFinishLogging,
                                 this)));
}

// The order matters. view() builds the outlets before the data source and setup touch them, and
// the transport is installed before the service is fetched. Without a service the logging pointers
// stay null, and setup and updateButtons disable what needs them.
void TrsDiagnosticController::viewWillShow(QXPrefWindowController&) {
    view();
    SupportServiceHTTPTransport::install();
    _diagnosticService = trs_pane::diagnosticService();
    if (_diagnosticService) {
        _diagnosticLogging = _diagnosticService->getDiagnosticLogging();
        _standardLogging = _diagnosticService->getStandardLogging();
        // The delegates let the session and upload callbacks reach this pane while it is shown.
        _diagnosticLogging->setDelegate(this);
        _standardLogging->setDelegate(this);
    }
    // The data source is set before setup reloads the outline.
    _categoriesTable->setDataSource(this);
    setup();
}

// Before the pane hides, a logging sheet on screen is ended with -1. Any other attached sheet,
// such as the file panel, is asked to "cancel:".
void TrsDiagnosticController::viewWillHide(QXPrefWindowController&) {
    if (_loggingPanel && _loggingPanel->isVisible())
        finishLogging();
    if (platform::Window* window = paneWindow())
        if (platform::Window* sheet = window->attachedSheet())
            sheet->tryToPerform("cancel:", this);
}

// Undoes viewWillShow. The outline is detached and reloaded with no categories, so it holds no
// stale items.
void TrsDiagnosticController::viewDidHide(QXPrefWindowController&) {
    _categoriesTable->setDataSource(nullptr);
    _categoriesTable->setDelegate(nullptr);
    if (_diagnosticLogging)
        _diagnosticLogging->removeDelegate(this);
    // A log on its way is still listened to: its result is told when it comes.
    if (_standardLogging && _standardLogging->isUploading())
        _uploadInFlight = _standardLogging;
    else if (_standardLogging)
        _standardLogging->removeDelegate(this);
    _diagnosticLogging.reset();
    _standardLogging.reset();
    _diagnosticService.reset();
    _categories.clear();
    _categoriesTable->reloadData();
}

// Rebuilds the category tree from scratch on each setup, with features deciding what appears. The
// order of the add calls is the display order, and the numbers only pick keys. For example, add(2,
// ...) with problem 4 reads "msg.diagnostics.logging.category2.subcategory4".
void TrsDiagnosticController::buildCategories() {
    _categories.clear();
    auto add = [this](int n, const char* caption, Component type,
                      std::initializer_list<ProblemText> problems, int keyNumber = 0) {
        auto category = std::make_shared<TrsCategory>();
        const std::string key = "msg.diagnostics.logging.category" + std::to_string(n);
        category->name = QXLS(key, caption);
        category->type = type;
        // The messaging problems keep the keys of category 4 whichever caption is shown.
        const std::string problemKey =
            "msg.diagnostics.logging.category" + std::to_string(keyNumber ? keyNumber : n);
        for (const ProblemText& p : problems)
            category->subCategory.push_back(std::make_shared<TrsProblem>(
                QXLS(problemKey + ".subcategory" + std::to_string(p.number), p.english)));
        _categories.push_back(category);
        return category;
    };
    add(1, "Starting the application", OVDiagnosticLogging::appComponentApp,
        {{1, "Application won't start"},
         {2, "I cannot log on"},
         {3, "I keep getting account errors"},
         {5, "Another problem"}});
    add(2, "Phone calls and Audio", OVDiagnosticLogging::appComponentAudio,
        {{1, "I am not getting incoming calls"},
         {2, "I can't make outgoing calls"},
         {3, "My calls get dropped"},
         {4, "Audio is lost"},
         {5, "I am experiencing one way audio"},
         {6, "Audio quality is poor"},
         {7, "Another problem"}});
    // The device category uses key 9 but is listed third, because its position comes from the call
    // order.
    add(9, "Device", OVDiagnosticLogging::appComponentDevice,
        {{1, "The device plugged into the computer doesn't work"},
         {2, "I can't get my camera to work"}});
    if (featureOn("conferencingEnabled") || featureOn("server_based_conference"))
        add(3, "Conferencing", OVDiagnosticLogging::appComponentAudio,
            {{1, "I cannot conference in calls"},
             {2, "The audio quality is poor when I have more than one person on the call"},
             {3, "Another problem"}});
    const bool im = featureOn("instantMessagingEnabled");
    const bool sms = featureOn("textMessagingEnabled");
    // With instant messages, the caption key is category4; with text messaging only, it is
    // category41, titled "Messaging". Either way the problems use category4 keys, appended by the
    // problem lambda. For example, text messaging alone gives problems 8 and 7, plus any enabled
    // by the later features.
    if (im || sms) {
        auto messaging = add(im ? 4 : 41, im ? "Messaging/Online Status" : "Messaging",
                             OVDiagnosticLogging::appComponentMessaging, {}, 4);
        auto problem = [&](int m, const char* english) {
            messaging->subCategory.push_back(std::make_shared<TrsProblem>(QXLS(
                "msg.diagnostics.logging.category4.subcategory" + std::to_string(m), english)));
        };
        if (im) {
            problem(1, "I cannot communicate using instant messages");
            problem(2, "I am experiencing one way instant message");
        }
        if (sms)
            problem(8, "I cannot communicate using mobile text messaging");
        if (featureOn("groupChatEnabled"))
            problem(3, "Group chat doesn't work correctly");
        if (featureOn("xmpp_filetransfer"))
            problem(4, "File transfer doesn't work correctly");
        if (featureOn("presenceEnabled")) {
            problem(5, "My online status doesn't display correctly");
            problem(6, "Contact online status doesn't display correctly");
        }
        // "Another problem" is appended last in every messaging case.
        problem(7, "Another problem");
    }
    if (featureOn("contactsEnabled"))
        add(5, "Contacts", OVDiagnosticLogging::appComponentContacts,
            {{1, "My contacts don't appear in the contact list"},
             {2, "I am having problems with contact storage"},
             {3, "My history or Messaging archive doesn't display properly"},
             {4, "Another problem"}});
    add(6, "Voice Mail", OVDiagnosticLogging::appComponentVoiceMail,
        {{1, "Voice messages are not received"},
         {2, "I cannot get to my voice mail to listen to voice mail messages"},
         {3, "Another problem"}});
    // The video problems start at 2 because the numbers are key suffixes, not positions.
    if (featureOn("allow_video"))
        add(7, "Video", OVDiagnosticLogging::appComponentVideo,
            {{2, "I cannot make a video call"},
             {3, "I\u2019m experiencing one way video"},
             {4, "Video quality is poor"},
             {5, "Video colour is not right"},
             {6, "Video resolution is poor"},
             {7, "Video is too slow or jerky"},
             {8, "Another problem"}});
    // "Other" is always present and always last, logging every component.
    add(8, "Other", OVDiagnosticLogging::appComponentAll, {{1, "Another problem not listed"}});
}

// Recomputes the whole pane: the category tree, the texts and the button visibility. The info text
// is the lead-in plus an option sentence. The advanced sentence replaces the standard one only
// when advanced_logging is on and simplified_logging is off.
void TrsDiagnosticController::setup() {
    view();
    buildCategories();
    _categoriesTable->reloadData();
    _categoriesTable->setDelegate(this);
    _uploadStatusTextField->setHidden(true);
    // The option texts finish the sentence the lead-in begins.
    const std::string leadIn = platform::formatString(
        QXLS("msg.diagnostics.logging.lead_in", "If %@ does not work as it should,"),
        productName());
    _logInfoTextField->setStringValue(
        leadIn + " " +
        QXLS("msg.diagnostics.standard.logging.option",
             "you can view and send us a log report and we can try and help. Click View Log to "
             "preview the log file before sending it."));
    // A running session disables View Log. View Log is shown only with simplified_logging.
    const bool started = _diagnosticLogging && _diagnosticLogging->isLoggingStarted();
    const bool simplified = featureOn("simplified_logging");
    _viewLogButton->setHidden(!simplified);
    _viewLogButton->setEnabled(!started);
    if (featureOn("advanced_logging")) {
        _advancedButton->setHidden(false);
        _stopLoggingButton->setHidden(!started);
        _startLoggingButton->setHidden(started);
        _sendReportButton->setHidden(false);
        if (!simplified)
            _logInfoTextField->setStringValue(
                leadIn + " " +
                platform::formatString(
                    QXLS("msg.diagnostics.advanced.logging.option",
                         "you can send us a log report and we can try and help. Click on "
                         "Advanced Logging when collaborating with %@ Support."),
                    companyName()));
    } else {
        // Without advanced_logging, all four session and upload buttons are hidden. Only Open Log
        // Folder, and View Log if simplified, remain.
        _advancedButton->setHidden(true);
        _startLoggingButton->setHidden(true);
        _stopLoggingButton->setHidden(true);
        _sendReportButton->setHidden(true);
    }
    _supportFaqLinkBtn->setTitle(platform::formatString(
        QXLS("msg.diagnostics.logging.support.faq.btn.label", "%@ support FAQ"), companyName()));
    updateButtons();
}

// Enabling rules. Start needs a selected problem and no session; Stop needs a session; the problem
// step needs a logging object and no session. The file upload is blocked while one is already
// uploading. For example, with no selected row, Start stays disabled.
void TrsDiagnosticController::updateButtons() {
    const bool started = _diagnosticLogging && _diagnosticLogging->isLoggingStarted();
    _startLoggingButton->setEnabled(selection().first != nullptr && !started);
    _stopLoggingButton->setEnabled(started);
    // Choosing a problem again while a session runs would start nothing.
    _sendReportButton->setEnabled(!started && _diagnosticLogging != nullptr);
    _advancedButton->setEnabled(!(_diagnosticLogging && _diagnosticLogging->isUploading()));
}

// Null until the pane's view has been built and placed in a window.
platform::Window* TrsDiagnosticController::paneWindow() const {
    return view_ ? view_->window() : nullptr;
}

// The front subview is the step shown; with no step, the result is null.
platform::View* TrsDiagnosticController::currentStep() const {
    if (!_contentView || _contentView->subviews().empty())
        return nullptr;
    return _contentView->subviews().front().get();
}

// Clears the current step first, even when no sheet begins. The sheet begins only if the pane is
// in a window, the panel is not already a sheet and no other sheet is attached. Callers test
// isSheet afterwards to learn whether it began; its end calls startDidEnd.
void TrsDiagnosticController::beginLoggingSheet() {
    for (const auto& sub : std::vector(_contentView->subviews()))
        sub->removeFromSuperview();
    platform::Window* window = paneWindow();
    if (!window || _loggingPanel->isSheet())
        return;
    // A sheet already up (the advanced report's file panel) keeps its place.
    if (window->attachedSheet())
        return;
    platform::WindowServer::shared().beginSheet(*_loggingPanel, *window,
                                                [this](int code) { startDidEnd(code); });
}

// Opens the problem step with no row selected, so Start Logging begins disabled.
void TrsDiagnosticController::start() {
    view();
    beginLoggingSheet();
    if (!_loggingPanel->isSheet())
        return;
    showContentWith(_categoriesView);
    _categoriesTable->deselectAll(nullptr);
    updateButtons();
}

// Returns a problem with its category only when the selected row is a problem. A category row, or
// row -1 for no selection, gives a pair of nulls.
std::pair<std::shared_ptr<TrsProblem>, std::shared_ptr<TrsCategory>>
TrsDiagnosticController::selection() const {
    if (!_categoriesTable)
        return {};
    const long row = _categoriesTable->selectedRow();
    if (row < 0)
        return {};
    auto problem = std::dynamic_pointer_cast<TrsProblem>(_categoriesTable->itemAtRow(row));
    if (!problem)
        return {};
    auto category =
        std::dynamic_pointer_cast<TrsCategory>(_categoriesTable->parentForItem(problem));
    if (!category)
        return {};
    return {problem, category};
}

// Each selection passes the component and problem text to the logging object at once, before Start
// Logging is pressed.
void TrsDiagnosticController::outlineViewSelectionDidChange(const platform::Notification&) {
    updateButtons();
    const auto [problem, category] = selection();
    if (problem && _diagnosticLogging) {
        _diagnosticLogging->setLoggingComponent(category->type, problem->text);
        _diagnosticLogging->setLoggingComponent(category->type);
    }
}

// The application category shows the restart step, and every other category shows the OK step. The
// session starts after the step is shown, and ovdlLoggingStartedUpdate then refreshes the pane.
void TrsDiagnosticController::startLogging() {
    const auto [problem, category] = selection();
    if (!problem || !_diagnosticLogging)
        return;
    _diagnosticLogging->setLoggingComponent(category->type, problem->text);
    _diagnosticLogging->setLoggingComponent(category->type);
    if (category->type == OVDiagnosticLogging::appComponentApp) {
        _restartViewText->setStringValue(platform::formatString(
            QXLS("msg.diagnostics.logging.restart",
                 "Logging has started. %@ needs to restart to collect diagnostic information."),
            productName()));
        showContentWith(_restartView);
    } else {
        showContentWith(_finishView);
    }
    _diagnosticLogging->startLogging();
}

void TrsDiagnosticController::stopLogging() {
    if (_diagnosticLogging)
        _diagnosticLogging->stopLogging();
}

// -1 ends the sheet without a restart. Escape reaches this method too, through "cancelOperation:".
void TrsDiagnosticController::finishLogging() {
    if (_loggingPanel && _loggingPanel->isSheet())
        platform::WindowServer::shared().endSheet(*_loggingPanel, -1);
}

void TrsDiagnosticController::restart() {
    if (_loggingPanel && _loggingPanel->isSheet())
        platform::WindowServer::shared().endSheet(*_loggingPanel, -2);
}

// Every end orders the panel out, and only -2 restarts the application.
void TrsDiagnosticController::startDidEnd(int returnCode) {
    _loggingPanel->orderOut(nullptr);
    if (returnCode == -2)
        hub::restartApplication(this);
}

// setup runs afterwards and recomputes these two buttons along with the rest of the pane.
void TrsDiagnosticController::ovdlLoggingStartedUpdate(bool started) {
    _stopLoggingButton->setHidden(!started);
    _startLoggingButton->setHidden(started);
    setup();
}

// The text is cleared before the new content is set. The preview step is shown only if the sheet
// actually began.
void TrsDiagnosticController::viewLog() {
    view();
    if (!_standardLogging)
        return;
    _logContentTextView->setString({});
    _logContentTextView->setString(_standardLogging->logContent());
    _sendLogButton->setEnabled(_standardLogging->canSendLog());
    beginLoggingSheet();
    if (_loggingPanel->isSheet())
        showContentWith(_sendLogView);
}

// The bar is reset to 0 before sending, so a second send starts from an empty bar.
void TrsDiagnosticController::sendLog() {
    if (!_standardLogging || !_standardLogging->canSendLog())
        return;
    _sendingLogProgressBar->setDoubleValue(0);
    _standardLogging->sendLog();
    _sendingLogProgressIndicator->startAnimation(this);
    showContentWith(_logSendingView);
}

void TrsDiagnosticController::ovslUploadProgress(double sent) {
    _sendingLogProgressBar->setDoubleValue(sent);
}

// Rounds to the nearest percent. For example, 0.374 gives 37.9 and shows 37%, while 0.375 gives
// 38.0 and shows 38%.
void TrsDiagnosticController::ovdlUploadProgress(double sent) {
    if (!_diagnosticLogging || !_diagnosticLogging->isUploading())
        return;
    _uploadStatusTextField->setStringValue(
        QXLS("msg.diagnostics.upload.status.wait", "Uploading file, please wait...") + " " +
        std::to_string(static_cast<int>(sent * 100 + 0.5)) + "%");
}

// Releases a held upload. Its delegate is removed only if the pane has not fetched the same object
// again on a later show, because then the current pane still needs it.
void TrsDiagnosticController::ovslLogFileUploadComplete(bool success,
                                                        const std::string& reference) {
    _sendingLogProgressIndicator->stopAnimation(this);
    if (_uploadInFlight) {
        if (_uploadInFlight != _standardLogging)
            _uploadInFlight->removeDelegate(this);
        _uploadInFlight.reset();
    }
    if (success) {
        _logRefTextView->setStringValue(reference);
        _logsucceededSupBtn->setTitle(platform::formatString(
            QXLS("msg.diagnostics.logging.support.btn.label", "Contact %@ Support"),
            companyName()));
    }
    tellLogResult(success ? _sendLogSucceededView : _sendLogFailedView);
}

// There are three cases: the sheet is already up, the pane's window is visible, or the window has
// been closed.
void TrsDiagnosticController::tellLogResult(const std::shared_ptr<platform::View>& step) {
    if (_loggingPanel->isSheet()) {
        showContentWith(step);
        return;
    }
    platform::Window* window = paneWindow();
    if (window && window->isVisible()) {
        beginLoggingSheet();
        if (_loggingPanel->isSheet())
            showContentWith(step);
        return;
    }
    // The pane or its window was closed meanwhile: they come back on this pane, and the result
    // follows once the window is up.
    auto& troubleshooting = TroubleshootingWindowController::sharedTroubleshootingWindowController();
    troubleshooting.showWindow(nullptr);
    troubleshooting.displayViewWithIdentifier("Diagnostics", false);
    // lifetime_ serves as a weak token, so the deferred block does nothing once the controller is
    // gone. The zero delay runs it on a later pass of the main run loop, after the window is
    // shown.
    std::weak_ptr<int> alive = lifetime_;
    platform::RunLoop::main().performAfterDelay(0, [this, alive, step] {
        if (!alive.lock())
            return;
        if (platform::Window* shown = paneWindow(); shown && shown->isVisible()) {
            beginLoggingSheet();
            if (_loggingPanel->isSheet())
                showContentWith(step);
        }
    });
}

// The folder is opened through the workspace. The failure string is empty when it opened.
void TrsDiagnosticController::openLoggingFolder() {
    if (!_diagnosticLogging)
        return;
    const std::string folder = _diagnosticLogging->loggingDirectory();
    std::error_code error;
    // A folder that does not exist yet opens as the empty folder it will be.
    std::filesystem::create_directories(folder, error);
    // When the desktop cannot open it (no file manager), the pane says so and where it is.
    std::weak_ptr<int> alive = lifetime_;
    platform::Workspace::sharedWorkspace().openURL(
        folder, [this, alive, folder](const std::string& failure) {
            if (failure.empty() || !alive.lock())
                return;
            platform::Logf("Troubleshooting: the log folder %@ could not be opened: %@", folder,
                           failure);
            _uploadStatusTextField->setStringValue(platform::formatString(
                QXLS("msg.diagnostics.logfolder.notopened",
                     "The log folder %@ could not be opened: %@."),
                folder, failure));
            _uploadStatusTextField->setHidden(false);
        });
}

// finishLogging first ends the logging sheet so the file panel can attach. The panel is limited to
// .txt files and starts in the logging directory.
void TrsDiagnosticController::sendAdvancedReport() {
    finishLogging();
    platform::Window* window = paneWindow();
    if (!window || !_diagnosticLogging || window->attachedSheet())
        return;
    auto panel = platform::OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setMessage(QXLS("msg.diagnostics.upload.select.file", "Select file to send:"));
    panel->setDirectory(_diagnosticLogging->loggingDirectory());
    panel->setAllowedFileTypes({"txt"});
    // _reportPanel holds the panel until its completion, which takes it. A second completion would
    // find null and return.
    _reportPanel = panel;
    panel->beginSheetModalForWindow(*window, [this](int result) {
        auto chosen = _reportPanel;
        // The panel goes on a later pass: this runs inside its own call.
        platform::RunLoop::main().performAfterDelay(0, [chosen] {});
        _reportPanel.reset();
        if (!chosen)
            return;
        chosen->orderOut(nullptr);
        if (result != platform::FileHandlingPanelOKButton || !_diagnosticLogging)
            return;
        // The upload's progress and result come back through ovdlUploadProgress and
        // ovdlLogFileUploadComplete. updateButtons disables the file upload while it runs.
        _diagnosticLogging->sendLogFile(chosen->filename().string());
        _uploadStatusTextField->setStringValue(
            QXLS("msg.diagnostics.upload.status.wait", "Uploading file, please wait..."));
        _uploadStatusTextField->setHidden(false);
        updateButtons();
    });
}

// The result goes to the pane's status label, not to the sheet; the numeric code is ignored.
void TrsDiagnosticController::ovdlLogFileUploadComplete(bool success, int /*code*/) {
    _uploadStatusTextField->setStringValue(
        success ? QXLS("msg.diagnostics.upload.status.successful",
                       "Your diagnostic report has been sent.")
                : QXLS("msg.diagnostics.upload.status.failed",
                       "Unable to connect to the remote server. Check your connection, try "
                       "again later or ask your administrator if the problem continues."));
    _uploadStatusTextField->setHidden(false);
    updateButtons();
}

// Deminiaturizes the window so the sheet can be seen, swaps in the step and resizes the panel. The
// top edge stays fixed: for example, an old top of 700 and a new height of 200 give an origin.y of
// 500.
void TrsDiagnosticController::showContentWith(const std::shared_ptr<platform::View>& step) {
    platform::Window* window = paneWindow();
    if (window && window->isMiniaturized())
        window->deminiaturize(nullptr);
    for (const auto& sub : std::vector(_contentView->subviews()))
        sub->removeFromSuperview();
    _contentView->setFrame(step->frame());
    _contentView->addSubview(step);
    // The panel takes the step's size at once, its top edge staying where it is: an animated
    // change would leave the next step cut off until it ends.
    const platform::Rect old = _loggingPanel->frame();
    platform::Rect frame = _loggingPanel->frameRectForContentRect(_contentView->frame());
    frame.origin.x = old.origin.x;
    frame.origin.y = old.maxY() - frame.height();
    _loggingPanel->setFrame(frame, true, false);
}

// A null item is the root, whose children are the categories. A category's children are its
// problems, and problems have none.
long TrsDiagnosticController::outlineViewNumberOfChildrenOfItem(platform::OutlineView&,
                                                                const platform::OutlineItem& item) {
    if (!item)
        return static_cast<long>(_categories.size());
    if (auto category = std::dynamic_pointer_cast<TrsCategory>(item))
        return static_cast<long>(category->subCategory.size());
    return 0;
}

// An index out of range, or an item that is not a category, yields null.
platform::OutlineItem TrsDiagnosticController::outlineViewChild(platform::OutlineView&, long index,
                                                                const platform::OutlineItem& item) {
    if (!item)
        return index >= 0 && index < static_cast<long>(_categories.size())
                   ? _categories[static_cast<std::size_t>(index)]
                   : nullptr;
    if (auto category = std::dynamic_pointer_cast<TrsCategory>(item))
        if (index >= 0 && index < static_cast<long>(category->subCategory.size()))
            return category->subCategory[static_cast<std::size_t>(index)];
    return nullptr;
}

bool TrsDiagnosticController::outlineViewIsItemExpandable(platform::OutlineView&,
                                                          const platform::OutlineItem& item) {
    return std::dynamic_pointer_cast<TrsCategory>(item) != nullptr;
}

platform::Value TrsDiagnosticController::outlineViewObjectValueForTableColumn(
    platform::OutlineView&, platform::TableColumn* column, const platform::OutlineItem& item) {
    if (!column || column->identifier() != "name")
        return {};
    if (auto category = std::dynamic_pointer_cast<TrsCategory>(item))
        return category->name;
    if (auto problem = std::dynamic_pointer_cast<TrsProblem>(item))
        return problem->text;
    return "Unknown type??";
}

// A static table built once, keyed by the selector strings. "cancelOperation:" routes Escape to
// finishLogging, and a selector missing here reaches no member.
const ActionTable<TrsDiagnosticController>& TrsDiagnosticController::actions() {
    static const ActionTable<TrsDiagnosticController> table{
        {kStart, &TrsDiagnosticController::start},
        {kStartLogging, &TrsDiagnosticController::startLogging},
        {kStopLogging, &TrsDiagnosticController::stopLogging},
        {kFinishLogging, &TrsDiagnosticController::finishLogging},
        {"cancelOperation:", &TrsDiagnosticController::finishLogging},
        {kRestart, &TrsDiagnosticController::restart},
        {kViewLog, &TrsDiagnosticController::viewLog},
        {kSendLog, &TrsDiagnosticController::sendLog},
        {kOpenLoggingFolder, &TrsDiagnosticController::openLoggingFolder},
        {kSendAdvancedReport, &TrsDiagnosticController::sendAdvancedReport},
    };
    return table;
}
