/*
 * Implements the run loop: each loop keeps its timers and delayed tasks in an Impl, and each pass
 * (runPass) first runs every task posted from other threads, then fires the timers and tasks due
 * in the pass's mode, ordered by date and then by sequence, and only then waits on the source or
 * on a condition variable until the next due date. run, runFor, runUntilIdle and runUntil repeat
 * passes; with a manual clock they never wait but move the clock to the next due date themselves.
 * A timer and its loop point at each other: the loop's entry holds the owning shared_ptr and
 * addTimer sets the timer's loop_, while invalidate and removeTimer clear it. The mutex guards the
 * posted deque and the source pointer as posting threads see it; timers and tasks are touched
 * without it.
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Timers treat a non-positive interval as this one, so that none spins the loop.
constexpr TimeInterval kMinimumInterval = 0.0001;
// Longest single wait with the system clock; the loop simply waits again afterwards.
constexpr TimeInterval kMaxWait = 60.0;
// Passes in a row that may find new work due at the same instant before the loop gives up on
// draining (a task that keeps re-posting itself would otherwise hold time still for ever).
constexpr int kMaxPassesPerInstant = 10000;

// A linear search; mode lists hold a handful of names.
bool containsMode(const std::vector<std::string>& modes, const std::string& mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// Drops repeated modes and never returns an empty list: {"modal", "modal"} gives ["modal"], and {}
// gives ["default"].
std::vector<std::string> modeList(std::initializer_list<RunLoopMode> modes) {
    std::vector<std::string> list;
    for (RunLoopMode mode : modes)
        if (!containsMode(list, std::string(mode)))
            list.emplace_back(mode);
    if (list.empty())
        list.emplace_back(DefaultRunLoopMode);
    return list;
}

} // namespace

std::vector<std::string> commonModes() {
    return {std::string(DefaultRunLoopMode), std::string(ModalPanelRunLoopMode),
            std::string(EventTrackingRunLoopMode)};
}

TimeInterval SystemClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// `interval > 0` is also false for NaN, so a NaN or non-positive interval becomes
// kMinimumInterval.
Timer::Timer(TimeInterval interval, bool repeats, Callback callback)
    : interval_(interval > 0 ? interval : kMinimumInterval), repeats_(repeats),
      callback_(std::move(callback)) {}

std::shared_ptr<Timer> Timer::timerWithTimeInterval(TimeInterval interval, bool repeats,
                                                    Callback callback) {
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback));
    // The first date is read from the main loop's clock even if the timer is later added to
    // another loop.
    timer->fireDate_ = RunLoop::main().now() + timer->interval_;
    return timer;
}

std::shared_ptr<Timer> Timer::scheduledTimerWithTimeInterval(TimeInterval interval, bool repeats,
                                                             Callback callback) {
    auto timer = timerWithTimeInterval(interval, repeats, std::move(callback));
    RunLoop::main().addTimer(timer);
    return timer;
}

void Timer::invalidate() {
    if (!valid_)
        return;
    // Cleared first, so an invalidate reached again from inside this one returns at once.
    valid_ = false;
    // The loop may hold the last reference; keep this timer alive until we are done here.
    auto keepAlive = weak_from_this().lock();
    if (RunLoop* loop = loop_) {
        loop_ = nullptr;
        // loop_ is cleared before the call, so the loop is not asked twice and a later invalidate
        // finds no loop.
        loop->removeTimer(this);
    }
    // Whatever the callback captured is released now, unless it is running right now.
    if (!firing_)
        callback_ = nullptr;
}

void Timer::fire() {
    if (!valid_)
        return;
    auto keepAlive = weak_from_this().lock();
    // fire may be re-entered from its own callback; restoring the outer state keeps callback_
    // alive until the outermost call ends.
    const bool wasFiring = firing_;
    firing_ = true;
    if (callback_)
        callback_(*this);
    firing_ = wasFiring;
    if (!repeats_)
        invalidate();
    // If the callback invalidated the timer, invalidate skipped releasing callback_ because
    // firing_ was set; it is released here once no call is running it.
    if (!valid_ && !firing_)
        callback_ = nullptr;
}

// Timers stay in insertion order in a vector and tasks sit in a map keyed by id. Timers and tasks
// draw sequence numbers from one counter, so items due at the same date run in the order they were
// scheduled.
struct RunLoop::Impl {
    struct TimerEntry {
        std::shared_ptr<Timer> timer;
        std::vector<std::string> modes;
    };
    struct TaskEntry {
        TimeInterval fireDate;
        std::uint64_t sequence;
        Task task;
        std::vector<std::string> modes;
    };

    std::vector<TimerEntry> timers;
    std::map<TaskId, TaskEntry> tasks;
    TaskId nextTaskId = 1;
    std::uint64_t nextSequence = 1;

    std::mutex postedMutex;
    std::condition_variable postedCondition;
    std::deque<Task> posted;

    bool hasPosted() {
        std::lock_guard lock(postedMutex);
        return !posted.empty();
    }
};

namespace {

// Keeps the mode stack and the running depth right however a pass ends.
class PassScope {
public:
    // Raises the depth and pushes the mode on entry; the destructor undoes both even when a
    // callback throws.
    PassScope(int& depth, std::vector<std::string>& stack, const std::string& mode)
        : depth_(depth), stack_(stack) {
        ++depth_;
        stack_.push_back(mode);
    }
    ~PassScope() {
        --depth_;
        if (!stack_.empty())
            stack_.pop_back();
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    int& depth_;
    std::vector<std::string>& stack_;
};

} // namespace

RunLoop& RunLoop::main() {
    // Never destroyed: timers and tasks of objects torn down by static destruction at exit
    // leave it then.
    static auto* loop = new RunLoop();
    return *loop;
}

void RunLoop::resetMain(std::shared_ptr<Clock> clock) {
    RunLoop& loop = main();
    std::vector<Impl::TimerEntry> timers;
    // Timers are swapped out before they are invalidated, so anything their teardown does to the
    // loop sees an empty list rather than the one being walked.
    timers.swap(loop.impl_->timers);
    for (auto& entry : timers) {
        // With loop_ cleared, invalidate does not call removeTimer on the list being iterated.
        entry.timer->loop_ = nullptr;
        entry.timer->invalidate();
    }
    timers.clear();
    std::map<TaskId, Impl::TaskEntry> tasks;
    tasks.swap(loop.impl_->tasks);
    tasks.clear();
    std::deque<Task> posted;
    {
        std::lock_guard lock(loop.impl_->postedMutex);
        // Posted tasks are moved out under the lock and destroyed after it is released, so a
        // task's destructor may post again without deadlocking.
        posted.swap(loop.impl_->posted);
    }
    posted.clear();
    loop.setSource(nullptr);
    loop.depth_ = 0;
    loop.modeStack_.clear();
    loop.stopRequested_ = false;
    loop.setClock(std::move(clock));
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : impl_(std::make_unique<Impl>()),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

RunLoop::~RunLoop() {
    std::vector<Impl::TimerEntry> timers;
    timers.swap(impl_->timers);
    for (auto& entry : timers) {
        // Same order as in resetMain: detach first, so invalidate leaves the swapped-out list
        // alone.
        entry.timer->loop_ = nullptr;
        entry.timer->invalidate();
    }
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    clock_ = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

ManualClock* RunLoop::manualClock() const {
    // Null for any clock that is not a ManualClock, including a SystemClock.
    return dynamic_cast<ManualClock*>(clock_.get());
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer,
                       std::initializer_list<RunLoopMode> modes) {
    addTimer(timer, modeList(modes));
}

// An invalidated timer is ignored. A timer on another loop is moved here. Adding a timer that is
// already here only merges the new modes, keeping its sequence.
void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, const std::vector<std::string>& modes) {
    if (!timer || !timer->valid_)
        return;
    if (timer->loop_ && timer->loop_ != this)
        timer->loop_->removeTimer(timer.get());
    std::vector<std::string> list = modes;
    if (list.empty())
        list.emplace_back(DefaultRunLoopMode);
    auto it = std::find_if(impl_->timers.begin(), impl_->timers.end(),
                           [&](const Impl::TimerEntry& e) { return e.timer == timer; });
    if (it != impl_->timers.end()) {
        for (auto& mode : list)
            if (!containsMode(it->modes, mode))
                it->modes.push_back(mode);
        return;
    }
    impl_->timers.push_back({timer, std::move(list)});
    timer->loop_ = this;
    timer->sequence_ = impl_->nextSequence++;
}

void RunLoop::removeTimer(Timer* timer) {
    auto& timers = impl_->timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Impl::TimerEntry& e) { return e.timer.get() == timer; });
    if (it == timers.end())
        return;
    // Drop the reference after the entry is gone, so a destructor cannot see a half-erased
    // list.
    auto keep = std::move(it->timer);
    timers.erase(it);
    if (keep && keep->loop_ == this)
        keep->loop_ = nullptr;
}

RunLoop::TaskId RunLoop::performAfterDelay(TimeInterval delay, Task task,
                                           std::initializer_list<RunLoopMode> modes) {
    const TaskId id = impl_->nextTaskId++;
    // A negative delay counts as zero: at now 10, delay -5 gives date 10, due on the next pass.
    const TimeInterval date = now() + (delay > 0 ? delay : 0);
    impl_->tasks.emplace(
        id, Impl::TaskEntry{date, impl_->nextSequence++, std::move(task), modeList(modes)});
    return id;
}

RunLoop::TaskId RunLoop::performInModes(Task task, const std::vector<std::string>& modes) {
    const TaskId id = impl_->nextTaskId++;
    std::vector<std::string> list = modes;
    if (list.empty())
        list.emplace_back(DefaultRunLoopMode);
    // Dated now, so the task runs on the next pass in one of its modes.
    impl_->tasks.emplace(id, Impl::TaskEntry{now(), impl_->nextSequence++, std::move(task), list});
    return id;
}

void RunLoop::cancelTask(TaskId id) {
    // An id that is unknown or has already run is a no-op.
    impl_->tasks.erase(id);
}

void RunLoop::postFromAnyThread(Task task) {
    {
        std::lock_guard lock(impl_->postedMutex);
        impl_->posted.push_back(std::move(task));
    }
    // Wakes a wait in runPass that has no source; a loop with a source is woken through wakeUp
    // instead.
    impl_->postedCondition.notify_all();
    std::lock_guard lock(impl_->postedMutex);
    if (source_)
        source_->wakeUp();
}

void RunLoop::setSource(RunLoopSource* source) {
    std::lock_guard lock(impl_->postedMutex);
    source_ = source;
}

bool RunLoop::firePending(const std::string& mode) {
    bool handled = false;
    std::deque<Task> posted;
    {
        std::lock_guard lock(impl_->postedMutex);
        // Posted tasks run in any mode. The whole queue is taken at once, so tasks they post wait
        // for the next pass.
        posted.swap(impl_->posted);
    }
    for (Task& task : posted) {
        if (task)
            task();
        handled = true;
    }

    struct Due {
        TimeInterval date;
        std::uint64_t sequence;
        std::shared_ptr<Timer> timer;
        TaskId task;
    };
    // Due items are collected against one snapshot of the time, so anything scheduled by a
    // callback in this pass runs on a later pass even if it is already due.
    const TimeInterval current = now();
    std::vector<Due> due;
    for (const auto& entry : impl_->timers) {
        const Timer& t = *entry.timer;
        if (t.valid_ && t.fireDate_ <= current && containsMode(entry.modes, mode))
            due.push_back({t.fireDate_, t.sequence_, entry.timer, 0});
    }
    for (const auto& [id, entry] : impl_->tasks)
        if (entry.fireDate <= current && containsMode(entry.modes, mode))
            due.push_back({entry.fireDate, entry.sequence, nullptr, id});
    // Earlier dates first and ties by sequence: a timer dated 3 with sequence 8 runs before a task
    // dated 3 with sequence 9.
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.date != b.date ? a.date < b.date : a.sequence < b.sequence;
    });

    for (Due& item : due) {
        if (item.timer) {
            Timer& t = *item.timer;
            // An earlier callback of this pass may have invalidated or moved it.
            if (!t.valid_ || t.loop_ != this || t.fireDate_ > current)
                continue;
            if (t.repeats_) {
                // The next date keeps the period; dates missed while the loop was busy are
                // skipped rather than fired in a burst.
                TimeInterval next = t.fireDate_ + t.interval_;
                if (next <= current) {
                    // With interval 1, fire date 10 and current 13.5: next is 11, missed is
                    // floor(2.5) + 1 = 3, and next becomes 14. The extra step below covers
                    // rounding that leaves next at or before current.
                    const double missed = std::floor((current - next) / t.interval_) + 1;
                    next += missed * t.interval_;
                    if (next <= current)
                        next += t.interval_;
                }
                t.fireDate_ = next;
                // A fresh sequence places the rescheduled timer after items already set for the
                // same date.
                t.sequence_ = impl_->nextSequence++;
            }
            // The date is advanced before the callback runs, so a callback that calls setFireDate
            // overrides it.
            t.fire();
            handled = true;
        } else {
            auto it = impl_->tasks.find(item.task);
            if (it == impl_->tasks.end())
                continue;
            // The entry is erased before the task runs, so the task may cancel its own id or
            // schedule more work safely.
            Task task = std::move(it->second.task);
            impl_->tasks.erase(it);
            if (task)
                task();
            handled = true;
        }
    }
    return handled;
}

// May return a date already past; invalidated timers are skipped, but tasks count in every case.
std::optional<TimeInterval> RunLoop::nextDueDate(const std::string& mode) const {
    std::optional<TimeInterval> next;
    for (const auto& entry : impl_->timers)
        if (entry.timer->valid_ && containsMode(entry.modes, mode) &&
            (!next || entry.timer->fireDate_ < *next))
            next = entry.timer->fireDate_;
    for (const auto& [id, entry] : impl_->tasks)
        if (containsMode(entry.modes, mode) && (!next || entry.fireDate < *next))
            next = entry.fireDate;
    return next;
}

bool RunLoop::hasWorkIn(const std::string& mode) const {
    // A set source counts as work even when nothing is scheduled.
    return source_ != nullptr || nextDueDate(mode).has_value() || impl_->hasPosted();
}

bool RunLoop::runPass(const std::string& mode, TimeInterval limitDate, bool mayWait,
                      TimeInterval maxWait) {
    PassScope scope(depth_, modeStack_, mode);
    bool handled = firePending(mode);
    // A manual clock never passes time in a wait, so the pass ends after firing.
    if (!mayWait || clock_->isManual())
        return handled;
    if (handled) {
        // Work that posts more work on every pass (a long job in slices) must not starve the
        // input: what arrived meanwhile is handled, without waiting, after each pass of it.
        if (source_)
            source_->waitAndDispatch(0);
        return true;
    }

    TimeInterval wakeAt = limitDate;
    if (auto next = nextDueDate(mode))
        wakeAt = std::min(wakeAt, *next);
    // With the next due date 5 s away and maxWait 60, the wait is 5; a past date gives 0; a NaN
    // result is set to 0 below.
    TimeInterval timeout = std::clamp(wakeAt - now(), 0.0, std::max(0.0, maxWait));
    if (std::isnan(timeout))
        timeout = 0;
    // A post that arrived after firePending emptied the queue must not wait out the timeout.
    if (impl_->hasPosted())
        timeout = 0;
    if (source_) {
        handled = source_->waitAndDispatch(timeout);
    } else if (timeout > 0) {
        std::unique_lock lock(impl_->postedMutex);
        impl_->postedCondition.wait_for(lock, std::chrono::duration<double>(timeout),
                                        [this] { return !impl_->posted.empty(); });
    }
    // Handles whatever the wait let in or made due.
    return firePending(mode) || handled;
}

bool RunLoop::runMode(RunLoopMode mode, TimeInterval limitDate) {
    const std::string name(mode);
    if (!hasWorkIn(name))
        return false;
    // Reports true once a pass has run, even if it handled nothing.
    runPass(name, limitDate, true, kMaxWait);
    return true;
}

void RunLoop::run() {
    const std::string mode(DefaultRunLoopMode);
    // Saving and restoring the flag means stop() ends only the innermost run, and an outer run
    // keeps going.
    const bool saved = stopRequested_;
    stopRequested_ = false;
    while (!stopRequested_) {
        if (ManualClock* manual = manualClock()) {
            // A pass at the current instant; it loops again as long as it handled something.
            if (runPass(mode, now(), false, 0))
                continue;
            // Nothing due: time jumps to the next timer, and a loop with nothing left to do
            // returns instead of spinning for ever.
            auto next = nextDueDate(mode);
            if (!next)
                break;
            if (*next > manual->now())
                manual->setNow(*next);
        } else {
            // On the system clock, each pass waits at most kMaxWait before checking stopRequested_
            // again.
            runPass(mode, now() + kMaxWait, true, kMaxWait);
        }
    }
    stopRequested_ = saved;
}

void RunLoop::stop() {
    stopRequested_ = true;
    impl_->postedCondition.notify_all();
    if (source_)
        source_->wakeUp();
}

std::string RunLoop::currentMode() const {
    return modeStack_.empty() ? std::string(DefaultRunLoopMode) : modeStack_.back();
}

void RunLoop::runFor(TimeInterval duration, RunLoopMode mode) {
    // On a manual clock, time moves from one due date to the next, as it does for runUntil.
    if (manualClock()) {
        runUntil([] { return false; }, duration, mode);
        return;
    }
    const std::string name(mode);
    const TimeInterval end = now() + std::max(0.0, duration);
    while (now() < end)
        runPass(name, end, true, end - now());
}

void RunLoop::runUntilIdle(RunLoopMode mode) {
    const std::string name(mode);
    // Stops at the first pass that handles nothing, or after kMaxPassesPerInstant passes of
    // self-renewing work.
    for (int passes = 0; passes < kMaxPassesPerInstant; ++passes)
        if (!runPass(name, now(), false, 0))
            return;
}

bool RunLoop::runUntil(const std::function<bool()>& done, TimeInterval timeout, RunLoopMode mode) {
    if (done())
        return true;
    const std::string name(mode);
    const TimeInterval end = now() + std::max(0.0, timeout);
    if (ManualClock* manual = manualClock()) {
        for (;;) {
            int passes = 0;
            // Drains the current instant, checking the predicate after each pass that did work.
            while (passes < kMaxPassesPerInstant && runPass(name, end, false, 0)) {
                if (done())
                    return true;
                ++passes;
            }
            if (passes == kMaxPassesPerInstant)
                break;
            auto next = nextDueDate(name);
            // Example: with timeout 5 at time 0 and timers at 2 and 7, the timer at 2 fires, 7
            // lies past the end, the clock is set to 5 and drained, and the result is done().
            if (!next || *next > end)
                break;
            if (*next > manual->now())
                manual->setNow(*next);
        }
        if (manual->now() < end)
            manual->setNow(end);
        runUntilIdle(mode);
        return done();
    }
    // Poll the predicate often: what it watches may change on another thread without a post.
    while (!done()) {
        const TimeInterval left = end - now();
        if (left <= 0)
            return false;
        // The wait is capped at 10 ms so the predicate is checked often.
        runPass(name, end, true, std::min(left, 0.01));
    }
    return true;
}

std::size_t RunLoop::pendingCount() const {
    // Counts tasks in every mode, including those not yet due.
    std::size_t count = impl_->tasks.size();
    for (const auto& entry : impl_->timers)
        if (entry.timer->valid_)
            ++count;
    std::lock_guard lock(impl_->postedMutex);
    return count + impl_->posted.size();
}

} // namespace platform
