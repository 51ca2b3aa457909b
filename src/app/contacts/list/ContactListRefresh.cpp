#include "app/contacts/list/ContactListRefresh.h"

#include "platform/foundation/RunLoop.h"

ContactListRefresh::~ContactListRefresh() {
    cancelAll();
}

void ContactListRefresh::restart(Kind kind) {
    cancel(kind);
    timer(kind) = platform::Timer::scheduledTimerWithTimeInterval(
        kind == Kind::redraw ? _redrawDelay : _delay, false, [this, kind](platform::Timer&) { fire(kind); });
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
