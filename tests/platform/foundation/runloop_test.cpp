/*
 * Checks the main run loop's timers, delayed tasks, modes, cross-thread posts and input source.
 * Most tests run on a manual clock that moves only when the loop runs for a span or a test
 * advances it, so firing times can be compared exactly. Each fixture resets the shared main loop
 * in SetUp and TearDown, so nothing pending carries over between tests. RunLoopTest records every
 * firing with its offset from the clock's start of 100. SystemClockRunLoopTest uses the real clock
 * and a fake source to check real waiting, wake-ups from other threads and never firing early.
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using platform::ManualClock;
using platform::RunLoop;
using platform::Timer;

namespace {

constexpr platform::RunLoopMode kModal = platform::ModalPanelRunLoopMode;
constexpr platform::RunLoopMode kDefault = platform::DefaultRunLoopMode;

// One firing: the recorded name and its clock time minus the fixture's start of 100, so
// expectations read as small offsets such as 0.15. The defaulted equality lets whole vectors be
// compared with EXPECT_EQ.
struct Fired {
    std::string what;
    double at;
    bool operator==(const Fired&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fired& f) {
    return out << f.what << "@" << f.at;
}

class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is installed in the main loop before any test adds a timer; record subtracts
        // this 100.
        clock = std::make_shared<ManualClock>(100.0);
        RunLoop::resetMain(clock);
    }
    // Without a clock argument, resetMain restores the loop that SystemClockRunLoopTest also
    // starts from.
    void TearDown() override { RunLoop::resetMain(); }

    RunLoop& loop() { return RunLoop::main(); }
    void record(const std::string& what) { fired.push_back({what, clock->now() - 100.0}); }
    // Adds a timer whose callback records name, in the default mode unless other modes are given;
    // the returned pointer lets a test invalidate it or read its state.
    std::shared_ptr<Timer> timer(double interval, bool repeats, std::string name,
                                 std::initializer_list<platform::RunLoopMode> modes = {kDefault}) {
        // The name is captured by value because the callback outlives this call.
        auto t =
            Timer::timerWithTimeInterval(interval, repeats, [this, name](Timer&) { record(name); });
        loop().addTimer(t, modes);
        return t;
    }

    std::shared_ptr<ManualClock> clock;
    std::vector<Fired> fired;
};

// Due order is 0.1, 0.15, then the timer and the task both at 0.2 (the timer, added first, fires
// first), then 0.3. The clock reads exactly each item's date while that item fires.
TEST_F(RunLoopTest, TimersAndTasksFireInDueOrderWithTheClockAtTheirDate) {
    timer(0.3, false, "c");
    timer(0.1, false, "a");
    loop().performAfterDelay(0.15, [this] { record("task"); });
    timer(0.2, false, "tie-timer");
    loop().performAfterDelay(0.2, [this] { record("tie-task"); });
    loop().runFor(1.0);
    const std::vector<Fired> expected = {
        {"a", 0.1}, {"task", 0.15}, {"tie-timer", 0.2}, {"tie-task", 0.2}, {"c", 0.3}};
    ASSERT_EQ(fired.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fired[i].what, expected[i].what);
        EXPECT_NEAR(fired[i].at, expected[i].at, 1e-9);
    }
    // runFor moves the manual clock to the end of its full duration even after the last item has
    // fired: 100 + 1.0.
    EXPECT_DOUBLE_EQ(clock->now(), 101.0);
    EXPECT_EQ(loop().pendingCount(), 0u);
}

// 0.75 + 4.25 = 5.0, so the second run ends exactly on the timer's date and still fires it; after
// firing, a one-shot timer reports itself invalid.
TEST_F(RunLoopTest, RunForEndsExactlyAtItsDurationAndLeavesLaterTimersPending) {
    auto later = timer(5.0, false, "later");
    loop().runFor(0.75);
    EXPECT_DOUBLE_EQ(clock->now(), 100.75);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(later->isValid());
    loop().runFor(4.25);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_DOUBLE_EQ(fired[0].at, 5.0);
    EXPECT_FALSE(later->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerKeepsItsPeriodOverALongRun) {
    std::vector<double> times;
    // The callback advances the clock by 0.1 on each firing to stand in for slow work.
    auto t = Timer::timerWithTimeInterval(0.25, true, [&](Timer&) {
        times.push_back(clock->now() - 100.0);
        // A slow callback must not push the following dates back.
        clock->advance(0.1);
    });
    loop().addTimer(t);
    loop().runFor(60.0);
    // 60 / 0.25 = 240. The firing at exactly 60.0 counts because runFor includes its end time.
    // Each date is the previous date plus 0.25, however late the callback returned.
    ASSERT_EQ(times.size(), 240u);
    for (std::size_t i = 0; i < times.size(); ++i)
        ASSERT_NEAR(times[i], 0.25 * static_cast<double>(i + 1), 1e-6) << "firing " << i;
    EXPECT_TRUE(t->isValid());
    // The last firing was at 60.0, so the next date is 60.25 and the timer is still valid.
    EXPECT_NEAR(t->fireDate(), 100.0 + 60.25, 1e-6);
}

TEST_F(RunLoopTest, RepeatingTimerSkipsPeriodsMissedWhileTheLoopWasBusy) {
    int count = 0;
    auto t = Timer::timerWithTimeInterval(1.0, true, [&](Timer&) { ++count; });
    loop().addTimer(t);
    clock->advance(3.5);
    loop().runUntilIdle();
    EXPECT_EQ(count, 1);
    // Dates 101, 102 and 103 have all passed at 103.5, yet the timer fires once. Its next date is
    // the first grid point after now, 104, not 103.5 + 1.
    EXPECT_DOUBLE_EQ(t->fireDate(), 104.0);
    loop().runFor(0.4);
    EXPECT_EQ(count, 1);
    loop().runFor(0.1);
    EXPECT_EQ(count, 2);
    // Late by less than a period: the next date still keeps to the period's grid.
    clock->advance(1.3);
    loop().runUntilIdle();
    EXPECT_EQ(count, 3);
    // At 105.3 the timer fires late for 105 and moves to 106 on the grid, not to 106.3.
    EXPECT_DOUBLE_EQ(t->fireDate(), 106.0);
}

TEST_F(RunLoopTest, InvalidatedTimersNeverFireAndAreReleased) {
    auto t = timer(0.5, false, "never");
    std::weak_ptr<Timer> weak = t;
    t->invalidate();
    t.reset();
    // Once invalidated, the timer is released by the loop, so dropping the test's pointer frees
    // it.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(loop().pendingCount(), 0u);
    loop().runFor(1.0);
    EXPECT_TRUE(fired.empty());
}

TEST_F(RunLoopTest, TimerInvalidatedByAnEarlierCallbackOfTheSamePassNeverFires) {
    std::shared_ptr<Timer> victim;
    auto killer = Timer::timerWithTimeInterval(1.0, false, [&](Timer&) {
        record("killer");
        victim->invalidate();
    });
    loop().addTimer(killer);
    // The victim is added after the killer at the same date, so the killer fires first in that
    // pass and invalidates the victim before its turn.
    victim = timer(1.0, false, "victim");
    auto task = loop().performAfterDelay(1.0, [this] { record("task"); });
    // The id returned at 1.0 is cancelled by an earlier task at 0.5, so "task" never runs.
    loop().performAfterDelay(0.5, [&] { loop().cancelTask(task); });
    loop().runFor(2.0);
    EXPECT_EQ(fired, (std::vector<Fired>{{"killer", 1.0}}));
}

TEST_F(RunLoopTest, RepeatingTimerCanInvalidateItselfFromItsCallback) {
    int count = 0;
    std::weak_ptr<Timer> weak;
    {
        // A scheduled timer is added to the main loop at creation, so after this scope the loop
        // holds the only reference.
        auto t = Timer::scheduledTimerWithTimeInterval(0.2, true, [&](Timer& self) {
            if (++count == 3)
                self.invalidate();
        });
        weak = t;
    }
    // Only the run loop holds it now.
    EXPECT_FALSE(weak.expired());
    loop().runFor(5.0);
    EXPECT_EQ(count, 3);
    // The timer fires at 0.2, 0.4 and 0.6, then invalidates itself, and the loop's release frees
    // it.
    EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, ScheduledTimersUseTheMainLoopsDefaultMode) {
    int count = 0;
    Timer::scheduledTimerWithTimeInterval(0.5, false, [&](Timer&) { ++count; });
    // The timer is due at 100.5, but a modal run does not fire default-mode timers. runFor(0.0) in
    // the default mode then fires it as already overdue.
    loop().runFor(1.0, kModal);
    EXPECT_EQ(count, 0);
    loop().runFor(0.0);
    EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, DefaultModeTimerWaitsOutANestedModalRun) {
    timer(1.0, false, "default");
    // Registered in the modal and tracking modes as well, so it fires at 1.0 inside the nested
    // modal run.
    timer(1.0, false, "common", {kDefault, kModal, platform::EventTrackingRunLoopMode});
    std::string modeInside;
    auto modalTimer = Timer::timerWithTimeInterval(1.5, false, [&](Timer&) {
        record("modal");
        modeInside = loop().currentMode();
    });
    loop().addTimer(modalTimer, {kModal});
    loop().performAfterDelay(0.5, [&] {
        record("open-modal");
        loop().runFor(2.0, kModal);
        record("close-modal");
    });
    // This outer run lasts 0.5 s, but its task runs a nested modal loop that moves the clock to
    // 102.5. The default timer, overdue since 1.0, fires once the nested run returns, in this same
    // outer call.
    loop().runFor(0.5);
    const std::vector<Fired> expected = {{"open-modal", 0.5},
                                         {"common", 1.0},
                                         {"modal", 1.5},
                                         {"close-modal", 2.5},
                                         {"default", 2.5}};
    EXPECT_EQ(fired, expected);
    // currentMode gives the mode's name while inside the nested run and restores "default" after
    // it.
    EXPECT_EQ(modeInside, "modal");
    EXPECT_EQ(loop().currentMode(), "default");
    EXPECT_FALSE(loop().isRunning());
}

TEST_F(RunLoopTest, TasksRunOnlyInTheirModes) {
    loop().performAfterDelay(0.1, [this] { record("modal-task"); }, {kModal});
    // Registered in the common modes and with no delay, so it runs on the first default pass at
    // offset 0.
    loop().performInModes([this] { record("now-any"); }, platform::commonModes());
    loop().runFor(1.0);
    EXPECT_EQ(fired, (std::vector<Fired>{{"now-any", 0.0}}));
    // The modal task is overdue at 101 and runs on a zero-length modal pass.
    loop().runFor(0.0, kModal);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].what, "modal-task");
}

TEST_F(RunLoopTest, PerformAfterDelayCanBeCancelled) {
    auto keep = loop().performAfterDelay(0.5, [this] { record("kept"); });
    auto drop = loop().performAfterDelay(0.5, [this] { record("dropped"); });
    EXPECT_NE(keep, drop);
    loop().cancelTask(drop);
    // Cancelling an id that was never issued changes nothing: one task stays pending.
    loop().cancelTask(9999);
    EXPECT_EQ(loop().pendingCount(), 1u);
    loop().runFor(1.0);
    EXPECT_EQ(fired, (std::vector<Fired>{{"kept", 0.5}}));
    // Cancelling a task that has already run is also accepted.
    loop().cancelTask(keep);
}

TEST_F(RunLoopTest, TaskScheduledFromACallbackRunsOnALaterPassNotInline) {
    std::vector<std::string> order;
    loop().performAfterDelay(0, [&] {
        order.push_back("first");
        // A task scheduled from inside a running task does not run inline, so "first-end" comes
        // before "deferred".
        loop().performAfterDelay(0, [&] { order.push_back("deferred"); });
        order.push_back("first-end");
    });
    // runUntilIdle keeps taking passes while work is due now, so the deferred task still runs
    // here, and the manual clock never moves.
    loop().runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first-end", "deferred"}));
    EXPECT_DOUBLE_EQ(clock->now(), 100.0);
}

TEST_F(RunLoopTest, PostFromAnotherThreadRunsOnTheLoopThread) {
    const auto loopThread = std::this_thread::get_id();
    std::thread::id ranOn;
    int total = 0;
    std::thread worker([&] {
        for (int i = 1; i <= 100; ++i)
            loop().postFromAnyThread([&, i] {
                total += i;
                ranOn = std::this_thread::get_id();
            });
    });
    worker.join();
    // Posts run even in a modal pass. Each of the 100 runs once: 1 + ... + 100 = 5050.
    loop().runUntilIdle(kModal);
    EXPECT_EQ(total, 5050);
    EXPECT_EQ(ranOn, loopThread);
}

TEST_F(RunLoopTest, RunStopsWhenAskedAndWhenNothingIsLeft) {
    int count = 0;
    Timer::scheduledTimerWithTimeInterval(1.0, true, [&](Timer&) {
        if (++count == 3)
            loop().stop();
    });
    // run() returns after stop() in the third firing, at 103.
    loop().run();
    EXPECT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(clock->now(), 103.0);
    // This gives a fresh loop on the same clock, which still reads 103, so the task falls due at
    // 105.
    RunLoop::resetMain(clock);
    loop().performAfterDelay(2.0, [this] { record("last"); });
    // With no stop, run() returns once nothing is left.
    loop().run();
    EXPECT_EQ(fired, (std::vector<Fired>{{"last", 5.0}}));
}

TEST_F(RunLoopTest, RunUntilStopsTheClockWhenThePredicateHolds) {
    bool done = false;
    loop().performAfterDelay(1.5, [&] { done = true; });
    timer(3.0, false, "after");
    // runUntil returns true as soon as the predicate holds, leaving the clock at the task's date,
    // 101.5, and not at the 10 s limit.
    EXPECT_TRUE(loop().runUntil([&] { return done; }, 10.0));
    EXPECT_DOUBLE_EQ(clock->now(), 101.5);
    EXPECT_TRUE(fired.empty());
    // A predicate that never holds runs the full 2 s to 103.5 and returns false; the timer due at
    // 103 fires along the way.
    EXPECT_FALSE(loop().runUntil([] { return false; }, 2.0));
    EXPECT_DOUBLE_EQ(clock->now(), 103.5);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(RunLoopTest, RunModeAnswersWhetherAnythingCouldRun) {
    EXPECT_FALSE(loop().runMode(kDefault, clock->now() + 1));
    timer(0.5, false, "x", {kModal});
    // runMode returns false when nothing is registered in the given mode, even though a modal
    // timer exists.
    EXPECT_FALSE(loop().runMode(kDefault, clock->now() + 1));
    EXPECT_TRUE(loop().runMode(kModal, clock->now() + 1));
    EXPECT_TRUE(fired.empty()); // the manual clock does not move by itself
}

TEST_F(RunLoopTest, ResetMainForgetsEverything) {
    auto t = timer(0.5, true, "old");
    loop().performAfterDelay(0.5, [this] { record("old-task"); });
    loop().postFromAnyThread([this] { record("old-post"); });
    auto fresh = std::make_shared<ManualClock>(0);
    RunLoop::resetMain(fresh);
    // Resetting the main loop invalidates its timers and drops its tasks and posts; the fresh
    // clock becomes the loop's clock.
    EXPECT_FALSE(t->isValid());
    EXPECT_EQ(loop().pendingCount(), 0u);
    EXPECT_EQ(loop().manualClock(), fresh.get());
    loop().runFor(2.0);
    EXPECT_TRUE(fired.empty());
}

TEST_F(RunLoopTest, TimerMovedToAnotherLoopLeavesTheFirst) {
    RunLoop other(clock);
    auto t = timer(0.5, false, "moved");
    // Adding the timer to another loop removes it from the main loop.
    other.addTimer(t);
    EXPECT_EQ(loop().pendingCount(), 0u);
    loop().runFor(1.0);
    EXPECT_TRUE(fired.empty());
    // The shared clock stands at 101 after the main loop's run, so the 100.5 timer is already due
    // for the other loop.
    other.runUntilIdle();
    EXPECT_EQ(fired.size(), 1u);
}

// Records every timeout it is asked to wait for. It blocks until wakeUp or the timeout and never
// reports that it dispatched anything.
class FakeSource : public platform::RunLoopSource {
public:
    bool waitAndDispatch(platform::TimeInterval timeout) override {
        timeouts.push_back(timeout);
        std::unique_lock lock(mutex);
        // The predicate covers a wake-up sent before the wait began, as well as spurious wake-ups.
        condition.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return woken; });
        // Cleared so that one wakeUp ends only one wait.
        woken = false;
        return false;
    }
    void wakeUp() override {
        {
            std::lock_guard lock(mutex);
            woken = true;
        }
        ++wakeUps;
        condition.notify_all();
    }
    std::vector<double> timeouts;
    // Atomic because posts from other threads call wakeUp.
    std::atomic<int> wakeUps{0};
    std::mutex mutex;
    std::condition_variable condition;
    bool woken = false;
};

class SystemClockRunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::resetMain(); }
    void TearDown() override { RunLoop::resetMain(); }
    RunLoop& loop() { return RunLoop::main(); }
};

// A timer never fires before its time; a busy machine may only make it late (and a repeating
// one then skips the fires it missed), so nothing here counts on being on time.
TEST_F(SystemClockRunLoopTest, RunForReallyWaitsAndFiresTimersNeverEarly) {
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> fired;
    Timer::scheduledTimerWithTimeInterval(0.02, true, [&](Timer&) { fired.push_back(since()); });
    loop().runFor(0.11);
    const double elapsed = since();
    EXPECT_GE(elapsed, 0.11);
    EXPECT_LT(elapsed, 10.0);
    ASSERT_GE(fired.size(), 1u);
    // Never early: no more fires than whole intervals in the time the loop really took.
    EXPECT_LE(static_cast<double>(fired.size()) * 0.02, elapsed + 1e-6);
    // Firing i, counted from 0, may come no sooner than (i + 1) intervals after the start, less a
    // microsecond for rounding.
    for (std::size_t i = 0; i < fired.size(); ++i)
        EXPECT_GE(fired[i], 0.02 * static_cast<double>(i + 1) - 1e-6) << "fire " << i << " early";
}

// A source is taken away and destroyed on the main thread (at exit, the screen goes) while
// other threads still post: none of them may wake it once it is taken away.
TEST_F(SystemClockRunLoopTest, ASourceTakenAwayIsNeverWokenByAThreadPostingMeanwhile) {
    // Does nothing except notice a wakeUp that arrives after gone is set.
    struct WatchedSource : platform::RunLoopSource {
        bool waitAndDispatch(platform::TimeInterval) override { return false; }
        void wakeUp() override {
            if (gone.load())
                wokenWhenGone.store(true);
        }
        std::atomic<bool> gone{false};
        std::atomic<bool>& wokenWhenGone;
        explicit WatchedSource(std::atomic<bool>& flag) : wokenWhenGone(flag) {}
    };
    std::atomic<bool> wokenWhenGone{false};
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        // Posts without pause, so a wake-up can race every setSource(nullptr).
        while (!stop.load())
            loop().postFromAnyThread([] {});
    });
    // Kept, not freed, so that a late wake-up is seen rather than undefined.
    std::vector<std::unique_ptr<WatchedSource>> taken;
    // Up to 3000 swaps, stopping early once a stray wake-up has been seen.
    for (int round = 0; round < 3000 && !wokenWhenGone.load(); ++round) {
        taken.push_back(std::make_unique<WatchedSource>(wokenWhenGone));
        loop().setSource(taken.back().get());
        std::this_thread::yield();
        loop().setSource(nullptr);
        // gone is set only after setSource(nullptr) returns, so any wakeUp seen later reached a
        // source that had already been taken away.
        taken.back()->gone.store(true);
        // Runs the posted empty tasks every 100 rounds so they do not pile up.
        if (round % 100 == 0)
            loop().runUntilIdle();
    }
    stop.store(true);
    poster.join();
    loop().runUntilIdle();
    EXPECT_FALSE(wokenWhenGone.load());
}

TEST_F(SystemClockRunLoopTest, PostFromAnotherThreadWakesAWaitingLoop) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Posted 20 ms in: runUntil must be woken by the post, not sleep out its 5 s limit.
        loop().postFromAnyThread([&] { done = true; });
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop().runUntil([&] { return done.load(); }, 5.0));
    worker.join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

// A job that posts its next slice on every pass never starves the input source: the source is
// looked at, without waiting, after each slice.
TEST_F(SystemClockRunLoopTest, ASelfPostingJobLetsTheSourceDispatchBetweenItsSlices) {
    FakeSource source;
    loop().setSource(&source);
    int slices = 0;
    // Held in a std::function so the lambda can reschedule itself through its captured reference.
    std::function<void()> slice = [&] {
        if (++slices < 20)
            loop().performAfterDelay(0, slice, {platform::DefaultRunLoopMode});
    };
    loop().performAfterDelay(0, slice, {platform::DefaultRunLoopMode});
    // The job finishes after 20 slices, with 19 reschedules in between.
    EXPECT_TRUE(loop().runUntil([&] { return slices == 20; }, 5.0));
    EXPECT_GE(source.timeouts.size(), 19u) << "the source looked at between the slices";
    EXPECT_EQ(std::count(source.timeouts.begin(), source.timeouts.end(), 0.0),
              static_cast<std::ptrdiff_t>(source.timeouts.size()))
        << "and never waited for while the job had work";
    loop().setSource(nullptr);
}

TEST_F(SystemClockRunLoopTest, SourceWaitsNoLongerThanTheNextTimerAndIsWokenByPosts) {
    FakeSource source;
    loop().setSource(&source);
    bool fired = false;
    Timer::scheduledTimerWithTimeInterval(0.05, false, [&](Timer&) { fired = true; });
    EXPECT_TRUE(loop().runUntil([&] { return fired; }, 5.0));
    ASSERT_FALSE(source.timeouts.empty());
    // No wait may be longer than the time left until the timer's 0.05 s date.
    for (double timeout : source.timeouts)
        EXPECT_LE(timeout, 0.05 + 1e-9);

    bool posted = false;
    std::thread worker([&] { loop().postFromAnyThread([&] { posted = true; }); });
    worker.join();
    EXPECT_GE(source.wakeUps.load(), 1);
    // The post woke the source. runMode then returns true because the post was queued to run.
    EXPECT_TRUE(loop().runMode(kDefault, loop().now() + 1.0));
    EXPECT_TRUE(posted);
    loop().setSource(nullptr);
}

} // namespace
