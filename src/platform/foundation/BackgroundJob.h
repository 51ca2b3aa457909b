#pragma once

#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace platform {

// Work done on a thread of its own whose result comes back to the main run loop. The work is
// handed the job's cancelled flag to stop early; `done` runs on the main loop with the result
// unless the job was destroyed first. Destroying the job cancels it and waits for the thread,
// so the work never outlives its owner.
class BackgroundJob {
public:
    // `work(const std::atomic<bool>& cancelled)` answers a copyable result; `done(result)`.
    template <class Work, class Done>
    BackgroundJob(Work work, Done done) : cancelled_(std::make_shared<std::atomic<bool>>(false)) {
        thread_ = std::thread([work = std::move(work), done = std::move(done),
                               cancelled = cancelled_]() mutable {
            auto result = work(*cancelled);
            if (cancelled->load())
                return;
            RunLoop::main().postFromAnyThread(
                [done, cancelled, result = std::move(result)]() mutable {
                    if (!cancelled->load())
                        done(std::move(result));
                });
        });
    }
    ~BackgroundJob() {
        cancelled_->store(true);
        if (thread_.joinable())
            thread_.join();
    }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::thread thread_;
};

} // namespace platform
