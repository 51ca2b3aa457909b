#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>
#include <string_view>

class DiagnosticService;
namespace platform {
class ActionTarget;
class Button;
class ImageView;
class TextField;
class View;
} // namespace platform

// What the troubleshooting panes build their views from.
namespace trs_pane {

// One verdict: a connection image and its text beside it.
struct Verdict {
    std::shared_ptr<platform::ImageView> indicator;
    std::shared_ptr<platform::TextField> text;
    void show(std::string_view imageName, const std::string& words) const;
    void setHidden(bool hidden) const;
};
// A verdict row at `y` in `view`, `width` wide.
Verdict verdictRow(platform::View& view, double y, double width);

// A label that wraps its words over the lines its frame holds.
std::shared_ptr<platform::TextField> wrappingLabel(const std::string& text,
                                                   const platform::Rect& frame);
// A caption on the left and its figure on the right of one row of a figures box; answers the
// figure's field.
std::shared_ptr<platform::TextField> figureRow(platform::View& box, double y,
                                               const std::string& caption);
// The link to the Diagnostics pane, sending "goToDiagnostics:" to `target`.
std::shared_ptr<platform::Button> diagnosticLinkButton(const platform::Rect& frame,
                                                       platform::ActionTarget* target);

// The running engine's diagnostic service; nullptr before the engine has started.
std::shared_ptr<DiagnosticService> diagnosticService();
// The connection and account verdicts all the panes show; `validRegistration` is the English
// text of a good registration (the panes spell it differently).
void showNetworkVerdict(const Verdict& verdict, const DiagnosticService& service);
void showAccountVerdict(const Verdict& verdict, const DiagnosticService& service,
                        std::string_view validRegistration);
// "Call statistics from: <date>" in long date and time styles.
std::string statisticsTime(int secondsSince1970);
// Makes the shared troubleshooting window show its Diagnostics pane, animated.
void goToDiagnostics();

} // namespace trs_pane
