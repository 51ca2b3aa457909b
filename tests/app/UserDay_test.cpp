// A user's day with the real program on a virtual X server, once under a window manager
// (openbox) and once without one: it is started as a user starts it, gets its input only
// through the server (XTest clicks and keys), and is looked at from outside, through the
// report of what it shows that it gives over its local socket, through the server's own idea
// of which window is in front and has the keyboard, and through pictures of the screen, one
// after each step. Skipped when Xvfb or XTest cannot be had.
#include "ChildProcess.h"
#include "app/core/EntryRequests.h"
#include "app/base/InstanceChannel.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/screen/SdlXvfb.h"
#include "platform/screen/WindowManagerProcess.h"
#include "platform/screen/X11WindowManager.h"
#include "platform/screen/XScreenshot.h"
#include "platform/screen/XTestInput.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

// Xlib last: it defines macros (None, Bool, Status) that other headers must not see.
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using platform::Value;

namespace {

// A view of the report: where it is on the screen and what it shows.
struct Shown {
    std::string window;
    std::string kind;
    std::string text;
    std::string placeholder;
    bool enabled = true;
    long rows = 0;
    bool focused = false;
    // In a sheet.
    bool sheet = false;
    int x = 0, y = 0, width = 0, height = 0;
    // A table's first row.
    int rowX = 0, rowY = 0, rowWidth = 0, rowHeight = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

Shown shownFrom(const Value& entry, const std::string& window) {
    const Value& frame = entry["frame"];
    Shown shown;
    shown.window = window;
    shown.kind = entry["kind"].stringValue();
    shown.text = entry["text"].stringValue();
    shown.placeholder = entry["placeholder"].stringValue();
    shown.enabled = entry["enabled"].isNull() || entry["enabled"].boolValue();
    shown.rows = entry["rows"].integerValue();
    shown.focused = entry["focused"].boolValue();
    shown.x = static_cast<int>(frame["x"].doubleValue());
    shown.y = static_cast<int>(frame["y"].doubleValue());
    shown.width = static_cast<int>(frame["width"].doubleValue());
    shown.height = static_cast<int>(frame["height"].doubleValue());
    const Value& row = entry["firstRow"];
    shown.rowX = static_cast<int>(row["x"].doubleValue());
    shown.rowY = static_cast<int>(row["y"].doubleValue());
    shown.rowWidth = static_cast<int>(row["width"].doubleValue());
    shown.rowHeight = static_cast<int>(row["height"].doubleValue());
    return shown;
}

class UserDayTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { server = sdltest::Xvfb::started(why); }
    static void TearDownTestSuite() { server.reset(); }

    bool managed() const { return GetParam(); }

    void SetUp() override {
        if (!server)
            GTEST_SKIP() << "No virtual X server: " << why;
        if (!input.open(server->display(), why))
            GTEST_SKIP() << why;
        if (managed() && !manager.start(server->display(), (tmp / "wm").string(), why))
            GTEST_SKIP() << why;
        // The pictures stay after the test, in the test folder of the build unless a folder
        // is asked for.
        const char* pictures = std::getenv("LUMIQ_SCREENSHOT_DIR");
        const char* tests = std::getenv("LUMIQ_TEST_TMP");
        const std::string folder = managed() ? "user-day-openbox" : "user-day";
        shots = pictures && *pictures ? fs::path(pictures) / folder
                : tests && *tests     ? fs::path(tests) / folder
                                      : fs::temp_directory_path() / ("lumiq-" + folder);
        fs::create_directories(shots);
        // The test reaches the program's socket in the runtime folder it gave the program.
        runtimeEnv.emplace("XDG_RUNTIME_DIR", runtime.path().string());
        program = std::make_unique<app_test::ChildProcess>(
            std::vector<std::string>{LUMIQ_BINARY_DIR "/bin/lumiq", "--bundle",
                                     LUMIQ_RESOURCES_DIR},
            std::map<std::string, std::string>{{"DISPLAY", server->display()},
                                               {"SDL_VIDEODRIVER", "x11"},
                                               {"HOME", (tmp / "home").string()},
                                               {"XDG_DATA_HOME", (tmp / "data").string()},
                                               {"XDG_CONFIG_HOME", (tmp / "config").string()},
                                               {"XDG_CACHE_HOME", (tmp / "cache").string()},
                                               {"XDG_RUNTIME_DIR", runtime.path().string()}});
        ASSERT_TRUE(program->started());
    }
    void TearDown() override {
        program.reset();
        manager.stop();
    }

