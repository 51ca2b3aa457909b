#pragma once

#include <array>
#include <memory>

namespace platform {
class Timer;
}

// What a refresh runs once a burst of engine callbacks has settled.
class ContactListRefreshDelegate {
public:
    virtual ~ContactListRefreshDelegate() = default;
    // Contacts came, went or changed groups: the rows are built again.
    virtual void refreshRows() = 0;
    // Only what rows show changed: they are drawn again.
    virtual void redrawRows() = 0;
    // Presences changed.
    virtual void refreshPresences() = 0;
};

// The list's refresh timers: each kind of engine callback restarts its own one-shot timer of
// the list's delay (the redraw's may be shorter), so a burst of callbacks costs one refresh of
// that kind. A restart while the timer waits only moves the date it is due at: the timer, once
// it fires, waits again for what is left, so a burst of thousands of callbacks makes two
// timers, not one each.
class ContactListRefresh {
public:
    enum class Kind { rows, redraw, presences };

    ContactListRefresh(ContactListRefreshDelegate& delegate, double delay, double redrawDelay)
        : _delegate(delegate), _delay(delay), _redrawDelay(redrawDelay) {}
    ~ContactListRefresh();
    ContactListRefresh(const ContactListRefresh&) = delete;
    ContactListRefresh& operator=(const ContactListRefresh&) = delete;

    double delay() const { return _delay; }
    // Starts the kind's timer again from now.
    void restart(Kind kind);
    void cancel(Kind kind);
    bool pending(Kind kind) const;
    void cancelAll();

private:
    void fire(Kind kind);
    void schedule(Kind kind, double delay);
    std::shared_ptr<platform::Timer>& timer(Kind kind) {
        return _timers[static_cast<std::size_t>(kind)];
    }
    double& due(Kind kind) { return _due[static_cast<std::size_t>(kind)]; }

    ContactListRefreshDelegate& _delegate;
    double _delay;
    double _redrawDelay;
    std::array<std::shared_ptr<platform::Timer>, 3> _timers;
    // When each kind's refresh is due: the last restart's time and delay.
    std::array<double, 3> _due{};
};
