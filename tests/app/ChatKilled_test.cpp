// A chat with the real program, killed outright in its middle: every message the transcript
// showed, the user's own and the other party's, is in the message archive afterwards. The
// program runs on a virtual X server of its own without sign-in; the other party writes through
// the demo network, the user types through XTest, and the archive is read from the database
// the killed process left. Skipped when Xvfb or XTest cannot be had.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "app/AppTestSupport.h"
#include "app/core/EntryRequests.h"
#include "app/base/InstanceChannel.h"
#include "platform/screen/SdlXvfb.h"
#include "platform/screen/X11WindowManager.h"
#include "platform/screen/XTestInput.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <thread>

// Xlib last: it defines macros (None, Bool, Status) that other headers must not see.
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using platform::Value;

namespace {

class ChatKilledTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = sdltest::Xvfb::started(why); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!server)
            GTEST_SKIP() << "No virtual X server: " << why;
        if (!input.open(server->display(), why))
            GTEST_SKIP() << why;
        // Without sign-in the engine starts by itself on the demo network.
        const fs::path bundle = app_test::copyBundle(tmp / "bundle");
        auto features = Value::readPropertyListFile(bundle / "engine" / "features.plist");
        ASSERT_TRUE(features);
        features->setObject("loginEnabled", false);
        ASSERT_TRUE(features->writePropertyListFile(bundle / "engine" / "features.plist"));
        runtimeEnv.emplace("XDG_RUNTIME_DIR", runtime.path().string());
        program = std::make_unique<app_test::ChildProcess>(
            std::vector<std::string>{build_paths::binaryDir() + "/bin/lumiq", "--bundle", bundle.string()},
            std::map<std::string, std::string>{{"DISPLAY", server->display()},
                                               {"SDL_VIDEODRIVER", "x11"},
                                               {"HOME", (tmp / "home").string()},
                                               {"XDG_DATA_HOME", (tmp / "data").string()},
                                               {"XDG_CONFIG_HOME", (tmp / "config").string()},
                                               {"XDG_CACHE_HOME", (tmp / "cache").string()},
                                               {"XDG_RUNTIME_DIR", runtime.path().string()}});
        ASSERT_TRUE(program->started());
    }
    void TearDown() override { program.reset(); }

    Value report() {
        Value request;
        request.setObject("event", entry::reportStateEvent);
        auto sent = InstanceChannel::sendToRunningInstance(request, 5);
        return sent.status == InstanceChannel::SendStatus::delivered ? sent.reply["result"]
                                                                     : Value();
    }
    // Whether the report satisfies `done` within the time, without counting a failure.
    bool reached(const std::function<bool(const Value&)>& done, double seconds) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            program->waitForOutput("\x07", 0.02);
            last = report();
            if (!last.isNull() && done(last))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits until the report satisfies `done`, as long as a loaded machine may need.
    bool waitFor(const std::function<bool(const Value&)>& done, const std::string& what) {
        if (reached(done, 90))
            return true;
        ADD_FAILURE() << "never: " << what << "\nlast report:\n"
                      << last.toPropertyList(platform::PropertyListFormat::XML) << "\nlog:\n"
                      << program->errorOutput();
        return false;
    }
    // The first view of the report `match` takes, as {x, y, w, h, focused, text}.
    static const Value* find(const Value& state,
                             const std::function<bool(const Value&, const std::string&)>& match) {
        if (const auto* windows = state["windows"].array())
            for (const Value& window : *windows)
                if (const auto* views = window["views"].array())
                    for (const Value& view : *views)
                        if (match(view, window["title"].stringValue()))
                            return &view;
        return nullptr;
    }
    static bool chatInput(const Value& view, const std::string& window) {
        return view["kind"].stringValue() == "textView" && window != "Lumiq";
    }
    static bool transcriptHolds(const Value& state, const std::string& words) {
        return find(state, [&](const Value& view, const std::string&) {
                   return view["kind"].stringValue() == "webView" &&
                          view["text"].stringValue().find(words) != std::string::npos;
               }) != nullptr;
    }
    bool bobWrites(const std::string& text) {
        Value message;
        message.setObject("event", entry::demoNetworkEvent);
        message.setObject("operation", "incomingMessage");
        message.setObject("address", "sip:bob@sip.lumiq.example");
        message.setObject("displayName", "Bob Baker");
        message.setObject("text", text);
        return InstanceChannel::sendToRunningInstance(message, 5).reply["result"].stringValue() ==
               "delivered";
    }
    // The chat input's middle and its window, once it shows.
    struct Input {
        int x = 0, y = 0;
        unsigned long window = 0;
        bool focused = false;
        std::string text;
    };
    static std::optional<Input> chatInputOf(const Value& state) {
        if (const auto* windows = state["windows"].array())
            for (const Value& window : *windows)
                if (const auto* views = window["views"].array())
                    for (const Value& view : *views)
                        if (chatInput(view, window["title"].stringValue())) {
                            const Value& frame = view["frame"];
                            Input input;
                            input.x = static_cast<int>(frame["x"].doubleValue() +
                                                       frame["width"].doubleValue() / 2);
                            input.y = static_cast<int>(frame["y"].doubleValue() +
                                                       frame["height"].doubleValue() / 2);
                            input.window =
                                static_cast<unsigned long>(window["nativeWindow"].integerValue());
                            input.focused = view["focused"].boolValue();
                            input.text = view["text"].stringValue();
                            return input;
                        }
        return std::nullopt;
    }
    // The chat input has the keyboard as the program sees it and as the server does: keys sent
    // before the server gives the window the keyboard go elsewhere.
    bool keyboardIn(const Value& state) {
        const auto shown = chatInputOf(state);
        if (!shown || !shown->focused)
            return false;
        XSync(input.display(), 0);
        return shown->window && platform::x11::WindowManager(input.display()).focusedWindow() ==
                                    shown->window;
    }
    bool userWrites(const std::string& text) {
        // A click that gave no keyboard (the window still being mapped, a loaded machine) is
        // made again where the input now is; so is typing that did not all arrive.
        bool typed = false;
        for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
            std::optional<Input> target, before;
            if (!waitFor(
                    [&](const Value& s) {
                        before = target;
                        target = chatInputOf(s);
                        return target && before && target->x == before->x &&
                               target->y == before->y;
                    },
                    "the chat input"))
                return false;
            if (!target->focused || !reached([&](const Value& s) { return keyboardIn(s); }, 2))
                input.click(target->x, target->y);
            if (!reached([&](const Value& s) { return keyboardIn(s); }, 20))
                continue;
            input.key("Control_L+a");
            input.type(text);
            typed = reached(
                [&](const Value& s) {
                    const auto shown = chatInputOf(s);
                    return shown && shown->text == text;
                },
                20);
        }
        if (!typed)
            return waitFor(
                [&](const Value& s) {
                    const auto shown = chatInputOf(s);
                    return shown && shown->text == text;
                },
                "\"" + text + "\" typed into the chat input");
        input.key("Return");
        return waitFor([&](const Value& s) { return transcriptHolds(s, text); },
                       "\"" + text + "\" shown as sent");
    }

    // Every transcript the archive holds, read from whatever databases the program left.
    std::string archived() const {
        std::string all;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(tmp / "data", error)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".sqlite")
                continue;
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
                SQLITE_OK) {
                sqlite3_stmt* select = nullptr;
                if (sqlite3_prepare_v2(db, "SELECT content FROM message_archive", -1, &select,
                                       nullptr) == SQLITE_OK)
                    while (sqlite3_step(select) == SQLITE_ROW)
                        all += reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
                sqlite3_finalize(select);
            }
            sqlite3_close(db);
        }
        return all;
    }

    static inline std::unique_ptr<sdltest::Xvfb> server;
    static inline std::string why;
    foundation_test::TempDir tmp;
    app_test::RuntimeFolder runtime;
    std::optional<foundation_test::ScopedEnv> runtimeEnv;
    sdltest::XTestInput input;
    std::unique_ptr<app_test::ChildProcess> program;
    Value last;
};

TEST_F(ChatKilledTest, AKilledProgramLeavesEveryMessageItShowedInTheArchive) {
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "the main view"));
    ASSERT_TRUE(bobWrites("First from Bob"));
    ASSERT_TRUE(waitFor([](const Value& s) { return transcriptHolds(s, "First from Bob"); },
                        "Bob's message in a chat window"));
    ASSERT_TRUE(userWrites("First answer"));
    ASSERT_TRUE(bobWrites("Second from Bob"));
    ASSERT_TRUE(waitFor([](const Value& s) { return transcriptHolds(s, "Second from Bob"); },
                        "Bob's second message"));
    ASSERT_TRUE(userWrites("Second answer"));

    program->sendSignal(SIGKILL);
    EXPECT_FALSE(program->waitForExit(30)) << "ended through the signal";

    const std::string kept = archived();
    for (const char* words : {"First from Bob", "First answer", "Second from Bob", "Second answer"})
        EXPECT_NE(kept.find(words), std::string::npos) << words << " in:\n" << kept;
}

} // namespace