    // The program's report of what it shows, or null while it does not answer.
    Value report() {
        platform::Value request;
        request.setObject("event", entry::reportStateEvent);
        auto sent = InstanceChannel::sendToRunningInstance(request, 5);
        return sent.status == InstanceChannel::SendStatus::delivered ? sent.reply["result"]
                                                                     : Value();
    }
    // Keeps the program's standard error read, so that its log never blocks it.
    void drain() { program->waitForOutput("\x07", 0.02); }

    // Waits until the report satisfies `done`; the last report and the log say why not.
    bool waitFor(const std::function<bool(const Value&)>& done, const std::string& what,
                 double seconds = 20) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            drain();
            last = report();
            if (!last.isNull() && done(last))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        picture("failed-" + std::to_string(++failures));
        ADD_FAILURE() << "never: " << what << "\nlast report:\n"
                      << last.toPropertyList(platform::PropertyListFormat::XML) << "\nlog tail:\n"
                      << tail(program->errorOutput());
        return false;
    }
    static std::string tail(const std::string& text) {
        return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }

    // Every view of the report that `match` takes, front window first.
    static std::vector<Shown> find(const Value& state,
                                   const std::function<bool(const Shown&)>& match) {
        std::vector<Shown> found;
        if (const auto* windows = state["windows"].array())
            for (const Value& window : *windows)
                if (const auto* views = window["views"].array())
                    for (const Value& view : *views) {
                        Shown shown = shownFrom(view, window["title"].stringValue());
                        shown.sheet = window["sheet"].boolValue();
                        if (match(shown))
                            found.push_back(std::move(shown));
                    }
        return found;
    }
    static std::optional<Shown> first(const Value& state,
                                      const std::function<bool(const Shown&)>& match) {
        auto found = find(state, match);
        return found.empty() ? std::nullopt : std::optional<Shown>(found.front());
    }
    static auto button(const std::string& title) {
        return [title](const Shown& s) { return s.kind == "button" && s.text == title; };
    }
    static auto field(const std::string& placeholder) {
        return [placeholder](const Shown& s) {
            return s.kind == "textField" && s.placeholder == placeholder;
        };
    }
    static auto textHolding(const std::string& words) {
        return [words](const Shown& s) { return s.text.find(words) != std::string::npos; };
    }
    static bool hasWindow(const Value& state, const std::string& title) {
        if (const auto* windows = state["windows"].array())
            for (const Value& window : *windows)
                if (window["title"].stringValue() == title)
                    return true;
        return false;
    }
    // The window of the report that `match` takes, front first.
    static std::optional<Value> windowWhere(const Value& state,
                                            const std::function<bool(const Value&)>& match) {
        if (const auto* windows = state["windows"].array())
            for (const Value& window : *windows)
                if (match(window))
                    return window;
        return std::nullopt;
    }
    static auto windowTitled(const std::string& title) {
        return [title](const Value& window) { return window["title"].stringValue() == title; };
    }
    static auto windowShowing(const std::function<bool(const Shown&)>& match) {
        return [match](const Value& window) {
            if (const auto* views = window["views"].array())
                for (const Value& view : *views)
                    if (match(shownFrom(view, window["title"].stringValue())))
                        return true;
            return false;
        };
    }
    // The server's view, not the program's: the window `match` takes is the front one of the
    // program's ordinary windows and has the keyboard.
    bool inFrontWithTheKeyboard(const std::function<bool(const Value&)>& match,
                                const std::string& what) {
        const platform::x11::WindowManager screen(input.display());
        return waitFor(
            [&](const Value& state) {
                const auto window = windowWhere(state, match);
                if (!window)
                    return false;
                const auto id = static_cast<unsigned long>((*window)["nativeWindow"].integerValue());
                XSync(input.display(), 0);
                if (!id || screen.focusedWindow() != id)
                    return false;
                // The program's windows of the ordinary level (not toasts, menus or lists).
                std::vector<unsigned long> ours;
                if (const auto* windows = state["windows"].array())
                    for (const Value& w : *windows)
                        if (w["level"].integerValue() == 0 || w["sheet"].boolValue())
                            ours.push_back(static_cast<unsigned long>(w["nativeWindow"].integerValue()));
                const auto order = screen.stackingOrder();
                for (auto it = order.rbegin(); it != order.rend(); ++it)
                    if (std::find(ours.begin(), ours.end(), *it) != ours.end())
                        return *it == id;
                return false;
            },
            what + " in front with the keyboard");
    }
    void closeAsTheManagerWould(unsigned long window) {
        sdltest::closeAsTheManagerWould(input.display(), window, managed());
    }

