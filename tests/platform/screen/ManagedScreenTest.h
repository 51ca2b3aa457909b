#pragma once

#include "SdlTestSupport.h"
#include "SdlXvfb.h"
#include "WindowManagerProcess.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Application.h"
#include "platform/screen/SdlScreenBackend.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace sdltest {

// A test on a virtual X server of the suite's own, with the SDL backend as the program's
// screen; the parameter says whether openbox manages the screen (true) or nothing does. A test
// without a server, or whose manager does not come up, is skipped with the reason.
class ManagedScreenTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { server = Xvfb::started(why); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!server)
            GTEST_SKIP() << "No virtual X server: " << why;
        if (managed() && !manager.start(server->display(), home.path().string(), why))
            GTEST_SKIP() << why;
        display.emplace("DISPLAY", server->display().c_str());
        platform::RunLoop::resetMain();
        platform::setScreenBackend(nullptr);
        platform::WindowServer::shared().reset();
        std::string error;
        auto created = platform::SdlScreenBackend::create(&error);
        ASSERT_TRUE(created) << error;
        backend = created.get();
        platform::setScreenBackend(std::move(created));
        platform::Application::sharedApplication().activateIgnoringOtherApps(true);
    }
    // A derived test's SetUp goes on only when this one neither skipped nor failed.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    void TearDown() override {
        platform::setScreenBackend(nullptr);
        platform::WindowServer::shared().reset();
        platform::RunLoop::resetMain();
        platform::Application::resetSharedApplication();
        manager.stop();
    }

    bool managed() const { return GetParam(); }

    static inline std::unique_ptr<Xvfb> server;
    static inline std::string why;
    foundation_test::TempDir home;
    WindowManagerProcess manager;
    std::optional<ScopedEnv> display;
    ScopedEnv driver{"SDL_VIDEODRIVER", "x11"};
    platform::SdlScreenBackend* backend = nullptr;
};

// Names the two runs of a suite of managed-screen tests.
inline std::string managerName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Openbox" : "NoManager";
}

} // namespace sdltest
