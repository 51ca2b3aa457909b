/*
 * Tests InstanceChannel, the Unix-socket channel through which a later start of the program hands
 * a request to the instance already running, at two levels. In process, a channel listens in the
 * test while requests are sent from another thread and the main run loop is pumped, because the
 * handler only runs on that loop. End to end, the real binary is started headless as child
 * processes sharing one runtime folder, checking exit statuses, printed answers and the first
 * instance's log. Covered are delivery and reply, refusal of unreadable bytes, a single listener,
 * socket removal and takeover, and refusal of links that are overlong or not UTF-8.
 */
#include "../ChildProcess.h"
#include "BuildPaths.h"
#include "app/core/EntryTestSupport.h"
#include "app/core/DeferredCommand.h"
#include "app/core/EntryRequests.h"
#include "app/base/InstanceChannel.h"
#include "platform/foundation/BinaryPlistBytes.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace entry_test;
namespace fs = std::filesystem;

namespace {

using platform::Value;

// Seconds allowed for a pump or a child's exit before the test gives up.
constexpr double kTimeout = 20.0;

using app_test::RuntimeFolder;

// Pumps the main run loop (where the channel hands its requests) until `done` holds.
bool pumpUntil(const std::function<bool()>& done, double seconds = kTimeout) {
    // Returns false once the deadline passes with `done` still false; otherwise true as soon as it
    // holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        platform::RunLoop::main().runUntilIdle();
        // A short sleep between rounds keeps the loop from spinning the processor while waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class InstanceChannelTest : public EntryTest {
protected:
    // Sends from another thread while this one runs the loop, as a second process would.
    InstanceChannel::SendResult sendWhilePumping(const Value& request) {
        // A blocking send on this thread would wait for a handler that only runs when this thread
        // pumps the loop, so the send runs on another thread.
        auto sent = std::async(std::launch::async,
                               [&] { return InstanceChannel::sendToRunningInstance(request, 5); });
        EXPECT_TRUE(pumpUntil(
            [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return sent.get();
    }

    // Writes the bytes to the socket as they are and answers the reply's bytes.
    std::string sendRaw(const fs::path& socket, const std::string& bytes) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // snprintf cuts the path to the size of sun_path and always ends it with a NUL.
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::shutdown(fd, SHUT_WR);
        std::string reply;
        EXPECT_TRUE(pumpUntil([&] {
            char buffer[512];
            // MSG_DONTWAIT keeps the read from blocking, so the loop goes on pumping while the
            // reply is awaited.
            const ssize_t got = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got > 0) {
                reply.append(buffer, static_cast<std::size_t>(got));
            }
            // A zero read means the other side closed: the reply is complete. A negative result,
            // nothing to read yet, keeps waiting.
            return got == 0;
        }));
        ::close(fd);
        return reply;
    }

    // runtime is declared first, so it exists before runtimeEnv points XDG_RUNTIME_DIR at it;
    // socketPath then lies in this temporary folder.
    RuntimeFolder runtime;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().string()};
};

TEST_F(InstanceChannelTest, ARequestReachesTheHandlerOnTheMainLoopAndItsAnswerComesBack) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<Value> received;
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen([&](const Value& request) {
        // Requests are handed to the handler on the main thread, not on the socket's thread.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        received.push_back(request);
        Value reply;
        reply.setObject("result", "got " + request["url"].stringValue());
        return reply;
    }));
    const fs::path socket = InstanceChannel::socketPath();
    EXPECT_EQ(socket.parent_path(), runtime.path());
    EXPECT_NE(socket.filename().string().find(platform::Bundle::mainBundle().bundleIdentifier()),
              std::string::npos);
    // Only the owner may read and write the socket; all other permission bits are clear.
    EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Links may hold anything but control characters; the exchange carries them unchanged.
    const std::string url = "kelvosip:sms?to=Zoë&text=a%20b\"c'd";
    const auto sent = sendWhilePumping(entry::requestForURL(url));

    ASSERT_EQ(sent.status, InstanceChannel::SendStatus::delivered) << sent.error;
    EXPECT_EQ(sent.reply["result"], Value("got " + url));
    ASSERT_EQ(received.size(), 1u);
    // The request arrives equal to what was sent, characters and all.
    EXPECT_EQ(received.front(), entry::requestForURL(url));

    // Bytes that are no property list, or no list a reader may trust, get a refusal with the
    // reason, not a crash; the channel goes on serving.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } unreadable[] = {
        {"garbage", "garbage", "not a property list"},
        {"NUL in a key", foundation_test::bplist::nulInKey(), "NUL"},
        {"date that is not a number", foundation_test::bplist::nanDate(), "date"},
    };
    for (const auto& c : unreadable) {
        const auto answer = Value::fromPropertyList(sendRaw(socket, c.bytes));
        ASSERT_TRUE(answer) << c.name;
        const std::string refused = (*answer)["refused"].stringValue();
        // Every refusal names the general cause and then the specific reason of its case.
        EXPECT_NE(refused.find("not a property list"), std::string::npos) << c.name << refused;
        EXPECT_NE(refused.find(c.reason), std::string::npos) << c.name << refused;
    }
    // None of the unreadable requests reached the handler, and the next well-formed one is still
    // delivered.
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(sendWhilePumping(entry::requestForURL("tel:1")).status,
              InstanceChannel::SendStatus::delivered);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(InstanceChannelTest, OneInstanceListensAndItsSocketGoesWithIt) {
    EXPECT_EQ(InstanceChannel::sendToRunningInstance(entry::requestForURL("tel:1")).status,
              InstanceChannel::SendStatus::noInstance);
    {
        InstanceChannel first;
        ASSERT_TRUE(first.listen([](const Value&) { return Value(); }));
        InstanceChannel second;
        // While the first channel holds the socket, a second listen fails and logs that the
        // running instance should be used.
        EXPECT_FALSE(second.listen([](const Value&) { return Value(); }));
        EXPECT_TRUE(logged("go to the instance already running"));
        EXPECT_TRUE(fs::exists(InstanceChannel::socketPath()));
    }
    // Destroying the listening channel removes its socket file, so a later send finds no instance.
    EXPECT_FALSE(fs::exists(InstanceChannel::socketPath()));
    EXPECT_EQ(InstanceChannel::sendToRunningInstance(entry::requestForURL("tel:1")).status,
              InstanceChannel::SendStatus::noInstance);
}

