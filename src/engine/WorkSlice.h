#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

// How much of a long job (an import's reading, writing, publishing or clearing) one pass of
// the main loop may do: until `length` has passed since the pass began, and at most `units`
// pieces of work (cards, rows, contacts) when `units` is not 0. A length of zero looks at no
// clock: the pieces alone bound the pass, so that a test sees the same passes on any machine.
struct WorkPace {
    std::chrono::steady_clock::duration length = std::chrono::milliseconds(8);
    std::size_t units = 0;

    // The pace of a job done in one go (no clock, no bound).
    static WorkPace unbounded() { return {std::chrono::steady_clock::duration::zero(), 0}; }
};

// One pass's share of a job at a pace: the work counts what it did, and stops once the slice
// is spent. A slice always allows its first unit of work, so that every pass moves the job on.
class WorkSlice {
public:
    explicit WorkSlice(const WorkPace& pace)
        : pace_(pace), until_(pace.length > std::chrono::steady_clock::duration::zero()
                                  ? std::chrono::steady_clock::now() + pace.length
                                  : std::chrono::steady_clock::time_point::max()) {}

    // Counts `done` pieces.
    void count(std::size_t done = 1) { done_ += done; }
    // How many pieces may still be done before the bound on pieces (any number without one).
    std::size_t left() const {
        if (pace_.units == 0) {
            return static_cast<std::size_t>(-1);
        }
        return done_ >= pace_.units ? 0 : pace_.units - done_;
    }
    // Whether the slice is over: its pieces done, or its time up.
    bool spent() const {
        if (left() == 0) {
            return true;
        }
        return until_ != std::chrono::steady_clock::time_point::max() &&
               std::chrono::steady_clock::now() >= until_;
    }
    std::size_t done() const { return done_; }
    // Takes the run of pieces from `next` of `total` that the slice does now, counted as
    // done: at most `chunk`, and what the slice has left, but always one. Returns its end.
    std::size_t takeRun(std::size_t next, std::size_t total, std::size_t chunk) {
        const std::size_t end =
            next + std::min({total - next, chunk, std::max<std::size_t>(left(), 1)});
        count(end - next);
        return end;
    }

private:
    WorkPace pace_;
    std::chrono::steady_clock::time_point until_;
    std::size_t done_ = 0;
};
