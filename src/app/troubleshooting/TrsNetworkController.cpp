/*
 * Builds and fills the network troubleshooting pane: a connection verdict and a firewall verdict
 * above a "Last check" box with the check's time, the firewall type and the IP address, plus a
 * link to the Diagnostics pane. The widgets are built on the first call to view(), and every
 * method that touches them calls it first. viewWillShow registers the pane as the diagnostic
 * service's delegate and refreshes it; viewDidHide unregisters and drops the service, so refresh
 * does nothing while the pane is hidden. The link's "goToDiagnostics:" action reaches
 * goToDiagnostics through the static action table.
 */
#include "app/troubleshooting/TrsNetworkController.h"

#include "app/base/ActionTable.h"
#include "app/base/Features.h"
#include "platform/kit/Box.h"
#include "platform/kit/Cell.h"
#include "platform/kit/Button.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"

#include <optional>
#include <utility>

namespace {
// Rows are placed from the top down as offsets from kHeight, e.g. the connection verdict at 250 -
// 36 = 214 and the firewall verdict 40 below it at 174.
constexpr double kWidth = 480, kHeight = 250;
// Must match the action string that trs_pane::diagnosticLinkButton sets, or the action table will
// not find goToDiagnostics.
constexpr std::string_view kGoToDiagnostics = "goToDiagnostics:";
} // namespace

// The time of the check in the fullest form that fits the field, its seconds always shown:
// from the full date and time with the zone down to the short date, chosen again whenever the
// field changes width (the texts' AM and PM, and the zone's name, vary in length).
class CheckedDateField : public platform::TextField {
public:
    using TextField::TextField;

    // The date is kept so that a later resize can format the same date again to the new width.
    void showDate(platform::Date date) {
        date_ = date;
        fit();
    }
    // The base resize runs first, so that fit measures against the new bounds.
    void setFrameSize(platform::Size size) override {
        TextField::setFrameSize(size);
        fit();
    }

private:
    // Sets each form in turn and stops at the first whose natural cell width fits the field's
    // visible width; if none fits, the last form tried stays. Returns at once before any date is
    // shown, because a resize can come first.
    void fit() {
        if (!date_)
            return;
        using enum DateFormatterStyle;
        // Longest first; the time style never drops below Medium while the date style goes down to
        // Short.
        static constexpr std::pair<DateFormatterStyle, DateFormatterStyle> kForms[] = {
            {Full, Full}, {Long, Long}, {Medium, Medium}, {Short, Medium}};
        // The localized AM and PM markers are read once per fit and reused for every form tried.
        const std::string am = QXLS("msg.timestamp.am", "AM"), pm = QXLS("msg.timestamp.pm", "PM");
        for (const auto& [date, time] : kForms) {
            setStringValue(stringFromDate(*date_, date, time, am, pm));
            if (cell()->cellSize().width <= bounds().width())
                return;
        }
    }

    // Empty until showDate is called; fit checks it to skip formatting.
    std::optional<platform::Date> date_;
};

TrsNetworkController::TrsNetworkController() = default;

// Unregisters the pane so that the service keeps no delegate pointer to a destroyed object.
TrsNetworkController::~TrsNetworkController() {
    if (_diagnosticService)
        _diagnosticService->removeDelegate(this);
}

std::shared_ptr<platform::View> TrsNetworkController::view() {
    if (!view_)
        buildView();
    return view_;
}

// Both verdict rows span the full width. The results box runs from y 44 to 154 with 12 points on
// either side, and the link sits below it at y 12.
void TrsNetworkController::buildView() {
    view_ = platform::make<platform::View>(platform::Rect(0, 0, kWidth, kHeight));
    view_->setAutoresizingMask(platform::ViewWidthSizable | platform::ViewMinYMargin);
    connection_ = trs_pane::verdictRow(*view_, kHeight - 36, kWidth);
    firewall_ = trs_pane::verdictRow(*view_, kHeight - 76, kWidth);
    auto results = std::make_shared<platform::Box>(platform::Rect(12, 44, kWidth - 24, 110));
    results->setAutoresizingMask(platform::ViewWidthSizable);
    results->setTitle(QXLS("msg.diagnostics.network.results", "Last check"));
    view_->addSubview(results);
    platform::View& box = *results->contentView();
    // The first row sits 26 below the top of the box's content; each later row is 22 lower.
    double row = box.frame().height() - 26;
    // Captions narrow enough for the check's full date beside them.
    constexpr double captionWidth = 130;
    // Made with an empty frame because figureRow places it. The styling below makes it look like
    // the plain labels that figureRow creates for the other rows.
    resultDate_ = platform::make<CheckedDateField>(platform::Rect());
    resultDate_->setEditable(false);
    resultDate_->setBezeled(false);
    resultDate_->setBordered(false);
    resultDate_->setDrawsBackground(false);
    trs_pane::figureRow(box, row, QXLS("msg.diagnostics.network.date", "Checked:"), captionWidth,
                        resultDate_);
    // Set after figureRow has placed the field, so it widens with the box; each width change
    // reformats the date through setFrameSize.
    resultDate_->setAutoresizingMask(platform::ViewWidthSizable);
    row -= 22;
    resultType_ = trs_pane::figureRow(
        box, row, QXLS("msg.diagnostics.network.type", "Firewall type:"), captionWidth);
    row -= 22;
    resultIP_ = trs_pane::figureRow(
        box, row, QXLS("msg.diagnostics.network.address", "IP address:"), captionWidth);
    // The pane is the link's target, and its action is looked up in actions().
    _diagnosticLinkButton =
        trs_pane::diagnosticLinkButton(platform::Rect(16, 12, 220, 20), this);
    view_->addSubview(_diagnosticLinkButton);
}