TEST_F(InstanceChannelTest, TheSocketOfAnInstanceThatCrashedIsTakenOver) {
    // What a killed instance leaves: a socket file nobody listens on.
    const fs::path socket = InstanceChannel::socketPath();
    // Binding and then closing leaves a socket file with no listener, as a killed instance would.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(socket));
    EXPECT_EQ(InstanceChannel::sendToRunningInstance(entry::requestForURL("tel:1")).status,
              InstanceChannel::SendStatus::noInstance);

    InstanceChannel channel;
    // listen takes over the stale file instead of failing as it does when a live instance holds
    // it.
    ASSERT_TRUE(channel.listen([](const Value&) {
        Value reply;
        reply.setObject("result", "here");
        return reply;
    }));
    const auto sent = sendWhilePumping(entry::requestForURL("tel:1"));
    EXPECT_EQ(sent.status, InstanceChannel::SendStatus::delivered) << sent.error;
}

// The program started with a link while an instance runs: this test process is the running
// instance, signed in; the real program hands the link over and ends, and the call is placed.
TEST_F(InstanceChannelTest, ALinkGivenToASecondStartIsCalledByTheRunningInstance) {
    AppController controller;
    platform::Application::sharedApplication().setDelegate(&controller);
    // Listening with the controller as the application delegate makes this test process the
    // running instance the child will find.
    const auto channel = entry::listenForRequests(std::nullopt);
    ASSERT_TRUE(channel->isListening());
    startEngineAndAccounts();

    // The child gets its own home but the same runtime folder, so it finds this process's socket.
    app_test::ChildProcess second({build_paths::binaryDir() + "/bin/lumiq", "--headless", "sip:5551234"},
                                  {{"XDG_RUNTIME_DIR", runtime.path().string()},
                                   {"HOME", (tmp / "second-home").string()},
                                   {"LUMIQ_BUNDLE", build_paths::resourcesDir()}});
    ASSERT_TRUE(second.started());
    std::optional<int> status;
    // The loop is pumped while waiting for the child, so this process can answer the request the
    // child is blocked on.
    ASSERT_TRUE(pumpUntil([&] {
        status = second.waitForExit(0.01);
        return status.has_value();
    })) << second.errorOutput();
    EXPECT_EQ(*status, 0) << second.errorOutput();
    EXPECT_EQ(second.errorOutput().find("Engine initialisation"), std::string::npos)
        << "the second start hands over and launches nothing";
    EXPECT_TRUE(logged("Link \"sip:5551234\": audio call to 5551234"));

    // The link is logged at once, but the call appears only after the deferred command's retry
    // interval has passed.
    pass(DeferredCommand::retryInterval);
    ASSERT_EQ(conversations().size(), 1u);
    EXPECT_EQ(conversations().front()->participants().front()->address(), "5551234");
    EXPECT_TRUE(logged("Placing an audio call to 5551234"));
    platform::Application::sharedApplication().setDelegate(nullptr);
}

