#include "app/LoopbackHTTPServer.h"
#include "app/troubleshooting/SupportServiceHTTPTransport.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using app_test::LoopbackHTTPServer;

// Progress the upload reported while the road was there, but that reaches the main run loop
// after the road is gone, goes nowhere: whoever asked for it may be gone with the road.
TEST(SupportServiceHTTPTransportTest, ProgressStillOnItsWayWhenTheRoadGoesIsDropped) {
    LoopbackHTTPServer server;
    const std::string body(512 * 1024, 'x');
    int progressHeard = 0;
    auto transport = std::make_shared<SupportServiceHTTPTransport>();
    transport->post(server.url("/silent"), "application/octet-stream", body, 30,
                    [&](double) { ++progressHeard; }, [](SupportServiceTransport::Response) {});
    // The main run loop is not run while the whole body goes to the server (which never
    // answers): the upload's progress, reported on the loader's thread, waits there.
    for (int i = 0; i < 3000 && server.lastBody("/silent").size() != body.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.lastBody("/silent").size(), body.size());
    ASSERT_GT(platform::RunLoop::main().pendingCount(), 0u);
    transport.reset();
    bool drained = false;
    platform::RunLoop::main().postFromAnyThread([&] { drained = true; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return drained; }, 30));
    EXPECT_EQ(progressHeard, 0);
}

} // namespace
