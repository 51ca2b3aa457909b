#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/kit/Responder.h"
#include "platform/kit/TextField.h"
#include "platform/kit/TrackingArea.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"

#include <memory>
#include <string>

// Shows a view's tool tip in a small window just below the pointer once the pointer has rested
// on the view a moment; leaving the view takes it away. The tip is read from the view each
// time, so it may change. Whoever attaches the watcher keeps it; it lets go of the view's
// tracking and its window when it goes. One tip shows at a time.
class QXToolTip : public platform::Responder {
public:
    static constexpr platform::TimeInterval kDelay = 0.8;

    static std::shared_ptr<QXToolTip> attach(const std::shared_ptr<platform::View>& view);
    explicit QXToolTip(const std::shared_ptr<platform::View>& view);
    ~QXToolTip() override;
    QXToolTip(const QXToolTip&) = delete;
    QXToolTip& operator=(const QXToolTip&) = delete;

    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;

    // The tip window shown now, if any (one for the whole program), and its text.
    static platform::Window* shownWindow();
    static std::string shownText();
    static void hide();

private:
    void show();
    std::weak_ptr<platform::View> _view;
    std::shared_ptr<platform::TrackingArea> _area;
    std::shared_ptr<platform::Timer> _timer;
    platform::Point _pointer;
    std::shared_ptr<platform::Window> _window;
    std::shared_ptr<platform::TextField> _label;
};