// Two starts of the real program, each with its own home and a shared runtime folder.
class TwoInstancesTest : public ::testing::Test {
protected:
    // Each start's standard output goes to a file of its own; `output` reads the last one's.
    std::unique_ptr<app_test::ChildProcess> start(std::vector<std::string> arguments,
                                                  std::string bundle = build_paths::resourcesDir()) {
        // Every start runs the real binary headless, with the given arguments after it.
        arguments.insert(arguments.begin(), {build_paths::binaryDir() + "/bin/lumiq", "--headless"});
        return std::make_unique<app_test::ChildProcess>(
            arguments,
            std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime.path().string()},
                                               {"HOME", (tmp / "home").string()},
                                               {"XDG_DATA_HOME", (tmp / "data").string()},
                                               {"XDG_CONFIG_HOME", (tmp / "config").string()},
                                               {"LUMIQ_BUNDLE", bundle}},
            lastOutput = tmp / ("stdout-" + std::to_string(++started)));
    }
    std::string output() const { return foundation_test::readFile(lastOutput); }
    static std::optional<int> finish(app_test::ChildProcess& process) {
        return process.waitForExit(kTimeout);
    }

    TempDir tmp;
    RuntimeFolder runtime;
    int started = 0;
    fs::path lastOutput;
};

