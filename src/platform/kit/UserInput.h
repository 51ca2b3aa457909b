#pragma once

#include <functional>

namespace platform {

class Event;

// What the user does, as the kit sees it, for code that waits on the user rather than on an
// event of its own view.

// Observers see every event the window server routes, once it has been handled: what waits for
// the user's next move or action listens here. The answer removes the observer.
using EventObserver = std::function<void(const Event&)>;
int addEventObserver(EventObserver observer);
void removeEventObserver(int token);
// Tells the observers of an event just handled (the window server does).
void tellEventObservers(const Event& event);

// Whether the size a window is asked for now is the user's: a drag of the window's edge told
// by the window manager, or of a resize handle of the window's own. The program's own layout
// changes ask for sizes too; the user's resize may end what the old size was drawn for.
bool inLiveResize();
// Marks a user's resize for its lifetime.
class LiveResize {
public:
    LiveResize();
    ~LiveResize();
    LiveResize(const LiveResize&) = delete;
    LiveResize& operator=(const LiveResize&) = delete;
};

} // namespace platform
