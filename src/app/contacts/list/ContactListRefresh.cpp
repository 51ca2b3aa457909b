/*
 * Debounces engine callbacks into one delegate call per kind. restart moves the kind's due time
 * and starts a timer only when none is waiting. The timer, when it fires, waits again for whatever
 * time is left and then calls the delegate method that matches its kind.
 */
#include "app/contacts/list/ContactListRefresh.h"

#include "platform/foundation/RunLoop.h"

// The timers' callbacks capture this, so all three must be invalidated before the object goes.
ContactListRefresh::~ContactListRefresh() {
    cancelAll();
}

void ContactListRefresh::restart(Kind kind) {
    const double delay = kind == Kind::redraw ? _redrawDelay : _delay;
    due(kind) = platform::RunLoop::main().now() + delay;
    if (pending(kind)) {
        return; // it waits on for the rest when it fires
    }
    // A timer that is held but no longer valid is dropped before a new one takes its slot.
    cancel(kind);
    schedule(kind, delay);
}

void ContactListRefresh::schedule(Kind kind, double delay) {
    timer(kind) = platform::Timer::scheduledTimerWithTimeInterval(
        delay, false, [this, kind](platform::Timer&) {
            // This timer ends with its callback: a restart made by the refresh makes another.
            timer(kind).reset();
            // Example: with a delay of 0.5, a restart 0.3 s after scheduling moves the due time,
            // so at the first firing 0.3 s are left and the timer waits again for 0.3 s. A
            // remainder of 1e-9 or less counts as due.
            const double left = due(kind) - platform::RunLoop::main().now();
            if (left > 1e-9) {
                schedule(kind, left);
                return;
            }
            fire(kind);
        });
}

void ContactListRefresh::cancel(Kind kind) {
    if (auto& running = timer(kind)) {
        running->invalidate();
        running.reset();
    }
}

bool ContactListRefresh::pending(Kind kind) const {
    const auto& running = _timers[static_cast<std::size_t>(kind)];
    return running && running->isValid();
}

void ContactListRefresh::cancelAll() {
    for (const Kind kind : {Kind::rows, Kind::redraw, Kind::presences}) {
        cancel(kind);
    }
}

void ContactListRefresh::fire(Kind kind) {
    switch (kind) {
    case Kind::rows:
        _delegate.refreshRows();
        break;
    case Kind::redraw:
        _delegate.redrawRows();
        break;
    case Kind::presences:
        _delegate.refreshPresences();
        break;
    }
}
