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
        attachEvents(*backend_);
    }
    return backend_;
}

void EngineContext::setBackend(std::shared_ptr<EngineBackend> backend) {
    backend_ = std::move(backend);
    if (backend_) {
        attachEvents(*backend_);
    }
}

void EngineContext::attachEvents(EngineBackend& backend) {
    // The news of the network reaches the engine on a later pass, as an answer does, and only
    // while this engine runs.
    std::weak_ptr<EngineContext> weak = weak_from_this();
    backend.attachEvents([weak](const std::function<void(EngineEvents&)>& event) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->post([weak, event] {
            auto self = weak.lock();
            if (auto* startup = self ? self->startup() : nullptr) {
                event(startup->events());
            }
        });
    });
}