// The service is fetched again on every showing, because the engine may have started since the
// last one. Any earlier registration is removed first, so the pane is never left as delegate of an
// old service. The link appears only when the advanced_logging feature is on.
void TrsNetworkController::viewWillShow(QXPrefWindowController&) {
    view();
    if (_diagnosticService)
        _diagnosticService->removeDelegate(this);
    // Null until a phone exists; the pane then shows whatever the fields last held.
    _diagnosticService = trs_pane::diagnosticService();
    if (_diagnosticService)
        _diagnosticService->setDelegate(this);
    _diagnosticLinkButton->setHidden(!featureOn("advanced_logging"));
    refresh();
}

// Dropping the service makes refresh a no-op and stops the network-change callbacks until the next
// showing.
void TrsNetworkController::viewDidHide(QXPrefWindowController&) {
    if (_diagnosticService) {
        _diagnosticService->removeDelegate(this);
        _diagnosticService.reset();
    }
}

// Runs when the pane shows and on each network change the service reports. Without a service it
// leaves every field as it was.
void TrsNetworkController::refresh() {
    view();
    if (!_diagnosticService)
        return;
    const DiagnosticService& service = *_diagnosticService;
    trs_pane::showNetworkVerdict(connection_, service);
    // Read once and used for both the firewall verdict and the type text.
    const OVFirewallType type = service.firewallType();
    // firewallTypeOK decides first. A not-OK blocking type gives the failed image, and any other
    // not-OK type gives the in-progress image with a warning.
    if (service.firewallTypeOK())
        firewall_.show("AccountConnection_Good", QXLS("msg.diagnostics.network.firewall_ok",
                                                      "Your firewall is setup for calling"));
    else if (type == DiagnosticService::firewallTypeBlock)
        firewall_.show("AccountConnection_Failed",
                       QXLS("msg.diagnostics.network.firewall_bad",
                            "You are behind a blocking firewall, you will not be able to place "
                            "or receive calls."));
    else
        firewall_.show("AccountConnection_InProgress",
                       QXLS("msg.diagnostics.network.firewall_unknown",
                            "You might experience problems with calls, due to your firewall "
                            "type"));
    // The time shown is the moment of this refresh; the service does not supply it.
    resultDate_->showDate(currentDate());
    resultIP_->setStringValue(service.ipAddress());
    std::string typeText;
    // The four known types get names, and any other value reads as Unknown type.
    if (type == DiagnosticService::firewallTypeBlock)
        typeText = QXLS("msg.diagnostics.network.firewall_type_block", "Blocking NAT");
    else if (type == DiagnosticService::firewallTypeSymmetric)
        typeText = QXLS("msg.diagnostics.network.firewall_type_symmetric", "Symmetric NAT");
    else if (type == DiagnosticService::firewallTypeNonSymmetric)
        typeText =
            QXLS("msg.diagnostics.network.firewall_type_non_symmetric", "Non-symmetric NAT");
    else if (type == DiagnosticService::firewallTypePortRestricted)
        typeText = QXLS("msg.diagnostics.network.firewall_type_restricted", "Port restricted NAT");
    else
        typeText = QXLS("msg.diagnostics.network.firewall_type_unknown", "Unknown type");
    resultType_->setStringValue(typeText);
}

// Defined here rather than inline in the header, because CheckedDateField is only a complete type
// in this file, where its pointer can convert to TextField.
platform::TextField* TrsNetworkController::resultDate() const {
    return resultDate_.get();
}

void TrsNetworkController::goToDiagnostics() {
    trs_pane::goToDiagnostics();
}

// Built once on first use and shared by every instance.
const ActionTable<TrsNetworkController>& TrsNetworkController::actions() {
    static const ActionTable<TrsNetworkController> table{
        {kGoToDiagnostics, &TrsNetworkController::goToDiagnostics},
    };
    return table;
}
