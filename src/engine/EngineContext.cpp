#include "engine/EngineContext.h"

#include "engine/DemoNetwork.h"
#include "engine/EngineHub.h"
#include "engine/StartupService.h"

void EngineContext::post(platform::TimeInterval delay, std::function<void()> work) {
    platform::RunLoop::main().performAfterDelay(delay, guard(std::move(work)),
                                                {platform::DefaultRunLoopMode,
                                                 platform::ModalPanelRunLoopMode,
                                                 platform::EventTrackingRunLoopMode});
}

std::shared_ptr<EngineBackend> EngineContext::backend() {
    if (!backend_) {
        auto network = DemoNetwork::fromMainBundle();
        // The demo's network tells this engine's hub what nobody asked for, while both live.
        network->reachEngine(guard([this](const std::function<void(EngineHub&)>& work) {
            if (auto* engine = startup()) {
                work(static_cast<EngineHub&>(engine->events()));
            }
        }));
        backend_ = std::move(network);
    }
    return backend_;
}
