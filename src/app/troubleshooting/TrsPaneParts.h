#pragma once

#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class DiagnosticService;
class OVDiagnosticServicePro;
namespace platform {
class ActionTarget;
class Button;
class ImageView;
class TextField;
class Timer;
class View;
} // namespace platform

// What the troubleshooting panes build their views from.
namespace trs_pane {

// What a statistics pane holds while it is in view: the engine's diagnostic service, with the
// pane as its delegate, and a repeating refresh. Both are let go when it stops or goes.
class Watch {
public:
    Watch() = default;
    ~Watch() { stop(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void start(OVDiagnosticServicePro& delegate, double interval, std::function<void()> refresh);
    void stop();
    // Null before the engine runs or while the pane is hidden.
    const std::shared_ptr<DiagnosticService>& service() const { return service_; }
    platform::Timer* timer() const { return timer_.get(); }

private:
    OVDiagnosticServicePro* delegate_ = nullptr;
    std::shared_ptr<DiagnosticService> service_;
    std::shared_ptr<platform::Timer> timer_;
};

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
// A caption on the left (right-aligned in `captionWidth`) and its figure on the rest of one
// row of a figures box; answers the figure's field: `figure` when given (placed there), else
// a label made for it.
std::shared_ptr<platform::TextField> figureRow(platform::View& box, double y,
                                               const std::string& caption,
                                               double captionWidth = 190,
                                               std::shared_ptr<platform::TextField> figure = {});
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