    // The row of an open menu whose title begins so.
    static std::optional<Shown> menuRow(const Value& state, const std::string& title) {
        if (const auto* menus = state["menus"].array())
            for (const Value& menu : *menus)
                if (const auto* rows = menu.array())
                    for (const Value& row : *rows)
                        if (row["text"].stringValue().starts_with(title))
                            return shownFrom(row, "menu");
        return std::nullopt;
    }

    // Clicks what `match` finds once it shows.
    bool clickOn(const std::function<bool(const Shown&)>& match, const std::string& what) {
        std::optional<Shown> target;
        if (!waitFor([&](const Value& state) { return (target = first(state, match)).has_value(); },
                     what + " shows"))
            return false;
        input.click(target->centreX(), target->centreY());
        return true;
    }
    // Clicks into the field and types the text in place of what it held.
    bool typeInto(const std::function<bool(const Shown&)>& match, const std::string& text,
                  const std::string& what) {
        if (!clickOn(match, what))
            return false;
        // Keys go where the keyboard is once the click has given the field the focus.
        if (!waitFor(
                [&](const Value& state) {
                    const auto field = first(state, match);
                    return field && field->focused;
                },
                what + " taking the keyboard"))
            return false;
        input.type(text);
        // What was typed shows in the field (a password as dots) before anything goes on.
        return waitFor(
            [&](const Value& state) {
                const auto field = first(state, match);
                return field && (field->text == text || field->kind == "secureField");
            },
            what + " holding \"" + text + "\"");
    }

    // The whole screen as a PNG named after the step.
    void picture(const std::string& name) {
        drain();
        std::string failure;
        EXPECT_TRUE(sdltest::saveScreenshot(server->display(), shots / (name + ".png"), failure))
            << failure;
    }

    static inline std::unique_ptr<sdltest::Xvfb> server;
    static inline std::string why;
    foundation_test::TempDir tmp;
    app_test::RuntimeFolder runtime;
    std::optional<foundation_test::ScopedEnv> runtimeEnv;
    sdltest::XTestInput input;
    sdltest::WindowManagerProcess manager;
    fs::path shots;
    std::unique_ptr<app_test::ChildProcess> program;
    Value last;
    int failures = 0;
};

