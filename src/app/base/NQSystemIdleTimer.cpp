/*
 * Runs an idle watch on one-shot main-loop timers that switch between two phases. In the first,
 * checkIdleStatus reschedules itself for the time still missing until the idle time reaches the
 * interval; once it does, it tells the delegate and starts the one-second poll checkIfStillIdle,
 * plus the repeating reminder if the delegate wants it. The poll ends the phase when the idle time
 * drops to about a second: it stops the reminder, tells the delegate and arms the first check
 * again for a full interval. Steps reach the object through weak handles, and _valid lets a step
 * stop when a delegate callback invalidated the watch.
 */
#include "app/base/NQSystemIdleTimer.h"

#include <utility>

namespace {

// How often the return of an idle user is looked for, in seconds.
constexpr double kReturnCheckInterval = 1.0;

// Stops the timer and drops the handle; a null handle stays null, so invalidate may run any number
// of times.
void invalidateTimer(std::shared_ptr<platform::Timer>& timer) {
    if (timer)
        timer->invalidate();
    timer.reset();
}

} // namespace

// The object is owned by a shared_ptr before the first check is scheduled, because scheduleCheck
// needs weak_from_this, which is empty until then. The first check is due after the full interval,
// the earliest the idle time could reach it.
std::shared_ptr<NQSystemIdleTimer>
NQSystemIdleTimer::initSystemIdleTimerWithTimeInterval(
    double seconds, std::shared_ptr<platform::IdleTimeSource> source) {
    std::shared_ptr<NQSystemIdleTimer> timer(new NQSystemIdleTimer(
        seconds, source ? std::move(source) : platform::IdleTimeSource::system()));
    timer->setIdleTimer(timer->scheduleCheck(seconds, &NQSystemIdleTimer::checkIdleStatus));
    return timer;
}

NQSystemIdleTimer::NQSystemIdleTimer(double seconds,
                                     std::shared_ptr<platform::IdleTimeSource> source)
    : _timeInterval(seconds), _source(std::move(source)) {}

NQSystemIdleTimer::~NQSystemIdleTimer() {
    invalidate();
}

void NQSystemIdleTimer::invalidate() {
    invalidateTimer(_idleTimer);
    invalidateTimer(_returnCheckTimer);
    invalidateTimer(_continuingIdleTimer);
    _delegate = nullptr;
    // Both steps read this right after calling the delegate, to stop rather than re-arm timers
    // that invalidate has just cleared.
    _valid = false;
}

std::int32_t NQSystemIdleTimer::systemIdleTime() const {
    const std::optional<std::uint64_t> nanoseconds = _source ? _source->idleNanoseconds()
                                                             : std::nullopt;
    if (!nanoseconds)
        return 0;
    // Shifting by 30 divides by 2^30 (1,073,741,824) and truncates: 5,000,000,000 ns gives 4, a
    // little under the seconds.
    return static_cast<std::int32_t>(*nanoseconds >> 30);
}

void NQSystemIdleTimer::setIdleTimer(std::shared_ptr<platform::Timer> timer) {
    _idleTimer = std::move(timer);
}

void NQSystemIdleTimer::setContinuingIdleTimer(std::shared_ptr<platform::Timer> timer) {
    _continuingIdleTimer = std::move(timer);
}

std::shared_ptr<platform::Timer>
NQSystemIdleTimer::scheduleCheck(double seconds, void (NQSystemIdleTimer::*step)()) {
    // The timer holds the watch weakly; while a step runs, it holds it strongly, so a delegate
    // that lets go of the watch from inside a callback does not destroy it under its own feet.
    std::weak_ptr<NQSystemIdleTimer> weak = weak_from_this();
    return platform::Timer::scheduledTimerWithTimeInterval(
        seconds, false, [weak, step](platform::Timer&) {
            if (std::shared_ptr<NQSystemIdleTimer> self = weak.lock())
                ((*self).*step)();
        });
}

void NQSystemIdleTimer::checkIdleStatus() {
    // The timer that called this has fired; its handle is dropped before a new check or the idle
    // phase begins.
    _idleTimer.reset();
    // With a 300 s interval and 120 idle, the next check comes in 180 s instead of polling; input
    // in between makes that check find less idle time and reschedule again.
    const double remaining = _timeInterval - static_cast<double>(systemIdleTime());
    if (remaining > 0) {
        setIdleTimer(scheduleCheck(remaining, &NQSystemIdleTimer::checkIdleStatus));
        return;
    }
    if (_delegate)
        _delegate->timerBeginsIdling(*this);
    if (!_valid) // invalidated from inside the callback
        return;
    // Started only after the delegate was told and only if it left the watch valid.
    _returnCheckTimer = scheduleCheck(kReturnCheckInterval, &NQSystemIdleTimer::checkIfStillIdle);
    if (_delegate && _delegate->wantsTimerContinuesIdling()) {
        std::weak_ptr<NQSystemIdleTimer> weak = weak_from_this();
        // Repeats every interval; it rechecks _delegate on each firing because invalidate may have
        // cleared it.
        setContinuingIdleTimer(platform::Timer::scheduledTimerWithTimeInterval(
            _timeInterval, true, [weak](platform::Timer& timer) {
                std::shared_ptr<NQSystemIdleTimer> self = weak.lock();
                if (self && self->_delegate)
                    self->_delegate->timerContinuesIdling(timer);
            }));
    }
}

void NQSystemIdleTimer::checkIfStillIdle() {
    _returnCheckTimer.reset();
    // A value of 2 or more (at least 2,147,483,648 ns without input) counts as still idle; 0 or 1
    // means the user is back.
    if (systemIdleTime() > 1) {
        _returnCheckTimer =
            scheduleCheck(kReturnCheckInterval, &NQSystemIdleTimer::checkIfStillIdle);
        return;
    }
    // The reminder stops before the delegate hears of the return, so no reminder follows
    // timerFinishedIdling.
    invalidateTimer(_continuingIdleTimer);
    if (_delegate)
        _delegate->timerFinishedIdling(*this);
    if (!_valid)
        return;
    // The idle time has just restarted near zero, so the interval can only be reached again a full
    // interval from now.
    setIdleTimer(scheduleCheck(_timeInterval, &NQSystemIdleTimer::checkIdleStatus));
}