TEST_F(TwoInstancesTest, ASecondStartHandsLinksAndCommandsToTheFirstAndEnds) {
    auto first = start({});
    // Later starts only hand over once the first has finished initialising and holds the socket.
    ASSERT_TRUE(first->waitForOutput("Engine initialisation completed", kTimeout))
        << first->errorOutput();

    auto link = start({"sip:5551234"});
    EXPECT_EQ(finish(*link), 0) << link->errorOutput();
    // The second start prints what the first did with its link and exits with status 0.
    EXPECT_EQ(output(), "Link accepted: audio call to 5551234\n");
    EXPECT_TRUE(first->waitForOutput("Link \"sip:5551234\": audio call to 5551234", kTimeout))
        << first->errorOutput();
    auto typed = start({"kelvosip:call?to=bob@sip.lumiq.example"});
    EXPECT_EQ(finish(*typed), 0) << typed->errorOutput();
    EXPECT_EQ(output(), "Link accepted: audio call to bob@sip.lumiq.example\n");

    // A refused link: the first logs why, the second says so in its status.
    auto refused = start({"kelvosip:call?to="});
    // A refused link gives status 1, and both processes report the refusal.
    EXPECT_EQ(finish(*refused), 1) << refused->errorOutput();
    EXPECT_NE(refused->errorOutput().find("refused"), std::string::npos);
    EXPECT_TRUE(first->waitForOutput("Link \"kelvosip:call?to=\" refused", kTimeout));

    // A link that is not UTF-8 is refused whole by the start that got it, never cut short.
    auto notText = start({"tel:555\xA6"
                          "1234"});
    EXPECT_EQ(finish(*notText), 1) << notText->errorOutput();
    EXPECT_NE(notText->errorOutput().find("not valid UTF-8"), std::string::npos)
        << notText->errorOutput();

    // Before sign-in the dial command can place no call: it says why and fails.
    auto dial = start({"--dial", "5550000", "--video"});
    EXPECT_EQ(finish(*dial), 1) << dial->errorOutput();
    EXPECT_NE(dial->errorOutput().find("no call can be placed now"), std::string::npos)
        << dial->errorOutput();
    // A command that failed prints nothing to standard output; its reason goes to standard error.
    EXPECT_EQ(output(), "") << "no answer is printed for a command that did nothing";
    EXPECT_TRUE(first->waitForOutput("no call can be placed now, 5550000", kTimeout))
        << first->errorOutput();
    auto endCall = start({"--end-call", "call-9"});
    EXPECT_EQ(finish(*endCall), 1) << endCall->errorOutput();
    EXPECT_NE(endCall->errorOutput().find("no call has the identifier call-9"), std::string::npos)
        << endCall->errorOutput();
    // The non-UTF-8 link was refused by the start that got it, so none of it reached the running
    // instance.
    EXPECT_EQ(first->errorOutput().find("Link \"tel:555"), std::string::npos)
        << "nothing of the refused link reached the running instance";

    first->sendSignal(SIGTERM);
    EXPECT_EQ(finish(*first), 0) << first->errorOutput();
    // Ended by SIGTERM, the first instance exits with status 0 and removes its socket.
    EXPECT_FALSE(fs::exists(runtime.path() / InstanceChannel::socketPath().filename()))
        << "the socket goes with its instance";
}

TEST_F(TwoInstancesTest, APlainSecondStartShowsTheFirstAndEnds) {
    auto first = start({});
    ASSERT_TRUE(first->waitForOutput("Engine initialisation completed", kTimeout))
        << first->errorOutput();

    auto second = start({});
    EXPECT_EQ(finish(*second), 0) << second->errorOutput();
    // A plain second start launches no engine of its own; it asks the first to show itself and
    // exits.
    EXPECT_EQ(second->errorOutput().find("Engine initialisation"), std::string::npos)
        << "no second instance signs in to the same account";
    EXPECT_TRUE(first->waitForOutput("asked for this one: shown", kTimeout))
        << first->errorOutput();

    first->sendSignal(SIGTERM);
    EXPECT_EQ(finish(*first), 0) << first->errorOutput();
}

