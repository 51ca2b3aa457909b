/*
 * Reads the viewer join address from the backend configuration, or gives "" before the engine has
 * a context or backend.
 */
#include "engine/ScreenShareHelper.h"

#include "engine/EngineBackend.h"
#include "engine/StartupService.h"

std::string ScreenShareHelper::defaultViewerSessionJoinUrl() {
    StartupService& engine = StartupService::instance();
    const auto backend = engine.context() ? engine.backend() : nullptr;
    return backend ? backend->configuration("screenShareViewerJoinUrl").stringValue() : "";
}
