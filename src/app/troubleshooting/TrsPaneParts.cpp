/*
 * Shared building blocks for the troubleshooting panes. They include widget factories for verdict
 * rows, wrapping labels, caption-and-figure rows and the Diagnostics link, and helpers that turn
 * the diagnostic service's answers into verdict text. Watch ties a pane to the service while the
 * pane is shown: start registers the pane as delegate and schedules a repeating timer, stop undoes
 * both, and the destructor calls stop. diagnosticService returns null while there is no current
 * phone, so callers must check its result.
 */
#include "app/troubleshooting/TrsPaneParts.h"

#include "app/base/Features.h"
#include "app/troubleshooting/TroubleshootingWindowController.h"
#include "engine/PhoneService.h"
#include "engine/Services.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Cell.h"
#include "platform/kit/ImageView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"
#include "widgets/QXHyperlinkButton.h"

#include <algorithm>

namespace trs_pane {

// The image is looked up by name on each call, and the text replaces whatever the field held
// before.
void Verdict::show(std::string_view imageName, const std::string& words) const {
    indicator->setImage(platform::Image::imageNamed(imageName));
    text->setStringValue(words);
}

// The image and the text are always hidden or shown together.
void Verdict::setHidden(bool hidden) const {
    indicator->setHidden(hidden);
    text->setHidden(hidden);
}

// The image is 16 points square at x 16 and 2 above y. The text starts at x 40 and is width - 56
// wide (424 in a 480-wide pane), starting 14 below y and 36 tall, beside the image.
Verdict verdictRow(platform::View& view, double y, double width) {
    Verdict verdict;
    verdict.indicator = std::make_shared<platform::ImageView>(platform::Rect(16, y + 2, 16, 16));
    verdict.indicator->setImageScaling(platform::ImageScaling::ProportionallyUpOrDown);
    verdict.text = wrappingLabel({}, platform::Rect(40, y - 14, width - 56, 36));
    view.addSubview(verdict.indicator);
    view.addSubview(verdict.text);
    return verdict;
}

std::shared_ptr<platform::TextField> wrappingLabel(const std::string& text,
                                                   const platform::Rect& frame) {
    // Word wrapping is set on the field's line-break mode and on its cell.
    auto label = platform::TextField::labelWithString(text, frame);
    label->setLineBreakMode(platform::LineBreakMode::ByWordWrapping);
    label->cell()->setWraps(true);
    return label;
}

std::shared_ptr<platform::TextField> figureRow(platform::View& box, double y,
                                               const std::string& caption,
                                               double captionWidth,
                                               std::shared_ptr<platform::TextField> figure) {
    auto label =
        platform::TextField::labelWithString(caption, platform::Rect(8, y, captionWidth, 18));
    label->setAlignment(platform::TextAlignment::Right);
    box.addSubview(label);
    // The figure takes the rest of the row.
    const double x = captionWidth + 14;
    // The figure starts 14 right of the caption and ends 8 short of the box's edge, but is never
    // narrower than 220. For example, a 130 caption in a 432-wide box gives x 144 and width 280.
    const platform::Rect place(x, y, std::max(220.0, box.frame().width() - x - 8), 18);
    // A given field keeps its own type and is only moved into place; otherwise a plain label is
    // made.
    if (figure)
        figure->setFrame(place);
    else
        figure = platform::TextField::labelWithString({}, place);
    // Selectable, so the user can select the value shown.
    figure->setSelectable(true);
    box.addSubview(figure);
    return figure;
}

std::shared_ptr<platform::Button> diagnosticLinkButton(const platform::Rect& frame,
                                                       platform::ActionTarget* target) {
    auto link = std::make_shared<QXHyperlinkButton>(frame);
    link->setTitle(QXLS("msg.troubleshooting.diagnostics.link", "Diagnostic logging..."));
    link->setTarget(target);
    // Panes map this string to their goToDiagnostics in their action tables.
    link->setAction("goToDiagnostics:");
    return link;
}

std::shared_ptr<DiagnosticService> diagnosticService() {
    // Without a current phone there is no service, and the result is null.
    const auto phone = currentPhone();
    return phone ? phone->getDiagnosticService() : nullptr;
}

void showNetworkVerdict(const Verdict& verdict, const DiagnosticService& service) {
    if (service.connectedToNetwork())
        verdict.show("AccountConnection_Good",
                     QXLS("msg.diagnostics.network.status", "You are connected to the internet"));
    else
        verdict.show("AccountConnection_Failed",
                     QXLS("msg.diagnostics.network.no_connection",
                          "There is a problem connecting to the internet"));
}

void showAccountVerdict(const Verdict& verdict, const DiagnosticService& service,
                        std::string_view validRegistration) {
    // The same key is used by every pane, with validRegistration only as the English fallback, so
    // each pane can supply its own text.
    if (service.accountRegisteredOK())
        verdict.show("AccountConnection_Good",
                     QXLS("msg.diagnostics.account_registration.valid", validRegistration));
    else
        verdict.show("AccountConnection_Failed",
                     QXLS("msg.diagnostics.account_registration.invalid",
                          "Could not register with SIP server."));
}

// Converts Unix seconds to a date, formats it in long date and time styles with the localized AM
// and PM markers, and substitutes it into the localized template.
std::string statisticsTime(int secondsSince1970) {
    const std::string date = stringFromDate(
        platform::Date::fromUnixTime(secondsSince1970), DateFormatterStyle::Long,
        DateFormatterStyle::Long, QXLS("msg.timestamp.am", "AM"), QXLS("msg.timestamp.pm", "PM"));
    return platform::formatString(QXLS("msg.diagnostics.audio.stats", "Call statistics from: %@"),
                                  date);
}

void goToDiagnostics() {
    TroubleshootingWindowController::sharedTroubleshootingWindowController()
        .displayViewWithIdentifier("Diagnostics", true);
}

// Calls stop first, so a second start never leaves an earlier registration or a second timer
// running. The delegate is kept only when a service was found, so stop unregisters only where
// setDelegate was called. The timer repeats every interval seconds even when no service was found.
void Watch::start(OVDiagnosticServicePro& delegate, double interval,
                  std::function<void()> refresh) {
    stop();
    service_ = diagnosticService();
    if (service_) {
        delegate_ = &delegate;
        service_->setDelegate(&delegate);
    }
    timer_ = platform::Timer::scheduledTimerWithTimeInterval(
        interval, true, [refresh = std::move(refresh)](platform::Timer&) { refresh(); });
}

// The timer is invalidated before it is released, so refresh is not called again.
void Watch::stop() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (service_ && delegate_)
        service_->removeDelegate(delegate_);
    service_.reset();
    delegate_ = nullptr;
}

} // namespace trs_pane