TEST_P(UserDayTest, SignsInCallsChatsAndQuitsThroughTheScreen) {
    // Sign in as the demo user.
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "login"; },
                        "the login view"));
    picture("01-login");
    // The user name is the login view's first field.
    ASSERT_TRUE(typeInto([](const Shown& s) { return s.kind == "textField"; }, "alice",
                         "the user name field"));
    ASSERT_TRUE(typeInto([](const Shown& s) { return s.kind == "secureField"; }, "wonderland",
                         "the password field"));
    input.key("Return");
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "the main view after signing in"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    picture("02-signed-in");

    // Call bob, who answers; hold the call, then end it.
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s,
                         [](const Shown& v) {
                             return v.kind == "button" && v.text == "Call" && v.enabled;
                         })
                .has_value();
        },
        "the Call button enabled once the accounts are"));
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "bob", "the call entry"));
    ASSERT_TRUE(clickOn(button("Call"), "the Call button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) { return first(s, textHolding("bob@sip.lumiq.example")).has_value(); },
        "the call panel naming bob"));
    ASSERT_TRUE(clickOn(button("Hold"), "the call's Hold button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, button("Resume")).has_value(); },
                        "the held call's Resume button"));
    picture("03-call-held");
    ASSERT_TRUE(clickOn(button("End"), "the held call's End button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("Resume")).has_value(); },
                        "the call gone"));

    // Bob calls back: his call rings in a toast, whose Answer button takes it.
    platform::Value ring;
    ring.setObject("event", entry::demoNetworkEvent);
    ring.setObject("operation", "incomingCall");
    ring.setObject("address", "sip:bob@sip.lumiq.example");
    ring.setObject("displayName", "Bob Baker");
    ASSERT_EQ(InstanceChannel::sendToRunningInstance(ring, 5).reply["result"].stringValue(),
              "ringing");
    std::optional<Shown> answer;
    ASSERT_TRUE(waitFor(
        [&answer](const Value& s) {
            // The toast's button, not the call panel's (the main window's).
            for (const Shown& b : find(s, button("Answer")))
                if (b.window != "Lumiq")
                    answer = b;
            return answer.has_value();
        },
        "the ringing call's toast with its Answer button"));
    picture("04-incoming-toast");
    input.click(answer->centreX(), answer->centreY());
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, button("Hold")).has_value(); },
                        "the answered call's Hold button"));
    picture("05-incoming-answered");
    ASSERT_TRUE(clickOn(button("End"), "the answered call's End button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("Hold")).has_value(); },
                        "the answered call gone"));

    // Chat with bob: the dial button's menu offers a message to the address in the entry;
    // bob reads it and answers.
    // The address typed whole while its completions show under the field: the list never
    // takes the keyboard from the field.
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "bo", "the call entry"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, [](const Shown& v) {
                       return v.kind == "table" && v.window != "Lumiq" && v.rows > 0;
                   }).has_value();
        },
        "the call entry's completions"));
    picture("05b-completions");
    input.type("b@sip.lumiq.example");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            const auto entry = first(s, field("Enter a name or number"));
            return entry && entry->focused && entry->text == "bob@sip.lumiq.example";
        },
        "the whole address in the call entry, which keeps the keyboard"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    std::optional<Shown> dial;
    ASSERT_TRUE(
        waitFor([&dial](const Value& s) { return (dial = first(s, button("Call"))).has_value(); },
                "the Call button"));
    // The button's arrow, at its right end, opens its menu.
    input.click(dial->x + dial->width - 5, dial->centreY());
    std::optional<Shown> message;
    ASSERT_TRUE(waitFor(
        [&message](const Value& s) {
            return (message = menuRow(s, "Send Instant Message")).has_value();
        },
        "the dial menu's Send Instant Message item"));
    input.click(message->centreX(), message->centreY());
    const auto chatInput = [](const Shown& s) {
        return s.kind == "textView" && s.window != "Lumiq";
    };
    ASSERT_TRUE(inFrontWithTheKeyboard(windowShowing(chatInput), "the chat the user opened"));
    ASSERT_TRUE(clickOn(chatInput, "the chat window's input"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto shown = first(s, chatInput);
            return shown && shown->focused;
        },
        "the chat input taking the keyboard"));
    input.type("Lunch at noon?");
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s,
                         [](const Shown& v) {
                             return v.kind == "webView" &&
                                    v.text.find("Lunch at noon?") != std::string::npos &&
                                    v.text.find("Hi! Good to hear from you.") != std::string::npos;
                         })
                .has_value();
        },
        "the message and bob's answer in the transcript"));
    picture("06-chat-with-bob");

    // Add a contact in the editor, from the Contacts menu: a name and a softphone user,
    // which the editor completes with the account's domain.
    ASSERT_TRUE(
        clickOn([](const Shown& s) { return s.kind == "menuTitle" && s.text == "Contacts"; },
                "the Contacts menu's title"));
    std::optional<Shown> add;
    ASSERT_TRUE(
        waitFor([&add](const Value& s) { return (add = menuRow(s, "Add Contact")).has_value(); },
                "the Add Contact item"));
    input.click(add->centreX(), add->centreY());
    const auto inEditor = [](const std::string& placeholder) {
        return [placeholder](const Shown& s) {
            return s.kind == "textField" && s.window == "Contact" && s.placeholder == placeholder;
        };
    };
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Contact"), "the contact editor"));
    ASSERT_TRUE(typeInto(inEditor("First name"), "Ada", "the editor's first name"));
    ASSERT_TRUE(typeInto(inEditor("Last name"), "Lovelace", "the editor's last name"));
    ASSERT_TRUE(
        typeInto(inEditor("user@sip.lumiq.example"), "ada.lovelace", "the editor's new address"));
    picture("07-contact-editor");
    ASSERT_TRUE(clickOn(
        [](const Shown& s) {
            return s.kind == "button" && s.window == "Contact" && s.text == "Okay";
        },
        "the editor's Okay button"));
    ASSERT_TRUE(
        waitFor([](const Value& s) { return !hasWindow(s, "Contact"); }, "the editor closed"));

    // Filter the contact list: the new contact is in it.
    long everyone = 0;
    ASSERT_TRUE(waitFor(
        [&everyone](const Value& s) {
            const auto table = first(s, [](const Shown& v) { return v.kind == "table"; });
            everyone = table ? table->rows : 0;
            return everyone > 10;
        },
        "the contact list"));
    ASSERT_TRUE(typeInto(field("Search contacts"), "lovelace", "the contact filter"));
    ASSERT_TRUE(waitFor(
        [everyone](const Value& s) {
            const auto table = first(s, [](const Shown& v) { return v.kind == "table"; });
            return table && table->rows == 1 && table->rows < everyone;
        },
        "the contact list filtered to the new contact"));
    picture("08-contacts-filtered");

    // The row's menu, from the button at its right end that shows while the pointer is over
    // the row: a click opens it and it stays open; its first item opens the contact's editor,
    // which Ctrl+W closes.
    std::optional<Shown> list;
    ASSERT_TRUE(waitFor(
        [&list](const Value& s) {
            list = first(s, [](const Shown& v) { return v.kind == "table" && v.rows == 1; });
            return list && list->rowHeight > 0;
        },
        "the filtered list's row"));
    // The pointer comes over the row before it presses: the program sees the move first.
    input.move(list->rowX + list->rowWidth / 2, list->rowY + list->rowHeight / 2);
    input.click(list->rowX + list->rowWidth - 12, list->rowY + 11);
    std::optional<Shown> profile;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return (profile = menuRow(s, "View/Edit Profile")).has_value(); },
        "the contact row's menu open after a click on its button"));
    // It stays open after the click.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return (profile = menuRow(s, "View/Edit Profile")).has_value(); },
        "the contact row's menu still open"));
    picture("08a-contact-row-menu");
    input.click(profile->centreX(), profile->centreY());
    const auto adasEditor = [](const Value& window) {
        return window["title"].stringValue() != "Lumiq" &&
               windowShowing([](const Shown& v) {
                   return v.kind == "textField" && v.text == "Ada";
               })(window);
    };
    ASSERT_TRUE(inFrontWithTheKeyboard(adasEditor, "Ada's editor from the row's menu"));
    input.key("Control_L+w");
    ASSERT_TRUE(waitFor([&](const Value& s) { return !windowWhere(s, adasEditor); },
                        "Ada's editor closed by Ctrl+W"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window after the editor"));

    // A custom status through its sheet: typed and confirmed, then the sheet opened again and
    // closed by the window manager, which cancels it and leaves nothing modal.
    const auto openCustomStatus = [&]() {
        if (!clickOn([](const Shown& s) { return s.kind == "popUpButton"; },
                     "the presence menu's button"))
            return false;
        std::optional<Shown> custom;
        if (!waitFor(
                [&custom](const Value& s) {
                    return (custom = menuRow(s, "Set custom status")).has_value();
                },
                "the presence menu's custom status item"))
            return false;
        input.click(custom->centreX(), custom->centreY());
        return true;
    };
    const auto theSheet = [](const Value& window) { return window["sheet"].boolValue(); };
    ASSERT_TRUE(openCustomStatus());
    ASSERT_TRUE(inFrontWithTheKeyboard(theSheet, "the custom status sheet"));
    // Attached to the main window: centred on it, its top inside it.
    {
        const auto sheetFrame = (*windowWhere(last, theSheet))["frame"];
        const auto mainFrame = (*windowWhere(last, windowTitled("Lumiq")))["frame"];
        const double sheetCentre = sheetFrame["x"].doubleValue() + sheetFrame["width"].doubleValue() / 2;
        const double mainCentre = mainFrame["x"].doubleValue() + mainFrame["width"].doubleValue() / 2;
        EXPECT_NEAR(sheetCentre, mainCentre, 1.0);
        EXPECT_GE(sheetFrame["y"].doubleValue(), mainFrame["y"].doubleValue());
        EXPECT_LT(sheetFrame["y"].doubleValue(),
                  mainFrame["y"].doubleValue() + mainFrame["height"].doubleValue());
    }
    ASSERT_TRUE(typeInto(
        [](const Shown& s) { return s.kind == "textField" && s.sheet; }, "Lunch",
        "the custom status text"));
    picture("08b-custom-status");
    // Return in the field presses the sheet's default button.
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto presence = first(s, [](const Shown& v) { return v.kind == "popUpButton"; });
            return !windowWhere(s, theSheet) && presence && presence->text == "Lunch";
        },
        "the custom status set and the sheet gone"));
    ASSERT_TRUE(openCustomStatus());
    std::optional<Value> sheet;
    ASSERT_TRUE(waitFor([&](const Value& s) { return (sheet = windowWhere(s, theSheet)).has_value(); },
                        "the custom status sheet again"));
    closeAsTheManagerWould(static_cast<unsigned long>((*sheet)["nativeWindow"].integerValue()));
    ASSERT_TRUE(waitFor([&](const Value& s) { return !windowWhere(s, theSheet); },
                        "the sheet closed by the window manager"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window after the sheet"));

    // Show as busy through the presence menu.
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.kind == "popUpButton"; },
                        "the presence menu's button"));
    std::optional<Shown> busy;
    ASSERT_TRUE(waitFor([&busy](const Value& s) { return (busy = menuRow(s, "Busy")).has_value(); },
                        "the presence menu's Busy item"));
    input.click(busy->centreX(), busy->centreY());
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            const auto presence = first(s, [](const Shown& v) { return v.kind == "popUpButton"; });
            return presence && presence->text == "Busy";
        },
        "the presence shown as busy"));
    picture("09-busy");

    // Quit through the application menu.
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.kind == "menuTitle" && s.text == "Lumiq"; },
                        "the application menu's title"));
    std::optional<Shown> quit;
    ASSERT_TRUE(waitFor([&quit](const Value& s) { return (quit = menuRow(s, "Quit")).has_value(); },
                        "the Quit item"));
    input.click(quit->centreX(), quit->centreY());
    // The chat with bob is still open: the program asks first, and Okay quits.
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("All Messaging sessions will end.")).has_value();
        },
        "the question whether to end the chat"));
    picture("10-quit-question");
    ASSERT_TRUE(clickOn(button("Okay"), "the question's Okay button"));
    const auto status = program->waitForExit(20);
    ASSERT_TRUE(status) << tail(program->errorOutput());
    EXPECT_EQ(*status, 0) << tail(program->errorOutput());
}

INSTANTIATE_TEST_SUITE_P(Screens, UserDayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("UnderOpenbox")
                                               : std::string("WithoutWindowManager");
                         });

} // namespace