TEST_F(TwoInstancesTest, ALinkHandedToARunningProgramIsCalledOnceItsEngineHasStarted) {
    // A bundle whose profile needs no sign-in, so the first program starts its engine by
    // itself and the handed-over link can become a call.
    const fs::path bundle = tmp / "bundle";
    fs::copy(build_paths::resourcesDir(), bundle, fs::copy_options::recursive);
    const fs::path features = bundle / "engine" / "features.plist";
    auto switches = Value::readPropertyListFile(features);
    ASSERT_TRUE(switches);
    // With loginEnabled off, the first instance starts its engine without a sign-in, so
    // handed-over links and commands can act.
    switches->setObject("loginEnabled", Value(false));
    ASSERT_TRUE(switches->writePropertyListFile(features));
    const auto startWithBundle = [&](std::vector<std::string> arguments) {
        return start(std::move(arguments), bundle.string());
    };

    auto first = startWithBundle({});
    ASSERT_TRUE(first->waitForOutput("Engine initialisation completed", kTimeout))
        << first->errorOutput();
    // Links and commands print what they did.
    auto link = startWithBundle({"sip:5551234"});
    EXPECT_EQ(finish(*link), 0) << link->errorOutput();
    EXPECT_EQ(output(), "Link accepted: audio call to 5551234\n");
    EXPECT_TRUE(first->waitForOutput("Placing an audio call to 5551234", kTimeout))
        << first->errorOutput();
    // Commands that do what they are asked answer as before, with status 0.
    auto dial = startWithBundle({"--dial", "%2B15550100"});
    EXPECT_EQ(finish(*dial), 0) << dial->errorOutput();
    EXPECT_EQ(output(), "Calling +15550100\n");
    EXPECT_TRUE(first->waitForOutput("placing an audio call to +15550100", kTimeout))
        << first->errorOutput();
    auto endCall = startWithBundle({"--end-call", "call-1"});
    EXPECT_EQ(finish(*endCall), 0) << endCall->errorOutput();
    EXPECT_EQ(output(), "Ended call call-1\n");
    EXPECT_TRUE(first->waitForOutput("ending call call-1", kTimeout)) << first->errorOutput();
    // With a call up, quitting asks first and nobody is there to answer.
    first->sendSignal(SIGKILL);
    finish(*first);
}

// A link longer than a running instance reads is refused by the first start as by a later
// one, before anything is started or handed over; the refusal says why and never carries the
// link whole.
TEST_F(TwoInstancesTest, AnOverlongLinkIsRefusedAtTheFirstStartAsAtLaterOnes) {
    // 4 + 100000 + 18 = 100022 characters, so the refusal's stated length begins with "100".
    const std::string link = "sip:" + std::string(100000, 'a') + "@sip.lumiq.example";
    // No run of a thousand letters may appear in any output: the refusal quotes the link only cut
    // short.
    const std::string whole(1000, 'a');
    auto only = start({link});
    // Failure messages show only the first 2000 characters of the error output, not the whole
    // link.
    EXPECT_EQ(finish(*only), 1) << only->errorOutput().substr(0, 2000);
    EXPECT_NE(only->errorOutput().find("The link is too long (100"), std::string::npos);
    EXPECT_EQ(only->errorOutput().find(whole), std::string::npos);
    // At the first start the link is refused before anything is launched.
    EXPECT_EQ(only->errorOutput().find("Engine initialisation"), std::string::npos);

    auto first = start({});
    ASSERT_TRUE(first->waitForOutput("Engine initialisation completed", kTimeout))
        << first->errorOutput();
    auto later = start({link});
    EXPECT_EQ(finish(*later), 1) << later->errorOutput().substr(0, 2000);
    EXPECT_NE(later->errorOutput().find("The link is too long (100"), std::string::npos);
    first->sendSignal(SIGTERM);
    EXPECT_EQ(finish(*first), 0) << first->errorOutput();
    EXPECT_EQ(first->errorOutput().find(whole), std::string::npos);
}

TEST_F(TwoInstancesTest, WithoutARunningInstanceTheProgramStartsAndTakesTheLinkItself) {
    // With no socket to hand over to, the start takes the link itself and then goes on to
    // initialise its engine.
    auto only = start({"tel:5551234"});
    ASSERT_TRUE(only->waitForOutput("Link \"tel:5551234\": audio call to 5551234", kTimeout))
        << only->errorOutput();
    EXPECT_TRUE(only->waitForOutput("Engine initialisation completed", kTimeout))
        << only->errorOutput();
    only->sendSignal(SIGTERM);
    EXPECT_EQ(finish(*only), 0) << only->errorOutput();
}

} // namespace
