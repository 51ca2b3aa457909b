#pragma once

#include "app/base/ActionTable.h"
#include "engine/Services.h"
#include "platform/kit/Control.h"
#include "platform/kit/OutlineView.h"
#include "widgets/QXPrefWindowController.h"

#include <memory>
#include <string>
#include <vector>

template <class Owner> class ActionTable;

namespace platform {
class Button;
class OpenPanel;
class Panel;
class ProgressIndicator;
class ScrollView;
class TextField;
class TextView;
class View;
} // namespace platform
class QXHyperlinkButton;

// One problem the user can pick, under its category.
class TrsProblem : public platform::Object {
public:
    explicit TrsProblem(std::string text) : text(std::move(text)) {}
    std::string text;
    std::string description() const override { return text; }
};

// A part of the program with the problems it can have; its component is what the engine
// logs in detail for them.
class TrsCategory : public platform::Object {
public:
    std::string name;
    OVDiagnosticLogging::Component type = OVDiagnosticLogging::appComponentAll;
    std::vector<std::shared_ptr<TrsProblem>> subCategory;
    std::string description() const override { return name; }
};

// The "Diagnostics" pane of the troubleshooting window. The user picks a problem from a tree
// of categories in a sheet; the category decides which part of the program the engine logs in
// detail; logging starts (the start of the program is logged after a restart) until the user
// stops it. The pane also shows and sends the standard log, opens the log folder, and sends a
// log file of the user's choice (the advanced report). The steps run in one sheet whose
// content changes.
class TrsDiagnosticController : public QXPrefPane,
                                public TableActionTarget<TrsDiagnosticController>,
                                public platform::OutlineViewDataSource,
                                public platform::OutlineViewDelegate,
                                public OVDiagnosticLoggingPro,
                                public OVStandardLoggingPro,
                                public platform::WindowDelegate {
public:
    TrsDiagnosticController();
    ~TrsDiagnosticController() override;

    std::shared_ptr<platform::View> view() override;
    // Registers the observer of SendDiagnosticLogNotification.
    void awakeFromNib();
    void viewWillShow(QXPrefWindowController& controller) override;
    void viewWillHide(QXPrefWindowController& controller) override;
    void viewDidHide(QXPrefWindowController& controller) override;

    // Actions.
    void start();
    void startLogging();
    void stopLogging();
    void finishLogging();
    void restart();
    void viewLog();
    void sendLog();
    void openLoggingFolder();
    void sendAdvancedReport();
    void setup();
    void showContentWith(const std::shared_ptr<platform::View>& step);
    void startDidEnd(int returnCode);

    // Outline data source and delegate.
    long outlineViewNumberOfChildrenOfItem(platform::OutlineView& outlineView,
                                           const platform::OutlineItem& item) override;
    platform::OutlineItem outlineViewChild(platform::OutlineView& outlineView, long index,
                                           const platform::OutlineItem& item) override;
    bool outlineViewIsItemExpandable(platform::OutlineView& outlineView,
                                     const platform::OutlineItem& item) override;
    platform::Value outlineViewObjectValueForTableColumn(platform::OutlineView& outlineView,
                                                         platform::TableColumn* column,
                                                         const platform::OutlineItem& item) override;
    void outlineViewSelectionDidChange(const platform::Notification& notification) override;

    // Engine callbacks.
    void ovdlLoggingStartedUpdate(bool started) override;
    void ovdlLogFileUploadComplete(bool success, int code) override;
    void ovslLogFileUploadComplete(bool success, const std::string& reference) override;
    void ovslUploadProgress(double sent) override;
    void ovdlUploadProgress(double sent) override;

    // The category tree as built by setup.
    const std::vector<std::shared_ptr<TrsCategory>>& categories() const { return _categories; }

    // The outlets.
    platform::TextField* uploadStatusTextField() const { return _uploadStatusTextField.get(); }
    platform::Button* advancedButton() const { return _advancedButton.get(); }
    platform::Button* sendReportButton() const { return _sendReportButton.get(); }
    platform::TextField* logInfoTextField() const { return _logInfoTextField.get(); }
    platform::Button* viewLogButton() const { return _viewLogButton.get(); }
    platform::Button* openFolderButton() const { return _openFolderButton.get(); }
    platform::Button* sendLogButton() const { return _sendLogButton.get(); }
    platform::ProgressIndicator* sendingLogProgressIndicator() const {
        return _sendingLogProgressIndicator.get();
    }
    platform::ProgressIndicator* sendingLogProgressBar() const {
        return _sendingLogProgressBar.get();
    }
    platform::Panel* loggingPanel() const { return _loggingPanel.get(); }
    platform::View* contentView() const { return _contentView.get(); }
    platform::View* categoriesView() const { return _categoriesView.get(); }
    platform::OutlineView* categoriesTable() const { return _categoriesTable.get(); }
    platform::Button* startLoggingButton() const { return _startLoggingButton.get(); }
    platform::Button* stopLoggingButton() const { return _stopLoggingButton.get(); }
    platform::View* finishView() const { return _finishView.get(); }
    platform::View* restartView() const { return _restartView.get(); }
    platform::TextField* restartViewText() const { return _restartViewText.get(); }
    platform::View* sendLogView() const { return _sendLogView.get(); }
    platform::TextView* logContentTextView() const { return _logContentTextView.get(); }
    platform::View* sendLogSucceededView() const { return _sendLogSucceededView.get(); }
    QXHyperlinkButton* logsucceededSupBtn() const { return _logsucceededSupBtn.get(); }
    QXHyperlinkButton* supportFaqLinkBtn() const { return _supportFaqLinkBtn.get(); }
    platform::TextField* logRefTextView() const { return _logRefTextView.get(); }
    platform::View* sendLogFailedView() const { return _sendLogFailedView.get(); }
    platform::View* logSendingView() const { return _logSendingView.get(); }
    // The step the sheet shows now (nullptr when none).
    platform::View* currentStep() const;
    // The open panel of the advanced report while it is up.
    platform::OpenPanel* reportPanel() const { return _reportPanel.get(); }

private:
    friend class TableActionTarget<TrsDiagnosticController>;
    static const ActionTable<TrsDiagnosticController>& actions();
    void buildView();
    void buildSheet();
    void buildProblemStep();
    void buildLoggingStartedSteps();
    void buildSendLogStep();
    void buildSendingStep();
    void buildSentSteps();
    void buildCategories();
    void updateButtons();
    platform::Window* paneWindow() const;
    void beginLoggingSheet();
    // Shows a sent log's result step on the sheet, bringing the sheet (and the window, on this
    // pane) back when the user hid them while the log went.
    void tellLogResult(const std::shared_ptr<platform::View>& step);
    // The selected problem and its category; nulls when a category (or nothing) is selected.
    std::pair<std::shared_ptr<TrsProblem>, std::shared_ptr<TrsCategory>> selection() const;

    std::shared_ptr<platform::View> view_;
    std::shared_ptr<platform::Button> _sendReportButton;
    std::shared_ptr<platform::TextField> _uploadStatusTextField;
    // Answers of the desktop's opener check it before touching the pane.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::shared_ptr<platform::Button> _advancedButton;
    std::shared_ptr<platform::TextField> _logInfoTextField;
    std::shared_ptr<platform::Button> _viewLogButton;
    std::shared_ptr<platform::Button> _openFolderButton;
    std::shared_ptr<platform::Button> _sendLogButton;
    std::shared_ptr<platform::ProgressIndicator> _sendingLogProgressIndicator;
    // How much of the packed log has gone, 0 to 1.
    std::shared_ptr<platform::ProgressIndicator> _sendingLogProgressBar;
    std::shared_ptr<platform::Panel> _loggingPanel;
    std::shared_ptr<platform::View> _contentView;
    std::shared_ptr<platform::View> _categoriesView;
    std::shared_ptr<platform::OutlineView> _categoriesTable;
    std::shared_ptr<platform::Button> _startLoggingButton;
    std::shared_ptr<platform::Button> _stopLoggingButton;
    std::shared_ptr<platform::View> _finishView;
    std::shared_ptr<platform::View> _restartView;
    std::shared_ptr<platform::TextField> _restartViewText;
    std::shared_ptr<platform::View> _sendLogView;
    std::shared_ptr<platform::TextView> _logContentTextView;
    std::shared_ptr<platform::View> _sendLogSucceededView;
    std::shared_ptr<QXHyperlinkButton> _logsucceededSupBtn;
    std::shared_ptr<QXHyperlinkButton> _supportFaqLinkBtn;
    std::shared_ptr<platform::TextField> _logRefTextView;
    std::shared_ptr<platform::View> _sendLogFailedView;
    std::shared_ptr<platform::View> _logSendingView;
    std::vector<std::shared_ptr<TrsCategory>> _categories;
    std::shared_ptr<DiagnosticService> _diagnosticService;
    std::shared_ptr<OVDiagnosticLogging> _diagnosticLogging;
    std::shared_ptr<OVStandardLogging> _standardLogging;
    // A log still going when the pane was hidden: listened to until it answers.
    std::shared_ptr<OVStandardLogging> _uploadInFlight;
    std::shared_ptr<platform::OpenPanel> _reportPanel;
    bool observing_ = false;
};
