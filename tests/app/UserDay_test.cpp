// A user's day with the real program on a virtual X server, once under a window manager
// (openbox) and once without one: it is started as a user starts it, gets its input only
// through the server (XTest clicks and keys), and is looked at from outside, through the
// report of what it shows that it gives over its local socket, through the server's own idea
// of which window is in front and has the keyboard, and through pictures of the screen, one
// after each step. Skipped when Xvfb or XTest cannot be had.
#include "BuildPaths.h"
#include "ChildProcess.h"
#include "ContactStoreRows.h"
#include "fixtures/PulseNullSink.h"
#include "fixtures/SlapdDirectory.h"
#include "app/core/EntryRequests.h"
#include "app/base/InstanceChannel.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/screen/SdlXvfb.h"
#include "platform/screen/WindowManagerProcess.h"
#include "platform/screen/X11WindowManager.h"
#include "platform/screen/XScreenshot.h"
#include "platform/screen/XTestInput.h"
#include "platform/system/SoundServerPulse.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include <poll.h>

// Xlib last: it defines macros (None, Bool, Status) that other headers must not see.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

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
    // A button's state (1 on) and tip, and whether it looks hovered.
    long state = 0;
    std::string toolTip;
    bool hovered = false;
    // A tab that is the one shown.
    bool selected = false;
    // A text that needs more room than its frame gives it.
    bool cut = false;
    // In a sheet.
    bool sheet = false;
    // The X window that shows it.
    unsigned long native = 0;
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
    shown.state = entry["state"].integerValue();
    shown.toolTip = entry["toolTip"].stringValue();
    shown.hovered = entry["hovered"].boolValue();
    shown.selected = entry["selected"].boolValue();
    shown.cut = entry["cut"].boolValue();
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
    }
    // Starts the program on the server, from the bundle given or the source tree's, with the
    // environment given over the test's. The desktop's opener is one of the test's own, which
    // notes each address (openedAddresses), takes its time as a loaded machine's does and finds
    // no program for it.
    void launch(const fs::path& bundle = build_paths::resourcesDir(),
                std::map<std::string, std::string> environment = {}) {
        const fs::path bin = tmp / "bin";
        if (!fs::exists(bin / "xdg-open")) {
            fs::create_directories(bin);
            foundation_test::writeFile(bin / "xdg-open",
                                      "#!/bin/sh\necho \"$1\" >> \"" + (tmp / "opened").string() +
                                          "\"\nsleep " + std::to_string(kOpenerSeconds) +
                                          "\nexit 3\n");
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        const char* path = std::getenv("PATH");
        std::map<std::string, std::string> env{{"DISPLAY", server->display()},
                                               {"SDL_VIDEODRIVER", "x11"},
                                               {"HOME", (tmp / "home").string()},
                                               {"XDG_DATA_HOME", (tmp / "data").string()},
                                               {"XDG_CONFIG_HOME", (tmp / "config").string()},
                                               {"XDG_CACHE_HOME", (tmp / "cache").string()},
                                               {"XDG_RUNTIME_DIR", runtime.path().string()},
                                               {"PATH", bin.string() + ":" + (path ? path : "")}};
        for (auto& [name, value] : environment)
            env[name] = std::move(value);
        program = std::make_unique<app_test::ChildProcess>(
            std::vector<std::string>{build_paths::binaryDir() + "/bin/lumiq", "--bundle", bundle.string()},
            env);
        ASSERT_TRUE(program->started());
    }
    static constexpr int kOpenerSeconds = 6;
    // The addresses the program handed to the desktop's opener, in order.
    std::vector<std::string> openedAddresses() const {
        std::vector<std::string> lines;
        std::istringstream in(fs::exists(tmp / "opened") ? foundation_test::readFile(tmp / "opened")
                                                          : std::string());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void TearDown() override {
        program.reset();
        // Caps Lock is the server's: a test that failed with it on leaves the next one typing
        // in lower case.
        if (input.display() && capsLocked())
            input.key("Caps_Lock");
        manager.stop();
    }
    // Whether Caps Lock is on, as the server has it.
    bool capsLocked() {
        XkbStateRec state{};
        XSync(input.display(), False);
        return XkbGetState(input.display(), XkbUseCoreKbd, &state) == Success &&
               (state.locked_mods & LockMask) != 0;
    }
    // Turns Caps Lock on or off with its key, as the user does, and waits for the server's
    // word that the lock changed (its keyboard state notice).
    bool setCapsLock(bool on) {
        Display* display = input.display();
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask,
                              XkbModifierLockMask);
        if (capsLocked() != on)
            input.key("Caps_Lock");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (capsLocked() != on) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd server{ConnectionNumber(display), POLLIN, 0};
            // A notice Xlib has already read waits in its queue, not on the connection. The
            // bound is the failure's: the wait ends at the notice.
            if (left.count() <= 0 ||
                (XQLength(display) == 0 &&
                 ::poll(&server, 1, static_cast<int>(left.count())) <= 0)) {
                ADD_FAILURE() << "Caps Lock never turned " << (on ? "on" : "off");
                return false;
            }
            for (XEvent event; XPending(display) > 0;)
                XNextEvent(display, &event);
        }
        return true;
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
    void drain() {
        if (program)
            program->waitForOutput("\x07", 0.02);
    }

    // Waits until the report satisfies `done`; the last report and the log say why not.
    bool waitFor(const std::function<bool(const Value&)>& done, const std::string& what,
                 double seconds = 60) {
        if (reached(done, seconds))
            return true;
        picture("failed-" + std::to_string(++failures));
        ADD_FAILURE() << "never: " << what << "\nlast report:\n"
                      << last.toPropertyList(platform::PropertyListFormat::XML) << "\nlog tail:\n"
                      << tail(program->errorOutput());
        return false;
    }
    // Whether the report satisfies `done` within the time, without counting a failure.
    bool reached(const std::function<bool(const Value&)>& done, double seconds) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            drain();
            last = report();
            if (!last.isNull() && done(last))
                return true;
            // The log is read while the next report is waited for.
            if (program)
                program->waitForOutput("\x07", 0.05);
        }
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
                        shown.native =
                            static_cast<unsigned long>(window["nativeWindow"].integerValue());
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

    // A link shown in any window whose address `url` takes.
    static std::optional<Shown> linkWhere(const Value& state,
                                          const std::function<bool(const std::string&)>& url) {
        if (const auto* windows = state["windows"].array())
            for (const Value& w : *windows)
                if (const auto* views = w["views"].array())
                    for (const Value& view : *views)
                        if (const auto* links = view["links"].array())
                            for (const Value& l : *links)
                                if (url(l["url"].stringValue()))
                                    return shownFrom(l, w["title"].stringValue());
        return std::nullopt;
    }
    // The row of an open menu whose title begins so.
    static std::optional<Shown> menuRow(const Value& state, const std::string& title) {
        if (const auto* menus = state["menus"].array())
            for (const Value& menu : *menus)
                if (const auto* rows = menu.array())
                    for (const Value& row : *rows)
                        if (row["text"].stringValue().starts_with(title)) {
                            Shown shown = shownFrom(row, "menu");
                            shown.native =
                                static_cast<unsigned long>(row["nativeWindow"].integerValue());
                            return shown;
                        }
        return std::nullopt;
    }

    // Clicks what `match` finds once it shows.
    // A second start of the program: it hands over to the running one and ends cleanly.
    void startAgain() {
        auto running = std::move(program);
        ASSERT_NO_FATAL_FAILURE(launch());
        const auto status = program->waitForExit(60);
        program.swap(running);
        ASSERT_TRUE(status) << tail(running->errorOutput());
        EXPECT_EQ(*status, 0) << tail(running->errorOutput());
    }
    // The window is mapped as the server sees it (a report without the window's id passes).
    bool viewable(unsigned long window) {
        if (!window)
            return true;
        // A window closed meanwhile is not viewable (the hand's connection lets its error go).
        XWindowAttributes attributes{};
        return XGetWindowAttributes(input.display(), window, &attributes) &&
               attributes.map_state == IsViewable;
    }
    // The screen's pixels (0xRRGGBB) in a rectangle of the root window, row by row; none when
    // the server could not read it.
    std::vector<unsigned long> screenPixels(int x, int y, int width, int height) {
        std::vector<unsigned long> pixels;
        XSync(input.display(), False);
        XImage* image = XGetImage(input.display(), DefaultRootWindow(input.display()), x, y,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(XGetPixel(image, column, row) & 0xffffff);
        XDestroyImage(image);
        return pixels;
    }
    bool clickOn(const std::function<bool(const Shown&)>& match, const std::string& what) {
        // The click is sent once the server shows the window and the control stays in place
        // for two reports: a window still being mapped or placed by the manager loses it.
        std::optional<Shown> target, before;
        if (!waitFor(
                [&](const Value& state) {
                    before = target;
                    target = first(state, match);
                    return target && before && target->x == before->x && target->y == before->y &&
                           viewable(target->native);
                },
                what + " shows"))
            return false;
        input.click(target->centreX(), target->centreY());
        return true;
    }
    // How a row is clicked.
    enum class Press { Left, Right, Double };
    // Clicks the middle of the first row of the table `table` finds until `done` holds: the
    // click waits for the table to stay in place for two reports on a mapped window, and is made
    // again while a window still being placed by the manager lets it go.
    bool clickFirstRowUntil(const std::function<bool(const Shown&)>& table,
                            const std::function<bool(const Value&)>& done, const std::string& what,
                            Press press = Press::Left) {
        const auto withRows = [&table](const Shown& v) {
            return table(v) && v.rows > 0 && v.rowHeight > 0;
        };
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::optional<Shown> target, before;
            if (!waitFor(
                    [&](const Value& state) {
                        before = target;
                        target = first(state, withRows);
                        return target && before && target->rowX == before->rowX &&
                               target->rowY == before->rowY && viewable(target->native);
                    },
                    what + ": the table shows"))
                return false;
            const int x = target->rowX + target->rowWidth / 2;
            const int y = target->rowY + target->rowHeight / 2;
            switch (press) {
            case Press::Left: input.click(x, y); break;
            case Press::Right: input.rightClick(x, y); break;
            case Press::Double: input.doubleClick(x, y); break;
            }
            if (reached(done, 10))
                return true;
        }
        return waitFor(done, what);
    }
    // Opens the menu of the first row of the table `table` finds (a right click, or the double
    // click that asks how to call), until the menu offers `item`.
    bool openRowMenu(const std::function<bool(const Shown&)>& table, const std::string& item,
                     Press press = Press::Right) {
        return clickFirstRowUntil(
            table, [&](const Value& s) { return menuRow(s, item).has_value(); },
            "the row's menu offering " + item, press);
    }
    // Clicks into the field and types the text in place of what it held; the field then shows
    // `shown` (the text itself when none is given).
    bool typeInto(const std::function<bool(const Shown&)>& match, const std::string& text,
                  const std::string& what, const std::optional<std::string>& shown = {}) {
        // Keys go where the keyboard is once the click has given the field the focus. A view
        // above it can still go meanwhile (a notice closing) and move the field from under the
        // click, so a click that gave no focus is made again where the field now is.
        const auto focused = [&](const Value& state) {
            const auto field = first(state, match);
            return field && field->focused;
        };
        bool taken = false;
        for (int attempt = 0; attempt < 2 && !taken; ++attempt) {
            if (!clickOn(match, what))
                return false;
            taken = reached(focused, 15);
        }
        if (!taken && !(clickOn(match, what) && waitFor(focused, what + " taking the keyboard")))
            return false;
        input.type(text);
        // What was typed shows in the field (a password as dots) before anything goes on.
        const std::string expected = shown.value_or(text);
        return waitFor(
            [&](const Value& state) {
                const auto field = first(state, match);
                return field && (field->text == expected || field->kind == "secureField");
            },
            what + " holding \"" + expected + "\"");
    }

    // The whole screen as a PNG named after the step.
    void picture(const std::string& name) {
        drain();
        std::string failure;
        EXPECT_TRUE(sdltest::saveScreenshot(server->display(), shots / (name + ".png"), failure))
            << failure;
    }

    // Right-clicks what `match` finds once it shows.
    bool rightClickOn(const std::function<bool(const Shown&)>& match, const std::string& what) {
        std::optional<Shown> target;
        if (!waitFor([&](const Value& state) { return (target = first(state, match)).has_value(); },
                     what + " shows"))
            return false;
        input.rightClick(target->centreX(), target->centreY());
        return true;
    }
    // Clicks the row of the open menu whose title begins so, once it shows.
    // The click waits for the row to stay in place for two reports on a menu the server shows:
    // a click on a menu still being mapped goes to what lies under it.
    bool chooseRow(const std::string& title) {
        std::optional<Shown> row, before;
        if (!waitFor(
                [&](const Value& s) {
                    before = row;
                    row = menuRow(s, title);
                    return row && before && row->x == before->x && row->y == before->y &&
                           viewable(row->native);
                },
                "the menu item " + title))
            return false;
        input.click(row->centreX(), row->centreY());
        return true;
    }
    // Waits until the Call button is enabled, as it is once the accounts are.
    bool callButtonEnabled() {
        return waitFor(
            [](const Value& s) {
                const auto call = first(s, button("Call"));
                return call && call->enabled;
            },
            "the Call button enabled once the accounts are");
    }
    // Opens a chat with `address` from the call entry's Call menu, once the Call button is
    // enabled, and waits for it in front with the keyboard; the chat window's title, or "".
    std::string chatFromCallEntry(const std::string& address) {
        const auto isChat = [](const Value& w) {
            return !w["sheet"].boolValue() && w["title"].stringValue().starts_with("Chat with");
        };
        if (!callButtonEnabled() || !messageFromCallEntry(address) ||
            !inFrontWithTheKeyboard(isChat, "the chat with " + address))
            return {};
        return (*windowWhere(last, isChat))["title"].stringValue();
    }
    // Types `address` into the call entry and chooses Send Instant Message from the Call
    // button's menu, which its arrow (at the button's right end) opens.
    bool messageFromCallEntry(const std::string& address) {
        std::optional<Shown> dial;
        if (!typeInto(field("Enter a name or number"), address, "the call entry") ||
            !waitFor([&dial](const Value& s) { return (dial = first(s, button("Call"))).has_value(); },
                     "the Call button"))
            return false;
        input.click(dial->x + dial->width - 5, dial->centreY());
        return chooseRow("Send Instant Message");
    }
    // A menu of the main window's menu bar, through its chevron when the title does not fit.
    bool chooseMenu(const std::string& menu, const std::string& item) {
        return openMenu(menu) && chooseRow(item);
    }
    // Opens a menu of the main window's menu bar, through its chevron when the title does not
    // fit.
    bool openMenu(const std::string& menu) {
        std::optional<Shown> title;
        if (!waitFor(
                [&](const Value& s) {
                    title = first(s, [&](const Shown& v) {
                        return v.kind == "menuTitle" && (v.text == menu || v.text == "overflow");
                    });
                    const auto named = first(s, [&](const Shown& v) {
                        return v.kind == "menuTitle" && v.text == menu;
                    });
                    if (named)
                        title = named;
                    return title.has_value();
                },
                "the menu bar"))
            return false;
        // A click on the title that opened nothing (the window still being placed) is made again.
        const auto opened = [](const Value& s) {
            return s["menus"].array() && !s["menus"].array()->empty();
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            input.click(title->centreX(), title->centreY());
            if (reached(opened, 10))
                break;
        }
        return title->text != "overflow" || chooseRow(menu);
    }
    // Shows the main window's tab, through the strip's chevron when its label does not fit.
    bool showTab(const std::string& label) {
        std::optional<Shown> tab, chevron;
        if (!waitFor(
                [&](const Value& s) {
                    tab = first(s, [&](const Shown& v) { return v.kind == "tab" && v.text == label; });
                    const auto last = find(s, [](const Shown& v) { return v.kind == "tab"; });
                    if (!last.empty())
                        chevron = first(s, [&](const Shown& v) {
                            return v.kind == "button" && v.text.empty() && v.width <= 16 &&
                                   v.x > last.back().x && std::abs(v.centreY() - last.back().centreY()) < 8;
                        });
                    return tab.has_value() || chevron.has_value();
                },
                "the tab " + label + " or the tabs' chevron"))
            return false;
        const auto selected = [&](const Value& state) {
            const auto shown = first(
                state, [&](const Shown& v) { return v.kind == "tab" && v.text == label; });
            return shown && shown->selected;
        };
        if (!tab) {
            // A tab chosen from the chevron's menu has no label in sight to be seen selected.
            input.click(chevron->centreX(), chevron->centreY());
            return chooseRow(label);
        }
        // A click while the window still changes size (a call's panel going) can miss the
        // label: one that showed no tab is made again where the label now is.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0 && !waitFor(
                                   [&](const Value& s) {
                                       return (tab = first(s, [&](const Shown& v) {
                                                   return v.kind == "tab" && v.text == label;
                                               })).has_value();
                                   },
                                   "the tab " + label))
                return false;
            input.click(tab->centreX(), tab->centreY());
            if (reached(selected, 15))
                return true;
        }
        return waitFor(selected, "the tab " + label + " shown");
    }
    // Types into the field (or password field) on the row of the label, in the window titled
    // so (the front sheet when the title is empty).
    bool typeBeside(const std::string& window, const std::string& label, const std::string& text) {
        std::optional<Shown> tag;
        const auto inWindow = [window](const Shown& v) {
            return window.empty() ? v.sheet : v.window == window;
        };
        if (!waitFor(
                [&](const Value& s) {
                    return (tag = first(s, [&](const Shown& v) {
                                return inWindow(v) && v.kind == "label" && v.text == label;
                            })).has_value();
                },
                "the label " + label))
            return false;
        const int y = tag->centreY(), x = tag->x;
        return typeInto(
            [=](const Shown& v) {
                return inWindow(v) && (v.kind == "textField" || v.kind == "secureField") &&
                       v.x > x && v.y <= y && y <= v.y + v.height;
            },
            text, "the field " + label);
    }
    // Signs in from the login view and waits for the view that comes after it.
    bool signIn(const std::string& user, const std::string& password,
                const std::string& next = "mainView") {
        if (!waitFor([](const Value& s) { return s["view"].stringValue() == "login"; },
                     "the login view"))
            return false;
        if (!typeInto([](const Shown& s) { return s.kind == "textField"; }, user,
                      "the user name field") ||
            !typeInto([](const Shown& s) { return s.kind == "secureField"; }, password,
                      "the password field"))
            return false;
        input.key("Return");
        return waitFor([next](const Value& s) { return s["view"].stringValue() == next; },
                       "the view " + next + " after signing in");
    }
    // Signs in after an earlier sign-in, whose name and password the login view still holds:
    // each field is emptied first (all of it selected, then deleted).
    bool signInAgain(const std::string& user, const std::string& password,
                     const std::string& next = "mainView") {
        if (!waitFor([](const Value& s) { return s["view"].stringValue() == "login"; },
                     "the login view"))
            return false;
        for (const std::string kind : {"textField", "secureField"}) {
            const auto match = [kind](const Shown& s) { return s.kind == kind; };
            if (!clickOn(match, "the " + kind) || !waitFor(
                                                      [&](const Value& s) {
                                                          const auto f = first(s, match);
                                                          return f && f->focused;
                                                      },
                                                      "the " + kind + " taking the keyboard"))
                return false;
            input.key("Control_L+a");
            input.key("BackSpace");
            if (!waitFor(
                    [&](const Value& s) {
                        const auto f = first(s, match);
                        return f && f->text.empty();
                    },
                    "the " + kind + " emptied"))
                return false;
        }
        return signIn(user, password, next);
    }
    // Waits until the phone is ready and the message that says so has gone again by itself:
    // the views under it move up when it goes, so they are clicked only once it has gone.
    bool phoneReady() {
        bool seen = false;
        return waitFor(
            [&](const Value& s) {
                const bool shown = first(s, [](const Shown& v) {
                                       return v.kind == "textView" &&
                                              v.text.find("The phone is ready.") != std::string::npos;
                                   }).has_value();
                seen = seen || shown;
                return seen && !shown;
            },
            "the message that the phone is ready, shown and gone");
    }
    // A call panel naming `who` whose call is established, then ended by its End button.
    bool talksToAndEnds(const std::string& who) {
        if (!waitFor(
                [who](const Value& s) {
                    return first(s, textHolding("Call Established")).has_value() &&
                           first(s, textHolding(who)).has_value();
                },
                "the call with " + who + " established"))
            return false;
        // On a loaded machine a click can reach the panel while it is still laid out after the
        // call's new state; the button is pressed again while the call goes on.
        const auto ended = [](const Value& s) { return !first(s, button("End")); };
        for (int press = 0; press < 2; ++press) {
            if (!clickOn(button("End"), "the call's End button"))
                return false;
            if (reached(ended, 20))
                return true;
        }
        if (!clickOn(button("End"), "the call's End button"))
            return false;
        return waitFor(ended, "the call ended");
    }

    // Quits with Ctrl+Q and starts the program again the moment the one before stops
    // answering, while it still ends; the one ending joins `ending`.
    void quitAndStartAgain(std::vector<std::unique_ptr<app_test::ChildProcess>>& ending) {
        ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
        input.key("Control_L+q");
        // The program stops answering first and ends after: the next start comes between.
        const auto start = std::chrono::steady_clock::now();
        while (!report().isNull()) {
            drain();
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
                << "the program still answers after Quit";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ending.push_back(std::move(program));
        ASSERT_NO_FATAL_FAILURE(launch());
    }
    static bool isTroubleshooting(const Value& window) {
        return window["title"].stringValue().starts_with("Troubleshooting");
    }
    // Help, Troubleshooting..., then the window's Devices pane.
    bool openDevicesPane() {
        return chooseMenu("Help", "Troubleshooting...") &&
               inFrontWithTheKeyboard(isTroubleshooting, "the Troubleshooting window") &&
               clickOn([](const Shown& s) { return s.kind == "toolbarItem" && s.text == "Devices"; },
                       "the Devices pane's toolbar item");
    }
    // Opens the custom status sheet from the presence menu.
    bool openCustomStatus() {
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
    }
    static bool presenceReads(const Value& state, const std::string& text) {
        const auto presence = first(state, [](const Shown& v) { return v.kind == "popUpButton"; });
        return presence && presence->text == text;
    }

    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Frame&) const = default;
    };
    static std::string describe(const Frame& f) {
        return std::to_string(f.x) + "," + std::to_string(f.y) + " " + std::to_string(f.width) +
               "x" + std::to_string(f.height);
    }
    // The client area of the report's window as the server has it (all zero while it does not
    // show).
    Frame onScreen(const std::optional<Value>& window) {
        Frame frame;
        const auto id = window ? static_cast<unsigned long>((*window)["nativeWindow"].integerValue()) : 0;
        XWindowAttributes attributes{};
        ::Window child = 0;
        if (id && viewable(id) && XGetWindowAttributes(input.display(), id, &attributes) &&
            XTranslateCoordinates(input.display(), id, DefaultRootWindow(input.display()), 0, 0,
                                  &frame.x, &frame.y, &child))
            frame = {frame.x, frame.y, attributes.width, attributes.height};
        return frame;
    }
    // The whole of a window as the server draws it: under a manager, the frame the manager
    // puts round it (its title bar and borders), else the window itself; all zero while it
    // does not show.
    Frame framedOnScreen(unsigned long id) {
        Frame frame;
        if (!id || !viewable(id))
            return frame;
        ::Display* display = input.display();
        const ::Window root = DefaultRootWindow(display);
        ::Window top = id;
        for (;;) {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count))
                return frame;
            if (children)
                XFree(children);
            if (!parent || parent == root)
                break;
            top = parent;
        }
        XWindowAttributes attributes{};
        ::Window child = 0;
        if (XGetWindowAttributes(display, top, &attributes) &&
            XTranslateCoordinates(display, top, root, 0, 0, &frame.x, &frame.y, &child))
            frame = {frame.x, frame.y, attributes.width + 2 * attributes.border_width,
                     attributes.height + 2 * attributes.border_width};
        return frame;
    }
    // The main window's client area as the server has it (all zero while it does not show).
    Frame mainWindowOnScreen(const Value& state) {
        return onScreen(windowWhere(state, windowTitled("Lumiq")));
    }

    // The engine's store, which holds the contacts, in the program's data folder (empty while
    // there is none).
    fs::path contactStore() const {
        if (fs::exists(tmp / "data"))
            for (const auto& entry : fs::recursive_directory_iterator(tmp / "data"))
                if (entry.path().filename() == "engine.sqlite")
                    return entry.path();
        return {};
    }
    // What `match` takes, in a sheet.
    static auto inSheet(const std::function<bool(const Shown&)>& match) {
        return [match](const Shown& v) { return v.sheet && match(v); };
    }
    // A vCard file of `count` people, each with a mobile number, in the test's folder.
    fs::path manyCards(int count) {
        std::string cards;
        for (int i = 0; i < count; ++i)
            cards += "BEGIN:VCARD\nVERSION:3.0\nFN:Person " + std::to_string(i) +
                     "\nTEL;TYPE=CELL:+1 555 " + std::to_string(1000000 + i) + "\nEND:VCARD\n";
        const fs::path file = tmp / "many.vcf";
        foundation_test::writeFile(file, cards);
        return file;
    }
    // Contacts > Import Contacts..., the vCard file chosen in the sheet and Import clicked,
    // until the progress sheet offers its Cancel.
    bool startCardImport(const fs::path& file) {
        return chooseMenu("Contacts", "Import Contacts...") &&
               clickOn(inSheet([](const Shown& v) { return v.kind == "popUpButton"; }),
                       "the import's format") &&
               chooseRow("vCard file") &&
               typeInto(inSheet([](const Shown& v) { return v.kind == "textField"; }),
                        file.string(), "the import's file") &&
               clickOn(inSheet(button("Import")), "Import") &&
               waitFor(
                   [&](const Value& s) {
                       return first(s, inSheet(button("Cancel"))) &&
                              !first(s, inSheet(button("Import")));
                   },
                   "the import's progress");
    }

    // The Preferences window, whichever pane it shows.
    static bool preferencesWindow(const Value& w) {
        return w["title"].stringValue().starts_with("Preferences");
    }
    // Preferences opened with Ctrl+, and in front with the keyboard.
    bool opensPreferences() {
        input.key("Control_L+comma");
        return inFrontWithTheKeyboard(preferencesWindow, "the Preferences window");
    }
    // Preferences opened and the toolbar item of its pane `pane` clicked.
    bool opensPreferencesPane(const std::string& pane) {
        return opensPreferences() &&
               clickOn([&](const Shown& s) { return s.kind == "toolbarItem" && s.text == pane; },
                       "the " + pane + " pane's toolbar item");
    }
    // Preferences > Accounts' pop-up of the account for calls (the + menu is the one without
    // a title) clicked.
    bool clicksThePreferredAccountPopUp() {
        return clickOn(
            [](const Shown& s) {
                return s.kind == "popUpButton" && s.window == "Preferences - Accounts" &&
                       !s.text.empty();
            },
            "the preferred account's pop-up");
    }
    // The emergency address sheet opened with Add... once the addresses on file have been
    // fetched, and an address in Chicago on `street` typed in.
    bool fillsANewAddress(const std::string& street) {
        return waitFor(
                   [](const Value& s) {
                       const auto add = first(s, button("Add..."));
                       return add && add->enabled &&
                              !first(s, textHolding("Retrieving saved addresses"));
                   },
                   "the addresses on file fetched") &&
               clickOn(button("Add..."), "the Add... button") &&
               inFrontWithTheKeyboard([](const Value& w) { return w["sheet"].boolValue(); },
                                      "the address sheet") &&
               typeBeside("", "Street:", street) && typeBeside("", "City:", "Chicago") &&
               typeBeside("", "ZIP:", "60611");
    }
    // `typed` called from the main window's call entry with Return, until the call with `party`
    // is established.
    bool callsFromTheEntry(const std::string& typed, const std::string& party) {
        if (!typeInto(field("Enter a name or number"), typed, "the call entry"))
            return false;
        input.key("Return");
        return waitFor(
            [&](const Value& s) {
                return first(s, textHolding("Call Established")).has_value() &&
                       first(s, textHolding(party)).has_value();
            },
            "the call with " + party + " established");
    }
    // The call panel's "..." button, enabled, clicked.
    bool clicksTheCallPanelsMenuButton() {
        return clickOn(
            [](const Shown& v) { return v.window == "Lumiq" && button("\u2026")(v) && v.enabled; },
            "the call panel's ... button");
    }
    // Preferences > Directory set to search the LDAP server `directory` on demand, and closed.
    bool searchesDirectory(const slapd_fixture::Server& directory, const std::string& shot) {
        if (!opensPreferencesPane("Directory") ||
            !waitFor([](const Value& s) { return hasWindow(s, "Preferences - Directory"); },
                     "the Directory pane") ||
            !waitFor(
                [](const Value& s) {
                    return first(s, [](const Shown& v) {
                               return v.kind == "popUpButton" && v.text == "LDAP";
                           }).has_value();
                },
                "the LDAP method") ||
            !typeBeside("Preferences - Directory", "LDAP server:", directory.url()) ||
            !typeBeside("Preferences - Directory", "Root DN:", slapd_fixture::Server::base) ||
            !clickOn(button("Search on demand"), "the on-demand search"))
            return false;
        picture(shot);
        input.key("Control_L+w");
        return waitFor([](const Value& s) { return !hasWindow(s, "Preferences - Directory"); },
                       "Preferences closed");
    }
    // The Directory tab searched for `words`, until its table shows the results grouped by
    // department (a group's row, then its people); `results` is that table as the report has it.
    bool directoryFinds(const std::string& words, std::optional<Value>& results) {
        if (!showTab("Directory"))
            return false;
        const auto search = [](const Shown& s) {
            return s.kind == "textField" && s.window == "Lumiq" &&
                   s.placeholder.starts_with("Search") &&
                   s.placeholder.find("contacts") == std::string::npos;
        };
        if (!typeInto(search, words, "the directory's search field"))
            return false;
        input.key("Return");
        return waitFor(
            [&](const Value& s) {
                if (auto found = directoryResults(s))
                    results = std::move(found);
                return results.has_value();
            },
            "the people found");
    }
    // The table of the report that shows a row below its first, as the Directory tab's does
    // with what a search found.
    static std::optional<Value> directoryResults(const Value& s) {
        std::optional<Value> results;
        if (const auto* windows = s["windows"].array())
            for (const Value& w : *windows)
                if (const auto* views = w["views"].array())
                    for (const Value& v : *views)
                        if (v["kind"].stringValue() == "table" && v["rowsShown"].array() &&
                            v["rowsShown"].array()->size() >= 2)
                            results = v;
        return results;
    }
    // The directory entry's row (below its department's) right-clicked once it stays in place,
    // again while a click opens no menu: where the last click was made, nullopt when the row
    // does not stay in place.
    std::optional<std::pair<int, int>> rightClicksTheDirectoryEntry() {
        int x = 0, y = 0;
        for (int attempt = 0; attempt < 5 && !menuRow(last, "Call"); ++attempt) {
            std::optional<Value> row, before;
            if (!waitFor(
                    [&](const Value& s) {
                        before = row;
                        row.reset();
                        if (const auto results = directoryResults(s))
                            row = (*results)["rowsShown"][1];
                        return row && before &&
                               (*row)["y"].doubleValue() == (*before)["y"].doubleValue() &&
                               (*row)["x"].doubleValue() == (*before)["x"].doubleValue();
                    },
                    "the entry's row in place"))
                return std::nullopt;
            x = static_cast<int>((*row)["x"].doubleValue() + (*row)["width"].doubleValue() / 3);
            y = static_cast<int>((*row)["y"].doubleValue() + (*row)["height"].doubleValue() / 2);
            input.rightClick(x, y);
            reached([](const Value& s) { return menuRow(s, "Call").has_value(); }, 10);
        }
        return std::pair{x, y};
    }

    // A row of an open menu as the report has it.
    struct Row {
        std::string text, menu, submenu;
        // The row of the menu before that this one opens beside, for a submenu.
        std::string openedFrom;
        bool enabled = true, lit = false, opens = false;
        Shown where;
    };
    // The open menus, outermost first, each as its rows.
    static std::vector<std::vector<Row>> levels(const Value& s) {
        std::vector<std::vector<Row>> out;
        if (const auto* menus = s["menus"].array())
            for (const Value& menu : *menus) {
                std::vector<Row> rows;
                if (const auto* items = menu.array())
                    for (const Value& item : *items) {
                        Row row;
                        row.text = item["text"].stringValue();
                        row.menu = item["menu"].stringValue();
                        row.openedFrom = item["openedFrom"].stringValue();
                        row.opens = !item["submenu"].isNull();
                        row.submenu = item["submenu"].stringValue();
                        row.enabled = item["enabled"].boolValue();
                        row.lit = item["highlighted"].boolValue();
                        row.where = shownFrom(item, "menu");
                        rows.push_back(std::move(row));
                    }
                out.push_back(std::move(rows));
            }
        return out;
    }
    // Whether the menu `below` is the submenu of the row `row`.
    static bool opensBeside(const std::vector<Row>& below, const Row& row) {
        return row.opens && !below.empty() && below.front().menu == row.submenu &&
               below.front().openedFrom == row.text;
    }
    // The pointer glides from where it is (pointerX, pointerY) in small steps at a hand's
    // pace.
    void glide(int x, int y) {
        input.glide(pointerX, pointerY, x, y);
        pointerX = x;
        pointerY = y;
    }
    // The menus open lead from the outermost to the row lit at `depth`, titled `text`: each
    // level below is its lit row's submenu, and nothing opens deeper than that row's submenu.
    static bool restsOn(const Value& s, std::size_t depth, const std::string& text) {
        const auto open = levels(s);
        if (open.size() <= depth || open.size() > depth + 2)
            return false;
        for (std::size_t level = 0; level < open.size(); ++level) {
            const Row* lit = nullptr;
            int count = 0;
            for (const Row& row : open[level])
                if (row.lit) {
                    lit = &row;
                    ++count;
                }
            if (level <= depth && (count != 1 || (level == depth && lit->text != text)))
                return false;
            if (level + 1 < open.size() && (!lit || !opensBeside(open[level + 1], *lit)))
                return false;
        }
        return true;
    }
    // Walks the enabled rows of the open menu at `depth` top to bottom, into each submenu and
    // its rows and back, checking at each rest that only the row under the pointer is lit and
    // only its submenu open; each row rested on joins `walked`.
    bool walkMenu(std::size_t depth, const std::string& path) {
        const std::vector<Row> rows = levels(last).at(depth);
        for (const Row& row : rows) {
            if (!row.enabled)
                continue;
            const std::string way = path + " > " + row.text;
            glide(row.where.centreX(), row.where.centreY());
            if (!waitFor([&](const Value& s) { return restsOn(s, depth, row.text); },
                         way + " lit under the pointer, with only its own submenu beside it"))
                return false;
            walked.push_back(way);
            const auto open = levels(last);
            if (!row.opens || open.size() < depth + 2)
                continue;
            // Right into the submenu along the row, onto the submenu's row there.
            const Row& target = open[depth + 1].front();
            glide(target.where.x + 12, pointerY);
            if (!waitFor(
                    [&](const Value& s) {
                        const auto now = levels(s);
                        if (now.size() < depth + 2 || !opensBeside(now[depth + 1], row))
                            return false;
                        const auto lit = [](const Row& r) { return r.lit; };
                        const auto litRow = std::find_if(now[depth].begin(), now[depth].end(), lit);
                        return std::count_if(now[depth].begin(), now[depth].end(), lit) == 1 &&
                               litRow->text == row.text;
                    },
                    way + "'s submenu kept as the pointer moves into it"))
                return false;
            if (!walkMenu(depth + 1, way))
                return false;
        }
        return true;
    }
    bool closeMenus() {
        for (int press = 0; press < 5 && !levels(last).empty(); ++press) {
            input.key("Escape");
            reached([&](const Value& s) { return levels(s).empty(); }, 10);
        }
        return waitFor([&](const Value& s) { return levels(s).empty(); }, "the menus closed");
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
    // Where glide left the pointer, and the menu rows walkMenu rested on.
    int pointerX = 0, pointerY = 0;
    std::vector<std::string> walked;
};

TEST_P(UserDayTest, SignsInCallsChatsAndQuitsThroughTheScreen) {
    ASSERT_NO_FATAL_FAILURE(launch());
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
    ASSERT_TRUE(callButtonEnabled());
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

// The rest of the day as the demo user: an account added in Preferences, a call back from
// History, a favourite called by a double click and a call from a link of the web tab.
TEST_P(UserDayTest, AddsAnAccountAndCallsFromHistoryFavouritesAndTheWebTab) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());

    // Preferences (Ctrl+,), Accounts: a SIP account from the + menu, filled in its sheet.
    ASSERT_TRUE(opensPreferencesPane("Accounts"));
    ASSERT_TRUE(waitFor([](const Value& s) { return hasWindow(s, "Preferences - Accounts"); },
                        "the Accounts pane"));
    const auto accounts = [](const Shown& s) {
        return s.kind == "table" && s.window == "Preferences - Accounts";
    };
    ASSERT_TRUE(clickOn(
        [](const Shown& s) {
            return s.kind == "popUpButton" && s.window == "Preferences - Accounts" && s.text.empty();
        },
        "the Accounts pane's + menu"));
    ASSERT_TRUE(chooseRow("New SIP Account..."));
    const auto theSheet = [](const Value& window) { return window["sheet"].boolValue(); };
    ASSERT_TRUE(inFrontWithTheKeyboard(theSheet, "the account sheet"));
    ASSERT_TRUE(typeBeside("", "Account name:", "Office"));
    ASSERT_TRUE(typeBeside("", "User ID:", "carol"));
    ASSERT_TRUE(typeBeside("", "Domain:", "sip.lumiq.example"));
    ASSERT_TRUE(typeBeside("", "Password:", "pw-1234"));
    picture("acc-01-account-sheet");
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.sheet && s.kind == "button" && s.text == "Okay"; },
                        "the account sheet's Okay button"));
    // The pane lists it, and with two accounts for calls it asks which one calls.
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table = first(s, accounts);
            return !windowWhere(s, theSheet) && table && table->rows == 3 &&
                   first(s, textHolding("Preferred account for calls:"));
        },
        "the new account in the list and the choice of the account for calls"));
    ASSERT_TRUE(clicksThePreferredAccountPopUp());
    ASSERT_TRUE(waitFor([](const Value& s) { return menuRow(s, "Office").has_value(); },
                        "the new account offered for calls"));
    picture("acc-02-account-added");
    input.key("Escape");
    ASSERT_TRUE(waitFor([](const Value& s) { return !menuRow(s, "Office"); }, "the pop-up closed"));
    input.key("Control_L+w");
    ASSERT_TRUE(waitFor([&](const Value& s) { return !windowWhere(s, preferencesWindow); },
                        "Preferences closed by Ctrl+W"));

    // A call to carol, ended; History calls her back from its row's menu.
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "carol", "the call entry"));
    input.key("Return");
    ASSERT_TRUE(talksToAndEnds("carol@sip.lumiq.example"));
    ASSERT_TRUE(showTab("History"));
    std::optional<Shown> history;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            history = first(s, [](const Shown& v) { return v.kind == "table" && v.rows > 0; });
            return history && first(s, field("Search history")) && history->rowHeight > 0;
        },
        "the History tab listing the call"));
    ASSERT_TRUE(openRowMenu([](const Shown& v) { return v.kind == "table" && v.rows > 0; }, "Call"));
    picture("acc-03-history-menu");
    ASSERT_TRUE(chooseRow("Call"));
    ASSERT_TRUE(talksToAndEnds("carol@sip.lumiq.example"));

    // Dave made a favourite from his row's menu, then called by a double click in Favorites.
    ASSERT_TRUE(showTab("Contacts"));
    ASSERT_TRUE(typeInto(field("Search contacts"), "Dave", "the contact filter"));
    std::optional<Shown> list;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            list = first(s, [](const Shown& v) { return v.kind == "table" && v.rows == 1; });
            return list && list->rowHeight > 0;
        },
        "the contact list filtered to Dave"));
    ASSERT_TRUE(openRowMenu([](const Shown& v) { return v.kind == "table" && v.rows == 1; },
                            "Add to Favorites"));
    ASSERT_TRUE(chooseRow("Add to Favorites"));
    ASSERT_TRUE(showTab("Favorites"));
    std::optional<Shown> favourites;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            favourites = first(s, [](const Shown& v) { return v.kind == "table" && v.rows == 1; });
            return favourites && first(s, field("Search favorites")) && favourites->rowHeight > 0;
        },
        "Dave alone in the Favorites tab"));
    picture("acc-04-favourites");
    ASSERT_TRUE(openRowMenu([](const Shown& v) { return v.kind == "table" && v.rows == 1; }, "Call",
                            Press::Double));
    // Dave has several numbers: the double click asks how and which, as the call button does.
    ASSERT_TRUE(chooseRow("Call"));
    std::optional<Shown> number;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            number.reset();
            if (const auto* menus = s["menus"].array())
                for (const Value& menu : *menus)
                    if (const auto* rows = menu.array())
                        for (const Value& row : *rows)
                            if (row["text"].stringValue().find("dave@sip.lumiq.example") !=
                                std::string::npos)
                                number = shownFrom(row, "menu");
            return number.has_value() || first(s, textHolding("dave@sip.lumiq.example"));
        },
        "Dave's number offered or called"));
    if (number)
        input.click(number->centreX(), number->centreY());
    ASSERT_TRUE(talksToAndEnds("dave@sip.lumiq.example"));

    // The web tab's link calls Carol Chen.
    ASSERT_TRUE(showTab("Portal"));
    std::optional<Shown> link;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            link = linkWhere(s, [](const std::string& url) {
                return url.starts_with("placecall:") && url.find("carol@") != std::string::npos;
            });
            return link.has_value();
        },
        "the web tab's link that calls Carol"));
    picture("acc-05-web-tab");
    input.click(link->x + 4, link->centreY());
    ASSERT_TRUE(talksToAndEnds("Carol Chen"));
    picture("acc-06-done");
}

// A line that needs an emergency address: the first sign-in registers one through the address
// sheet and the disclaimer; the next confirms it before the main view.
TEST_P(UserDayTest, RegistersAndConfirmsTheEmergencyAddressAtSignIn) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("emma", "firstaid", "e911provision"));
    // A street without its house number: the error names the field as the sheet labels it.
    ASSERT_TRUE(fillsANewAddress("Lake Shore Drive"));
    const auto theSheet = [](const Value& window) { return window["sheet"].boolValue(); };
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.sheet && s.text == "Add" && s.enabled; },
                        "the sheet's Add button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("- Street must begin with the house number.")).has_value();
        },
        "the error naming the street"));
    EXPECT_FALSE(first(last, textHolding("Address 1")));
    picture("e911-00-street-error");
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.sheet && s.kind == "button" && s.text == "OK"; },
                        "the error's OK button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, textHolding("house number")); },
                        "the error gone"));
    // A suite too, so that the address takes three lines; back into the street from that
    // field, which selects what it holds.
    ASSERT_TRUE(typeBeside("", "Suite, floor:", "Suite 4"));
    input.key("Shift_L+Tab");
    input.type("221 Lake Shore Drive");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, [](const Shown& v) {
                       return v.sheet && v.kind == "textField" && v.text == "221 Lake Shore Drive";
                   }).has_value();
        },
        "the street typed again whole"));
    picture("e911-01-address-sheet");
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.sheet && s.text == "Add" && s.enabled; },
                        "the sheet's Add button"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto next = first(s, button("Next"));
            const auto table = first(s, [](const Shown& v) { return v.kind == "table"; });
            return !windowWhere(s, theSheet) && table && table->rows == 1 && next && next->enabled;
        },
        "the address listed and Next enabled"));
    ASSERT_TRUE(clickOn(button("Next"), "the Next button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "e911disclaimer"; },
                        "the disclaimer"));
    ASSERT_TRUE(clickOn(button("Accept"), "the disclaimer's Accept button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "the main view after the disclaimer"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));

    // Signed out and in again: the address on file is confirmed first.
    ASSERT_TRUE(chooseMenu("Lumiq", "Logout"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "login"; },
                        "the login view after signing out"));
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.kind == "button" && s.text == "Login" && s.enabled; },
                        "the Login button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) { return s["view"].stringValue() == "e911addressConfirmation"; },
        "the question whether the address on file still holds"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    // The whole question shows, its last line above the buttons and its first below the
    // window's top.
    const auto questionWhole = [](const Value& s) {
        const auto question = first(s, textHolding("the next time you sign in."));
        const auto yes = first(s, button("Yes"));
        const auto no = first(s, button("No"));
        const auto window = windowWhere(s, windowTitled("Lumiq"));
        if (!question || !yes || !no || !window)
            return false;
        const double top = (*window)["frame"]["y"].doubleValue();
        return question->y + question->height <= std::min(yes->y, no->y) && question->y >= top &&
               question->height >= 60;
    };
    ASSERT_TRUE(waitFor(questionWhole, "the whole question above the No and Yes buttons"));
    picture("e911-02-confirmation");
    ASSERT_TRUE(clickOn(button("Yes"), "the Yes button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "the main view after the confirmation"));
    picture("e911-03-signed-in");

    // Again, answering No, then OK on the disclaimer: the main view comes, and the answer goes
    // to the demo's service, not to the desktop's opener, which would fail on it.
    ASSERT_TRUE(chooseMenu("Lumiq", "Logout"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "login"; },
                        "the login view after signing out"));
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.kind == "button" && s.text == "Login" && s.enabled; },
                        "the Login button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) { return s["view"].stringValue() == "e911addressConfirmation"; },
        "the question whether the address on file still holds"));
    ASSERT_TRUE(waitFor(questionWhole, "the whole question above the buttons again"));
    ASSERT_TRUE(clickOn(button("No"), "the No button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "e911disclaimer"; },
                        "the disclaimer after No"));
    ASSERT_TRUE(clickOn(button("OK"), "the disclaimer's OK button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "the main view after the disclaimer"));
    ASSERT_TRUE(phoneReady());
    EXPECT_TRUE(openedAddresses().empty()) << openedAddresses().front();
    EXPECT_FALSE(first(last, textHolding("could not be opened")));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "the main view"));
    EXPECT_NE(program->errorOutput().find("Emergency service: the disclaimer answered"),
              std::string::npos);
    picture("e911-04-disclaimer-answered");
}

// What a new user is told is what happens: no word of disabled accounts while they sign in; a
// device test on a machine without a sound server that says nothing was heard or played; the
// help that says at once that it is on its way while the desktop's opener takes its time, the
// window answering meanwhile; a custom status that stays through a quit and quick restarts.
TEST_P(UserDayTest, SaysWhatHappensAndKeepsACustomStatusThroughQuickRestarts) {
    ASSERT_NO_FATAL_FAILURE(launch(build_paths::resourcesDir(),
                                   {{"PULSE_SERVER", "unix:" + (tmp / "no-sound").string()}}));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "login"; },
                        "the login view"));
    ASSERT_TRUE(typeInto([](const Shown& s) { return s.kind == "textField"; }, "alice",
                         "the user name field"));
    ASSERT_TRUE(typeInto([](const Shown& s) { return s.kind == "secureField"; }, "wonderland",
                         "the password field"));
    input.key("Return");
    std::vector<std::string> said;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            if (const auto disabled = first(s, textHolding("No accounts are enabled")))
                said.push_back(disabled->text);
            return s["view"].stringValue() == "mainView" &&
                   first(s, textHolding("The phone is ready.")).has_value();
        },
        "the phone ready after signing in"));
    EXPECT_TRUE(said.empty()) << "while the accounts signed in: " << said.front();
    ASSERT_TRUE(phoneReady());

    // The device test, with nothing to play on or listen to.
    ASSERT_TRUE(openDevicesPane());
    const auto troubleshooting = isTroubleshooting;
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("No sound input device: nothing was heard.")).has_value();
        },
        "the microphone's test saying nothing was heard"));
    ASSERT_TRUE(clickOn(button("Play"), "the Play button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("No sound output device: nothing was played.")) &&
                   first(s, button("Play"));
        },
        "the speakers' test saying nothing was played"));
    EXPECT_FALSE(first(last, textHolding("Your speakers work.")));
    EXPECT_FALSE(first(last, textHolding("Your microphone works.")));
    picture("told-01-devices");
    input.key("Control_L+w");
    ASSERT_TRUE(waitFor([&](const Value& s) { return !windowWhere(s, troubleshooting); },
                        "the Troubleshooting window closed"));

    // The help, while the desktop's opener takes its time: said at once, the window answering;
    // the opener finding no program is told afterwards.
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    ASSERT_TRUE(chooseMenu("Help", "Lumiq Help"));
    const auto notOpened = [](const Value& s) {
        return first(s, textHolding("The address could not be opened")).has_value();
    };
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return first(s, textHolding("Opening Lumiq Help in your browser")) && !notOpened(s);
        },
        "the help said to be on its way while the opener works"));
    picture("told-02-help-on-its-way");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return notOpened(s) && !first(s, textHolding("Opening Lumiq Help in your browser"));
        },
        "the opener's failure told, the notice gone"));
    EXPECT_EQ(openedAddresses().size(), 1u);
    picture("told-03-help-not-opened");
    ASSERT_TRUE(clickOn([](const Shown& v) { return v.sheet && v.kind == "button"; },
                        "the failure sheet's button"));
    ASSERT_TRUE(waitFor([&](const Value& s) { return !notOpened(s); }, "the failure sheet gone"));

    // A custom status, then a quit and three quick starts: it stays.
    ASSERT_TRUE(openCustomStatus());
    ASSERT_TRUE(typeInto([](const Shown& s) { return s.kind == "textField" && s.sheet; },
                         "In a meeting", "the custom status text"));
    input.key("Return");
    ASSERT_TRUE(waitFor([](const Value& s) { return presenceReads(s, "In a meeting"); },
                        "the custom status set"));
    std::vector<std::unique_ptr<app_test::ChildProcess>> ending;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_NO_FATAL_FAILURE(quitAndStartAgain(ending));
        ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                            "the main view"));
        ASSERT_TRUE(waitFor([](const Value& s) { return presenceReads(s, "In a meeting"); },
                            "the custom status back"));
    }
    ASSERT_TRUE(phoneReady());
    EXPECT_TRUE(presenceReads(last, "In a meeting"));
    picture("told-04-custom-status-kept");
    for (const auto& before : ending) {
        const auto status = before->waitForExit(60);
        ASSERT_TRUE(status) << tail(before->errorOutput());
        EXPECT_EQ(*status, 0) << tail(before->errorOutput());
    }
}

// The personal address book: a person added from the + beside the filter, then blocked from
// the row's menu, which offers to unblock afterwards.
TEST_P(UserDayTest, AddsAndBlocksAPersonalContact) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("fiona", "foxglove"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(clickOn(
        [](const Shown& s) { return s.kind == "button" && s.text == "+" && s.window == "Lumiq"; },
        "the + beside the filter"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Contact"), "the book's editor"));
    ASSERT_TRUE(typeBeside("Contact", "Nickname:", "Nora"));
    ASSERT_TRUE(typeBeside("Contact", "First name:", "Nora"));
    ASSERT_TRUE(typeBeside("Contact", "Last name:", "Quist"));
    ASSERT_TRUE(typeBeside("Contact", "Softphone:", "nora@sip.lumiq.example"));
    picture("pab-01-editor");
    ASSERT_TRUE(clickOn(
        [](const Shown& s) { return s.window == "Contact" && s.kind == "button" && s.text == "Okay"; },
        "the editor's Okay button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !hasWindow(s, "Contact"); }, "the editor closed"));
    ASSERT_TRUE(typeInto(field("Search contacts"), "Quist", "the contact filter"));
    std::optional<Shown> list;
    const auto row = [&](const Value& s) {
        list = first(s, [](const Shown& v) { return v.kind == "table" && v.rows == 1; });
        return list && list->rowHeight > 0;
    };
    ASSERT_TRUE(waitFor(row, "the book filtered to the new person"));
    const auto oneRow = [](const Shown& v) { return v.kind == "table" && v.rows == 1; };
    ASSERT_TRUE(openRowMenu(oneRow, "Block this Person"));
    ASSERT_TRUE(chooseRow("Block this Person"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["menus"].array() && s["menus"].array()->empty(); },
                        "the menu closed"));
    ASSERT_TRUE(waitFor(row, "the new person still listed"));
    ASSERT_TRUE(openRowMenu(oneRow, "Unblock this Person"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return menuRow(s, "Unblock this Person").has_value() && !menuRow(s, "Block this Person");
        },
        "the row's menu offering to unblock"));
    picture("pab-02-blocked");
    input.key("Escape");
}

// The device test of the Troubleshooting window on a sound server of the test's own, whose
// virtual microphone hears what its virtual speaker plays: the chime played passes both.
TEST_P(UserDayTest, TestsTheDevicesOnAVirtualSoundServer) {
    sound_fixture::PulseNullSink sink(tmp / "pulse");
    if (!sink.running())
        GTEST_SKIP() << "no sound server of the test's own: " << sink.whyNot();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(openDevicesPane());
    const auto troubleshooting = isTroubleshooting;
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            const auto chosen = [&](const char* name) {
                return first(s, [name](const Shown& v) {
                           return v.kind == "popUpButton" && v.text == name;
                       }).has_value();
            };
            return chosen(sound_fixture::PulseNullSink::microphone) &&
                   chosen(sound_fixture::PulseNullSink::speaker);
        },
        "the virtual microphone and speaker chosen in the Devices pane"));
    // The user speaks: a tone reaches the virtual microphone, whose meter hears it.
    auto sound = platform::makeDesktopSoundServer();
    std::string whyNot;
    ASSERT_TRUE(sound->connect(&whyNot)) << whyNot;
    auto voice = sound->play(
        sound_fixture::PulseNullSink::speakerName,
        [frame = std::uint64_t{0}](float* samples, std::size_t count) mutable {
            for (std::size_t i = 0; i < count; ++i, ++frame)
                samples[i] = float(0.5 * std::sin(2 * 3.14159265 * 440 * double(frame) /
                                                  platform::SoundServer::sampleRate));
        },
        nullptr);
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, textHolding("Your microphone works.")).has_value(); },
                        "the microphone heard"));
    voice.reset();
    // The chime played on the virtual speaker.
    ASSERT_TRUE(clickOn(button("Play"), "the Play button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, textHolding("Your speakers work.")).has_value(); },
                        "the chime played on the speaker"));
    picture("devices-01-verdict");
    ASSERT_TRUE(clickOn(button("Stop"), "the Stop button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, button("Play")).has_value(); },
                        "the chime stopped"));
    ASSERT_TRUE(inFrontWithTheKeyboard(troubleshooting, "the Troubleshooting window"));
    input.key("Control_L+w");
    ASSERT_TRUE(waitFor([&](const Value& s) { return !windowWhere(s, troubleshooting); },
                        "the Troubleshooting window closed"));
}

// Casey's session turns the hosted service on: from the application menu's item she signs up
// a new number against the demo's service on the loopback interface, confirming it with the
// code the service "calls" it with (the log says which), then signs in to her own account and
// out again, each through the menu.
TEST_P(UserDayTest, SignsUpInAndOutOfTheHostedServiceFromTheMenu) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("casey", "lighthouse"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(chooseMenu("Lumiq", "Register for Corvane"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Corvane Sign In"), "the sign-in page"));
    ASSERT_TRUE(clickOn(button("No account yet? Sign up"), "the sign-up link"));
    ASSERT_TRUE(waitFor([](const Value& s) { return hasWindow(s, "Corvane Sign Up"); },
                        "the sign-up page"));
    ASSERT_TRUE(typeBeside("Corvane Sign Up", "Phone number:", "15550107777"));
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.text == "Continue" && s.enabled; },
                        "the Continue button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, textHolding("Your Corvane account")).has_value(); },
                        "the account page"));
    ASSERT_TRUE(typeBeside("Corvane Sign Up", "E-mail:", "robin@lumiq.example"));
    ASSERT_TRUE(typeBeside("Corvane Sign Up", "Repeat e-mail:", "robin@lumiq.example"));
    ASSERT_TRUE(typeBeside("Corvane Sign Up", "Password:", "nightingale"));
    ASSERT_TRUE(typeBeside("Corvane Sign Up", "Repeat password:", "nightingale"));
    ASSERT_TRUE(typeBeside("Corvane Sign Up", "First name:", "Robin"));
    ASSERT_TRUE(typeBeside("Corvane Sign Up", "Last name:", "Wren"));
    picture("hosted-01-sign-up");
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.text == "Sign Up" && s.enabled; },
                        "the Sign Up button"));
    ASSERT_TRUE(clickOn(button("Call Me Now"), "the Call Me Now button"));
    // The code the service calls the number with.
    std::string code;
    ASSERT_TRUE(waitFor(
        [&](const Value&) {
            const std::string& log = program->errorOutput();
            const std::string said = "Hosted service: calling 15550107777 with the code ";
            const auto at = log.rfind(said);
            if (at == std::string::npos)
                return false;
            const auto end = log.find_first_not_of("0123456789", at + said.size());
            code = log.substr(at + said.size(), end - at - said.size());
            return !code.empty() && end != std::string::npos;
        },
        "the service calling the number with its code"));
    ASSERT_TRUE(typeBeside("Corvane Sign Up", "Confirmation code:", code));
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.text == "Continue" && s.enabled; },
                        "the Continue button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, textHolding("Welcome to Corvane")).has_value(); },
                        "the welcome page of the new account"));
    picture("hosted-02-signed-up");
    input.key("Control_L+w");
    ASSERT_TRUE(waitFor([](const Value& s) { return !windowWhere(s, [](const Value& w) {
                            return w["title"].stringValue().starts_with("Corvane");
                        }); },
                        "the service's window closed"));

    // Signed in from the menu, which then signs out and offers sharing.
    ASSERT_TRUE(chooseMenu("Lumiq", "Register for Corvane"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Corvane Sign In"), "the sign-in page"));
    ASSERT_TRUE(typeBeside("Corvane Sign In", "E-mail:", "casey@lumiq.example"));
    ASSERT_TRUE(typeBeside("Corvane Sign In", "Password:", "corvane123"));
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.text == "Sign In" && s.enabled; },
                        "the Sign In button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !hasWindow(s, "Corvane Sign In"); },
                        "the sign-in window closed once signed in"));
    ASSERT_TRUE(openMenu("Lumiq"));
    ASSERT_TRUE(waitFor([](const Value& s) { return menuRow(s, "Share with Contacts").has_value(); },
                        "the share item below the service's"));
    ASSERT_TRUE(chooseRow("Sign out of Corvane"));
    // Signed out once the service has answered: the toolbar's button offers the service again.
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return !menuRow(s, "Sign out of Corvane") &&
                   first(s, [](const Shown& v) { return v.toolTip == "Sign-up or sign-in to Corvane"; });
        },
        "signed out of the service"));
    picture("hosted-03-signed-out");
    // Signed out, the menu offers the service again and no sharing.
    ASSERT_TRUE(chooseMenu("Lumiq", "Register for Corvane"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Corvane Sign In"), "the sign-in page again"));
}

// The portal the hosted service gives casey is her Portal tab's alone, and a page the demo
// serves: the next user on the same computer finds the program's own portal in the tab, with
// no error about a page that cannot be loaded.
TEST_P(UserDayTest, TheHostedServicesPortalIsTheTabOfItsOwnUserAlone) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto portalSays = [](const std::string& words) {
        return [words](const Value& s) {
            const auto page = first(s, [](const Shown& v) { return v.kind == "webView"; });
            return page && page->text.find(words) != std::string::npos;
        };
    };
    const auto loadError = [](const Value& s) {
        return first(s, textHolding("Error Loading Page")).has_value();
    };
    ASSERT_TRUE(signIn("casey", "lighthouse"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(chooseMenu("Lumiq", "Register for Corvane"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Corvane Sign In"), "the sign-in page"));
    ASSERT_TRUE(typeBeside("Corvane Sign In", "E-mail:", "casey@lumiq.example"));
    ASSERT_TRUE(typeBeside("Corvane Sign In", "Password:", "corvane123"));
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.text == "Sign In" && s.enabled; },
                        "the Sign In button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !hasWindow(s, "Corvane Sign In"); },
                        "the sign-in window closed once signed in"));
    ASSERT_TRUE(showTab("Portal"));
    ASSERT_TRUE(waitFor(portalSays("Your Corvane Account"), "casey's portal in her tab"));
    EXPECT_FALSE(loadError(last));
    picture("portal-01-casey");

    ASSERT_TRUE(chooseMenu("Lumiq", "Logout"));
    ASSERT_TRUE(signInAgain("bob", "builder"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(showTab("Portal"));
    ASSERT_TRUE(waitFor(portalSays("Lumiq Portal"), "the program's portal in bob's tab"));
    EXPECT_FALSE(portalSays("Corvane")(last)) << "nothing of casey's portal";
    EXPECT_FALSE(loadError(last));
    EXPECT_FALSE(windowWhere(last, [](const Value& w) { return w["sheet"].boolValue(); }))
        << "no sheet about a page that cannot be loaded";
    picture("portal-02-bob");
}

// Dave's session checks for updates and the demo's update server offers him a new version:
// put off, the menus say an update is there; taken, it is downloaded and handed to the
// desktop's opener (here one of the test's own that succeeds), and the program quits for it.
TEST_P(UserDayTest, IsOfferedAnUpdateAndInstallsItFromTheMenus) {
    const fs::path openers = tmp / "opener-that-succeeds";
    fs::create_directories(openers);
    foundation_test::writeFile(openers / "xdg-open", "#!/bin/sh\necho \"$1\" >> \"" +
                                                         (tmp / "installed").string() +
                                                         "\"\nexit 0\n");
    fs::permissions(openers / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    ASSERT_NO_FATAL_FAILURE(launch(build_paths::resourcesDir(),
                                   {{"PATH", openers.string() + ":" + (path ? path : "")}}));
    ASSERT_TRUE(signIn("dave", "diver"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(chooseMenu("Help", "Check for updates..."));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, textHolding("New version: 2.1.0")).has_value(); },
                        "the offer of the new version"));
    picture("update-01-offer");
    // Escape answers the offer as Later does, as in every question.
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Software Update"), "the offer"));
    input.key("Escape");
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, textHolding("New version:")); },
                        "the offer put off by Escape"));
    ASSERT_TRUE(openMenu("Lumiq"));
    ASSERT_TRUE(waitFor([](const Value& s) { return menuRow(s, "Update available...").has_value(); },
                        "the application menu's update item"));
    picture("update-02-menu");
    input.key("Escape");
    ASSERT_TRUE(waitFor([](const Value& s) { return !menuRow(s, "Update available..."); },
                        "the menu closed"));

    ASSERT_TRUE(chooseMenu("Help", "Update available..."));
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.kind == "button" && s.text == "Download and Install"; },
                        "the Download and Install button"));
    ASSERT_TRUE(clickOn(button("Install"), "the Install button once downloaded"));
    const auto status = program->waitForExit(60);
    ASSERT_TRUE(status.has_value()) << "the program quits for the installer";
    EXPECT_EQ(*status, 0);
    ASSERT_TRUE(fs::exists(tmp / "installed"));
    const std::string installed = foundation_test::readFile(tmp / "installed");
    EXPECT_NE(installed.find("Lumiq-2.1.0"), std::string::npos) << installed;
}

// A sign-in that meets another instance of the same user signed in elsewhere: the network
// asks first while that one is on a call (No goes back to the login, Yes signs in), refuses
// while it is on an emergency call, and says so when it logged an idle one out. Each notice
// names the program as the brand does.
TEST_P(UserDayTest, ASignInThatMeetsAnotherInstanceAsksFirstAndFollowsTheAnswer) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto sheetSays = [](const std::string& words) {
        return
            [words](const Value& s) { return first(s, inSheet(textHolding(words))).has_value(); };
    };
    const auto backAtTheLogin = [](const Value& s) {
        return s["view"].stringValue() == "login" && first(s, button("Login")) &&
               !first(s, [](const Shown& v) { return v.sheet; });
    };

    ASSERT_TRUE(signIn("gina", "deskphone", "login"));
    ASSERT_TRUE(waitFor(sheetSays("Another instance of Lumiq is on a phone call. Would you like "
                                  "to log out that other"),
                        "the question about the other instance's call"));
    picture("notice-01-another-instance-on-a-call");
    ASSERT_TRUE(clickOn(inSheet(button("No")), "No"));
    ASSERT_TRUE(waitFor(backAtTheLogin, "the login again after No, nobody signed in"));

    ASSERT_TRUE(signInAgain("gina", "deskphone", "login"));
    ASSERT_TRUE(waitFor(sheetSays("is on a phone call"), "the question again"));
    ASSERT_TRUE(clickOn(inSheet(button("Yes")), "Yes"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "gina signed in after Yes"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(chooseMenu("Lumiq", "Logout"));

    ASSERT_TRUE(signInAgain("hugo", "lifeline", "login"));
    ASSERT_TRUE(waitFor(sheetSays("Cannot log in at this time. Another instance of Lumiq is on "
                                  "an emergency phone call."),
                        "the refusal while the other instance is on an emergency call"));
    picture("notice-02-another-instance-on-an-emergency-call");
    ASSERT_FALSE(first(last, inSheet(button("Yes")))) << "nothing to choose";
    ASSERT_TRUE(clickOn(inSheet(button("Okay")), "Okay"));
    ASSERT_TRUE(waitFor(backAtTheLogin, "the login again, hugo not signed in"));

    // iris's other desk is idle: she signs in and it is logged out; later it signs in again
    // and logs this session out, which is told over the login view.
    ASSERT_TRUE(signInAgain("iris", "twodesks"));
    ASSERT_TRUE(waitFor(sheetSays("Another instance of Lumiq was automatically logged out."),
                        "the notice that the other instance was logged out"));
    picture("notice-03-another-instance-forced-out");
    ASSERT_TRUE(clickOn(inSheet(button("Okay")), "Okay"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return s["view"].stringValue() == "login" &&
                   first(s, inSheet(textHolding("You have been logged out by another instance")));
        },
        "the session logged out by the other desk, and told so", 90));
    picture("notice-04-forced-out-by-another-instance");
    ASSERT_TRUE(clickOn(inSheet(button("Okay")), "Okay"));
    ASSERT_TRUE(waitFor(backAtTheLogin, "the login after the notice"));
}

// Two programs signed in as the same user meet through the network: while the first one is on
// a call, the second one's sign-in asks; Yes signs it in, and the first one's call ends and
// it is logged out and told so.
TEST_P(UserDayTest, ASecondProgramSignedInAsTheSameUserTakesTheLineOver) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "bob", "the call entry"));
    ASSERT_TRUE(clickOn(button("Call"), "the Call button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) { return first(s, textHolding("Call Established")).has_value(); },
        "the first program's call established"));

    // The second program has a runtime and data folder of its own and the same cache.
    app_test::RuntimeFolder secondRuntime;
    auto firstProgram = std::move(program);
    ASSERT_NO_FATAL_FAILURE(
        launch(build_paths::resourcesDir(), {{"HOME", (tmp / "home2").string()},
                                             {"XDG_DATA_HOME", (tmp / "data2").string()},
                                             {"XDG_CONFIG_HOME", (tmp / "config2").string()},
                                             {"XDG_RUNTIME_DIR", secondRuntime.path().string()}}));
    runtimeEnv.emplace("XDG_RUNTIME_DIR", secondRuntime.path().string());
    ASSERT_TRUE(signIn("alice", "wonderland", "login"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, inSheet(textHolding("is on a phone call"))).has_value();
        },
        "the second program's question"));
    picture("notice-07-second-program-asks");
    ASSERT_TRUE(clickOn(inSheet(button("Yes")), "Yes"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "the second program signed in"));

    auto secondProgram = std::move(program);
    program = std::move(firstProgram);
    runtimeEnv.emplace("XDG_RUNTIME_DIR", runtime.path().string());
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return s["view"].stringValue() == "login" && !first(s, button("End")) &&
                   first(s, inSheet(textHolding("You have been logged out by another instance")));
        },
        "the first program logged out, its call over, and told why"));
    picture("notice-08-first-program-forced-out");
}

// kate's settings change on the network during her session: a notice says so at the corner
// of the screen, whole and under a caption that says what it is; the session is logged out with
// the network's words over the login, and the notice stays until she closes it.
TEST_P(UserDayTest, AConfigurationUpdateLogsTheSessionOutAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("kate", "newserver"));
    const std::string notice = "Your administrator is updating your settings.";
    const auto noticeWindow = windowShowing(textHolding(notice));
    ASSERT_TRUE(waitFor([&](const Value& s) { return windowWhere(s, noticeWindow).has_value(); },
                        "the notice of the update"));
    picture("notice-05-configuration-update-coming");
    {
        const Value window = *windowWhere(last, noticeWindow);
        std::optional<Shown> caption, text;
        for (const Value& view : *window["views"].array()) {
            const Shown v = shownFrom(view, "");
            if (v.text == "Network notification")
                caption = v;
            else if (v.text == notice)
                text = v;
        }
        ASSERT_TRUE(caption) << "the notice's caption says what it is";
        ASSERT_TRUE(text) << "the notice's text is shown as the network gave it";
        EXPECT_FALSE(caption->cut);
        EXPECT_FALSE(text->cut) << "the notice's text is shown whole";
        EXPECT_LT(caption->y, text->y) << "the caption is over the text";
        const Value& frame = window["frame"];
        EXPECT_GE(text->x, frame["x"].doubleValue());
        EXPECT_LE(text->x + text->width, frame["x"].doubleValue() + frame["width"].doubleValue());
        EXPECT_LE(text->y + text->height,
                  frame["y"].doubleValue() + frame["height"].doubleValue());
    }
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return s["view"].stringValue() == "login" &&
                   first(s, inSheet(textHolding("You have been logged out:"))) &&
                   first(s, inSheet(textHolding("Your line moved to a new server")));
        },
        "the session logged out and the reason over the login"));
    EXPECT_TRUE(windowWhere(last, noticeWindow)) << "the notice stays after the logout";
    picture("notice-06-logged-out-by-a-configuration-update");
    ASSERT_TRUE(clickOn(inSheet(button("Okay")), "Okay"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, button("Login")) && !first(s, [](const Shown& v) { return v.sheet; });
        },
        "the login, ready for the next sign-in"));
    ASSERT_TRUE(windowWhere(last, noticeWindow)) << "the notice stays until it is closed";
    ASSERT_TRUE(clickOn(button("\u00d7"), "the notice's close box"));
    ASSERT_TRUE(waitFor([&](const Value& s) { return !windowWhere(s, noticeWindow); },
                        "the notice closed"));
}

// The update offer is the session's: dave's offer, put off, leaves the application menu with
// him; carol's check finds nothing newer; mona's sign-in brings a required update at once.
TEST_P(UserDayTest, AnUpdateOfferEndsWithItsSessionAndOtherSessionsHearTheirOwnAnswer) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto applicationMenuOffersAnUpdate = [&]() -> std::optional<bool> {
        if (!openMenu("Lumiq") ||
            !waitFor([](const Value& s) { return menuRow(s, "Logout") || menuRow(s, "Quit"); },
                     "the application menu"))
            return std::nullopt;
        const bool offered = menuRow(last, "Update available...").has_value();
        input.key("Escape");
        if (!waitFor([](const Value& s) { return !menuRow(s, "Quit"); }, "the menu closed"))
            return std::nullopt;
        return offered;
    };
    ASSERT_TRUE(signIn("dave", "diver"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(chooseMenu("Help", "Check for updates..."));
    ASSERT_TRUE(waitFor(
        [](const Value& s) { return first(s, textHolding("New version: 2.1.0")).has_value(); },
        "dave's offer"));
    ASSERT_TRUE(clickOn(button("Later"), "Later"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, textHolding("New version:")); },
                        "the offer put off"));
    ASSERT_EQ(applicationMenuOffersAnUpdate(), std::optional<bool>(true));
    ASSERT_TRUE(chooseMenu("Lumiq", "Logout"));
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "login"; },
                        "the login view"));
    EXPECT_EQ(applicationMenuOffersAnUpdate(), std::optional<bool>(false)) << "at the login";

    // (One of carol's accounts fails to register: her phone never says it is ready.)
    ASSERT_TRUE(signInAgain("carol", "singer"));
    EXPECT_EQ(applicationMenuOffersAnUpdate(), std::optional<bool>(false)) << "in carol's session";
    ASSERT_TRUE(chooseMenu("Help", "Check for updates..."));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("You have the latest version of Lumiq.")).has_value();
        },
        "carol's answer: nothing newer"));
    picture("update-03-latest-version");
    ASSERT_TRUE(clickOn(button("OK"), "OK"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, textHolding("latest version")); },
                        "the answer closed"));
    EXPECT_EQ(applicationMenuOffersAnUpdate(), std::optional<bool>(false));
    ASSERT_TRUE(chooseMenu("Lumiq", "Logout"));

    ASSERT_TRUE(signInAgain("mona", "mustupdate"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("New version: 3.0.0")) && first(s, button("Quit")) &&
                   !first(s, button("Later"));
        },
        "the required update, shown unasked and without Later"));
    picture("update-04-required");
}

// nora's first download fails; the offer stays in the menus and the next one downloads.
TEST_P(UserDayTest, AFailedDownloadSaysSoAndTheOfferStaysForTheNextTry) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("nora", "slowlink"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(chooseMenu("Help", "Check for updates..."));
    ASSERT_TRUE(clickOn(button("Download and Install"), "Download and Install"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("There was a problem downloading")).has_value();
        },
        "the failed download"));
    picture("update-05-download-failed");
    ASSERT_TRUE(clickOn(button("Close"), "Close"));
    ASSERT_TRUE(
        waitFor([](const Value& s) { return !first(s, textHolding("There was a problem")); },
                "the window closed"));
    ASSERT_TRUE(chooseMenu("Help", "Update available..."));
    ASSERT_TRUE(clickOn(button("Download and Install"), "Download and Install again"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, button("Install")).has_value(); },
                        "the download done, ready to install"));
}

// bob's session pulls the call on his mobile here: it comes up as a call of its own.
TEST_P(UserDayTest, PullsTheCallOnTheMobileHere) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("bob", "builder"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(chooseMenu("Calls", "Pull Call from Mobile"));
    ASSERT_TRUE(talksToAndEnds("Call Handoff from Mobile"));
}

// milo's mobile takes his calls too: the call panel's "..." hands the call talked on to it, and
// the call leaves this phone; Calls, Pull Call from Mobile brings a call on the mobile back.
TEST_P(UserDayTest, PushesTheCallToTheMobileFromTheCallPanelAndPullsItBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("milo", "handoff"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(callsFromTheEntry("dave", "Dave Dunn"));
    ASSERT_TRUE(clicksTheCallPanelsMenuButton());
    ASSERT_TRUE(chooseRow("Pushing call to Mobile"));
    // Dave talks for minutes before he hangs up: a call gone at once went to the mobile.
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("End")); },
                        "the call gone from this phone", 20));
    picture("push-01-pushed");
    ASSERT_TRUE(chooseMenu("Calls", "Pull Call from Mobile"));
    ASSERT_TRUE(talksToAndEnds("Call Handoff from Mobile"));
}

// alice on a call with Gabriel: the call panel's "..." opens a chat with him, then a text
// message to his mobile number, each in a window of its own, while the call goes on.
TEST_P(UserDayTest, TheCallPanelsMenuOpensAChatAndATextToTheParty) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(callsFromTheEntry("gabriel", "Gabriel Silva"));
    EXPECT_FALSE(first(last, [](const Shown& v) { return v.window == "Lumiq" && button("IM")(v); }))
        << "the drop-down takes the IM button's place";
    const struct {
        const char* item;
        const char* window;
    } roads[] = {
        {"Send Instant Message", "Chat with Gabriel Silva"},
        {"Send Mobile Text Message", "Mobile Text Messaging [SMS] with Gabriel Silva"},
    };
    int step = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.item);
        ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
        ASSERT_TRUE(clicksTheCallPanelsMenuButton());
        ASSERT_TRUE(chooseRow(road.item));
        ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled(road.window), road.window));
        picture("call-menu-" + std::to_string(++step));
        input.key("Control_L+w");
        ASSERT_TRUE(waitFor([&](const Value& s) { return !hasWindow(s, road.window); },
                            std::string(road.window) + " closed"));
    }
    ASSERT_TRUE(talksToAndEnds("Gabriel Silva"));
}

// The directory on an LDAP server of the test's own: pointed at it in Preferences, searched in
// the Directory tab, and an entry found dragged onto the call entry, which calls it.
TEST_P(UserDayTest, SearchesAnLdapDirectoryAndCallsAnEntryDraggedOntoTheCallEntry) {
    slapd_fixture::Server directory(tmp / "slapd", 60);
    if (!directory.running())
        GTEST_SKIP() << directory.whyNot();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(searchesDirectory(directory, "ldap-01-directory-pane"));
    std::optional<Value> results;
    ASSERT_TRUE(directoryFinds("Lovelace", results));
    picture("ldap-02-found");
    const Shown entry = shownFrom(Value(Value::Dictionary{{"frame", (*results)["rowsShown"][1]}}), "");
    std::optional<Shown> entryField;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return (entryField = first(s, field("Enter a name or number"))).has_value(); },
        "the call entry"));
    input.drag(entry.x + entry.width / 3, entry.centreY(), entryField->centreX(), entryField->centreY());
    ASSERT_TRUE(talksToAndEnds("Lovelace"));
}

// The main window comes back where and as large as the user left it, start after start: the
// band of messages that shows while the phone gets ready and goes again is no part of it.
TEST_P(UserDayTest, TheMainWindowComesBackWhereAndAsLargeAsTheUserLeftIt) {
    const auto quit = [&] {
        ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
        input.key("Control_L+q");
        const auto status = program->waitForExit(20);
        ASSERT_TRUE(status) << tail(program->errorOutput());
        EXPECT_EQ(*status, 0) << tail(program->errorOutput());
    };

    // The user moves the window and makes it taller, through the manager when one runs.
    const auto moveAndResize = [&](Frame& left) {
        const auto main = windowWhere(last, windowTitled("Lumiq"));
        ASSERT_TRUE(main);
        XMoveResizeWindow(input.display(),
                          static_cast<unsigned long>((*main)["nativeWindow"].integerValue()), 260,
                          90, 340, 520);
        XSync(input.display(), False);
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                left = mainWindowOnScreen(s);
                const auto window = windowWhere(s, windowTitled("Lumiq"));
                return left.height == 520 && window &&
                       std::lround((*window)["frame"]["height"].doubleValue()) == 520;
            },
            "the window made taller"));
    };

    // Signed in for the first time, the window is left as the program made it.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    Frame left;
    ASSERT_TRUE(waitFor([&](const Value& s) { return (left = mainWindowOnScreen(s)).height > 0; },
                        "the main window on the screen"));
    ASSERT_NO_FATAL_FAILURE(quit());

    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_NO_FATAL_FAILURE(launch());
        // Signed in by itself, as the user asked on the first start.
        ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                            "the main view"));
        ASSERT_TRUE(phoneReady());
        Frame shown;
        EXPECT_TRUE(waitFor([&](const Value& s) { return (shown = mainWindowOnScreen(s)) == left; },
                            "the window where the user left it"))
            << describe(shown) << " against " << describe(left);
        picture("restart-" + std::to_string(start));
        // Then the user moves it and makes it taller.
        if (start == 1)
            ASSERT_NO_FATAL_FAILURE(moveAndResize(left));
        ASSERT_NO_FATAL_FAILURE(quit());
    }
}

// The main window closed while a long card import runs takes its progress sheet away with it;
// the import's result comes while it is away, and a chat is the window in front meanwhile. A
// second start brings the window back where it was, with the result on it as its sheet, in
// front of the chat, and its OK answers a click.
TEST_P(UserDayTest, AWindowShownAgainComesBackWhereItWasWithTheSheetBegunWhileAway) {
    const fs::path file = manyCards(150000);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    // A chat with Dave, opened from the Call button's menu: the window in front once the main
    // window goes.
    ASSERT_TRUE(messageFromCallEntry("dave@sip.lumiq.example"));
    const auto isChat = [](const Value& w) {
        return !w["sheet"].boolValue() && w["title"].stringValue().starts_with("Chat with");
    };
    ASSERT_TRUE(inFrontWithTheKeyboard(isChat, "Dave's chat"));
    const auto chatId =
        static_cast<unsigned long>((*windowWhere(last, isChat))["nativeWindow"].integerValue());
    // The progress sheet is up, its Cancel offered.
    ASSERT_TRUE(startCardImport(file));
    Frame left;
    ASSERT_TRUE(waitFor([&](const Value& s) { return (left = mainWindowOnScreen(s)).height > 0; },
                        "the main window on the screen"));
    const auto main = windowWhere(last, windowTitled("Lumiq"));
    ASSERT_TRUE(main);
    closeAsTheManagerWould(static_cast<unsigned long>((*main)["nativeWindow"].integerValue()));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return !windowWhere(s, windowTitled("Lumiq")) && !first(s, inSheet(button("Cancel")));
        },
        "the main window and its sheet away"));
    // The import goes on and ends while the window is away: the log says so.
    ASSERT_TRUE(program->waitForOutput(" contacts imported", 300))
        << "the import never ended: " << tail(program->errorOutput());

    // The second start hands over to this one and ends.
    ASSERT_NO_FATAL_FAILURE(startAgain());

    Frame shown;
    EXPECT_TRUE(waitFor([&](const Value& s) { return (shown = mainWindowOnScreen(s)) == left; },
                        "the window where it was"))
        << describe(shown) << " against " << describe(left);
    // The result is the window's sheet: over it, hanging from its top, in front of it on the
    // server, with the keyboard.
    const auto isResult = [](const Value& w) {
        return w["sheet"].boolValue() && windowShowing(button("Okay"))(w);
    };
    ASSERT_TRUE(inFrontWithTheKeyboard(isResult, "the import's result"));
    const auto alert = windowWhere(last, isResult);
    ASSERT_TRUE(alert);
    // The window comes to the front with its sheet: above the chat that was in front while it
    // was away, as the server stacks them.
    {
        const auto mainId = static_cast<unsigned long>(
            (*windowWhere(last, windowTitled("Lumiq")))["nativeWindow"].integerValue());
        const platform::x11::WindowManager screen(input.display());
        XSync(input.display(), 0);
        const auto order = screen.stackingOrder();
        const auto place = [&](unsigned long id) {
            return std::find(order.begin(), order.end(), id) - order.begin();
        };
        ASSERT_LT(place(chatId), static_cast<long>(order.size())) << "the chat still shows";
        EXPECT_GT(place(mainId), place(chatId)) << "the main window came back behind the chat";
    }
    EXPECT_TRUE(windowShowing(textHolding("Contact Import Succeeded!"))(*alert));
    const Value& frame = (*alert)["frame"];
    const double y = frame["y"].doubleValue();
    EXPECT_LE(std::abs(frame["x"].doubleValue() + frame["width"].doubleValue() / 2 -
                       (left.x + left.width / 2.0)),
              2)
        << "centred on the window";
    EXPECT_GE(y, left.y) << "hanging from the window's top";
    EXPECT_LE(y, left.y + left.height / 2) << "hanging from the window's top";
    picture("result-on-the-window-shown-again");
    ASSERT_TRUE(clickOn(inSheet(button("Okay")), "Okay"));
    ASSERT_TRUE(waitFor([&](const Value& s) { return !first(s, inSheet(button("Okay"))); },
                        "the result answered"));
    EXPECT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
}

// The user's own Cancel during a long card import, clicked where the progress sheet draws it:
// the alert says the import was cancelled and nothing imported, never that it failed, and the
// contacts are as they were, in the list and in the store.
TEST_P(UserDayTest, ACancelledImportSaysSoAndLeavesTheContactsAsTheyWere) {
    const fs::path file = manyCards(150000);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(showTab("Contacts"));
    const auto list = [](const Shown& v) { return v.kind == "table" && v.window == "Lumiq"; };
    long listed = 0;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table = first(s, list);
            return table && (listed = table->rows) > 0;
        },
        "the contacts listed"));
    const auto stored = [&] { return app_test::storedContactRows(contactStore(), "alice"); };
    const auto before = stored();
    ASSERT_GT(before.first, 0);

    ASSERT_TRUE(startCardImport(file));
    picture("import-cancel-01-progress");
    ASSERT_TRUE(clickOn(inSheet(button("Cancel")), "the progress sheet's Cancel"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, inSheet(button("Okay"))).has_value(); },
                        "the import's result"));
    picture("import-cancel-02-result");
    const auto said = [&](const std::string& text) {
        return first(last, inSheet([&](const Shown& v) { return v.text == text; })).has_value();
    };
    EXPECT_TRUE(said("Import cancelled"));
    EXPECT_TRUE(said("Nothing was imported: the contacts are as they were."));
    EXPECT_FALSE(first(last, inSheet(textHolding("Failed"))));
    EXPECT_FALSE(first(last, inSheet(textHolding("failed"))));
    ASSERT_TRUE(clickOn(inSheet(button("Okay")), "Okay"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, inSheet(button("Okay"))); },
                        "the result answered"));
    // What the import had staged goes a slice a pass; then the store holds what it held.
    EXPECT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table = first(s, list);
            return table && table->rows == listed && stored() == before;
        },
        "the contacts as they were, listed and stored"))
        << "listed " << (first(last, list) ? first(last, list)->rows : -1) << " of " << listed
        << ", stored " << stored().first << " (" << stored().second << " rows) of "
        << before.first << " (" << before.second << ")";
}

// The main window's message band goes while an import's progress sheet hangs from the window
// and the pointer is away: the window changes below its top edge, and the sheet stays where
// the server shows it, so a click where its Cancel was drawn cancels the import. The band here is the help's notice,
// which stays until the desktop's opener (one of the test's own) answers, when the test lets it.
TEST_P(UserDayTest, AnImportsSheetStaysPutWhenTheWindowsMessageBandGoes) {
    const fs::path gate = tmp / "opener-may-answer";
    const fs::path openers = tmp / "opener-that-waits";
    fs::create_directories(openers);
    foundation_test::writeFile(openers / "xdg-open",
                               "#!/bin/sh\ni=0\nwhile [ ! -e \"" + gate.string() +
                                   "\" ] && [ $i -lt 6000 ]; do sleep 0.1; i=$((i+1)); done\n"
                                   "exit 0\n");
    fs::permissions(openers / "xdg-open", fs::perms::owner_all);
    // The opener waits no longer than the test.
    struct Release {
        fs::path gate;
        ~Release() { foundation_test::writeFile(gate, ""); }
    } release{gate};
    const fs::path file = manyCards(150000);
    const char* path = std::getenv("PATH");
    ASSERT_NO_FATAL_FAILURE(launch(build_paths::resourcesDir(),
                                   {{"PATH", openers.string() + ":" + (path ? path : "")}}));
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(chooseMenu("Help", "Lumiq Help"));
    const auto band = textHolding("Opening Lumiq Help in your browser");
    ASSERT_TRUE(waitFor([&](const Value& s) { return first(s, band).has_value(); },
                        "the help's notice in the band"));
    ASSERT_TRUE(startCardImport(file));

    // The sheet as the server shows it and its Cancel as drawn, each still for two reports.
    const auto isProgress = [](const Value& w) {
        return w["sheet"].boolValue() && windowShowing(button("Cancel"))(w);
    };
    Frame sheet, sheetBefore, window;
    std::optional<Shown> cancel, cancelBefore;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            sheetBefore = sheet;
            sheet = onScreen(windowWhere(s, isProgress));
            cancelBefore = cancel;
            cancel = first(s, inSheet(button("Cancel")));
            window = mainWindowOnScreen(s);
            return first(s, band) && sheet.height > 0 && sheet == sheetBefore && cancel &&
                   cancelBefore && cancel->x == cancelBefore->x && cancel->y == cancelBefore->y &&
                   window.height > 0;
        },
        "the progress sheet in place, the band showing"));
    picture("import-band-01-sheet-under-the-band");

    // The pointer leaves the window, so that nothing the user aims at holds the band; the
    // opener answers: the band goes and the window changes below its top.
    input.move(window.x + window.width + 100, window.y + window.height / 2);
    foundation_test::writeFile(gate, "");
    Frame changed;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            changed = mainWindowOnScreen(s);
            return !first(s, band) && changed.height > 0 && changed.height != window.height;
        },
        "the band gone and the window changed"))
        << describe(changed) << " against " << describe(window);
    EXPECT_EQ(changed.y, window.y) << "the window's top stays";
    // The sheet stays where it was, for three reports running.
    std::optional<Frame> moved;
    int still = 0;
    EXPECT_TRUE(waitFor(
        [&](const Value& s) {
            const Frame now = onScreen(windowWhere(s, isProgress));
            const auto drawn = first(s, inSheet(button("Cancel")));
            if (!moved && now.height > 0 && now != sheet)
                moved = now;
            still = now == sheet && drawn && drawn->x == cancel->x && drawn->y == cancel->y
                        ? still + 1
                        : 0;
            return still >= 3;
        },
        "the sheet where it was"))
        << "moved to " << (moved ? describe(*moved) : "nowhere") << " from " << describe(sheet);
    picture("import-band-02-band-gone");

    // A click where the Cancel was drawn before the band went takes it.
    input.click(cancel->centreX(), cancel->centreY());
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, inSheet(button("Okay"))) &&
                   first(s, inSheet([](const Shown& v) { return v.text == "Import cancelled"; }));
        },
        "the import cancelled by the click"));
    ASSERT_TRUE(clickOn(inSheet(button("Okay")), "Okay"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, inSheet(button("Okay"))); },
                        "the result answered"));
}

// Privacy Options, reached through the application menu and the pane's toolbar item by
// clicks. In dave's service-mode session, which has no hosted service, the pane says its
// choice applies only with the service and takes no click, and the presence menu goes on
// offering every status. In casey's, which has the service, it says what the choice does, and
// a click on Only Offline leaves the presence menu offering Offline alone.
TEST_P(UserDayTest, PrivacyOptionsSayWhenTheyApplyAndTakeNoClickWhileTheyCannot) {
    const struct {
        const char* user;
        const char* password;
        bool applies;
        const char* said;
    } cases[] = {
        {"dave", "diver", false,
         "Applies only where your sign-in includes Corvane, which this one does not."},
        {"casey", "lighthouse", true, "Your status menu offers only the statuses chosen here."},
    };
    const std::string pane = "Preferences - Privacy Options";
    const auto choice = [&pane](const std::string& title) {
        return [&pane, title](const Shown& v) {
            return v.window == pane && v.kind == "button" && v.text == title;
        };
    };
    // The statuses the presence menu offers, from its open menu, which Escape then closes.
    const auto offered = [&](std::vector<std::string>& statuses) {
        statuses.clear();
        if (!clickOn([](const Shown& v) { return v.kind == "popUpButton" && v.window == "Lumiq"; },
                     "the presence menu's button") ||
            !waitFor(
                [&](const Value& s) {
                    statuses.clear();
                    if (const auto* menus = s["menus"].array())
                        for (const Value& menu : *menus)
                            if (const auto* rows = menu.array())
                                for (const Value& row : *rows)
                                    statuses.push_back(row["text"].stringValue());
                    return !statuses.empty();
                },
                "the presence menu open"))
            return false;
        input.key("Escape");
        return waitFor([](const Value& s) { return !s["menus"].array() || s["menus"].array()->empty(); },
                       "the presence menu closed");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Each user signs in on a home of their own, as on a machine of their own.
        const fs::path home = tmp / c.user;
        ASSERT_NO_FATAL_FAILURE(launch(build_paths::resourcesDir(),
                                       {{"HOME", (home / "home").string()},
                                        {"XDG_DATA_HOME", (home / "data").string()},
                                        {"XDG_CONFIG_HOME", (home / "config").string()},
                                        {"XDG_CACHE_HOME", (home / "cache").string()}}));
        ASSERT_TRUE(signIn(c.user, c.password));
        ASSERT_TRUE(phoneReady());
        std::vector<std::string> before;
        ASSERT_TRUE(offered(before));
        EXPECT_GT(before.size(), 3u);

        ASSERT_TRUE(chooseMenu("Lumiq", "Preferences..."));
        ASSERT_TRUE(inFrontWithTheKeyboard(preferencesWindow, "the Preferences window"));
        ASSERT_TRUE(clickOn([](const Shown& s) {
                                return s.kind == "toolbarItem" && s.text == "Privacy Options";
                            },
                            "the Privacy Options pane's toolbar item"));
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                return first(s, choice("Only Offline")) &&
                       first(s, [&](const Shown& v) { return v.window == pane && v.text == c.said; });
            },
            "the pane saying when its choice applies"));
        const auto offline = first(last, choice("Only Offline"));
        const auto every = first(last, choice("Every status"));
        ASSERT_TRUE(offline && every);
        EXPECT_EQ(offline->enabled, c.applies);
        EXPECT_EQ(every->enabled, c.applies);
        EXPECT_EQ(every->state, 1);
        picture(std::string("privacy-options-") + c.user);

        ASSERT_TRUE(clickOn(choice("Only Offline"), "Only Offline"));
        if (c.applies)
            ASSERT_TRUE(waitFor(
                [&](const Value& s) {
                    const auto shown = first(s, choice("Only Offline"));
                    return shown && shown->state == 1 && presenceReads(s, "Offline");
                },
                "Only Offline chosen, the status Offline"));
        // Closed by Ctrl+W, which comes after the click: the choices show what the click left.
        input.key("Control_L+w");
        ASSERT_TRUE(waitFor([&](const Value& s) { return !windowWhere(s, preferencesWindow); },
                            "Preferences closed by Ctrl+W"));
        std::vector<std::string> after;
        ASSERT_TRUE(offered(after));
        if (c.applies) {
            EXPECT_EQ(after, std::vector<std::string>{"Offline"});
        } else {
            EXPECT_EQ(after, before) << "a click on a choice that cannot apply takes nothing";
            EXPECT_FALSE(presenceReads(last, "Offline"));
        }

        input.key("Control_L+q");
        const auto status = program->waitForExit(60);
        ASSERT_TRUE(status) << tail(program->errorOutput());
        EXPECT_EQ(*status, 0) << tail(program->errorOutput());
    }
}

// Right after sign-in the tabs stay where the user saw them while the accounts come up and when
// the ready notice goes; Escape that closes a menu over the selected call panel is the menu's,
// and Escape on the panel leaves a call the user talks on going; a video call's window and
// camera go with the call, and a later audio call answered from its toast brings no video
// window back.
TEST_P(UserDayTest, KeepsTheTabsInPlaceEscapesMenusOverACallAndClosesTheVideoWithItsCall) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    // The tabs as they stand while the ready notice shows: the user aims there.
    const auto tabNamed = [](const std::string& label) {
        return [label](const Shown& v) { return v.kind == "tab" && v.text == label; };
    };
    const auto readyNotice = [](const Value& s) {
        return first(s, [](const Shown& v) {
                   return v.kind == "textView" &&
                          v.text.find("The phone is ready.") != std::string::npos;
               }).has_value();
    };
    // Where the tabs are at the first sight of the main view, while the accounts still come
    // up and the notice says so.
    std::optional<Shown> history, contacts;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            history = first(s, tabNamed("History"));
            return history && viewable(history->native);
        },
        "the tabs of the main view"));
    const int firstSeen = history->y;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            history = first(s, tabNamed("History"));
            contacts = first(s, tabNamed("Contacts"));
            return readyNotice(s) && history && contacts && viewable(history->native);
        },
        "the ready notice over the tabs"));
    EXPECT_EQ(history->y, firstSeen) << "the tabs moved while the accounts came up";
    picture("place-01-ready-notice");
    // The user's pointer rests on the History tab while the notice goes: what lies under the
    // pointer does not move, and one click where the tab was seen lands on it.
    input.move(history->centreX(), history->centreY());
    ASSERT_TRUE(waitFor([&](const Value& s) { return !readyNotice(s); }, "the ready notice gone"));
    picture("place-02-notice-gone");
    {
        const auto now = first(last, tabNamed("History"));
        ASSERT_TRUE(now);
        EXPECT_EQ(now->y, history->y) << "the tab moved under the pointer after the notice went";
        input.click(history->centreX(), history->centreY());
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                const auto shown = first(s, tabNamed("History"));
                return shown && shown->selected;
            },
            "the tab History shown after one click where it was seen"));
    }
    // The empty area goes at that click; the Contacts tab is then clicked where it stands.
    ASSERT_TRUE(clickOn(tabNamed("Contacts"), "the Contacts tab"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto shown = first(s, tabNamed("Contacts"));
            return shown && shown->selected;
        },
        "the tab Contacts shown after a click"));

    // A call to bob, whose panel the user selects with a click: it wears the ring.
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "bob", "the call entry"));
    ASSERT_TRUE(clickOn(button("Call"), "the Call button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("Call Established")).has_value() &&
                   first(s, textHolding("bob@sip.lumiq.example")).has_value();
        },
        "the call with bob established"));
    const auto selectedPanel = [](const Value& s) {
        const auto panel = first(s, [](const Shown& v) { return v.kind == "callPanel"; });
        return panel && panel->focused;
    };
    ASSERT_TRUE(clickOn(
        [](const Shown& v) {
            return v.kind == "label" && v.text.find("Call Established") != std::string::npos;
        },
        "the call panel's status"));
    ASSERT_TRUE(waitFor(selectedPanel, "the call panel selected"));
    // The Calls menu (through the bar's chevron when its title does not fit) opened over it
    // and closed by Escape: the call goes on, the panel keeps its ring; Escape again with no
    // menu open does not end it either.
    std::optional<Shown> calls;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            calls = first(s, [](const Shown& v) { return v.kind == "menuTitle" && v.text == "Calls"; });
            if (!calls)
                calls = first(s, [](const Shown& v) {
                    return v.kind == "menuTitle" && v.text == "overflow";
                });
            return calls.has_value();
        },
        "the Calls menu's title or the bar's chevron"));
    input.click(calls->centreX(), calls->centreY());
    if (calls->text == "overflow")
        ASSERT_TRUE(chooseRow("Calls"));
    ASSERT_TRUE(waitFor([](const Value& s) { return menuRow(s, "End Call").has_value(); },
                        "the Calls menu open"));
    picture("escape-01-calls-menu");
    const auto menusOpen = [](const Value& s) {
        return s["menus"].array() ? s["menus"].array()->size() : 0u;
    };
    // Each Escape closes one menu.
    for (std::size_t open = menusOpen(last); open > 0; --open) {
        input.key("Escape");
        ASSERT_TRUE(waitFor([&](const Value& s) { return menusOpen(s) < open; },
                            "a menu closed by Escape"));
    }
    ASSERT_TRUE(waitFor(selectedPanel, "the panel still selected after the menu"));
    input.key("Escape");
    // Keys and clicks are taken in order: once Hold answers, both Escapes were handled.
    ASSERT_TRUE(clickOn(button("Hold"), "the call's Hold button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, button("Resume")).has_value() &&
                   first(s, textHolding("bob@sip.lumiq.example")).has_value();
        },
        "the call still there, held"));
    picture("escape-02-call-held");
    ASSERT_TRUE(clickOn(button("End"), "the held call's End button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("Resume")); }, "the call gone"));

    // A video call to bob from the dial button's menu: its window shows with the camera on,
    // and both go when the call ends.
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "bob@sip.lumiq.example", "the call entry"));
    std::optional<Shown> dial;
    ASSERT_TRUE(
        waitFor([&dial](const Value& s) { return (dial = first(s, button("Call"))).has_value(); },
                "the Call button"));
    input.click(dial->x + dial->width - 5, dial->centreY());
    ASSERT_TRUE(chooseRow("Video Call"));
    const auto videoWindow = [](const Value& w) {
        return w["title"].stringValue().starts_with("Video");
    };
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto video = windowWhere(s, videoWindow);
            return video && (*video)["title"].stringValue().starts_with("Video call with") &&
                   s["camera"].boolValue() && first(s, textHolding("Call Established"));
        },
        "the video call established in its window, the camera on"));
    picture("video-01-call");
    ASSERT_TRUE(talksToAndEnds("bob"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return !windowWhere(s, videoWindow) && !s["camera"].boolValue(); },
        "the video window gone and the camera off with the call"));
    picture("video-02-ended");

    // Bob calls back without video: answered from the toast, the main window comes forward.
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
            for (const Shown& b : find(s, button("Answer")))
                if (b.window != "Lumiq")
                    answer = b;
            return answer.has_value();
        },
        "the ringing call's toast with its Answer button"));
    input.click(answer->centreX(), answer->centreY());
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, button("Hold")).has_value(); },
                        "the answered call's Hold button"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    EXPECT_FALSE(windowWhere(last, videoWindow)) << "an audio call brought a video window";
    EXPECT_FALSE(last["camera"].boolValue()) << "an audio call turned the camera on";
    picture("video-03-audio-call");
    ASSERT_TRUE(talksToAndEnds("Bob Baker"));

    // A video call up when the user signs out: Okay on the question ends it, and its window and
    // the camera go with it.
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "bob@sip.lumiq.example", "the call entry"));
    ASSERT_TRUE(
        waitFor([&dial](const Value& s) { return (dial = first(s, button("Call"))).has_value(); },
                "the Call button"));
    input.click(dial->x + dial->width - 5, dial->centreY());
    ASSERT_TRUE(chooseRow("Video Call"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return windowWhere(s, videoWindow) && s["camera"].boolValue() &&
                   first(s, textHolding("Call Established"));
        },
        "the second video call established, the camera on"));
    // The question comes in front of the video window, which was shown over the main window.
    ASSERT_TRUE(chooseMenu("Lumiq", "Logout"));
    ASSERT_TRUE(inFrontWithTheKeyboard(
        [](const Value& w) {
            return w["sheet"].boolValue() && windowShowing(textHolding("All calls will end."))(w);
        },
        "the question before the call ends"));
    picture("video-04-sign-out-question");
    ASSERT_TRUE(clickOn([](const Shown& v) { return v.sheet && v.kind == "button" && v.text == "Okay"; },
                        "the question's Okay button"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return s["view"].stringValue() == "login" && !windowWhere(s, videoWindow) &&
                   !s["camera"].boolValue();
        },
        "the login view, the video window gone and the camera off"));
    picture("video-05-signed-out");
}

// A call whose far end turned video on is merged into a conference from the Calls menu: its
// picture goes on in the video window, titled now by the conference, while the bridge holds
// it, and the window and the camera go when the bridge is ended.
TEST_P(UserDayTest, AVideoCallMergedIntoAConferenceTakesItsWindowWhenTheBridgeEnds) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    // Titled by whose picture it shows.
    const auto videoWindow = [](const Value& w) {
        const std::string title = w["title"].stringValue();
        return title.starts_with("Video") || title == "Conference";
    };
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "nadia@sip.lumiq.example", "the call entry"));
    ASSERT_TRUE(clickOn(button("Call"), "the Call button"));
    // Nadia turns her camera on a little after she answers.
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return first(s, textHolding("Call Established")).has_value() &&
                   windowWhere(s, videoWindow).has_value() && s["camera"].boolValue();
        },
        "the call with Nadia established and her picture in the video window"));
    picture("merge-01-video-call");
    ASSERT_TRUE(chooseMenu("Calls", "Start Conference"));
    const auto addCalls = [](const Shown& v) {
        return v.kind == "button" && v.text == "Add Calls" && v.enabled;
    };
    ASSERT_TRUE(clickOn(addCalls, "the bridge's Add Calls"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto video = windowWhere(s, videoWindow);
            return !first(s, textHolding("nadia@sip.lumiq.example")) &&
                   find(s, button("End")).size() == 1 && video &&
                   (*video)["title"].stringValue() == "Conference";
        },
        "Nadia's call joined to the bridge, her picture still shown, titled \"Conference\""));
    picture("merge-02-joined");
    ASSERT_TRUE(clickOn(button("End"), "the bridge's End button"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return !first(s, button("End")) && !windowWhere(s, videoWindow) &&
                   !s["camera"].boolValue();
        },
        "the bridge ended, the video window gone and the camera off"));
    picture("merge-03-ended");
}

// The mark the shown tab draws closes it, and the View menu brings it back; a click anywhere
// else on a tab selects it, its left part too, where the shown tab has its mark.
TEST_P(UserDayTest, ATabIsClosedOnlyByTheMarkItShowsAndSelectedWhereverElseClicked) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const auto isTab = [](const Shown& v) { return v.kind == "tab"; };
    const auto tabNamed = [](const std::string& label) {
        return [label](const Shown& v) { return v.kind == "tab" && v.text == label; };
    };
    const auto labels = [&](const Value& s) {
        std::vector<std::string> names;
        for (const Shown& tab : find(s, isTab))
            names.push_back(tab.text);
        return names;
    };
    const auto showsTab = [&](const Value& s, const std::string& label) {
        return first(s, tabNamed(label)).has_value();
    };
    const auto selectedLabel = [&](const Value& s) {
        const auto tab = first(s, [](const Shown& v) { return v.kind == "tab" && v.selected; });
        return tab ? tab->text : std::string();
    };
    // Where the shown tab draws its close mark, as the program reports it.
    const auto closeMark = [&](const Value& s, const std::string& label) -> std::optional<Shown> {
        if (const auto* windows = s["windows"].array())
            for (const Value& window : *windows)
                if (const auto* views = window["views"].array())
                    for (const Value& view : *views)
                        if (view["kind"].stringValue() == "tab" &&
                            view["text"].stringValue() == label && !view["closeMark"].isNull()) {
                            Value mark(Value::Dictionary{});
                            mark.setObject("frame", view["closeMark"]);
                            return shownFrom(mark, window["title"].stringValue());
                        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor([&](const Value& s) { return find(s, isTab).size() >= 3; },
                        "three tabs or more"));
    const std::string shownFirst = selectedLabel(last);
    std::optional<Shown> mark;
    ASSERT_TRUE(waitFor([&](const Value& s) { return (mark = closeMark(s, shownFirst)).has_value(); },
                        "the close mark of the shown tab " + shownFirst));
    input.click(mark->centreX(), mark->centreY());
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return !showsTab(s, shownFirst) && !selectedLabel(s).empty(); },
        "the tab " + shownFirst + " closed by its mark and another shown"));
    picture("tabs-01-closed-by-its-mark");
    ASSERT_TRUE(chooseMenu("View", "Show " + shownFirst));
    ASSERT_TRUE(waitFor([&](const Value& s) { return showsTab(s, shownFirst); },
                        "the tab " + shownFirst + " back through the View menu"));

    // Every tab that is not shown in turn, clicked 13 points from its left edge: the spot
    // where the shown tab has its close mark. Each is selected, and none closes.
    const std::vector<std::string> all = labels(last);
    std::vector<std::string> order;
    const std::string shown = selectedLabel(last);
    for (const std::string& label : all)
        if (label != shown)
            order.push_back(label);
    order.push_back(shown);
    for (const std::string& label : order) {
        std::optional<Shown> tab;
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                tab = first(s, tabNamed(label));
                return tab && viewable(tab->native);
            },
            "the tab " + label));
        input.click(tab->x + 13, tab->centreY());
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                const auto now = first(s, tabNamed(label));
                return now && now->selected;
            },
            "the tab " + label + " selected by a click on its left part"));
        EXPECT_EQ(labels(last), all) << "a click on the left part of " << label << " closed a tab";
    }
    picture("tabs-02-left-parts-clicked");

    // The tabs behind the strip's chevron, as its menu lists them, each chosen there by the
    // pointer: the tab shown is then none of the labels in sight.
    std::optional<Shown> chevron;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto tabs = find(s, isTab);
            chevron = first(s, [&](const Shown& v) {
                return v.kind == "button" && v.text.empty() && v.width <= 16 && !tabs.empty() &&
                       v.x > tabs.back().x && std::abs(v.centreY() - tabs.back().centreY()) < 8;
            });
            return chevron.has_value();
        },
        "the tabs' chevron"));
    input.click(chevron->centreX(), chevron->centreY());
    std::vector<std::string> hidden;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            hidden.clear();
            if (const auto* menus = s["menus"].array(); menus && !menus->empty())
                if (const auto* rows = menus->front().array())
                    for (const Value& row : *rows)
                        hidden.push_back(row["text"].stringValue());
            return !hidden.empty();
        },
        "the chevron's menu of the tabs that do not fit"));
    input.key("Escape");
    ASSERT_TRUE(waitFor([](const Value& s) { return !s["menus"].array() || s["menus"].array()->empty(); },
                        "the chevron's menu closed"));
    for (const std::string& label : hidden) {
        ASSERT_TRUE(showTab(label));
        ASSERT_TRUE(waitFor([&](const Value& s) { return selectedLabel(s).empty(); },
                            "the tab " + label + " shown from the chevron's menu"));
        ASSERT_TRUE(showTab(all.front()));
    }
}

// Every menu of the main window's bar, the chevron's list of the titles that do not fit
// among them, walked by the pointer as a hand moves it: down each menu row by row, right into
// each submenu and back out of it along a straight line. Wherever the pointer rests, the row
// under it is the lit one, and only the submenu of a lit row shows, beside it. A click at the
// end of such a way acts on the item drawn under it.
TEST_P(UserDayTest, EveryMenuPathFollowsThePointerAndAClickActsOnTheItemUnderIt) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, [](const Shown& v) {
                                                        return v.kind == "menuTitle";
                                                    }).has_value(); },
                        "the menu bar"));
    const auto titles = find(last, [](const Shown& v) { return v.kind == "menuTitle"; });
    for (const Shown& title : titles) {
        SCOPED_TRACE(title.text);
        pointerX = title.centreX();
        pointerY = title.centreY();
        input.click(pointerX, pointerY);
        ASSERT_TRUE(waitFor([&](const Value& s) { return levels(s).size() == 1; },
                            "the menu of " + title.text + " open"));
        // Straight down off the bar first: a way across the other titles opens their menus.
        glide(pointerX, levels(last).at(0).front().where.centreY());
        ASSERT_TRUE(walkMenu(0, title.text));
        picture("menus-" + std::to_string(walked.size()));
        ASSERT_TRUE(closeMenus());
    }
    // Every title, and every submenu of the chevron's list, had a row to rest on.
    EXPECT_GE(walked.size(), titles.size() * 2);

    // Help's Troubleshooting... reached the way a hand goes, through the chevron's list when
    // Help is in it: over Window (its submenu opens), down to Help, then straight for the item
    // in Help's submenu, a line that crosses below the list before it reaches the submenu; the
    // submenu stays open all the way. The click opens the Troubleshooting window and leaves
    // the main window as large as it was.
    const auto mainWindow = windowWhere(last, windowTitled("Lumiq"));
    ASSERT_TRUE(mainWindow);
    const Value mainFrame = (*mainWindow)["frame"];
    const auto help = first(last, [](const Shown& v) { return v.kind == "menuTitle" && v.text == "Help"; });
    const auto overflow =
        first(last, [](const Shown& v) { return v.kind == "menuTitle" && v.text == "overflow"; });
    ASSERT_TRUE(help || overflow);
    const Shown opener = help ? *help : *overflow;
    pointerX = opener.centreX();
    pointerY = opener.centreY();
    input.click(pointerX, pointerY);
    ASSERT_TRUE(waitFor([&](const Value& s) { return levels(s).size() == 1; }, "a menu open"));
    glide(pointerX, levels(last).at(0).front().where.centreY());
    std::size_t depth = 0;
    if (!help) {
        for (const std::string& title : {std::string("Window"), std::string("Help")}) {
            const auto rows = levels(last).at(0);
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const Row& r) { return r.text == title; });
            ASSERT_NE(row, rows.end()) << title << " is not in the chevron's list";
            glide(row->where.centreX(), row->where.centreY());
            ASSERT_TRUE(waitFor([&](const Value& s) { return restsOn(s, 0, title); },
                                title + " lit with its submenu"));
        }
        depth = 1;
        const auto open = levels(last);
        const auto target = std::find_if(open.at(1).begin(), open.at(1).end(), [](const Row& r) {
            return r.text == "Troubleshooting...";
        });
        ASSERT_NE(target, open.at(1).end()) << "Help's submenu has no Troubleshooting...";
        const int listBottom = open.at(0).back().where.y + open.at(0).back().where.height;
        // Diagonally, the way a hand goes: the line leaves the list's rows before it reaches
        // the submenu when the item lies below the list.
        glide(target->where.centreX(), target->where.centreY());
        EXPECT_TRUE(target->where.centreY() <= listBottom ||
                    restsOn(last, 1, "Troubleshooting...") ||
                    reached([&](const Value& s) { return restsOn(s, 1, "Troubleshooting..."); }, 10))
            << "Help's submenu closed on the way to it";
    }
    std::optional<Row> item;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto open = levels(s);
            if (open.size() != depth + 1)
                return false;
            for (const Row& row : open[depth])
                if (row.text == "Troubleshooting..." && row.menu == "Help")
                    item = row;
            return item.has_value();
        },
        "Help's menu open with Troubleshooting... in it"));
    glide(item->where.centreX(), item->where.centreY());
    ASSERT_TRUE(waitFor([&](const Value& s) { return restsOn(s, depth, "Troubleshooting..."); },
                        "Troubleshooting... lit under the pointer"));
    picture("menus-troubleshooting");
    input.click(pointerX, pointerY);
    ASSERT_TRUE(waitFor([](const Value& s) { return windowWhere(s, isTroubleshooting).has_value(); },
                        "the Troubleshooting window"));
    const auto after = windowWhere(last, windowTitled("Lumiq"));
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)["frame"]["width"].doubleValue(), mainFrame["width"].doubleValue());
    EXPECT_EQ((*after)["frame"]["height"].doubleValue(), mainFrame["height"].doubleValue())
        << "the click went to another item (Zoom)";
}

// A menu of the bar open and a click on the desktop beside the window: the menu closes, its
// title is drawn as it was before it opened, and the next click on another title opens that
// title's menu at once (nothing is left waiting for a click to end the first).
TEST_P(UserDayTest, AClickOnTheDesktopClosesAMenuAndLeavesNothingPending) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const auto title = [](const std::string& text) {
        return [text](const Shown& v) { return v.kind == "menuTitle" && v.text == text; };
    };
    std::optional<Shown> contacts, calls;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            contacts = first(s, title("Contacts"));
            calls = first(s, title("Calls"));
            return contacts && calls;
        },
        "the Contacts and Calls titles"));
    // What the screen shows of a title, inside its edge.
    const auto look = [&](const Shown& t) {
        return screenPixels(t.x + 1, t.y + 1, t.width - 2, t.height - 2);
    };
    // The share of a look's pixels in one colour.
    const auto share = [](const std::vector<unsigned long>& pixels, unsigned long colour) {
        return pixels.empty() ? 0.0
                              : static_cast<double>(std::count(pixels.begin(), pixels.end(), colour)) /
                                    static_cast<double>(pixels.size());
    };
    const auto plain = look(*contacts);
    ASSERT_FALSE(plain.empty());
    const auto menuOf = [](const Value& s, const std::string& name) {
        const auto open = levels(s);
        return open.size() == 1 && !open[0].empty() && open[0].front().menu == name;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        input.click(contacts->centreX(), contacts->centreY());
        ASSERT_TRUE(waitFor([&](const Value& s) { return menuOf(s, "Contacts"); },
                            "the Contacts menu open"));
        // Lit: most of the title in one colour the plain title hardly has.
        unsigned long fill = 0;
        ASSERT_TRUE(reached(
            [&](const Value&) {
                const auto now = look(*contacts);
                std::map<unsigned long, int> counts;
                for (const unsigned long pixel : now)
                    ++counts[pixel];
                for (const auto& [colour, count] : counts)
                    if (count > counts[fill])
                        fill = colour;
                return share(now, fill) > 0.5 && share(plain, fill) < 0.1;
            },
            30))
            << "the Contacts title is not drawn lit while its menu is open";
        // The desktop, right of the window and below its menu bar, clear of every window.
        const Frame window = mainWindowOnScreen(last);
        const int screenWidth = DisplayWidth(input.display(), DefaultScreen(input.display()));
        ASSERT_LT(window.x + window.width + 40, screenWidth);
        input.click(window.x + window.width + 40, window.y + window.height / 2);
        ASSERT_TRUE(waitFor([](const Value& s) { return levels(s).empty(); },
                            "the menu closed by the click on the desktop"));
        EXPECT_TRUE(reached([&](const Value&) { return share(look(*contacts), fill) < 0.1; }, 30))
            << "the Contacts title still drawn lit after its menu closed";
        picture("desktop-click-" + std::to_string(round));
        // One click on Calls opens its menu.
        input.click(calls->centreX(), calls->centreY());
        ASSERT_TRUE(waitFor([&](const Value& s) { return menuOf(s, "Calls"); },
                            "the Calls menu opened by the first click after"));
        ASSERT_TRUE(closeMenus());
    }
}

// Preferences > Accounts, the chat account's row selected and "-" pressed: the question names
// the account it is about, and hangs below its row, which stays in sight.
TEST_P(UserDayTest, TheQuestionBeforeRemovingAnAccountNamesItAndLeavesItsRowInSight) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(opensPreferencesPane("Accounts"));
    // The second row of the list, the chat account's, where the report says it is drawn.
    std::optional<Shown> row;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto pane = windowWhere(s, windowTitled("Preferences - Accounts"));
            if (!pane)
                return false;
            for (const Value& view : *(*pane)["views"].array())
                if (view["kind"].stringValue() == "table" && view["rowsShown"].array() &&
                    view["rowsShown"].array()->size() >= 2) {
                    Value shown(Value::Dictionary{});
                    shown.setObject("frame", (*view["rowsShown"].array())[1]);
                    row = shownFrom(shown, "Preferences - Accounts");
                    return viewable(
                        static_cast<unsigned long>((*pane)["nativeWindow"].integerValue()));
                }
            return false;
        },
        "the Accounts pane listing two accounts"));
    input.click(row->centreX(), row->centreY());
    ASSERT_TRUE(clickOn(
        [](const Shown& s) {
            return s.kind == "button" && s.text == "-" && s.window == "Preferences - Accounts" &&
                   s.enabled;
        },
        "the Accounts pane's - button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s,
                         [](const Shown& v) {
                             return v.sheet && v.text ==
                                                   "Are you sure you want to remove the account "
                                                   "\u201CAlice (Chat)\u201D?";
                         })
                .has_value();
        },
        "the question naming the account Alice (Chat)"));
    picture("remove-account-question");
    // The sheet leaves the chosen row in sight: where the server draws the sheet (with the
    // manager's title bar over it), and where the report draws the row, do not meet.
    {
        const auto sheet = windowWhere(last, [](const Value& w) { return w["sheet"].boolValue(); });
        ASSERT_TRUE(sheet);
        const auto id = static_cast<unsigned long>((*sheet)["nativeWindow"].integerValue());
        // The whole sheet as the server draws it: under a manager its frame, title bar
        // included, once the manager has put it round the sheet and it stays.
        Frame sheetFrame, before;
        ASSERT_TRUE(waitFor(
            [&](const Value&) {
                before = sheetFrame;
                sheetFrame = framedOnScreen(id);
                return sheetFrame.height > 0 && sheetFrame == before &&
                       (!managed() || sheetFrame.height > onScreen(sheet).height);
            },
            "the question on the screen"));
        const int x = sheetFrame.x, y = sheetFrame.y;
        struct {
            int width, height;
        } attributes{sheetFrame.width, sheetFrame.height};
        ::Window child = 0;
        std::optional<Shown> rowNow;
        const auto paneNow = windowWhere(last, windowTitled("Preferences - Accounts"));
        ASSERT_TRUE(paneNow && (*paneNow)["views"].array());
        for (const Value& view : *(*paneNow)["views"].array())
            if (view["kind"].stringValue() == "table" && view["rowsShown"].array() &&
                view["rowsShown"].array()->size() >= 2) {
                Value shown(Value::Dictionary{});
                shown.setObject("frame", (*view["rowsShown"].array())[1]);
                rowNow = shownFrom(shown, "Preferences - Accounts");
            }
        ASSERT_TRUE(rowNow);
        EXPECT_EQ(rowNow->y, row->y) << "the row stays where it was";
        const bool meet = x < rowNow->x + rowNow->width && rowNow->x < x + attributes.width &&
                          y < rowNow->y + rowNow->height && rowNow->y < y + attributes.height;
        EXPECT_FALSE(meet) << "the sheet's frame at " << x << "," << y << " " << attributes.width << "x"
                           << attributes.height << " covers the row at " << rowNow->x << ","
                           << rowNow->y << " " << rowNow->width << "x" << rowNow->height;
        // Inside the window, under its toolbar: it hangs from the row.
        const Frame window = [&] {
            Frame f;
            const auto pane = windowWhere(last, windowTitled("Preferences - Accounts"));
            const auto paneId = static_cast<unsigned long>((*pane)["nativeWindow"].integerValue());
            XWindowAttributes a{};
            if (XGetWindowAttributes(input.display(), paneId, &a) &&
                XTranslateCoordinates(input.display(), paneId, DefaultRootWindow(input.display()),
                                      0, 0, &f.x, &f.y, &child))
                f = {f.x, f.y, a.width, a.height};
            return f;
        }();
        EXPECT_GE(y, rowNow->y + rowNow->height);
        EXPECT_LE(y + attributes.height, window.y + window.height)
            << "the sheet stays on its window";
    }
    ASSERT_TRUE(
        clickOn([](const Shown& s) { return s.sheet && s.kind == "button" && s.text == "No"; },
                "the question's No button"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return !windowWhere(s, [](const Value& w) { return w["sheet"].boolValue(); });
        },
        "the question gone"));
}

// Owen's administrator withdraws his old exchange's account half a minute into his session
// while its editor is open in Preferences: the editor closes with the account, and the pane
// lists only the account he still has.
TEST_P(UserDayTest, TheEditorOfAnAccountTheAdministratorWithdrawsClosesWithIt) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("owen", "handset"));
    ASSERT_TRUE(opensPreferencesPane("Accounts"));
    // The rows of the pane's list, where the report draws them.
    const auto rows = [](const Value& s) {
        std::vector<Shown> found;
        const auto pane = windowWhere(s, windowTitled("Preferences - Accounts"));
        if (pane && (*pane)["views"].array())
            for (const Value& view : *(*pane)["views"].array())
                if (view["kind"].stringValue() == "table" && view["rowsShown"].array())
                    for (const Value& frame : *view["rowsShown"].array()) {
                        Value shown(Value::Dictionary{});
                        shown.setObject("frame", frame);
                        found.push_back(shownFrom(shown, "Preferences - Accounts"));
                    }
        return found;
    };
    const auto editorOn = [](const std::string& name) {
        return [name](const Value& s) {
            return first(s, [&](const Shown& v) {
                       return v.sheet && v.kind == "textField" && v.text == name;
                   }).has_value();
        };
    };
    ASSERT_TRUE(waitFor([&](const Value& s) { return rows(s).size() == 2; },
                        "the Accounts pane listing owen's two accounts"));
    // The editor of the old exchange's account, opened by a double click on its row.
    bool opened = false;
    for (std::size_t row = 0; row < 2 && !opened; ++row) {
        const Shown target = rows(last)[row];
        input.doubleClick(target.centreX(), target.centreY());
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                return first(s, [](const Shown& v) { return v.sheet && v.kind == "textField"; })
                    .has_value();
            },
            "the account editor"));
        opened = editorOn("Owen (Old PBX)")(last);
        if (!opened) {
            ASSERT_TRUE(clickOn(
                [](const Shown& v) { return v.sheet && v.kind == "button" && v.text == "Cancel"; },
                "the editor's Cancel"));
            ASSERT_TRUE(waitFor(
                [](const Value& s) {
                    return !windowWhere(s, [](const Value& w) { return w["sheet"].boolValue(); });
                },
                "the editor closed"));
        }
    }
    ASSERT_TRUE(opened) << "the editor of Owen (Old PBX)";
    picture("withdrawn-01-editor");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return !windowWhere(s, [](const Value& w) { return w["sheet"].boolValue(); }) &&
                   rows(s).size() == 1;
        },
        "the editor gone with the account"));
    EXPECT_TRUE(windowWhere(last, windowTitled("Preferences - Accounts")))
        << "the Preferences window stays";
    picture("withdrawn-02-gone");
}

// The call entry's suggestion list with more rows than it shows: its scroll bar stands beside
// the rows, so the end of every number in sight shows, with the row's air between it and the
// bar (a few pixels of one colour), never text cut at the bar's edge.
TEST_P(UserDayTest, TheSuggestionListsScrollBarLeavesTheEndsOfTheNumbersInSight) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "ford", "the call entry"));
    std::optional<Shown> bar;
    std::vector<Shown> rows;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            rows.clear();
            bar.reset();
            if (const auto* windows = s["windows"].array())
                for (const Value& window : *windows) {
                    if (window["title"].stringValue() == "Lumiq" || !window["views"].array())
                        continue;
                    const std::string title = window["title"].stringValue();
                    for (const Value& view : *window["views"].array()) {
                        if (view["kind"].stringValue() == "scrollBar")
                            bar = shownFrom(view, title);
                        if (view["kind"].stringValue() == "table" && view["rowsShown"].array())
                            for (const Value& frame : *view["rowsShown"].array()) {
                                Value row(Value::Dictionary{});
                                row.setObject("frame", frame);
                                rows.push_back(shownFrom(row, title));
                            }
                        if (view["kind"].stringValue() == "table" &&
                            view["rows"].integerValue() <= static_cast<long>(rows.size()))
                            rows.clear();
                    }
                    if (bar && !rows.empty())
                        return true;
                }
            return false;
        },
        "the suggestion list with more rows than it shows, and its scroll bar"));
    picture("suggestions-scroll-bar");
    XImage* image = XGetImage(input.display(), DefaultRootWindow(input.display()), bar->x - 4,
                              rows.front().y, 4, rows.back().y + rows.back().height - rows.front().y,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    for (const Shown& row : rows) {
        // The three pixels left of the bar, over the row's text line.
        unsigned long least = ~0ul, most = 0;
        for (int y = row.y - rows.front().y + 2; y < row.y - rows.front().y + row.height - 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned long grey =
                    ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
                least = std::min(least, grey);
                most = std::max(most, grey);
            }
        EXPECT_LT(most - least, 60u) << "text runs up to the scroll bar in the row at y " << row.y;
    }
    XDestroyImage(image);
}

// The toolbar's camera button shows the video display and follows it: closed by its window's
// close box, the button is up again; opened again, the display comes back where it was, and
// the first time it stands beside the main window, not in a corner of the screen.
TEST_P(UserDayTest, TheCameraButtonFollowsTheVideoDisplayWhichReopensWhereItWas) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const auto camera = [](const Shown& v) { return v.kind == "button" && v.toolTip == "Video"; };
    const auto videoWindow = [](const Value& w) {
        return w["title"].stringValue().starts_with("Video");
    };
    const auto frameOf = [](const Value& window) {
        const Value& f = window["frame"];
        return Frame{static_cast<int>(f["x"].doubleValue()), static_cast<int>(f["y"].doubleValue()),
                     static_cast<int>(f["width"].doubleValue()),
                     static_cast<int>(f["height"].doubleValue())};
    };
    // Shown (or not) with the camera button pressed (or not), as the server has it.
    std::optional<Value> video;
    const auto shownWithButton = [&](bool shown) {
        return [&, shown](const Value& s) {
            video = windowWhere(s, videoWindow);
            const auto button = first(s, camera);
            const bool mapped =
                video && viewable(static_cast<unsigned long>((*video)["nativeWindow"].integerValue()));
            return button && (button->state == 1) == shown && mapped == shown &&
                   s["camera"].boolValue() == shown && (shown || !button->hovered);
        };
    };

    ASSERT_TRUE(clickOn(camera, "the toolbar's camera button"));
    ASSERT_TRUE(waitFor(shownWithButton(true), "the video display shown, the button pressed"));
    picture("camera-01-shown");
    const Frame opened = frameOf(*video);
    const auto main = windowWhere(last, windowTitled("Lumiq"));
    ASSERT_TRUE(main);
    const Frame beside = frameOf(*main);
    // Beside the main window (its middle beyond the main window's side, the screen being too
    // narrow to keep them apart), its top level with the main window's.
    EXPECT_GE(std::abs((opened.x + opened.width / 2) - (beside.x + beside.width / 2)),
              beside.width / 2)
        << "video " << describe(opened) << ", main " << describe(beside);
    EXPECT_NEAR(opened.y, beside.y, 40) << "video " << describe(opened) << ", main " << describe(beside);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The pointer goes from the button to the video display, whose close box closes it.
        const Value& f = (*video)["frame"];
        input.move(static_cast<int>(f["x"].doubleValue() + f["width"].doubleValue() / 2),
                   static_cast<int>(f["y"].doubleValue() + f["height"].doubleValue() / 2));
        closeAsTheManagerWould(static_cast<unsigned long>((*video)["nativeWindow"].integerValue()));
        ASSERT_TRUE(waitFor(shownWithButton(false),
                            "the video display closed by its close box, the button up and not "
                            "looking hovered"));
        picture("camera-02-closed-" + std::to_string(round));
        ASSERT_TRUE(clickOn(camera, "the toolbar's camera button again"));
        ASSERT_TRUE(waitFor(shownWithButton(true), "the video display shown again"));
        EXPECT_EQ(describe(frameOf(*video)), describe(opened)) << "reopened elsewhere";
    }
    // The button closes it too, and stays up.
    ASSERT_TRUE(clickOn(camera, "the toolbar's camera button to close"));
    input.move(5, 5);
    ASSERT_TRUE(waitFor(shownWithButton(false), "the video display closed by the button"));
}

// Tab takes the keyboard from the call entry through the main window's controls, each wearing
// a ring the screen shows (the window's, or a text field's own while it is typed into), and
// Shift+Tab brings it back the same way to the entry, where typed letters go on; the
// Preferences window's controls are reached the same way.
TEST_P(UserDayTest, TabMovesAVisibleRingThroughTheControlsAndShiftTabBringsItBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    struct Ring {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Ring&) const = default;
    };
    // Where the keyboard is in the window: the window's ring, else the text field typed into.
    const auto ringIn = [](const Value& window) -> std::optional<Ring> {
        const Value& r = window["focusRing"];
        if (!r.isNull())
            return Ring{static_cast<int>(r["x"].doubleValue()),
                        static_cast<int>(r["y"].doubleValue()),
                        static_cast<int>(r["width"].doubleValue()),
                        static_cast<int>(r["height"].doubleValue())};
        if (const auto* views = window["views"].array())
            for (const Value& view : *views) {
                const Shown shown = shownFrom(view, window["title"].stringValue());
                if (shown.focused && (shown.kind == "textField" || shown.kind == "secureField"))
                    return Ring{shown.x, shown.y, shown.width, shown.height};
            }
        return std::nullopt;
    };
    // The ring as the screen shows it: its left side, half-way down, in the ring's blue.
    const auto ringOnScreen = [&](const Ring& ring) {
        XImage* image = XGetImage(input.display(), DefaultRootWindow(input.display()),
                                  std::max(0, ring.x - 2), ring.y + ring.height / 2, 7, 1,
                                  AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool blue = false;
        for (int x = 0; x < 7; ++x) {
            const unsigned long pixel = XGetPixel(image, x, 0);
            const int red = static_cast<int>((pixel >> 16) & 0xff);
            blue = blue || (red < 120 && (pixel & 0xff) > 200);
        }
        XDestroyImage(image);
        return blue;
    };
    // Presses the key and waits for the window's ring to move somewhere other than `from`.
    const auto ringAfter = [&](const std::string& key, const std::function<bool(const Value&)>& in,
                               const Ring& from, Ring& to) {
        input.key(key);
        return waitFor(
            [&](const Value& s) {
                const auto window = windowWhere(s, in);
                const auto ring = window ? ringIn(*window) : std::nullopt;
                if (!ring || *ring == from || ring->width <= 0)
                    return false;
                to = *ring;
                return ringOnScreen(to);
            },
            key + " moving a ring the screen shows");
    };
    const auto callEntryTyping = [](const Value& s) {
        const auto entry = first(s, field("Enter a name or number"));
        return entry && entry->focused;
    };

    ASSERT_TRUE(typeInto(field("Enter a name or number"), "bo", "the call entry"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    std::vector<Ring> rings;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto window = windowWhere(s, windowTitled("Lumiq"));
            const auto ring = window ? ringIn(*window) : std::nullopt;
            if (ring)
                rings = {*ring};
            return ring.has_value();
        },
        "the call entry's ring"));
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE("Tab " + std::to_string(step));
        Ring next;
        ASSERT_TRUE(ringAfter("Tab", windowTitled("Lumiq"), rings.back(), next));
        // Each stop a control of its own, never the entry again this soon.
        EXPECT_EQ(std::count(rings.begin(), rings.end(), next), 0);
        EXPECT_FALSE(callEntryTyping(last));
        rings.push_back(next);
        picture("focus-tab-" + std::to_string(step));
    }
    for (std::size_t back = rings.size() - 2; back > 0; --back) {
        SCOPED_TRACE("Shift+Tab to stop " + std::to_string(back));
        Ring previous;
        ASSERT_TRUE(ringAfter("Shift_L+Tab", windowTitled("Lumiq"), rings[back + 1], previous));
        EXPECT_EQ(previous, rings[back]);
    }
    input.key("Shift_L+Tab");
    ASSERT_TRUE(waitFor(callEntryTyping, "the call entry typed into again after Shift+Tab"));
    // Tab into a field selects what it holds: the letters typed replace it.
    input.type("bob");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            const auto entry = first(s, field("Enter a name or number"));
            return entry && entry->text == "bob";
        },
        "the letters typed after the tour of the controls in the call entry"));

    // Preferences: Tab reaches its controls with the ring too.
    ASSERT_TRUE(opensPreferences());
    Ring one, two;
    ASSERT_TRUE(ringAfter("Tab", preferencesWindow, Ring{}, one));
    ASSERT_TRUE(ringAfter("Tab", preferencesWindow, one, two));
    picture("focus-preferences");
}

// Started again three times in quick succession (each start the moment the program before it
// stops answering, while it still ends), then a chat with an answer right after the start, and
// the program killed: at the next start the archive holds the conversation.
TEST_P(UserDayTest, AChatRightAfterQuickRestartsIsInTheArchiveAfterAKill) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    const auto mainView = [](const Value& s) { return s["view"].stringValue() == "mainView"; };
    std::vector<std::unique_ptr<app_test::ChildProcess>> ending;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_NO_FATAL_FAILURE(quitAndStartAgain(ending));
        // Signed in by itself, as the user asked on the first start.
        ASSERT_TRUE(waitFor(mainView, "the main view"));
    }
    for (const auto& before : ending) {
        const auto status = before->waitForExit(60);
        ASSERT_TRUE(status) << tail(before->errorOutput());
        EXPECT_EQ(*status, 0) << tail(before->errorOutput());
    }

    // The chat at once: the dial button's menu offers a message to the typed address.
    ASSERT_TRUE(callButtonEnabled());
    ASSERT_TRUE(messageFromCallEntry("bob@sip.lumiq.example"));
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
    input.type("Dinner at eight?");
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, [](const Shown& v) {
                       return v.kind == "webView" &&
                              v.text.find("Dinner at eight?") != std::string::npos &&
                              v.text.find("Hi! Good to hear from you.") != std::string::npos;
                   }).has_value();
        },
        "the message and bob's answer in the transcript"));
    picture("archive-01-chat");
    program->sendSignal(SIGKILL);
    ASSERT_FALSE(program->waitForExit(30)) << "ended through the signal";

    // The next start: the archive, from the View menu, holds the conversation with bob.
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitFor(mainView, "the main view after the kill"));
    ASSERT_TRUE(chooseMenu("View", "Message Archive"));
    const auto archive = [](const Value& w) {
        return w["title"].stringValue().find("Archive") != std::string::npos;
    };
    ASSERT_TRUE(inFrontWithTheKeyboard(archive, "the message archive"));
    ASSERT_TRUE(clickFirstRowUntil(
        [](const Shown& v) {
            return v.kind == "table" && v.window.find("Archive") != std::string::npos;
        },
        [](const Value& s) {
            return first(s, [](const Shown& v) {
                       return v.kind == "webView" && v.window.find("Archive") != std::string::npos &&
                              v.text.find("Dinner at eight?") != std::string::npos &&
                              v.text.find("Hi! Good to hear from you.") != std::string::npos;
                   }).has_value();
        },
        "the conversation with bob in the archive"));
    picture("archive-02-after-kill");
}

// A call panel that comes in a main window placed low moves the window up so that the whole of
// it stays on the screen; placed high, the window grows down. Either way it comes back
// to the height the user gave it when the call ends, whatever the manager answered meanwhile.
TEST_P(UserDayTest, TheMainWindowStaysOnTheScreenForACallAndComesBackToTheUsersHeight) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("bob", "builder"));
    ASSERT_TRUE(phoneReady());
    const int screenHeight = DisplayHeight(input.display(), DefaultScreen(input.display()));
    constexpr int kUsersHeight = 600;
    // Placed low, then high enough for the panel to fit below.
    for (const int top : {screenHeight - kUsersHeight - 10, 40}) {
        SCOPED_TRACE("placed at " + std::to_string(top));
        // To take the window's edge the user's pointer leaves the window first: a message
        // area emptied while the pointer rested over it goes then, and the window with it.
        const int shown = mainWindowOnScreen(last).height;
        input.move(0, 0);
        reached([&](const Value& s) { return mainWindowOnScreen(s).height != shown; }, 5);
        // The user places the window and gives it its height, through the manager when one
        // runs.
        const auto main = windowWhere(last, windowTitled("Lumiq"));
        ASSERT_TRUE(main);
        XMoveResizeWindow(input.display(),
                          static_cast<unsigned long>((*main)["nativeWindow"].integerValue()), 260,
                          top, 340, kUsersHeight);
        XSync(input.display(), False);
        Frame placed;
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                placed = mainWindowOnScreen(s);
                const auto window = windowWhere(s, windowTitled("Lumiq"));
                return placed.height == kUsersHeight && window &&
                       std::lround((*window)["frame"]["height"].doubleValue()) == kUsersHeight;
            },
            "the window placed"));

        ASSERT_TRUE(typeInto(field("Enter a name or number"), "bob", "the call field"));
        ASSERT_TRUE(clickOn(button("Call"), "the Call button"));
        Frame grown;
        EXPECT_TRUE(waitFor(
            [&](const Value& s) {
                grown = mainWindowOnScreen(s);
                return first(s, textHolding("Call Established")).has_value() &&
                       grown.height > kUsersHeight && grown.y >= 0 &&
                       grown.y + grown.height <= screenHeight;
            },
            "the window grown by the call's panel, wholly on the screen"))
            << describe(grown);
        picture("placed-" + std::to_string(top) + "-in-call");
        if (placed.y + grown.height <= screenHeight)
            EXPECT_EQ(grown.y, placed.y) << "room below: the window keeps its place";
        ASSERT_TRUE(talksToAndEnds("bob"));
        Frame back;
        EXPECT_TRUE(waitFor(
            [&](const Value& s) { return (back = mainWindowOnScreen(s)).height == kUsersHeight; },
            "the window back at the user's height"))
            << describe(back);
    }
}

// Two calls merged into one panel: the main window, which grew for the second call and moved
// up to stay on the screen, shrinks again and never moves further up for it; the whole of it
// stays on the screen.
TEST_P(UserDayTest, AWindowThatShrinksWhenCallsMergeKeepsItsPlace) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const int screenHeight = DisplayHeight(input.display(), DefaultScreen(input.display()));
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "carol", "the call entry"));
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("Call Established")) &&
                   first(s, textHolding("carol@sip.lumiq.example"));
        },
        "the call with carol established"));
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "dave", "the call entry"));
    input.key("Return");
    // Both panels shown and the window settled (the same frame in two reports).
    Frame before, previous;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            previous = before;
            before = mainWindowOnScreen(s);
            return first(s, textHolding("Call on Hold")) && first(s, textHolding("Dave Dunn")) &&
                   find(s, textHolding("Call Established")).size() == 1 && before.height > 0 &&
                   before == previous;
        },
        "two calls, one held, the window settled"));
    picture("merge-01-two-calls");
    // The … button of the lower panel, Dave's.
    std::optional<Shown> more;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            more.reset();
            for (const Shown& b : find(s, [](const Shown& v) {
                     return v.kind == "button" && (v.text == "..." || v.text == "\u2026");
                 }))
                if (!more || b.y > more->y)
                    more = b;
            return more.has_value();
        },
        "the panels' ... buttons"));
    input.click(more->centreX(), more->centreY());
    ASSERT_TRUE(chooseRow("Merge Calls"));
    Frame after;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            previous = after;
            after = mainWindowOnScreen(s);
            return first(s, textHolding("Conference call")) && !first(s, textHolding("Call on Hold")) &&
                   after.height > 0 && after.height < before.height && after == previous;
        },
        "the calls merged into one panel, the window shorter"));
    picture("merge-02-merged");
    EXPECT_GE(after.y, before.y) << describe(before) << " -> " << describe(after)
                                 << ": the window moved up as it shrank";
    EXPECT_LE(after.y + after.height, screenHeight) << describe(after);
}

// Leaving a room is asked on the room's own window, among other chats: Ctrl+W brings the
// question as the room's sheet (owned by the room for the window manager, with the room's
// title) with the keyboard; Escape answers No and the room stays; Yes leaves it.
TEST_P(UserDayTest, AsksToLeaveARoomInASheetOfTheRoomAmongOtherChats) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    // Two chats the other parties start.
    for (const auto& [address, name] :
         std::vector<std::pair<std::string, std::string>>{{"sip:bob@sip.lumiq.example", "Bob Baker"},
                                                          {"sip:carol@sip.lumiq.example", "Carol"}}) {
        platform::Value message;
        message.setObject("event", entry::demoNetworkEvent);
        message.setObject("operation", "incomingMessage");
        message.setObject("address", address);
        message.setObject("displayName", name);
        message.setObject("text", "Are you there?");
        ASSERT_EQ(InstanceChannel::sendToRunningInstance(message, 5).reply["result"].stringValue(),
                  "delivered");
    }
    const auto bobsChat = [](const Value& w) {
        return w["title"].stringValue() == "Chat with Bob Baker";
    };
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return windowWhere(s, bobsChat) && windowWhere(s, windowTitled("Chat with Carol"));
        },
        "the chats with Bob and Carol"));

    // The room list from the View menu; the Lobby is kept by the server.
    ASSERT_TRUE(chooseMenu("View", "Chat Rooms"));
    ASSERT_TRUE(clickFirstRowUntil(
        [](const Shown& v) { return v.kind == "table" && v.window.starts_with("Chat Rooms"); },
        [](const Value& s) {
            const auto join = first(s, [](const Shown& v) {
                return v.kind == "button" && v.text == "Join" && v.window.starts_with("Chat Rooms");
            });
            return join && join->enabled;
        },
        "the Join button enabled with the Lobby chosen"));
    ASSERT_TRUE(clickOn(
        [](const Shown& v) {
            return v.kind == "button" && v.text == "Join" && v.window.starts_with("Chat Rooms");
        },
        "the Join button"));
    const auto lobby = [](const Value& w) {
        return !w["sheet"].boolValue() && w["title"].stringValue().starts_with("Lobby - ");
    };
    ASSERT_TRUE(inFrontWithTheKeyboard(lobby, "the Lobby"));
    const auto theSheet = [](const Value& w) { return w["sheet"].boolValue(); };
    const auto nativeOf = [](const Value& w) {
        return static_cast<unsigned long>(w["nativeWindow"].integerValue());
    };
    const auto question = [&](const Value& s) {
        const auto sheet = windowWhere(s, theSheet);
        return sheet && windowShowing(textHolding("Exit Group Chat?"))(*sheet);
    };

    input.key("Control_L+w");
    ASSERT_TRUE(waitFor(question, "the question whether to leave the room"));
    ASSERT_TRUE(inFrontWithTheKeyboard(theSheet, "the question"));
    picture("room-01-question");
    const unsigned long room = nativeOf(*windowWhere(last, lobby));
    const unsigned long sheet = nativeOf(*windowWhere(last, theSheet));
    {
        ::Window owner = 0;
        XSync(input.display(), False);
        EXPECT_TRUE(XGetTransientForHint(input.display(), sheet, &owner));
        EXPECT_EQ(owner, room) << "the room owns its question";
        char* name = nullptr;
        ASSERT_TRUE(XFetchName(input.display(), sheet, &name) && name);
        EXPECT_TRUE(std::string(name).starts_with("Lobby - ")) << name;
        XFree(name);
    }

    // Another chat clicked meanwhile, and the room clicked again (below its question): the
    // question has the keys again, and Escape answers No there. The room stays; the other
    // chat is not asked anything.
    // A click low in the window, where no other window of the program lies over it.
    const auto clickLowIn = [&](const std::function<bool(const Value&)>& match,
                                const std::string& what) {
        ASSERT_TRUE(waitFor([&](const Value& s) { return windowWhere(s, match).has_value(); },
                            what));
        const auto rect = [](const Value& w) {
            const Value f = w["frame"];
            return std::array<double, 4>{f["x"].doubleValue(), f["y"].doubleValue(),
                                         f["width"].doubleValue(), f["height"].doubleValue()};
        };
        const auto target = rect(*windowWhere(last, match));
        std::vector<std::array<double, 4>> others;
        if (const auto* windows = last["windows"].array())
            for (const Value& w : *windows)
                if (!match(w))
                    others.push_back(rect(w));
        for (double y = target[1] + target[3] - 15; y > target[1] + 40; y -= 10)
            for (double x = target[0] + 15; x < target[0] + target[2] - 15; x += 10)
                if (std::none_of(others.begin(), others.end(), [&](const auto& o) {
                        return x >= o[0] && x < o[0] + o[2] && y >= o[1] && y < o[1] + o[3];
                    })) {
                    input.click(static_cast<int>(x), static_cast<int>(y));
                    return;
                }
        FAIL() << what << " lies under other windows";
    };
    clickLowIn(windowTitled("Chat with Carol"), "Carol's chat");
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Chat with Carol"), "Carol's chat"));
    clickLowIn(lobby, "the room again");
    ASSERT_TRUE(inFrontWithTheKeyboard(theSheet, "the question, back with the room"));
    input.key("Escape");
    ASSERT_TRUE(
        waitFor([&](const Value& s) { return !windowWhere(s, theSheet) && windowWhere(s, lobby); },
                "the question gone and the room still there"));
    // The room keeps the keyboard (a manager's own idea of which window comes next does not
    // count): what is typed now lands in the room's input, none of it in Carol's.
    ASSERT_TRUE(inFrontWithTheKeyboard(lobby, "the room, keeping the keyboard"));
    const auto inputOf = [](const std::string& window, const Value& state) {
        return first(state,
                     [&](const Shown& v) { return v.kind == "textView" && v.window == window; });
    };
    input.type("still here");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto room = windowWhere(s, lobby);
            const auto typed = room ? inputOf((*room)["title"].stringValue(), s) : std::nullopt;
            const auto carols = inputOf("Chat with Carol", s);
            return typed && typed->text == "still here" && carols && carols->text.empty();
        },
        "the words typed after Escape in the room's input"));
    picture("room-02-stayed");

    // Asked again, Yes leaves the room; the other chats stay.
    ASSERT_TRUE(inFrontWithTheKeyboard(lobby, "the Lobby again"));
    input.key("Control_L+w");
    ASSERT_TRUE(waitFor(question, "the question again"));
    {
        // Ctrl+W asked the room, not the chat clicked before.
        ::Window owner = 0;
        XSync(input.display(), False);
        EXPECT_TRUE(
            XGetTransientForHint(input.display(), nativeOf(*windowWhere(last, theSheet)), &owner));
        EXPECT_EQ(owner, room) << "Ctrl+W after Escape asks the room";
        EXPECT_TRUE(windowWhere(last, windowTitled("Chat with Carol")));
    }
    ASSERT_TRUE(
        clickOn([](const Shown& v) { return v.sheet && v.kind == "button" && v.text == "Yes"; },
                "the question's Yes"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return !windowWhere(s, lobby) && !windowWhere(s, theSheet) &&
                   windowWhere(s, bobsChat) && windowWhere(s, windowTitled("Chat with Carol"));
        },
        "the room left, the other chats there"));
    picture("room-03-left");
}

// Every state of a call panel in the real window, for a party that takes messages (the demo's
// "callme", which rings back) and for one that does not (the demo's "withheld", which rings
// back with its number withheld): ringing in, talked on, held and back. In each, the row's
// buttons stand side by side inside the panel, Decline and End among them whole; IM shows
// only for the party that takes messages.
TEST_P(UserDayTest, WalksTheCallPanelsStatesForPartiesWithAndWithoutMessages) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("bob", "builder"));
    ASSERT_TRUE(phoneReady());
    // The buttons of the panel's row: those level with `anchor` (Decline or End), left to right.
    const auto rowOf = [](const Value& s, const Shown& anchor) {
        auto row = find(s, [&](const Shown& v) {
            return v.kind == "button" && v.window == anchor.window &&
                   std::abs(v.centreY() - anchor.centreY()) <= 4 && v.height >= 16;
        });
        std::sort(row.begin(), row.end(), [](const Shown& a, const Shown& b) { return a.x < b.x; });
        return row;
    };
    const auto rowText = [](const std::vector<Shown>& row) {
        std::string text;
        for (const Shown& b : row)
            text += (text.empty() ? "" : " ") + b.text;
        return text;
    };
    const auto enabledButton = [](const std::string& title) {
        return [title](const Shown& v) { return button(title)(v) && v.enabled; };
    };
    // Whether the row reads as expected. A greyed stand-in written "(Video)" in `expected` is
    // there where the row has room for it and gives way on a narrow one.
    const auto rowReads = [](const std::string& text, const std::string& expected) {
        const std::string optional = " (Video)";
        const auto at = expected.find(optional);
        if (at == std::string::npos)
            return text == expected;
        std::string with = expected, without = expected;
        with.replace(at, optional.size(), " Video");
        without.erase(at, optional.size());
        return text == with || text == without;
    };
    int picturesAtLeast = 0;
    // The row as drawn: side by side, none over another, all inside the main window, read once
    // the panel says `status`, so that a click acts on the state the engine has reached.
    const auto checkRow = [&](const std::string& state, const std::string& anchorTitle,
                              const std::string& expected, const std::string& status) {
        std::optional<Shown> anchor;
        std::vector<Shown> row;
        // The declined call's panel stays a few seconds above the call that rings back; the
        // row moves up when it goes, so the row is read, and clicked, once it has gone.
        reached(
            [&](const Value& s) {
                if (first(s, textHolding("Call declined")) || !first(s, textHolding(status)))
                    return false;
                anchor = first(s, [&](const Shown& v) {
                    return v.window == "Lumiq" && button(anchorTitle)(v);
                });
                if (!anchor)
                    return false;
                row = rowOf(s, *anchor);
                return rowReads(rowText(row), expected);
            },
            60);
        ASSERT_TRUE(rowReads(rowText(row), expected)) << state << ": " << rowText(row);
        const auto sideBySide = [&](const std::string& where) {
            const Frame window = mainWindowOnScreen(last);
            for (std::size_t i = 0; i < row.size(); ++i) {
                EXPECT_GE(row[i].x, window.x) << where << ": " << row[i].text;
                EXPECT_LE(row[i].x + row[i].width, window.x + window.width)
                    << where << ": " << row[i].text;
                if (i + 1 < row.size())
                    EXPECT_LE(row[i].x + row[i].width, row[i + 1].x)
                        << where << ": " << row[i].text << " runs under " << row[i + 1].text;
            }
        };
        sideBySide(state);

        // The same row at the least width the window allows (as the X server is told) and at
        // a few widths between, then back at the width it had.
        const auto main = windowWhere(last, windowTitled("Lumiq"));
        ASSERT_TRUE(main);
        const auto id = static_cast<unsigned long>((*main)["nativeWindow"].integerValue());
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(input.display(), id, &hints, &supplied));
        ASSERT_TRUE(hints.flags & PMinSize);
        const Frame before = mainWindowOnScreen(last);
        for (const int width :
             {hints.min_width, hints.min_width + 12, hints.min_width + 30, before.width}) {
            const std::string where = state + " at " + std::to_string(width) + " px";
            XResizeWindow(input.display(), id, static_cast<unsigned>(width),
                          static_cast<unsigned>(before.height));
            XSync(input.display(), False);
            ASSERT_TRUE(waitFor(
                [&](const Value& s) {
                    const auto window = windowWhere(s, windowTitled("Lumiq"));
                    anchor = first(s, [&](const Shown& v) {
                        return v.window == "Lumiq" && button(anchorTitle)(v);
                    });
                    if (!anchor || !window || mainWindowOnScreen(s).width != width ||
                        std::lround((*window)["frame"]["width"].doubleValue()) != width)
                        return false;
                    row = rowOf(s, *anchor);
                    return rowReads(rowText(row), expected);
                },
                where))
                << rowText(row);
            sideBySide(where);
            if (width == hints.min_width)
                picture("panel-narrowest-" + std::to_string(picturesAtLeast++));
        }
    };
    const struct {
        const char* address;
        const char* name;
        const char* ringing;
        const char* talking;
        const char* held;
    } parties[] = {
        {"callme", "Call Me", "Answer IM Decline", "Mute Hold Transfer \u25be Video IM End",
         "Mute Resume Transfer \u25be (Video) IM End"},
        {"withheld", "Caller has withheld identity", "Answer Decline",
         "Mute Hold Transfer \u25be Video End", "Mute Resume Transfer \u25be (Video) End"},
    };
    for (const auto& party : parties) {
        const std::string who = party.address;
        ASSERT_TRUE(typeInto(field("Enter a name or number"), who, "the call entry"));
        input.key("Return");
        // The party declines and rings back.
        ASSERT_NO_FATAL_FAILURE(checkRow(who + " ringing in", "Decline", party.ringing,
                                         "Incoming call"));
        ASSERT_TRUE(waitFor([&](const Value& s) { return first(s, textHolding(party.name)).has_value(); },
                            "the ringing panel naming " + std::string(party.name)));
        picture("panel-" + who + "-1-ringing");
        ASSERT_TRUE(clickOn(enabledButton("Answer"), "Answer"));
        ASSERT_NO_FATAL_FAILURE(checkRow(who + " talking", "End", party.talking,
                                         "Call Established"));
        picture("panel-" + who + "-2-talking");

        ASSERT_TRUE(clickOn(enabledButton("Hold"), "Hold"));
        ASSERT_NO_FATAL_FAILURE(checkRow(who + " held", "End", party.held, "Call on Hold"));
        picture("panel-" + who + "-3-held");
        ASSERT_TRUE(clickOn(enabledButton("Resume"), "Resume"));
        ASSERT_NO_FATAL_FAILURE(checkRow(who + " back", "End", party.talking,
                                         "Call Established"));
        ASSERT_TRUE(clickOn(enabledButton("End"), "End"));
        ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("End")); },
                            "the call ended"));
    }
}

// The pointer-over look of every button of a call panel's row follows the pointer as the
// screen shows it: the pointer jumps in from outside the window onto a button (no motion
// inside before it), the button looks pointed at; it jumps straight out of the window, the
// button looks as it did before, pixel for pixel; it jumps back in, the look comes back. End
// clicked ends the call under the pointer, and the next call's End looks as before.
TEST_P(UserDayTest, TheCallPanelsButtonsLookPointedAtOnlyWhileThePointerIsOnThem) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("bob", "builder"));
    ASSERT_TRUE(phoneReady());
    // The buttons with a look of their own under the pointer (IM is a plain push button).
    const std::vector<std::string> titles = {"End", "Mute", "Hold", "Transfer", "\u25be", "Video"};
    // Calls the party that rings back, answers and waits for the talking panel's row, alone in
    // the window (the panel of the call the party declined has gone: the row moves up as it
    // goes) and in place for two reports.
    const auto talking = [&](std::vector<Shown>& row) {
        if (!typeInto(field("Enter a name or number"), "callme", "the call entry"))
            return false;
        input.key("Return");
        if (!clickOn(button("Answer"), "Answer"))
            return false;
        std::vector<Shown> before;
        return waitFor(
            [&](const Value& s) {
                before = std::move(row);
                row.clear();
                if (!first(s, textHolding("Call Established")) ||
                    first(s, textHolding("Call declined")))
                    return false;
                for (const std::string& title : titles) {
                    const auto all = find(s, [&](const Shown& v) {
                        return v.window == "Lumiq" && button(title)(v) && v.enabled;
                    });
                    if (all.size() == 1)
                        row.push_back(all.front());
                }
                if (row.size() != titles.size() || before.size() != row.size())
                    return false;
                for (std::size_t i = 0; i < row.size(); ++i)
                    if (row[i].x != before[i].x || row[i].y != before[i].y)
                        return false;
                return true;
            },
            "the talking panel's row of " + std::to_string(titles.size()) + " buttons, in place");
    };
    std::vector<Shown> row;
    ASSERT_TRUE(talking(row));
    const Frame window = mainWindowOnScreen(last);
    ASSERT_GT(window.width, 0);
    const int screenWidth = DisplayWidth(input.display(), DefaultScreen(input.display()));
    // Beside the window, on the desktop, level with the row.
    const int outsideX =
        window.x + window.width + 60 < screenWidth ? window.x + window.width + 60 : window.x - 60;
    using Look = std::vector<unsigned long>;
    // What the screen shows of a button, inside its edge.
    const auto look = [&](const Shown& b) {
        Look pixels;
        XImage* image = XGetImage(input.display(), DefaultRootWindow(input.display()), b.x + 1,
                                  b.y + 1, b.width - 2, b.height - 2, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < b.height - 2; ++y)
            for (int x = 0; x < b.width - 2; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
        XDestroyImage(image);
        return pixels;
    };
    // Waits until the button's look satisfies `done`, the program's output read meanwhile.
    const auto lookComes = [&](const Shown& b, const std::function<bool(const Look&)>& done,
                               const std::string& what) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            drain();
            if (done(look(b)))
                return true;
            program->waitForOutput("\x07", 0.05);
        }
        picture("failed-" + std::to_string(++failures));
        ADD_FAILURE() << "never: " << b.text << " " << what;
        return false;
    };
    // The look once it stays the same for two pictures (one still being drawn changes).
    const auto settledLook = [&](const Shown& b, const std::function<bool(const Look&)>& wanted,
                                 Look& settled, const std::string& what) {
        Look before;
        return lookComes(
            b,
            [&](const Look& now) {
                before = std::exchange(settled, now);
                return !now.empty() && now == before && wanted(now);
            },
            what);
    };
    input.move(outsideX, row.front().centreY());
    std::map<std::string, Look> away;
    for (const Shown& b : row) {
        ASSERT_TRUE(settledLook(
            b, [](const Look&) { return true; }, away[b.text],
            "looking settled with the pointer away"));
        input.move(b.centreX(), b.centreY());
        Look pointedAt;
        ASSERT_TRUE(settledLook(
            b, [&](const Look& now) { return now != away[b.text]; }, pointedAt,
            "looking pointed at with the pointer jumped onto it"));
        picture("pointer-on-" + b.text);
        input.move(outsideX, b.centreY());
        ASSERT_TRUE(lookComes(
            b, [&](const Look& now) { return now == away[b.text]; },
            "looking as before with the pointer jumped out of the window"));
        input.move(b.centreX(), b.centreY());
        ASSERT_TRUE(lookComes(
            b, [&](const Look& now) { return now == pointedAt; },
            "looking pointed at again with the pointer back"));
        input.move(outsideX, b.centreY());
        ASSERT_TRUE(lookComes(
            b, [&](const Look& now) { return now == away[b.text]; },
            "looking as before with the pointer out again"));
    }
    picture("pointer-gone");

    // End clicked: the call ends with the pointer on End. The pointer goes, and the next
    // call's End looks as End did with the pointer away.
    ASSERT_TRUE(clickOn(button("End"), "End"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("End")); }, "the call ended"));
    input.move(outsideX, row.front().centreY());
    ASSERT_TRUE(talking(row));
    ASSERT_TRUE(lookComes(
        row.front(), [&](const Look& now) { return now == away["End"]; },
        "looking as before on the next call's panel"));
    picture("next-call");
    ASSERT_TRUE(clickOn(button("End"), "End"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("End")); }, "the call ended"));
}

// The dialpad shown from the toolbar lies under the call entry. With two numbers beginning
// with 555 in the history, the digits 5, 5 and 1 clicked on its keys all reach the entry: the
// suggestions of the digits clicked drop over none of the keys (the top row's 1 among them).
TEST_P(UserDayTest, TheDialpadsKeysStayClickableWhileDigitsAreEnteredOnThem) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    for (const char* number : {"5551234", "5557777"}) {
        ASSERT_TRUE(typeInto(field("Enter a name or number"), number, "the call entry"));
        input.key("Return");
        ASSERT_TRUE(talksToAndEnds(number));
    }
    ASSERT_TRUE(clickOn([](const Shown& v) { return v.kind == "button" && v.toolTip == "Dialpad"; },
                        "the toolbar's Dialpad button"));
    // A key reads its digit, then its letters ("5 JKL").
    const auto key = [](const std::string& digit) {
        return [digit](const Shown& v) {
            return v.kind == "button" && v.window == "Lumiq" && v.text.starts_with(digit) &&
                   (v.text.size() == digit.size() || v.text[digit.size()] == ' ');
        };
    };
    ASSERT_TRUE(waitFor([&](const Value& s) { return first(s, key("1")) && first(s, key("5")); },
                        "the dialpad's keys"));
    // Whatever window of the program lies over the key, other than the main window itself.
    const auto covers = [](const Value& s, const Shown& k) {
        if (const auto* windows = s["windows"].array())
            for (const Value& w : *windows) {
                if (w["title"].stringValue() == "Lumiq")
                    continue;
                const Value& f = w["frame"];
                const double x = f["x"].doubleValue(), y = f["y"].doubleValue();
                if (x < k.x + k.width && k.x < x + f["width"].doubleValue() && y < k.y + k.height &&
                    k.y < y + f["height"].doubleValue())
                    return true;
            }
        return false;
    };
    std::string typed;
    for (const std::string digit : {"5", "5", "1"}) {
        std::optional<Shown> target;
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                target = first(s, key(digit));
                const auto entry = first(s, field("Enter a name or number"));
                return target && entry && entry->text == typed;
            },
            "the entry reading \"" + typed + "\""));
        picture("dialpad-" + typed);
        EXPECT_FALSE(covers(last, *target)) << "a window lies over the key " << digit << " after \""
                                           << typed << "\"";
        input.click(target->centreX(), target->centreY());
        typed += digit;
    }
    EXPECT_TRUE(waitFor(
        [](const Value& s) {
            const auto entry = first(s, field("Enter a name or number"));
            return entry && entry->text == "551";
        },
        "the entry reading 551, every key clicked dialled"));
}

// An attended transfer from the call panel: bob answers Call Me's ring back, asks Transfer,
// types "dave" and Return, which places the consultation call to Dave Dunn; once Dave
// answers, the strip's Transfer hands Call Me over to him. History lists the call to Call Me,
// its ring back and the consultation, and the store keeps the three.
TEST_P(UserDayTest, AnAttendedTransfersConsultationCallIsListedInHistory) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("bob", "builder"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "callme", "the call entry"));
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return !first(s, textHolding("Call declined")) && first(s, button("Answer")) &&
                   first(s, textHolding("Call Me"));
        },
        "the ring back from Call Me"));
    ASSERT_TRUE(clickOn(button("Answer"), "Answer"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) { return first(s, textHolding("Call Established")).has_value(); },
        "the call with Call Me established"));
    ASSERT_TRUE(clickOn(
        [](const Shown& v) { return button("Transfer")(v) && v.window == "Lumiq" && v.enabled; },
        "the panel's Transfer"));
    // The panel's field for the number, below the call entry, takes the keyboard.
    const auto entries = find(last, field("Enter a name or number"));
    ASSERT_FALSE(entries.empty());
    int entryY = entries.front().y;
    for (const Shown& e : entries)
        entryY = std::min(entryY, e.y);
    const auto transferField = [entryY](const Shown& v) {
        return field("Enter a name or number")(v) && v.window == "Lumiq" && v.y > entryY + 20;
    };
    ASSERT_TRUE(typeInto(transferField, "dave", "the transfer's number field"));
    input.key("Return");
    // The consultation call's strip: Dave answers, and its own Transfer (below the panel's
    // controls) hands the call over.
    std::optional<Shown> handOver;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            if (!first(s, textHolding("Call Established")) || !first(s, textHolding("Dave Dunn")))
                return false;
            auto transfers = find(s, [](const Shown& v) {
                return button("Transfer")(v) && v.window == "Lumiq" && v.enabled;
            });
            if (transfers.empty())
                return false;
            handOver = *std::max_element(transfers.begin(), transfers.end(),
                                         [](const Shown& a, const Shown& b) { return a.y < b.y; });
            return true;
        },
        "the consultation with Dave Dunn established"));
    picture("transfer-1-consulting");
    input.click(handOver->centreX(), handOver->centreY());
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("End")); },
                        "both calls over once transferred"));

    ASSERT_TRUE(showTab("History"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table =
                first(s, [](const Shown& v) { return v.kind == "table" && v.rows > 0; });
            return first(s, field("Search history")) && table && table->rows == 3;
        },
        "History listing the call to Call Me, its ring back and the call with Dave Dunn"));
    picture("transfer-2-history");
    const auto rows = app_test::storedCallRows(contactStore());
    ASSERT_EQ(rows.size(), 3u) << ::testing::PrintToString(rows);
    EXPECT_TRUE(rows[0].starts_with("sip:callme")) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("sip:callme")) << rows[1];
    EXPECT_TRUE(rows[2].starts_with("sip:dave")) << rows[2];
}

// A chat begun from a ringing call's IM button is named as the call names its party; the
// party's answer goes to the archive, whose search marks the word found in that answer, drawn
// in the mark's yellow.
TEST_P(UserDayTest, AChatFromACallIsNamedAsTheCallAndTheArchiveMarksTheOtherPartysWord) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("bob", "builder"));
    ASSERT_TRUE(phoneReady());
    // The demo's "callme" declines and rings back: its panel names it and offers IM.
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "callme", "the call entry"));
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, button("Decline")) && first(s, button("IM")) &&
                   first(s, textHolding("Call Me"));
        },
        "the ring back from Call Me, with its IM button"));
    const auto isChat = [](const Value& w) {
        return !w["sheet"].boolValue() && w["title"].stringValue().starts_with("Chat with");
    };
    const auto chatShown = [&](const Value& s) { return windowWhere(s, isChat).has_value(); };
    // Clicked again where the button now is when the panel moved under the first click.
    ASSERT_TRUE(clickOn(button("IM"), "the panel's IM button"));
    for (int again = 0; again < 2 && !reached(chatShown, 15) && first(last, button("IM")); ++again)
        ASSERT_TRUE(clickOn(button("IM"), "the panel's IM button"));
    ASSERT_TRUE(waitFor(chatShown, "the chat window"));
    picture("call-chat-1-opened");
    EXPECT_EQ((*windowWhere(last, isChat))["title"].stringValue(), "Chat with Call Me");
    // The header names the party as the call does, its address once below the name.
    const auto inChat = [](const Shown& v) { return v.window == "Chat with Call Me"; };
    EXPECT_TRUE(first(last, [&](const Shown& v) { return inChat(v) && v.text == "Call Me"; }))
        << "the chat's header names Call Me";
    EXPECT_LE(find(last, [&](const Shown& v) { return inChat(v) && v.text.find("sip:callme") != std::string::npos; })
                  .size(),
              1u)
        << "the raw address stands in the header more than once";
    ASSERT_TRUE(clickOn(button("Decline"), "the ringing call's Decline"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !first(s, button("Decline")); },
                        "the call declined"));

    // A message, and the party's answer.
    const auto composer = [](const Shown& v) {
        return v.window == "Chat with Call Me" && v.kind == "textView";
    };
    ASSERT_TRUE(typeInto(composer, "Lunch at noon?", "the chat's message field"));
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            const auto transcript = first(s, [](const Shown& v) {
                return v.window == "Chat with Call Me" && v.kind == "webView";
            });
            return transcript && transcript->text.find("Lunch at noon?") != std::string::npos &&
                   transcript->text.find("Good to hear from you") != std::string::npos;
        },
        "the message and Call Me's answer in the chat", 120));
    picture("call-chat-2-answered");

    // The archive, searched for a word only the other party wrote; the main window is brought
    // in front of the chat first, so that its menu bar is all in sight.
    ASSERT_TRUE(clickOn(field("Enter a name or number"), "the main window's call entry"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    ASSERT_TRUE(chooseMenu("View", "Message Archive"));
    const auto inArchive = [](const Shown& v) { return v.window == "Message Archive"; };
    ASSERT_TRUE(typeInto([&](const Shown& v) { return inArchive(v) && v.kind == "textField"; },
                         "hear", "the archive's search field"));
    const auto transcriptShown = [&](const Value& s) {
        const auto web = first(s, [&](const Shown& v) { return inArchive(v) && v.kind == "webView"; });
        return web && web->text.find("Good to hear from you") != std::string::npos;
    };
    if (!reached(transcriptShown, 20)) {
        // The party's row chosen, when none is chosen yet: the leftmost table lists the parties.
        ASSERT_TRUE(clickFirstRowUntil(
            [&](const Shown& v) {
                if (!inArchive(v) || v.kind != "table")
                    return false;
                const auto tables = find(last, [&](const Shown& t) { return inArchive(t) && t.kind == "table"; });
                return std::none_of(tables.begin(), tables.end(), [&](const Shown& t) { return t.x < v.x; });
            },
            transcriptShown, "the archived chat with Call Me shown"));
    }
    // The mark's yellow is drawn in the transcript, where only the answer holds the word.
    std::optional<Shown> web;
    long yellow = 0;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            web = first(s, [&](const Shown& v) { return inArchive(v) && v.kind == "webView"; });
            if (!web || web->width <= 0 || web->height <= 0 || !viewable(web->native))
                return false;
            const auto pixels = screenPixels(web->x, web->y, web->width, web->height);
            yellow = std::count_if(pixels.begin(), pixels.end(), [](unsigned long pixel) {
                return ((pixel >> 16) & 0xff) > 230 && ((pixel >> 8) & 0xff) > 230 &&
                       (pixel & 0xff) < 80;
            });
            return yellow >= 40;
        },
        "the found word marked in yellow in Call Me's answer", 60));
    picture("call-chat-3-archive-marked");
}

// Alice writes to Priya in red, the colour chosen with the mouse from the chat's Colour
// pull-down, and Priya answers in her own blue: on the screen the message is inked red and the
// answer is a line of blue ink above Priya's (blue) name, as the archive shows them, not both
// in the page's dark ink.
TEST_P(UserDayTest, AChatDrawsItsMessagesInTheirOwnColours) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const std::string title = chatFromCallEntry("priya@sip.lumiq.example");
    ASSERT_FALSE(title.empty());
    const auto inChat = [title](const Shown& v) { return v.window == title; };
    const auto composer = [&](const Shown& v) { return inChat(v) && v.kind == "textView"; };
    ASSERT_TRUE(clickOn(composer, "the chat's message field"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto shown = first(s, composer);
            return shown && shown->focused;
        },
        "the message field taking the keyboard"));
    // The formatting row: A-, A+, then the Font and Colour pull-downs and the smileys'.
    const auto colourPullDown = [&](const Shown& v) {
        if (!inChat(v) || v.kind != "popUpButton")
            return false;
        const auto larger = first(last, [&](const Shown& b) { return inChat(b) && b.text == "A+"; });
        if (!larger || v.centreY() < larger->y || v.centreY() > larger->y + larger->height)
            return false;
        auto row = find(last, [&](const Shown& p) {
            return inChat(p) && p.kind == "popUpButton" && p.x > larger->x &&
                   p.centreY() >= larger->y && p.centreY() <= larger->y + larger->height;
        });
        std::sort(row.begin(), row.end(), [](const Shown& a, const Shown& b) { return a.x < b.x; });
        return row.size() >= 2 && row[1].x == v.x;
    };
    ASSERT_TRUE(clickOn(colourPullDown, "the chat's Colour pull-down"));
    ASSERT_TRUE(chooseRow("Red"));
    input.type("Lunch at noon?");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto shown = first(s, composer);
            return shown && shown->text == "Lunch at noon?";
        },
        "the message typed"));
    input.key("Return");
    const auto transcript = [&](const Value& s) {
        return first(s, [&](const Shown& v) { return inChat(v) && v.kind == "webView"; });
    };
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto web = transcript(s);
            return web && web->text.find("Lunch at noon?") != std::string::npos &&
                   web->text.find("Priya") != std::string::npos;
        },
        "the message and Priya's answer in the chat", 120));

    // The transcript's pixels right of the entries' coloured left borders: red ink, and rows of
    // blue ink in two bands, the answer's line and the name's line below it.
    long red = 0;
    int bands = 0;
    const bool coloured = reached(
        [&](const Value& s) {
            const auto web = transcript(s);
            if (!web || web->width <= 20 || web->height <= 0 || !viewable(web->native))
                return false;
            const auto pixels = screenPixels(web->x, web->y, web->width, web->height);
            if (pixels.size() != static_cast<std::size_t>(web->width) * web->height)
                return false;
            red = 0;
            bands = 0;
            bool blueBefore = false;
            for (int y = 0; y < web->height; ++y) {
                int blue = 0;
                for (int x = 14; x < web->width - 2; ++x) {
                    const unsigned long pixel =
                        pixels[static_cast<std::size_t>(y) * web->width + x];
                    const int r = static_cast<int>((pixel >> 16) & 0xff);
                    const int g = static_cast<int>((pixel >> 8) & 0xff);
                    const int b = static_cast<int>(pixel & 0xff);
                    if (r > 180 && g < 80 && b < 80)
                        ++red;
                    if (b > 115 && b - r > 75)
                        ++blue;
                }
                if (blue >= 2 && !blueBefore)
                    ++bands;
                blueBefore = blue >= 2;
            }
            return red >= 20 && bands >= 2;
        },
        30);
    picture("chat-colours");
    EXPECT_TRUE(coloured) << "red ink " << red << ", bands of blue ink " << bands;
}

// Casey's session loses the hosted service's connection once, a while after she signed in to
// it, and finds it again: meanwhile she is still signed in (the menu offers to sign out) but not
// connected (the toolbar's button offers the service again), and her chat has ended and its
// window closed.
TEST_P(UserDayTest, TheHostedServicesConnectionDropsOnceAndTakesTheChatsWithIt) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("casey", "lighthouse"));
    ASSERT_TRUE(phoneReady());
    const std::string title = chatFromCallEntry("priya@sip.lumiq.example");
    ASSERT_FALSE(title.empty());
    const auto isChat = [title](const Value& w) {
        return !w["sheet"].boolValue() && w["title"].stringValue() == title;
    };

    // Signed in to the service from the main window's menu.
    ASSERT_TRUE(clickOn(field("Enter a name or number"), "the main window's call entry"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    ASSERT_TRUE(chooseMenu("Lumiq", "Register for Corvane"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Corvane Sign In"), "the sign-in page"));
    ASSERT_TRUE(typeBeside("Corvane Sign In", "E-mail:", "casey@lumiq.example"));
    ASSERT_TRUE(typeBeside("Corvane Sign In", "Password:", "corvane123"));
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.text == "Sign In" && s.enabled; },
                        "the Sign In button"));
    const auto serviceButton = [](const std::string& tip) {
        return [tip](const Value& s) {
            return first(s, [&](const Shown& v) { return v.toolTip == tip; }).has_value();
        };
    };
    const std::string connected =
        "The Corvane calling is enabled. Calls will attempt to complete over Corvane.";
    const std::string offered = "Sign-up or sign-in to Corvane";
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return !hasWindow(s, "Corvane Sign In") && serviceButton(connected)(s) &&
                   windowWhere(s, isChat);
        },
        "signed in to the service, the chat still open"));
    picture("hosted-drop-1-connected");

    // The connection lost: the chat's window goes, the toolbar offers the service again.
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return serviceButton(offered)(s) && !windowWhere(s, isChat); },
        "the connection lost and the chat's window closed", 120));
    picture("hosted-drop-2-lost");
    // Still signed in: the menu offers to sign out.
    ASSERT_TRUE(openMenu("Lumiq"));
    EXPECT_TRUE(waitFor([](const Value& s) { return menuRow(s, "Sign out of Corvane").has_value(); },
                        "the menu offering to sign out while the connection is lost"));
    ASSERT_TRUE(closeMenus());

    // And back by itself.
    ASSERT_TRUE(waitFor(serviceButton(connected), "the connection back", 120));
    picture("hosted-drop-3-back");
}

// A group chat started from a contact's menu is titled as a group chat with its count of
// people, never by the identifier made up for its room.
TEST_P(UserDayTest, AGroupChatStartedFromAContactsMenuIsTitledAsAGroupChat) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    // Dave, who is online for chats, is the list's first person once the list is searched.
    ASSERT_TRUE(typeInto(field("Search contacts"), "Dave Dunn", "the contact search"));
    ASSERT_TRUE(openRowMenu(
        [](const Shown& v) { return v.window == "Lumiq" && v.kind == "table"; }, "Start Group Chat"));
    ASSERT_TRUE(chooseRow("Start Group Chat"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, inSheet(button("Okay"))).has_value(); },
                        "the invitation sheet"));
    picture("group-chat-1-invitation");
    ASSERT_TRUE(clickOn(inSheet(button("Okay")), "the invitation's Okay"));
    const auto room = [](const Value& w) {
        return !w["sheet"].boolValue() && w["title"].stringValue().starts_with("Group Chat - ") &&
               w["title"].stringValue().ends_with(" participants");
    };
    ASSERT_TRUE(waitFor([&](const Value& s) { return windowWhere(s, room).has_value(); },
                        "the group chat's window", 120));
    picture("group-chat-2-room");
    if (const auto* windows = last["windows"].array())
        for (const Value& w : *windows)
            EXPECT_EQ(w["title"].stringValue().find("chat-"), std::string::npos)
                << w["title"].stringValue();

    // A word in the room, which the archive keeps as a group chat.
    const std::string roomTitle = (*windowWhere(last, room))["title"].stringValue();
    const auto inRoom = [roomTitle](const Shown& v) { return v.window == roomTitle; };
    ASSERT_TRUE(typeInto([&](const Shown& v) { return inRoom(v) && v.kind == "textView"; },
                         "Agenda first", "the room's message field"));
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto web =
                first(s, [&](const Shown& v) { return inRoom(v) && v.kind == "webView"; });
            return web && web->text.find("Agenda first") != std::string::npos;
        },
        "the message in the room"));
    ASSERT_TRUE(clickOn(field("Enter a name or number"), "the main window's call entry"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    ASSERT_TRUE(chooseMenu("View", "Message Archive"));

    // The archive's type menu: it reads and checks the type chosen, and the room's chat is
    // listed under Group Chat, not under Instant Message.
    const auto inArchive = [](const Shown& v) { return v.window == "Message Archive"; };
    const auto typeMenu = [&](const Shown& v) { return inArchive(v) && v.kind == "popUpButton"; };
    const auto items = [&](const Value& s) {
        // The conversations: the archive's table right of the people.
        auto tables = find(s, [&](const Shown& v) { return inArchive(v) && v.kind == "table"; });
        std::sort(tables.begin(), tables.end(),
                  [](const Shown& a, const Shown& b) { return a.x < b.x; });
        return tables.size() >= 2 ? tables[1].rows : -1L;
    };
    ASSERT_TRUE(waitFor([&](const Value& s) { return items(s) == 1; }, "the room's chat listed"));
    const auto choose = [&](const std::string& type) {
        ASSERT_TRUE(clickOn(typeMenu, "the archive's type menu"));
        ASSERT_TRUE(chooseRow(type));
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                const auto menu = first(s, typeMenu);
                return menu && menu->text == type && levels(s).empty();
            },
            "the type menu reading " + type));
        // Opened again, the chosen type alone wears the check mark.
        ASSERT_TRUE(clickOn(typeMenu, "the archive's type menu"));
        std::vector<std::string> checked;
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                checked.clear();
                if (const auto* menus = s["menus"].array())
                    for (const Value& menu : *menus)
                        if (const auto* rows = menu.array())
                            for (const Value& row : *rows)
                                if (row["checked"].boolValue())
                                    checked.push_back(row["text"].stringValue());
                return !levels(s).empty() && menuRow(s, type);
            },
            "the type menu open"));
        EXPECT_EQ(checked, std::vector<std::string>{type});
        input.key("Escape");
        ASSERT_TRUE(waitFor([](const Value& s) { return levels(s).empty(); }, "the menu closed"));
    };
    ASSERT_NO_FATAL_FAILURE(choose("Instant Message"));
    EXPECT_TRUE(
        waitFor([&](const Value& s) { return items(s) == 0; }, "no instant message with the room"));
    ASSERT_NO_FATAL_FAILURE(choose("Group Chat"));
    EXPECT_TRUE(waitFor([&](const Value& s) { return items(s) == 1; },
                        "the room's chat listed as a group chat"));
    EXPECT_TRUE(waitFor(
        [&](const Value& s) {
            const auto web =
                first(s, [&](const Shown& v) { return inArchive(v) && v.kind == "webView"; });
            return web && web->text.find("Agenda first") != std::string::npos;
        },
        "the room's chat shown"));
    picture("group-chat-3-archive");
}

// The main window narrowed to the least width it allows and widened again, as the user drags
// its edge: every tab's title stays whole in the part of its label in sight (or ends in an
// ellipsis), and the toolbar's presence button, holding a long custom status, takes back its
// whole width once there is room for it again.
TEST_P(UserDayTest, TabsAndThePresenceButtonStayWholeAsTheWindowIsNarrowedAndWidened) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const std::string status = "In a meeting with the product team";
    ASSERT_TRUE(openCustomStatus());
    ASSERT_TRUE(typeInto([](const Shown& s) { return s.kind == "textField" && s.sheet; }, status,
                         "the custom status field"));
    input.key("Return");
    ASSERT_TRUE(waitFor([&](const Value& s) { return presenceReads(s, status); },
                        "the presence button reading the custom status"));

    const auto main = windowWhere(last, windowTitled("Lumiq"));
    ASSERT_TRUE(main);
    const auto id = static_cast<unsigned long>((*main)["nativeWindow"].integerValue());
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(input.display(), id, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    const int height = mainWindowOnScreen(last).height;
    const auto presence = [](const Value& s) {
        return first(s,
                     [](const Shown& v) { return v.kind == "popUpButton" && v.window == "Lumiq"; });
    };
    const auto resize = [&](int width) {
        XResizeWindow(input.display(), id, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XSync(input.display(), False);
        return waitFor(
            [&](const Value& s) {
                const auto window = windowWhere(s, windowTitled("Lumiq"));
                return window && mainWindowOnScreen(s).width == width &&
                       std::lround((*window)["frame"]["width"].doubleValue()) == width &&
                       presence(s);
            },
            "the main window " + std::to_string(width) + " px wide");
    };
    // Each tab's caption, read off the screen: its dark pixels across the label's middle lie
    // inside the part of the label in sight, clear of its ends.
    const auto tabsWhole = [&](const std::string& where) {
        auto tabs =
            find(last, [](const Shown& v) { return v.kind == "tab" && v.window == "Lumiq"; });
        std::sort(tabs.begin(), tabs.end(),
                  [](const Shown& a, const Shown& b) { return a.x < b.x; });
        ASSERT_GE(tabs.size(), 2u) << where;
        std::size_t chosen = tabs.size();
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].selected)
                chosen = i;
        XSync(input.display(), False);
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (i == chosen)
                continue;
            const Shown& tab = tabs[i];
            int from = tab.x + 1, to = tab.x + tab.width - 1;
            if (i < chosen)
                to = std::min(to, tabs[i + 1].x);
            if (i > chosen)
                from = std::max(from, tabs[i - 1].x + tabs[i - 1].width);
            XImage* image = XGetImage(input.display(), DefaultRootWindow(input.display()), tab.x,
                                      tab.centreY() - 4, static_cast<unsigned>(tab.width), 8,
                                      AllPlanes, ZPixmap);
            ASSERT_TRUE(image) << where;
            int inkFrom = 1 << 20, inkTo = -1;
            for (int x = from; x < to; ++x)
                for (int y = 0; y < 8; ++y) {
                    const unsigned long pixel = XGetPixel(image, x - tab.x, y);
                    const unsigned long brightest =
                        std::max({(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff});
                    if (brightest < 110) {
                        inkFrom = std::min(inkFrom, x);
                        inkTo = std::max(inkTo, x);
                    }
                }
            XDestroyImage(image);
            ASSERT_GE(inkTo, 0) << where << ": no title in sight on " << tab.text;
            EXPECT_GT(inkFrom, from + 1) << where << ": " << tab.text << " cut at its left";
            EXPECT_LT(inkTo, to - 2) << where << ": " << tab.text << " cut at its right";
        }
    };

    ASSERT_TRUE(resize(600));
    ASSERT_NO_FATAL_FAILURE(tabsWhole("600 px"));
    const int wide = presence(last)->width;
    picture("narrowed-1-wide");
    for (const int width : {hints.min_width, hints.min_width + 25, 600}) {
        const std::string where = std::to_string(width) + " px";
        ASSERT_TRUE(resize(width));
        ASSERT_NO_FATAL_FAILURE(tabsWhole(where));
        picture("narrowed-" + where);
    }
    // Back at 600 px, the presence button is as wide as it was there before.
    EXPECT_TRUE(waitFor([&](const Value& s) { return presence(s) && presence(s)->width == wide; },
                        "the presence button as wide as before"))
        << presence(last)->width << " against " << wide;
}

// A chat window made as small as it lets itself be keeps its controls whole: the header names
// the party, and no button, field or menu lies over another or past the window's edge. Under
// a window manager, a smaller size asked for stops at that least size.
TEST_P(UserDayTest, AChatWindowAtItsLeastSizeKeepsItsControlsWhole) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("bob", "builder"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(messageFromCallEntry("callme"));
    const auto isChat = [](const Value& w) {
        return !w["sheet"].boolValue() && w["title"].stringValue().starts_with("Chat with");
    };
    ASSERT_TRUE(waitFor([&](const Value& s) { return windowWhere(s, isChat).has_value(); },
                        "the chat window"));
    const std::string title = (*windowWhere(last, isChat))["title"].stringValue();
    const auto id =
        static_cast<unsigned long>((*windowWhere(last, isChat))["nativeWindow"].integerValue());
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(input.display(), id, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_GE(hints.min_width, 200);
    EXPECT_GE(hints.min_height, 200);
    const auto sized = [&](int width, int height) {
        return waitFor(
            [&](const Value& s) {
                const Frame shown = onScreen(windowWhere(s, isChat));
                return shown.width == width && shown.height == height &&
                       first(s, [&](const Shown& v) {
                           return v.window == title && v.kind == "textView";
                       });
            },
            "the chat " + std::to_string(width) + "x" + std::to_string(height));
    };
    if (managed()) {
        XResizeWindow(input.display(), id, 120, 90);
        XSync(input.display(), False);
        ASSERT_TRUE(sized(hints.min_width, hints.min_height)) << "the manager keeps the least size";
    } else {
        XResizeWindow(input.display(), id, static_cast<unsigned>(hints.min_width),
                      static_cast<unsigned>(hints.min_height));
        XSync(input.display(), False);
        ASSERT_TRUE(sized(hints.min_width, hints.min_height));
    }
    picture("chat-least-size");
    const Frame window = onScreen(windowWhere(last, isChat));
    EXPECT_TRUE(first(last, [&](const Shown& v) {
        return v.window == title && v.kind == "label" && v.text.starts_with("callme");
    })) << "the header names the party";
    auto controls = find(last, [&](const Shown& v) {
        return v.window == title && !v.sheet && v.width > 0 && v.height > 0 &&
               (v.kind == "button" || v.kind == "popUpButton" || v.kind == "textView" ||
                v.kind == "textField");
    });
    ASSERT_FALSE(controls.empty());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Shown& a = controls[i];
        const std::string name = a.kind + " \"" + (a.text.empty() ? a.toolTip : a.text) + "\"";
        EXPECT_GE(a.x, window.x) << name;
        EXPECT_GE(a.y, window.y) << name;
        EXPECT_LE(a.x + a.width, window.x + window.width) << name;
        EXPECT_LE(a.y + a.height, window.y + window.height) << name;
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Shown& b = controls[j];
            const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                               a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << name << " lies over " << b.kind << " \""
                               << (b.text.empty() ? b.toolTip : b.text) << "\"";
        }
    }
}

// Row menus walked as a hand moves the pointer: Dave's in the Contacts tab, and a directory
// entry's in the Directory tab when an LDAP server can be had. Each is walked top to bottom,
// into each submenu (the numbers to call, the addresses to write to) and back, only the row
// under the pointer lit and only its submenu open at each rest. Then from Video Call up over
// Call and into Call's submenu: the click on the number there makes an audio call to it, not a
// video call nor a call to the number drawn beside or below it.
TEST_P(UserDayTest, RowMenusFollowThePointerThroughTheirSubmenusAndActOnTheItemClicked) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    // The menu opened where the pointer is, walked; Call and Video Call open submenus whose
    // rows were rested on.
    const auto walksMenu = [&](int x, int y, const std::string& name) {
        pointerX = x;
        pointerY = y;
        walked.clear();
        ASSERT_TRUE(waitFor([](const Value& s) { return levels(s).size() == 1; },
                            name + "'s menu open"));
        ASSERT_TRUE(walkMenu(0, name));
        for (const std::string title : {"Call", "Video Call"})
            EXPECT_TRUE(std::any_of(walked.begin(), walked.end(),
                                    [&](const std::string& way) {
                                        return way.starts_with(name + " > " + title + " > ");
                                    }))
                << "no row of " << title << "'s submenu was rested on";
    };
    // Video Call, then up over Call, right into Call's submenu and onto the row `number` takes,
    // clicked; the call it makes is an audio call to that number (`shown` is how the call's
    // panel names it, which no view shows before).
    const auto callsThroughCallsSubmenu = [&](const std::function<bool(const Row&)>& number,
                                              const std::string& shown, const std::string& shot) {
        const auto rowTitled = [&](const std::string& title) {
            const auto rows = levels(last).at(0);
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const Row& r) { return r.text == title; });
            return row == rows.end() ? std::optional<Row>() : std::optional<Row>(*row);
        };
        for (const std::string title : {"Video Call", "Call"}) {
            const auto row = rowTitled(title);
            ASSERT_TRUE(row && row->opens) << title << " has no submenu";
            glide(row->where.centreX(), row->where.centreY());
            ASSERT_TRUE(waitFor([&](const Value& s) { return restsOn(s, 0, title); },
                                title + " lit with only its submenu beside it"));
        }
        const Row call = *rowTitled("Call");
        glide(levels(last).at(1).front().where.x + 12, pointerY);
        std::optional<Row> item;
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                const auto open = levels(s);
                if (open.size() != 2 || !opensBeside(open[1], call))
                    return false;
                for (const Row& row : open[1])
                    if (number(row))
                        item = row;
                return item.has_value();
            },
            "Call's submenu kept as the pointer moves into it, offering " + shown));
        glide(item->where.centreX(), item->where.centreY());
        ASSERT_TRUE(waitFor([&](const Value& s) { return restsOn(s, 1, item->text); },
                            item->text + " lit under the pointer in Call's submenu"));
        picture(shot + "-1-item");
        ASSERT_FALSE(first(last, textHolding(shown))) << shown << " shows before the click";
        input.click(pointerX, pointerY);
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                return levels(s).empty() && first(s, textHolding("Call Established")) &&
                       first(s, textHolding(shown));
            },
            "the menus closed and the call to " + shown + " established"));
        picture(shot + "-2-call");
        EXPECT_FALSE(windowWhere(last, [](const Value& w) {
            return w["title"].stringValue().starts_with("Video");
        })) << "the click made a video call";
        EXPECT_FALSE(last["camera"].boolValue()) << "the click made a video call";
        ASSERT_TRUE(talksToAndEnds(shown));
    };

    // Dave has a mobile number and a softphone address.
    ASSERT_TRUE(showTab("Contacts"));
    ASSERT_TRUE(typeInto(field("Search contacts"), "Dave Dunn", "the contact search"));
    const auto list = [](const Shown& v) {
        return v.window == "Lumiq" && v.kind == "table" && v.rows == 1;
    };
    ASSERT_TRUE(openRowMenu(list, "Call"));
    const auto table = first(last, list);
    ASSERT_TRUE(table);
    // The right click was made in the middle of the row, where the menu opened.
    ASSERT_NO_FATAL_FAILURE(walksMenu(table->rowX + table->rowWidth / 2,
                                      table->rowY + table->rowHeight / 2, "Dave Dunn"));
    picture("row-menu-contact-walked");
    ASSERT_NO_FATAL_FAILURE(callsThroughCallsSubmenu(
        [](const Row& row) {
            return row.text.starts_with("Softphone: ") &&
                   row.text.find("dave@sip.lumiq.example") != std::string::npos;
        },
        "dave@sip.lumiq.example", "row-menu-contact"));

    // A directory entry with a work and a mobile number.
    slapd_fixture::Server directory(tmp / "slapd", 60);
    if (!directory.running()) {
        std::cout << "The Directory tab's entry menu is not walked: " << directory.whyNot() << "\n";
        return;
    }
    const slapd_fixture::Person ada = slapd_fixture::person(0);
    ASSERT_FALSE(ada.mobile.empty());
    ASSERT_TRUE(searchesDirectory(directory, "row-menu-directory-pane"));
    std::optional<Value> results;
    ASSERT_TRUE(directoryFinds(ada.cn, results));
    const auto clicked = rightClicksTheDirectoryEntry();
    ASSERT_TRUE(clicked);
    ASSERT_NO_FATAL_FAILURE(walksMenu(clicked->first, clicked->second, ada.cn));
    picture("row-menu-directory-walked");
    ASSERT_NO_FATAL_FAILURE(callsThroughCallsSubmenu(
        [&](const Row& row) {
            return row.text.starts_with("Mobile: ") && row.text.ends_with(ada.mobile);
        },
        ada.mobile, "row-menu-directory"));
}

// Nothing the menus offer takes the program out of the user's reach. Under a window manager,
// Window > Minimize iconifies the main window and the manager's switcher (Alt+Tab) brings it
// back; without one nothing would keep an iconified window, so Minimize is shown disabled and
// a click on it leaves the window in front. So is Close Window for the main window there:
// neither a click on it nor Ctrl+W takes the window away. Hidden from the application menu,
// the program comes back with a second start, in front with the keyboard.
TEST_P(UserDayTest, AMinimisedOrHiddenProgramIsAlwaysBroughtBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    const auto mainId = [](const Value& s) {
        const auto window = windowWhere(s, windowTitled("Lumiq"));
        return window ? static_cast<unsigned long>((*window)["nativeWindow"].integerValue()) : 0UL;
    };
    const unsigned long id = mainId(last);
    ASSERT_NE(id, 0UL);
    const std::string shown = managed() ? "openbox" : "plain";

    ASSERT_TRUE(openMenu("Window"));
    std::optional<Shown> minimize;
    ASSERT_TRUE(
        waitFor([&](const Value& s) { return (minimize = menuRow(s, "Minimize")).has_value(); },
                "the Window menu's Minimize"));
    picture("reach-01-window-menu-" + shown);
    EXPECT_EQ(minimize->enabled, managed())
        << "Minimize offered only where a manager keeps the icon";
    const auto close = menuRow(last, "Close Window");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->enabled, managed())
        << "Close Window offered for the main window only where a manager keeps windows in reach";
    const platform::x11::WindowManager screen(input.display());
    if (managed()) {
        ASSERT_TRUE(chooseRow("Minimize"));
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                XSync(input.display(), 0);
                return !hasWindow(s, "Lumiq") && !viewable(id) && screen.wmState(id) == IconicState;
            },
            "the main window iconified by the manager"));
        picture("reach-02-minimised-" + shown);
        // The user brings it back with the manager's switcher.
        input.key("Alt_L+Tab");
        ASSERT_TRUE(
            inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window, back from Alt+Tab"));
        XSync(input.display(), 0);
        EXPECT_EQ(screen.wmState(id), NormalState);
    } else {
        input.click(minimize->centreX(), minimize->centreY());
        ASSERT_TRUE(closeMenus());
        ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window, still shown"));
        EXPECT_TRUE(viewable(id));
        ASSERT_TRUE(openMenu("Window"));
        std::optional<Shown> closeRow;
        ASSERT_TRUE(waitFor(
            [&](const Value& s) { return (closeRow = menuRow(s, "Close Window")).has_value(); },
            "the Window menu's Close Window"));
        input.click(closeRow->centreX(), closeRow->centreY());
        ASSERT_TRUE(closeMenus());
        input.key("Control_L+w");
        // The Window menu opened after both: the program took them, and the window stays.
        ASSERT_TRUE(openMenu("Window"));
        ASSERT_TRUE(waitFor([](const Value& s) { return menuRow(s, "Close Window").has_value(); },
                            "the Window menu again"));
        EXPECT_TRUE(hasWindow(last, "Lumiq")) << "Close Window took the main window away";
        XSync(input.display(), 0);
        EXPECT_TRUE(viewable(id));
        ASSERT_TRUE(closeMenus());
    }
    picture("reach-03-back-" + shown);

    // Hidden, the program leaves no window on the screen; a second start hands over to it and
    // ends, and the main window is in front with the keyboard again.
    ASSERT_TRUE(chooseMenu("Lumiq", "Hide Lumiq"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            XSync(input.display(), 0);
            return !hasWindow(s, "Lumiq") && !viewable(id);
        },
        "the program hidden"));
    ASSERT_NO_FATAL_FAILURE(startAgain());
    ASSERT_TRUE(
        inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window, back from a second start"));
    picture("reach-04-back-from-a-second-start-" + shown);
}

// The call keys typed on the keyboard: Ctrl+N answers Call Me's ring with the keyboard still
// in the call entry, Ctrl+H holds and resumes and Ctrl+M mutes, and none of them hides or minimises
// the program. Hidden from its menu, the program comes back when a call is answered from its toast.
TEST_P(UserDayTest, TheCallKeysActOnTheCallAndAnAnswerFromTheToastBringsTheProgramBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(callButtonEnabled());
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "callme", "the call entry"));
    input.key("Return");
    const auto inMain = [](const std::function<bool(const Shown&)>& match) {
        return [match](const Shown& v) { return v.window == "Lumiq" && match(v); };
    };
    // The keyboard stays in the call entry: the call keys reach the call from there, also while
    // the panel of the call placed to Call Me still shows it ended.
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return first(s, inMain(textHolding("Incoming call"))).has_value(); },
        "Call Me ringing back"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    input.key("Control_L+n");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return first(s, inMain(textHolding("Call Established"))).has_value(); },
        "the call answered by Ctrl+N"));
    const std::string shown = managed() ? "openbox" : "plain";
    picture("keys-01-answered-" + shown);

    input.key("Control_L+h");
    // Held once the panel says so: the engine's answer comes after the button changed.
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return first(s, inMain(button("Resume"))).has_value() &&
                   first(s, inMain(textHolding("Call on Hold"))).has_value();
        },
        "the call held by Ctrl+H, in the main window still shown"));
    // One press, as soon as the panel offers Resume, takes the call off hold.
    input.key("Control_L+h");
    ASSERT_TRUE(
        waitFor([&](const Value& s) { return first(s, inMain(button("Hold"))).has_value(); },
                "the call resumed by one Ctrl+H"));
    input.key("Control_L+m");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto mute = first(s, inMain(button("Mute")));
            return mute && mute->state == 1;
        },
        "the call muted by Ctrl+M, the main window still shown"));
    picture("keys-02-muted-" + shown);

    // Hidden from the application menu, the program leaves no window; a call answered from its
    // toast brings the main window back in front with its panels.
    ASSERT_TRUE(chooseMenu("Lumiq", "Hide Lumiq"));
    ASSERT_TRUE(waitFor([](const Value& s) { return !hasWindow(s, "Lumiq"); }, "the program hidden"));
    platform::Value ring;
    ring.setObject("event", entry::demoNetworkEvent);
    ring.setObject("operation", "incomingCall");
    ring.setObject("address", "sip:bob@sip.lumiq.example");
    ring.setObject("displayName", "Bob Baker");
    ASSERT_EQ(InstanceChannel::sendToRunningInstance(ring, 5).reply["result"].stringValue(),
              "ringing");
    ASSERT_TRUE(clickOn([](const Shown& v) { return v.window != "Lumiq" && v.kind == "button" &&
                                                    v.text == "Answer"; },
                        "the toast's Answer button"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window, back"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return first(s, inMain(textHolding("Bob Baker"))).has_value(); },
        "Bob's answered call in the main window"));
    picture("keys-03-back-with-the-call-" + shown);
}

// With one call up and the keyboard still in the call entry, Transfer in the Calls menu is
// offered and Ctrl+T opens the call's transfer field, as Ctrl+H holds that call; Escape in the
// field leaves it as its Cancel does and the call goes on. A call held or redialled while the
// field is open keeps no transfer field, and its row is the one Ctrl+H gives a call talked on:
// the greyed transfer arrow and "…" included, which offers Merge Calls with two calls up.
TEST_P(UserDayTest, CtrlTTransfersTheCallUpAndEscapeOrAHoldLeavesTheTransferField) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(callButtonEnabled());
    const auto inMain = [](const std::function<bool(const Shown&)>& match) {
        return [match](const Shown& v) { return v.window == "Lumiq" && match(v); };
    };
    // The call entry and, while a transfer is being entered, the call's own field, under it.
    const auto entryFields = [&](const Value& s) {
        return find(s, inMain(field("Enter a name or number")));
    };
    ASSERT_TRUE(typeInto(field("Enter a name or number"), "bob", "the call entry"));
    input.key("Return");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return first(s, inMain(textHolding("Call Established"))).has_value() &&
                   first(s, inMain(button("Hold"))).has_value();
        },
        "the call to bob established"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    const std::string shown = managed() ? "openbox" : "plain";

    // The Calls menu offers Transfer for the one call up, no panel clicked.
    ASSERT_TRUE(openMenu("Calls"));
    ASSERT_TRUE(waitFor([](const Value& s) { return menuRow(s, "Transfer").has_value(); },
                        "the Calls menu's Transfer"));
    EXPECT_TRUE(menuRow(last, "Transfer")->enabled) << "Transfer greyed with one call up";
    picture("transfer-01-calls-menu-" + shown);
    ASSERT_TRUE(closeMenus());

    const auto fieldOpen = [&](const Value& s) {
        const auto fields = entryFields(s);
        return fields.size() == 2 && fields.back().focused &&
               first(s, inMain(button("Cancel"))).has_value();
    };
    const auto fieldGone = [&](const Value& s) {
        return entryFields(s).size() == 1 && !first(s, inMain(button("Cancel")));
    };
    input.key("Control_L+t");
    ASSERT_TRUE(waitFor(fieldOpen, "the transfer field open by Ctrl+T, with the keyboard"));
    input.type("car");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto fields = entryFields(s);
            return fields.size() == 2 && fields.back().text == "car";
        },
        "the transfer field holding what was typed"));
    picture("transfer-02-field-" + shown);
    input.key("Escape");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return fieldGone(s) && first(s, inMain(textHolding("Call Established"))) &&
                   first(s, inMain(button("Hold")));
        },
        "the transfer field left by one Escape, the call going on"));
    picture("transfer-03-escaped-" + shown);

    // The held call's row: the buttons level with its Resume, left to right, a greyed one
    // marked "-".
    std::vector<Shown> heldRow;
    const auto readHeldRow = [&](const Value& s) {
        heldRow.clear();
        const auto resume = first(s, inMain(button("Resume")));
        if (!resume || !first(s, inMain(textHolding("Call on Hold"))))
            return false;
        heldRow = find(s, [&](const Shown& v) {
            return v.window == "Lumiq" && v.kind == "button" &&
                   std::abs(v.centreY() - resume->centreY()) <= 4 && v.height >= 16;
        });
        std::sort(heldRow.begin(), heldRow.end(),
                  [](const Shown& a, const Shown& b) { return a.x < b.x; });
        return true;
    };
    const auto heldRowText = [&] {
        std::string text;
        for (const Shown& b : heldRow)
            text += (text.empty() ? "" : " ") + (b.text == "..." ? std::string("\u2026") : b.text) +
                    (b.enabled ? "" : "-");
        return text;
    };
    // Held from the call talked on: the row every hold gives.
    input.key("Control_L+h");
    ASSERT_TRUE(waitFor(readHeldRow, "the call held by Ctrl+H"));
    const std::string held = heldRowText();
    EXPECT_NE(held.find("Transfer- \u25be-"), std::string::npos) << held;
    EXPECT_NE(held.find("\u2026"), std::string::npos) << held;
    picture("transfer-04-held-" + shown);
    input.key("Control_L+h");
    ASSERT_TRUE(
        waitFor([&](const Value& s) { return first(s, inMain(button("Hold"))).has_value(); },
                "the call resumed by Ctrl+H"));

    // Held from its open transfer field: the field goes and the row is the same.
    input.key("Control_L+t");
    ASSERT_TRUE(waitFor(fieldOpen, "the transfer field open again by Ctrl+T"));
    input.key("Control_L+h");
    ASSERT_TRUE(waitFor([&](const Value& s) { return fieldGone(s) && readHeldRow(s); },
                        "the call held by Ctrl+H from its transfer field"));
    EXPECT_EQ(heldRowText(), held) << "held from the transfer field";
    picture("transfer-05-held-from-the-field-" + shown);
    input.key("Control_L+h");
    ASSERT_TRUE(
        waitFor([&](const Value& s) { return first(s, inMain(button("Hold"))).has_value(); },
                "the call resumed by Ctrl+H"));

    // Open again, then a redial: the first call is held and its field goes with the hold.
    input.key("Control_L+t");
    ASSERT_TRUE(waitFor(fieldOpen, "the transfer field open again by Ctrl+T"));
    input.key("Control_L+r");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return first(s, inMain(textHolding("Call on Hold"))).has_value() &&
                   first(s, inMain(textHolding("Call Established"))).has_value();
        },
        "the redialled call up and the first one held"));
    ASSERT_TRUE(waitFor(fieldGone, "no transfer field left on the held call"));
    ASSERT_TRUE(waitFor(readHeldRow, "the held call's row"));
    EXPECT_EQ(heldRowText(), held) << "held by the redial";
    picture("transfer-06-redialled-" + shown);
    // Its "…" offers to merge the two calls.
    const auto more = std::find_if(heldRow.begin(), heldRow.end(), [](const Shown& b) {
        return b.text == "..." || b.text == "\u2026";
    });
    ASSERT_NE(more, heldRow.end()) << heldRowText();
    input.click(more->centreX(), more->centreY());
    ASSERT_TRUE(waitFor([](const Value& s) { return menuRow(s, "Merge Calls").has_value(); },
                        "the held call's \u2026 offering Merge Calls"));
    picture("transfer-07-held-calls-actions-" + shown);
    ASSERT_TRUE(closeMenus());
}

// Ctrl+1, the key the View menu shows beside Portal, hides the tab and shows it again, the
// menu's item saying so each time; Escape answers No to the question before removing an
// account, which stays listed.
TEST_P(UserDayTest, TheTabKeysDoWhatTheViewMenuSaysAndEscapeAnswersNo) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    for (const char* offered : {"Show Portal", "Hide Portal"}) {
        input.key("Control_L+1");
        // The View menu, opened after the key, offers the opposite of what the key did.
        ASSERT_TRUE(openMenu("View"));
        ASSERT_TRUE(waitFor([&](const Value& s) { return menuRow(s, offered).has_value(); },
                            std::string("the View menu offering ") + offered));
        ASSERT_TRUE(closeMenus());
        ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    }

    ASSERT_TRUE(opensPreferencesPane("Accounts"));
    const auto accountRows = [](const Value& s) -> long {
        const auto pane = windowWhere(s, windowTitled("Preferences - Accounts"));
        if (!pane)
            return -1;
        for (const Value& view : *(*pane)["views"].array())
            if (view["kind"].stringValue() == "table")
                return static_cast<long>(view["rows"].integerValue());
        return -1;
    };
    ASSERT_TRUE(clickFirstRowUntil(
        [](const Shown& v) { return v.kind == "table" && v.window == "Preferences - Accounts"; },
        [](const Value& s) {
            return first(s, [](const Shown& v) {
                       return v.kind == "button" && v.text == "-" && v.enabled &&
                              v.window == "Preferences - Accounts";
                   }).has_value();
        },
        "an account selected"));
    long before = -1;
    ASSERT_TRUE(waitFor([&](const Value& s) { return (before = accountRows(s)) > 0; },
                        "the accounts listed"));
    ASSERT_TRUE(clickOn(
        [](const Shown& s) {
            return s.kind == "button" && s.text == "-" && s.window == "Preferences - Accounts" &&
                   s.enabled;
        },
        "the Accounts pane's - button"));
    ASSERT_TRUE(waitFor([](const Value& s) { return first(s, [](const Shown& v) {
                                                        return v.sheet && v.kind == "button" &&
                                                               v.text == "No";
                                                    }).has_value(); },
                        "the question with its No"));
    ASSERT_TRUE(inFrontWithTheKeyboard([](const Value& w) { return w["sheet"].boolValue(); },
                                       "the question"));
    input.key("Escape");
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return !first(s, [](const Shown& v) { return v.sheet; }).has_value() &&
                   accountRows(s) == before;
        },
        "the question answered No by Escape, every account still listed"));
}

// Caps Lock puts typed letters in capitals and changes no shortcut. With it off and then on,
// each time in a program of its own: Ctrl+A then Backspace empties the login's User Name; in
// the call entry Ctrl+A and Ctrl+C copy all that was typed, Ctrl+V pastes it and Ctrl+X cuts
// it, with the Contacts tab left in place, which Ctrl+Shift+C hides and shows again; Ctrl+N
// answers a ringing call, Super+H (one of the main window's own keys) holds it and Ctrl+Q
// quits.
TEST_P(UserDayTest, CapsLockPutsTypedLettersInCapitalsAndChangesNoShortcut) {
    const auto holding = [](const std::function<bool(const Shown&)>& match,
                            const std::string& text) {
        return [match, text](const Value& s) {
            const auto shown = first(s, match);
            return shown && shown->text == text;
        };
    };
    const auto contactsTab = [](const Value& s) {
        return first(s, [](const Shown& v) { return v.kind == "tab" && v.text == "Contacts"; })
            .has_value();
    };
    const auto inMain = [](const std::function<bool(const Shown&)>& match) {
        return [match](const Value& s) {
            return first(s, [&](const Shown& v) { return v.window == "Lumiq" && match(v); })
                .has_value();
        };
    };
    for (const bool caps : {false, true}) {
        SCOPED_TRACE(caps ? "Caps Lock on" : "Caps Lock off");
        const std::string run = caps ? "caps-on" : "caps-off";
        // Folders of its own: the program would sign the remembered user in by itself.
        const fs::path folders = tmp / run;
        ASSERT_NO_FATAL_FAILURE(launch(build_paths::resourcesDir(),
                                       {{"HOME", (folders / "home").string()},
                                        {"XDG_DATA_HOME", (folders / "data").string()},
                                        {"XDG_CONFIG_HOME", (folders / "config").string()},
                                        {"XDG_CACHE_HOME", (folders / "cache").string()}}));
        // What typing the letters shows.
        const auto typed = [caps](std::string text) {
            if (caps)
                for (char& c : text)
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
            return text;
        };
        ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "login"; },
                            "the login view"));
        ASSERT_TRUE(setCapsLock(caps));
        const auto userName = [](const Shown& v) { return v.kind == "textField"; };
        ASSERT_TRUE(typeInto(userName, "bob", "the User Name", typed("bob")));
        input.key("Control_L+a");
        input.key("BackSpace");
        ASSERT_TRUE(waitFor(holding(userName, ""), "the User Name emptied by Ctrl+A, Backspace"));
        // The demo user's name and password are in lower case.
        ASSERT_TRUE(setCapsLock(false));
        ASSERT_TRUE(signIn("alice", "wonderland"));
        ASSERT_TRUE(phoneReady());
        ASSERT_TRUE(waitFor(contactsTab, "the Contacts tab"));
        ASSERT_TRUE(setCapsLock(caps));

        const auto entry = field("Enter a name or number");
        const std::string text = typed("zed");
        ASSERT_TRUE(typeInto(entry, "zed", "the call entry", text));
        input.key("Control_L+a");
        input.key("Control_L+c");
        input.key("End");
        input.key("Control_L+v");
        ASSERT_TRUE(
            waitFor(holding(entry, text + text), "the text copied and pasted after itself"));
        // Ctrl+C came before the paste: had it been Ctrl+Shift+C, the tab would be gone by now.
        ASSERT_TRUE(contactsTab(last)) << "Ctrl+C hid the Contacts tab";
        input.key("Control_L+a");
        input.key("Control_L+x");
        ASSERT_TRUE(waitFor(holding(entry, ""), "all the text cut"));
        input.key("Control_L+v");
        ASSERT_TRUE(waitFor(holding(entry, text + text), "the cut text pasted back"));
        picture("caps-01-edited-" + run + (managed() ? "-openbox" : ""));

        // Ctrl+C with Shift (which XTest holds for the capital) is the View menu's key.
        input.key("Control_L+C");
        ASSERT_TRUE(waitFor([&](const Value& s) { return !contactsTab(s); },
                            "the Contacts tab hidden by Ctrl+Shift+C"));
        input.key("Control_L+C");
        ASSERT_TRUE(waitFor(contactsTab, "the Contacts tab shown again by Ctrl+Shift+C"));

        platform::Value ring;
        ring.setObject("event", entry::demoNetworkEvent);
        ring.setObject("operation", "incomingCall");
        ring.setObject("address", "sip:bob@sip.lumiq.example");
        ring.setObject("displayName", "Bob Baker");
        ASSERT_EQ(InstanceChannel::sendToRunningInstance(ring, 5).reply["result"].stringValue(),
                  "ringing");
        ASSERT_TRUE(waitFor(inMain(textHolding("Incoming call")), "Bob's call ringing"));
        ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
        input.key("Control_L+n");
        ASSERT_TRUE(
            waitFor(inMain(textHolding("Call Established")), "the call answered by Ctrl+N"));
        input.key("Super_L+h");
        ASSERT_TRUE(waitFor(inMain(textHolding("Call on Hold")), "the call held by Super+H"));
        picture("caps-02-held-" + run + (managed() ? "-openbox" : ""));

        input.key("Control_L+q");
        ASSERT_TRUE(waitFor(
            [](const Value& s) { return first(s, textHolding("All calls will end.")).has_value(); },
            "Ctrl+Q asking whether to end the call"));
        ASSERT_TRUE(clickOn(button("Okay"), "the question's Okay button"));
        const auto status = program->waitForExit(60);
        ASSERT_TRUE(status) << tail(program->errorOutput());
        EXPECT_EQ(*status, 0) << tail(program->errorOutput());
    }
}

// The Help menu's key is Ctrl+?: typed as a user types it, Shift held for the "?", it opens
// the help (the message area says so and the desktop's opener is handed its address), with
// Caps Lock off and on.
TEST_P(UserDayTest, CtrlQuestionMarkOpensTheHelpWithShiftHeldWhateverCapsLockSays) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const auto notice = textHolding("Opening Lumiq Help in your browser");
    std::size_t opened = 0;
    for (const bool caps : {false, true}) {
        SCOPED_TRACE(caps ? "Caps Lock on" : "Caps Lock off");
        ASSERT_TRUE(setCapsLock(caps));
        ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
        input.key("Control_L+question");
        ++opened;
        ASSERT_TRUE(waitFor(
            [&](const Value& s) { return first(s, notice) && openedAddresses().size() == opened; },
            "the help opened by Ctrl+?"));
        EXPECT_NE(openedAddresses().back().find("help"), std::string::npos)
            << openedAddresses().back();
        picture(std::string("help-key-") + (caps ? "caps-on" : "caps-off") +
                (managed() ? "-openbox" : ""));
    }
}

// The band of the message area stays while the pointer rests on what its going would move, and
// only there: not while the pointer is in another program's window lying over the list, nor on
// the desktop after it, although both are inside the main window's frame or were last.
TEST_P(UserDayTest, TheMessageBandGoesWhileThePointerIsInAnotherProgramsWindowOrOnTheDesktop) {
    const auto contacts = [](const Shown& v) { return v.kind == "table" && v.window == "Lumiq"; };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(waitFor([&](const Value& s) { return first(s, contacts).has_value(); },
                        "the contact list"));
    // The part of the list in sight: the table runs on below the window.
    Shown list = *first(last, contacts);
    const Frame window = mainWindowOnScreen(last);
    list.height = std::min(list.y + list.height, window.y + window.height) - list.y;
    ASSERT_GT(list.height, 40) << "the list in sight";
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    input.key("Control_L+q");
    const auto status = program->waitForExit(60);
    ASSERT_TRUE(status) << tail(program->errorOutput());

    // Another program's window over the list, with the pointer in it, as the program starts
    // again and signs alice in by itself.
    Display* display = input.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x808080;
    const ::Window other = XCreateWindow(
        display, DefaultRootWindow(display), list.x, list.y, static_cast<unsigned>(list.width),
        static_cast<unsigned>(list.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    struct Gone {
        Display* display;
        ::Window window;
        ~Gone() {
            XDestroyWindow(display, window);
            XSync(display, False);
        }
    } gone{display, other};
    XMapRaised(display, other);
    XSync(display, False);
    input.move(list.centreX(), list.centreY());
    ASSERT_NO_FATAL_FAILURE(launch());
    // The main window maps over it: the other window is raised again as the program shows.
    const auto ready = textHolding("The phone is ready.");
    int withBand = 0;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table = first(s, contacts);
            const auto main = windowWhere(s, windowTitled("Lumiq"));
            if (!table || !first(s, ready) || !main ||
                !viewable(static_cast<unsigned long>((*main)["nativeWindow"].integerValue())))
                return false;
            withBand = table->y;
            return true;
        },
        "the ready message over the list"));
    XRaiseWindow(display, other);
    XSync(display, False);
    picture(std::string("band-01-other-window") + (managed() ? "-openbox" : ""));
    int without = 0;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table = first(s, contacts);
            without = table ? table->y : 0;
            return !first(s, ready) && table && table->y < withBand;
        },
        "the band gone with the ready message, the pointer in the other window"))
        << "the list at " << without << ", with the band at " << withBand;
    picture(std::string("band-02-gone") + (managed() ? "-openbox" : ""));

    // The pointer on the desktop beside the window, having come there from the other window:
    // the help's notice comes and, when the opener answers, goes with its band.
    const Frame main = mainWindowOnScreen(last);
    input.move(main.x + main.width + 100, main.y + main.height / 2);
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    const auto notice = textHolding("Opening Lumiq Help in your browser");
    input.key("Control_L+question");
    ASSERT_TRUE(
        waitFor([&](const Value& s) { return first(s, notice).has_value(); }, "the help's notice"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table = first(s, contacts);
            return !first(s, notice) && table && table->y == without;
        },
        "the notice gone with its band, the pointer on the desktop"));
}

// A window manager that stops for good gives the windows back to the root where it leaves
// them: the program follows where the server has them, so a menu still opens under its title,
// and the place it saves at the end is the one the user saw, where the next start brings the
// window back.
TEST_P(UserDayTest, AWindowManagerThatStopsLeavesTheWindowsWhereTheServerHasThem) {
    if (!managed())
        GTEST_SKIP() << "a window manager has to run to stop";
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    manager.stop();
    // The report's frame, which the program places everything by, is the server's.
    Frame server, reported;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto main = windowWhere(s, windowTitled("Lumiq"));
            server = onScreen(main);
            if (!main || server.height == 0)
                return false;
            const Value& frame = (*main)["frame"];
            reported = {static_cast<int>(std::lround(frame["x"].doubleValue())),
                        static_cast<int>(std::lround(frame["y"].doubleValue())),
                        static_cast<int>(std::lround(frame["width"].doubleValue())),
                        static_cast<int>(std::lround(frame["height"].doubleValue()))};
            return reported == server;
        },
        "the main window where the server has it"))
        << describe(reported) << " against " << describe(server);
    picture("manager-stopped-01");

    // A menu opens under its title, as the server shows both.
    std::optional<Shown> title;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            title = first(
                s, [](const Shown& v) { return v.kind == "menuTitle" && v.text != "overflow"; });
            return title.has_value();
        },
        "the menu bar"));
    ASSERT_TRUE(openMenu(title->text));
    // The menu's own window, as the server has it.
    unsigned long menuWindow = 0;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto* menus = s["menus"].array();
            const auto* rows = menus && !menus->empty() ? menus->front().array() : nullptr;
            menuWindow =
                rows && !rows->empty()
                    ? static_cast<unsigned long>(rows->front()["nativeWindow"].integerValue())
                    : 0;
            return menuWindow && viewable(menuWindow);
        },
        "the menu open"));
    Frame shownMenu;
    ::Window child = 0;
    ASSERT_TRUE(XTranslateCoordinates(input.display(), menuWindow,
                                      DefaultRootWindow(input.display()), 0, 0, &shownMenu.x,
                                      &shownMenu.y, &child));
    picture("manager-stopped-02-menu");
    EXPECT_LE(std::abs(shownMenu.x - title->x), 30)
        << "the menu at " << describe(shownMenu) << ", its title at " << title->x << ","
        << title->y;
    EXPECT_GE(shownMenu.y, title->y);
    EXPECT_LE(shownMenu.y, title->y + title->height + 30)
        << "the menu at " << describe(shownMenu) << ", its title at " << title->x << ","
        << title->y;
    ASSERT_TRUE(closeMenus());

    // Quit, and start again without a manager: the window comes back where it was left.
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    const Frame left = mainWindowOnScreen(last);
    input.key("Control_L+q");
    const auto status = program->waitForExit(60);
    ASSERT_TRUE(status) << tail(program->errorOutput());
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(waitFor([](const Value& s) { return s["view"].stringValue() == "mainView"; },
                        "the main view"));
    Frame shown;
    EXPECT_TRUE(waitFor(
        [&](const Value& s) {
            shown = mainWindowOnScreen(s);
            return shown.x == left.x && shown.y == left.y;
        },
        "the window where it was left"))
        << describe(shown) << " against " << describe(left);
    picture("manager-stopped-03-next-start");
}

// In the room list from the View menu, Return joins the room a click chose, as Join (the
// default button) does: before the click it joins nothing and the list stays; after it the
// room's chat comes in front with the keyboard and the list goes from the screen.
TEST_P(UserDayTest, ReturnJoinsTheRoomChosenInTheRoomList) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const auto isRoomList = [](const Value& w) {
        return !w["sheet"].boolValue() && w["title"].stringValue().starts_with("Chat Rooms");
    };
    const auto inRoomList = [](const std::function<bool(const Shown&)>& match) {
        return [match](const Shown& v) { return v.window.starts_with("Chat Rooms") && match(v); };
    };
    const auto join = inRoomList(button("Join"));
    const auto isLobby = [](const Value& w) {
        return !w["sheet"].boolValue() && w["title"].stringValue().starts_with("Lobby - ");
    };
    ASSERT_TRUE(chooseMenu("View", "Chat Rooms"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table =
                first(s, inRoomList([](const Shown& v) { return v.kind == "table"; }));
            const auto button = first(s, join);
            return table && table->rows > 0 && button && !button->enabled;
        },
        "the rooms listed, Join not enabled while none is chosen"));
    ASSERT_TRUE(inFrontWithTheKeyboard(isRoomList, "the room list"));
    const unsigned long list =
        static_cast<unsigned long>((*windowWhere(last, isRoomList))["nativeWindow"].integerValue());
    // Return with no room chosen joins nothing: the click after it still finds the list.
    input.key("Return");
    ASSERT_TRUE(clickFirstRowUntil(
        inRoomList([](const Shown& v) { return v.kind == "table"; }),
        [&](const Value& s) {
            const auto button = first(s, join);
            return button && button->enabled && !windowWhere(s, isLobby);
        },
        "the Lobby chosen by a click, Join enabled and no room joined"));
    ASSERT_TRUE(inFrontWithTheKeyboard(isRoomList, "the room list, a room chosen"));
    picture("rooms-01-chosen");

    input.key("Return");
    ASSERT_TRUE(inFrontWithTheKeyboard(isLobby, "the Lobby joined by Return"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            XSync(input.display(), False);
            return !windowWhere(s, isRoomList) && !viewable(list) &&
                   find(s, [](const Shown& v) { return v.window.starts_with("Lobby - "); }).size() >
                       0;
        },
        "the room list gone from the screen, the Lobby's chat shown"));
    EXPECT_EQ(std::count_if(last["windows"].array()->begin(), last["windows"].array()->end(),
                            [&](const Value& w) { return isLobby(w); }),
              1)
        << "one chat for the room";
    picture("rooms-02-joined");
}

// A contact row shows its buttons while the pointer is on it. A menu of the menu bar opened
// from the keyboard (F10) reads the pointer's moves itself; once it closes with the pointer
// resting elsewhere, the row shows its buttons no more, without the pointer moving again:
// whether the pointer rests on the menu's list, on the empty list below the row (a click there
// closing the menu) or beside the window, on the desktop.
TEST_P(UserDayTest, AContactRowsButtonsGoWhenAMenuClosesWithThePointerRestingElsewhere) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    ASSERT_TRUE(showTab("Contacts"));
    ASSERT_TRUE(typeInto(field("Search contacts"), "Dave Dunn", "the contact search"));
    const auto list = [](const Shown& v) {
        return v.window == "Lumiq" && v.kind == "table" && v.rows == 1 && v.rowHeight > 0;
    };
    std::optional<Shown> table, before;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            before = table;
            table = first(s, list);
            return table && before && table->rowY == before->rowY &&
                   table->height == before->height;
        },
        "Dave's row alone in the list, in place"));
    ASSERT_TRUE(inFrontWithTheKeyboard(windowTitled("Lumiq"), "the main window"));
    const Frame window = mainWindowOnScreen(last);
    const int screenWidth = DisplayWidth(input.display(), DefaultScreen(input.display()));
    const int besideX =
        window.x + window.width + 60 < screenWidth ? window.x + window.width + 60 : window.x - 60;
    const int rowX = table->rowX + table->rowWidth / 2, rowY = table->rowY + table->rowHeight / 2;
    // Below the row, on the list's empty part.
    const int emptyY = table->rowY + table->rowHeight + 40;
    ASSERT_LT(emptyY, window.y + window.height - 10) << "no empty list below the row";

    using Look = std::vector<unsigned long>;
    // What the screen shows of the row.
    const auto look = [&] {
        return screenPixels(table->rowX, table->rowY, table->rowWidth, table->rowHeight);
    };
    // Waits until the row's look, the same in two pictures running, satisfies `done`.
    const auto lookComes = [&](const std::function<bool(const Look&)>& done, Look& settled,
                               const std::string& what) {
        Look previous;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            drain();
            previous = std::exchange(settled, look());
            if (!settled.empty() && settled == previous && done(settled))
                return true;
            program->waitForOutput("\x07", 0.05);
        }
        picture("failed-" + std::to_string(++failures));
        ADD_FAILURE() << "never: the row " << what;
        return false;
    };
    Look plain, lit, now;
    input.move(besideX, rowY);
    ASSERT_TRUE(lookComes([](const Look&) { return true; }, plain, "settled, the pointer away"));
    const std::string shown = managed() ? "openbox" : "plain";

    enum class Rest { OnTheMenu, OnTheEmptyList, BesideTheWindow };
    const struct {
        Rest rest;
        const char* name;
    } cases[] = {{Rest::OnTheMenu, "on the menu, Escape"},
                 {Rest::OnTheEmptyList, "on the empty list, a click there"},
                 {Rest::BesideTheWindow, "beside the window, Escape"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.move(rowX, rowY);
        ASSERT_TRUE(lookComes([&](const Look& l) { return l != plain; }, lit,
                              "showing its buttons under the pointer"));
        input.key("F10");
        ASSERT_TRUE(waitFor([](const Value& s) { return !levels(s).empty(); },
                            "a menu of the menu bar open"));
        const std::vector<Row> rows = levels(last).front();
        switch (c.rest) {
        case Rest::OnTheMenu: {
            const auto target = *std::find_if(rows.begin(), rows.end(), [](const Row& r) {
                return r.enabled && !r.text.empty();
            });
            input.move(target.where.centreX(), target.where.centreY());
            ASSERT_TRUE(waitFor([&](const Value& s) { return restsOn(s, 0, target.text); },
                                "the menu's row under the pointer lit"));
            picture("row-buttons-menu-" + shown);
            input.key("Escape");
            break;
        }
        case Rest::OnTheEmptyList:
            input.move(rowX, emptyY);
            input.click(rowX, emptyY);
            break;
        case Rest::BesideTheWindow:
            input.move(besideX, rowY);
            input.key("Escape");
            break;
        }
        ASSERT_TRUE(waitFor([](const Value& s) { return levels(s).empty(); }, "the menu closed"));
        EXPECT_TRUE(lookComes([&](const Look& l) { return l == plain; }, now,
                              "without its buttons once the menu closed"));
        picture(std::string("row-buttons-gone-") + std::to_string(static_cast<int>(c.rest)) + "-" +
                shown);
    }
}

// Every window the user can make smaller, opened as a user opens it and made as small as it
// goes (under a window manager by dragging its frame's corner towards its opposite corner,
// without one by asking the server for a size below the least), stops at the least size it
// gives the server, and shows its controls whole there: none past the window's edge, none
// lying over another, no text cut.
TEST_P(UserDayTest, EveryResizableWindowStopsAtItsLeastSizeWithItsControlsWhole) {
    const fs::path book = tmp / "book";
    fs::create_directories(book);
    for (const char* name : {"Erin Ellis", "Frank Fox", "Grace Green"})
        foundation_test::writeFile(book / (std::string(name) + ".vcf"),
                                   std::string("BEGIN:VCARD\nVERSION:3.0\nFN:") + name +
                                       "\nTEL;TYPE=CELL:+1 555 0100\nEND:VCARD\n");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(signIn("alice", "wonderland"));
    ASSERT_TRUE(phoneReady());
    const auto titled = [](const std::string& start) {
        return [start](const Value& w) {
            return !w["sheet"].boolValue() && w["title"].stringValue().starts_with(start);
        };
    };
    const auto inWindow = [](const std::string& start,
                             const std::function<bool(const Shown&)>& match) {
        return [start, match](const Shown& v) { return v.window.starts_with(start) && match(v); };
    };
    const auto kind = [](const std::string& k) {
        return [k](const Shown& v) { return v.kind == k; };
    };
    struct Case {
        std::string name;
        std::function<bool(const Value&)> window;
        std::function<bool()> open;
        // What the window asks when closed from its title bar, answered.
        std::function<bool()> answerClose = [] { return true; };
    };
    // Says `text` to Dave in his chat, opened (or brought back) from the Call button's menu.
    const auto sayToDave = [&](const std::string& text) {
        const auto chatInput = [](const Shown& v) {
            return v.kind == "textView" && v.window.starts_with("Chat with");
        };
        if (!messageFromCallEntry("dave@sip.lumiq.example") ||
            !inFrontWithTheKeyboard(windowShowing(chatInput), "Dave's chat") ||
            !clickOn(chatInput, "the chat's input") ||
            !waitFor(
                [&](const Value& s) {
                    const auto shown = first(s, chatInput);
                    return shown && shown->focused;
                },
                "the chat's input taking the keyboard"))
            return false;
        input.type(text);
        input.key("Return");
        return true;
    };
    const std::vector<Case> cases{
        {"the main window", windowTitled("Lumiq"), [] { return true; }},
        {"the room list", titled("Chat Rooms"),
         [&] {
             return chooseMenu("View", "Chat Rooms") &&
                    waitFor(
                        [&](const Value& s) {
                            const auto t = first(s, inWindow("Chat Rooms", kind("table")));
                            return t && t->rows > 0;
                        },
                        "the rooms listed");
         }},
        {"the message archive", titled("Message Archive"),
         [&] { return chooseMenu("View", "Message Archive"); }},
        {"the address book's import", titled("Import from Address Book"),
         [&] {
             return chooseMenu("Contacts", "Import Contacts...") &&
                    clickOn(inSheet(kind("popUpButton")), "the import's format") &&
                    chooseRow("Address Book") &&
                    typeInto(inSheet(kind("textField")), book.string(), "the import's folder") &&
                    clickOn(inSheet(button("Import")), "Import") &&
                    waitFor(
                        [&](const Value& s) {
                            const auto t =
                                first(s, inWindow("Import from Address Book", kind("table")));
                            return t && t->rows == 3;
                        },
                        "the three people of the book listed");
         }},
        {"the accounts' preferences", titled("Preferences - Accounts"),
         [&] {
             input.key("Control_L+comma");
             return inFrontWithTheKeyboard(titled("Preferences"), "the Preferences window") &&
                    clickOn(
                        [](const Shown& s) {
                            return s.kind == "toolbarItem" && s.text == "Accounts";
                        },
                        "the Accounts pane's toolbar item") &&
                    waitFor(
                        [&](const Value& s) {
                            return windowWhere(s, titled("Preferences - Accounts")).has_value();
                        },
                        "the Accounts pane");
         }},
        {"the video display", titled("Video"),
         [&] {
             return clickOn(
                 [](const Shown& v) { return v.kind == "button" && v.toolTip == "Video"; },
                 "the toolbar's camera button");
         }},
        // To everyone of the list's first group, from the group's own menu.
        {"the broadcast message", titled("Broadcast Instant Message"),
         [&] {
             return openRowMenu(inWindow("Lumiq", kind("table")), "Broadcast Instant Message") &&
                    chooseRow("Broadcast Instant Message");
         }},
        // Dave, asked for a file in a chat, offers one; the user brings the offer to the front.
        {"the file transfer", titled("File transfer from"),
         [&] {
             return sayToDave("Could you send me the file?") &&
                    clickOn(inWindow("File transfer from", kind("label")), "the file's offer");
         },
         // The offer still waits: closing it asks first.
         [&] {
             return clickOn(inSheet(button("Yes")), "the question's Yes");
         }},
        // Dave, asked to show his screen, sends its Join link; the viewer opens on a click.
        {"the shared screen", titled("Shared Screen"),
         [&] {
             std::optional<Shown> join;
             return sayToDave("Could you share your screen?") &&
                    waitFor(
                        [&](const Value& s) {
                            join = linkWhere(s, [](const std::string& url) {
                                return url.find("share.lumiq.example/join/") != std::string::npos;
                            });
                            return join.has_value();
                        },
                        "Dave's invitation to his screen, with its Join link") &&
                    (input.click(join->x + 4, join->centreY()), true);
         }},
    };
    const std::string shown = managed() ? "openbox" : "plain";
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open()) << "opening " << c.name;
        ASSERT_TRUE(inFrontWithTheKeyboard(c.window, c.name));
        const std::string title = (*windowWhere(last, c.window))["title"].stringValue();
        const auto id = static_cast<unsigned long>(
            (*windowWhere(last, c.window))["nativeWindow"].integerValue());
        // The least size the window gives the server now: it may change as the window's
        // content does (the main window's message area leaving), and is read again each time.
        XSizeHints hints{};
        const auto readHints = [&] {
            long supplied = 0;
            return XGetWMNormalHints(input.display(), id, &hints, &supplied) &&
                   (hints.flags & PMinSize);
        };
        ASSERT_TRUE(readHints()) << "no least size given to the server";
        const Frame opened = onScreen(windowWhere(last, c.window));
        const auto shrink = [&] {
            if (managed()) {
                // The frame's bottom right corner, dragged well past the top left one.
                const Frame framed = framedOnScreen(id);
                input.drag(framed.x + framed.width - 1, framed.y + framed.height - 1,
                           framed.x + 10, framed.y + 10);
            } else {
                XResizeWindow(input.display(), id, 40, 30);
                XSync(input.display(), False);
            }
        };
        // The size the server shows, and the program lays the window out at, the same in two
        // reports running. The least size may fall after the drag's end (the main window's
        // message area leaving once the phone is ready): the window then keeps the size it was
        // stopped at, as it would for a user, who drags again; so does the test, while the
        // least size it stopped at was not the one the window gives now.
        Frame least, previous;
        bool settled = false;
        for (int drag = 0; drag < 3; ++drag) {
            shrink();
            const int hintedWidth = hints.min_width, hintedHeight = hints.min_height;
            settled = waitFor(
                [&](const Value& s) {
                    const auto window = windowWhere(s, c.window);
                    previous = std::exchange(least, onScreen(window));
                    return window && readHints() && least.width > 0 && least == previous &&
                           (least.width < opened.width || least.height < opened.height ||
                            (least.width == hints.min_width &&
                             least.height == hints.min_height)) &&
                           std::lround((*window)["frame"]["width"].doubleValue()) == least.width &&
                           std::lround((*window)["frame"]["height"].doubleValue()) ==
                               least.height;
                },
                c.name + " made smaller than " + describe(opened) + ", down to " +
                    std::to_string(hints.min_width) + "x" + std::to_string(hints.min_height));
            const bool leastChanged =
                hints.min_width != hintedWidth || hints.min_height != hintedHeight;
            if (!settled || !leastChanged ||
                (least.width == hints.min_width && least.height == hints.min_height))
                break;
        }
        ASSERT_TRUE(settled);
        picture("least-" + std::to_string(index) + "-" + shown);
        EXPECT_EQ(least.width, hints.min_width) << describe(least);
        EXPECT_EQ(least.height, hints.min_height) << describe(least);

        // The controls the window shows at that size.
        const Value window = *windowWhere(last, c.window);
        struct Control {
            std::string name, kind;
            int x, y, width, height;
            bool cut;
        };
        std::vector<Control> controls;
        for (const Value& view : *window["views"].array()) {
            const Shown v = shownFrom(view, title);
            if (v.width <= 0 || v.height <= 0 || (v.kind == "label" && v.text.empty()))
                continue;
            controls.push_back({v.kind + " \"" + (v.text.empty() ? v.toolTip : v.text) + "\"",
                                v.kind, v.x, v.y, v.width, v.height, view["cut"].boolValue()});
        }
        // Lists and texts scroll inside their frames; what holds them is checked instead. A
        // tab strip's tabs lie over each other's edges by design.
        const auto scrolls = [](const Control& c) {
            return c.kind == "table" || c.kind == "textView" || c.kind == "tab";
        };
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const Control& a = controls[i];
            EXPECT_FALSE(a.cut) << a.name << " cut";
            if (scrolls(a))
                continue;
            EXPECT_TRUE(a.x >= least.x && a.y >= least.y &&
                        a.x + a.width <= least.x + least.width &&
                        a.y + a.height <= least.y + least.height)
                << a.name << " at " << a.x << "," << a.y << " " << a.width << "x" << a.height
                << " past the window's edge, " << describe(least);
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const Control& b = controls[j];
                if (scrolls(b))
                    continue;
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                                   a.y + a.height <= b.y || b.y + b.height <= a.y;
                // A toolbar's item holds its control.
                const auto holds = [](const Control& outer, const Control& inner) {
                    return outer.kind == "toolbarItem" && outer.x <= inner.x &&
                           outer.y <= inner.y && inner.x + inner.width <= outer.x + outer.width &&
                           inner.y + inner.height <= outer.y + outer.height;
                };
                EXPECT_TRUE(apart || holds(a, b) || holds(b, a))
                    << a.name << " lies over " << b.name;
            }
        }
        // The main window stays, the others are closed from their title bars.
        if (index == 0)
            continue;
        closeAsTheManagerWould(id);
        ASSERT_TRUE(c.answerClose()) << "closing " << c.name;
        ASSERT_TRUE(
            waitFor([&](const Value& s) { return !windowWhere(s, c.window); }, c.name + " closed"));
    }
}

// Each test under openbox and without a window manager, named so.
std::string screenSetupName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "UnderOpenbox" : "WithoutWindowManager";
}

INSTANTIATE_TEST_SUITE_P(Screens, UserDayTest, ::testing::Values(false, true), screenSetupName);

// A caller who calls with video (the demo's "seeme" rings back so): its ringing panel and
// toast answer with video or with audio only. Audio only answers without the video window;
// Video brings the window with the caller's picture, the far end's moving blue bars. One test
// an answer, so that they run side by side.
class VideoCallerTest : public UserDayTest {
protected:
    static bool videoWindow(const Value& w) {
        return w["title"].stringValue().starts_with("Video");
    }
    static std::function<bool(const Shown&)> inMain(const std::string& title) {
        return [title](const Shown& v) {
            return v.window == "Lumiq" && v.kind == "button" && v.text == title && v.enabled;
        };
    }
    // alice signed in calls seeme, who declines and rings back with video once the declined
    // call's panel has gone: the panel offers Video and Audio only in place of Answer, and so
    // does the toast.
    void ringsWithVideo() {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(signIn("alice", "wonderland"));
        ASSERT_TRUE(phoneReady());
        ASSERT_TRUE(typeInto(field("Enter a name or number"), "seeme", "the call entry"));
        input.key("Return");
        const auto inToast = [](const std::string& title) {
            return [title](const Shown& v) { return v.window != "Lumiq" && button(title)(v); };
        };
        ASSERT_TRUE(waitFor(
            [&](const Value& s) {
                return first(s, inToast("Video")) && first(s, inToast("Audio")) &&
                       !first(s, textHolding("Call declined")) && first(s, textHolding("See Me")) &&
                       first(s, inMain("Video")) && first(s, inMain("Audio only")) &&
                       !first(s, inMain("Answer"));
            },
            "the video call ringing in, its panel and toast answering with video or audio"));
    }
};

TEST_P(VideoCallerTest, AnsweredWithAudioOnlyBringsNoVideoWindow) {
    ASSERT_NO_FATAL_FAILURE(ringsWithVideo());
    picture("video-caller-01-ringing");
    ASSERT_TRUE(clickOn(inMain("Audio only"), "the panel's Audio only"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("Call Established")).has_value() &&
                   first(s, button("Hold")).has_value();
        },
        "the call answered"));
    EXPECT_FALSE(windowWhere(last, videoWindow)) << "answered with audio only, a video window came";
    EXPECT_FALSE(last["camera"].boolValue()) << "answered with audio only, the camera came on";
    picture("video-caller-02-audio-only");
    ASSERT_TRUE(talksToAndEnds("See Me"));
}

TEST_P(VideoCallerTest, AnsweredWithVideoShowsTheCallersPicture) {
    ASSERT_NO_FATAL_FAILURE(ringsWithVideo());
    ASSERT_TRUE(clickOn(inMain("Video"), "the panel's Video"));
    // The far end's picture: most of the window's upper right (clear of the picture of this
    // side at the lower left) in the blue of its bars, which drift sideways.
    const auto farEndPicture = [&](const Value& s, std::vector<unsigned long>& sample) {
        const auto window = windowWhere(s, videoWindow);
        if (!window || !(*window)["title"].stringValue().starts_with("Video call with See Me"))
            return false;
        const Frame f = onScreen(window);
        if (f.width < 100 || f.height < 100)
            return false;
        sample = screenPixels(f.x + f.width * 55 / 100, f.y + f.height * 15 / 100,
                              f.width * 35 / 100, f.height * 35 / 100);
        static constexpr unsigned long bars[] = {0x183060, 0x28508c, 0x3c6eaa, 0x5a8cbe, 0x102040};
        const auto near = [](unsigned long a, unsigned long b) {
            for (int shift : {0, 8, 16})
                if (std::abs(static_cast<int>((a >> shift) & 0xff) -
                             static_cast<int>((b >> shift) & 0xff)) > 16)
                    return false;
            return true;
        };
        const auto blue = std::count_if(sample.begin(), sample.end(), [&](unsigned long p) {
            return std::any_of(std::begin(bars), std::end(bars),
                               [&](unsigned long bar) { return near(p, bar); });
        });
        return !sample.empty() && blue * 2 >= static_cast<long>(sample.size());
    };
    std::vector<unsigned long> seen, now;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            return first(s, textHolding("Call Established")) && farEndPicture(s, seen);
        },
        "the call answered with the caller's picture in the video window"));
    picture("video-caller-03-video");
    ASSERT_TRUE(waitFor([&](const Value& s) { return farEndPicture(s, now) && now != seen; },
                        "the caller's picture moving"));
    ASSERT_TRUE(talksToAndEnds("See Me"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) { return !windowWhere(s, videoWindow) && !s["camera"].boolValue(); },
        "the video window gone and the camera off with the call"));
}

INSTANTIATE_TEST_SUITE_P(Screens, VideoCallerTest, ::testing::Values(false, true), screenSetupName);

// Every kind of menu, opened with a click, closes at a click on the desktop beside the
// program's windows, and its window leaves the screen: a contact row's menu (a right click,
// the menu opening under the pointer), the presence pop-up, Preferences > Accounts' pop-up of
// the account for calls, and a Directory entry's menu. Dave has two accounts for calls, so the
// pane offers the choice. One test a window the menus are in, so that they run side by side.
class DesktopClickTest : public UserDayTest {
protected:
    void signsInDave() {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(signIn("dave", "diver"));
        ASSERT_TRUE(phoneReady());
    }
    // A point of the desktop clear of every window the report names.
    std::pair<int, int> desktopPoint(const Value& s) {
        const int width = DisplayWidth(input.display(), DefaultScreen(input.display()));
        const int height = DisplayHeight(input.display(), DefaultScreen(input.display()));
        const int x = width - 12, y = height - 12;
        if (const auto* windows = s["windows"].array())
            for (const Value& w : *windows) {
                const Value& f = w["frame"];
                EXPECT_FALSE(x >= f["x"].doubleValue() &&
                             x < f["x"].doubleValue() + f["width"].doubleValue() &&
                             y >= f["y"].doubleValue() &&
                             y < f["y"].doubleValue() + f["height"].doubleValue())
                    << w["title"].stringValue() << " covers the corner of the screen";
            }
        return std::pair{x, y};
    }
    // The menu open on the server, then a click on the desktop: the report has no menu and the
    // server no longer shows the menu's window.
    bool closesAtTheDesktop(const std::string& what) {
        unsigned long menuWindow = 0;
        if (!waitFor(
                [&](const Value& s) {
                    const auto* menus = s["menus"].array();
                    if (!menus || menus->empty() || !(*menus)[0].array() ||
                        (*menus)[0].array()->empty())
                        return false;
                    menuWindow =
                        static_cast<unsigned long>((*menus)[0][0]["nativeWindow"].integerValue());
                    return menuWindow && viewable(menuWindow);
                },
                what + " open"))
            return false;
        picture("desktop-closes-" + what);
        const auto [x, y] = desktopPoint(last);
        input.click(x, y);
        return waitFor(
            [&](const Value& s) {
                XSync(input.display(), False);
                return levels(s).empty() && !viewable(menuWindow);
            },
            what + " closed by the click on the desktop");
    }
};

TEST_P(DesktopClickTest, ClosesTheMainWindowsMenus) {
    ASSERT_NO_FATAL_FAILURE(signsInDave());
    // A contact's row menu, opened by a right click on the row.
    ASSERT_TRUE(showTab("Contacts"));
    ASSERT_TRUE(typeInto(field("Search contacts"), "Dave Dunn", "the contact search"));
    ASSERT_TRUE(openRowMenu(
        [](const Shown& v) { return v.window == "Lumiq" && v.kind == "table" && v.rows == 1; },
        "Call"));
    ASSERT_TRUE(closesAtTheDesktop("contact-row-menu"));

    // The presence pop-up, which opens over itself.
    ASSERT_TRUE(
        clickOn([](const Shown& v) { return v.kind == "popUpButton" && v.window == "Lumiq"; },
                "the presence pop-up"));
    ASSERT_TRUE(closesAtTheDesktop("presence-pop-up"));
}

TEST_P(DesktopClickTest, ClosesThePreferencesPopUp) {
    ASSERT_NO_FATAL_FAILURE(signsInDave());
    // Preferences > Accounts, the account for calls.
    ASSERT_TRUE(opensPreferencesPane("Accounts"));
    ASSERT_TRUE(waitFor(
        [](const Value& s) {
            return first(s, textHolding("Preferred account for calls:")).has_value();
        },
        "the choice of the account for calls"));
    ASSERT_TRUE(clicksThePreferredAccountPopUp());
    ASSERT_TRUE(closesAtTheDesktop("preferred-account-pop-up"));
    input.key("Control_L+w");
    ASSERT_TRUE(waitFor([&](const Value& s) { return !windowWhere(s, preferencesWindow); },
                        "Preferences closed"));
}

TEST_P(DesktopClickTest, ClosesADirectoryEntrysMenu) {
    ASSERT_NO_FATAL_FAILURE(signsInDave());
    // A Directory entry's menu, opened by a right click on its row.
    slapd_fixture::Server directory(tmp / "slapd", 60);
    if (!directory.running()) {
        std::cout << "The Directory tab's entry menu is not tried: " << directory.whyNot() << "\n";
        return;
    }
    ASSERT_TRUE(searchesDirectory(directory, "desktop-closes-directory-pane"));
    std::optional<Value> results;
    ASSERT_TRUE(directoryFinds(slapd_fixture::person(0).cn, results));
    ASSERT_TRUE(rightClicksTheDirectoryEntry());
    ASSERT_TRUE(closesAtTheDesktop("directory-entry-menu"));
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopClickTest, ::testing::Values(false, true),
                         screenSetupName);

// The same program on a screen 768 pixels high, too low for the longest menus.
class ShortScreenUserDayTest : public UserDayTest {
protected:
    static void SetUpTestSuite() { server = sdltest::Xvfb::started(why, "1280x768x24"); }
};

// The emergency address sheet's State pop-up lists 51 states, more than the screen holds: its
// menu scrolls, so that the last state, WY, is picked with the pointer resting on the menu's
// bottom arrow, with the wheel and with the keys. What the pop-up shows says what was picked,
// and the stored address, modified, opens the menu with WY in sight and checked.
TEST_P(ShortScreenUserDayTest, TheLastStateIsPickedFromAMenuTallerThanTheScreen) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_EQ(DisplayHeight(input.display(), DefaultScreen(input.display())), 768);
    ASSERT_TRUE(signIn("emma", "firstaid", "e911provision"));
    ASSERT_TRUE(fillsANewAddress("221 Lake Shore Drive"));
    const auto theSheet = [](const Value& window) { return window["sheet"].boolValue(); };

    const int screenHeight = 768;
    const auto statePopUp = [](const Shown& v) { return v.sheet && v.kind == "popUpButton"; };
    // The open menu's row of a state, as the report has it while the row is in sight.
    const auto stateRow = [](const Value& s, const std::string& state) -> std::optional<Value> {
        if (const auto* menus = s["menus"].array())
            for (const Value& menu : *menus)
                if (const auto* rows = menu.array())
                    for (const Value& row : *rows)
                        if (row["text"].stringValue() == state)
                            return row;
        return std::nullopt;
    };
    // The row lies wholly on the screen, on a menu window the server shows.
    const auto inSight = [&](const Value& row) {
        const double y = row["frame"]["y"].doubleValue();
        return y >= 0 && y + row["frame"]["height"].doubleValue() <= screenHeight &&
               viewable(static_cast<unsigned long>(row["nativeWindow"].integerValue()));
    };
    const auto popUpShows = [&](const std::string& state) {
        return waitFor(
            [&](const Value& s) {
                const auto popUp = first(s, statePopUp);
                return levels(s).empty() && popUp && popUp->text == state;
            },
            "the pop-up showing " + state);
    };
    // A click on the pop-up opens its menu with the chosen state in sight and checked.
    const auto openStates = [&](const std::string& chosen) {
        if (!clickOn(statePopUp, "the state pop-up"))
            return false;
        return waitFor(
            [&](const Value& s) {
                const auto row = stateRow(s, chosen);
                return row && (*row)["checked"].boolValue() && inSight(*row);
            },
            "the states' menu open, " + chosen + " in sight and checked");
    };
    // The row lit (by the keys, or under the pointer) in sight.
    const auto litInSight = [&](const std::string& state) {
        return waitFor(
            [&](const Value& s) {
                const auto row = stateRow(s, state);
                return row && (*row)["highlighted"].boolValue() && inSight(*row);
            },
            state + " lit in sight");
    };

    // At first the menu shows AL over the pop-up and WY lies beyond the screen's bottom.
    ASSERT_TRUE(openStates("AL"));
    EXPECT_FALSE(stateRow(last, "WY")) << "WY in sight at once";
    picture("short-screen-01-states-open");
    // The pointer resting on the bottom arrow scrolls until WY shows, lit under it.
    std::optional<Shown> arrow;
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            arrow.reset();
            if (const auto* arrows = s["menuArrows"].array())
                for (const Value& a : *arrows)
                    if (a["edge"].stringValue() == "bottom")
                        arrow = shownFrom(a, "menu");
            return arrow.has_value();
        },
        "the menu's bottom arrow"));
    EXPECT_LE(arrow->y + arrow->height, screenHeight);
    input.move(arrow->centreX(), arrow->centreY());
    ASSERT_TRUE(litInSight("WY"));
    picture("short-screen-02-scrolled-by-the-arrow");
    ASSERT_TRUE(chooseRow("WY"));
    ASSERT_TRUE(popUpShows("WY"));

    // The keys: the menu opens with WY; Home goes to AL, which Return picks; End goes back to
    // WY.
    ASSERT_TRUE(openStates("WY"));
    input.key("Home");
    ASSERT_TRUE(litInSight("AL"));
    input.key("Return");
    ASSERT_TRUE(popUpShows("AL"));
    ASSERT_TRUE(openStates("AL"));
    input.key("End");
    ASSERT_TRUE(litInSight("WY"));
    input.key("Return");
    ASSERT_TRUE(popUpShows("WY"));

    // The wheel, from AL again: turned over the menu until WY shows, which a click picks.
    ASSERT_TRUE(openStates("WY"));
    input.key("Home");
    ASSERT_TRUE(litInSight("AL"));
    input.key("Return");
    ASSERT_TRUE(popUpShows("AL"));
    ASSERT_TRUE(openStates("AL"));
    const auto al = stateRow(last, "AL");
    const Shown alRow = shownFrom(*al, "menu");
    input.move(alRow.centreX(), alRow.centreY() + 3 * alRow.height);
    input.wheel(20);
    ASSERT_TRUE(waitFor([&](const Value& s) { return stateRow(s, "WY").has_value(); },
                        "WY in sight after the wheel"));
    picture("short-screen-03-scrolled-by-the-wheel");
    ASSERT_TRUE(chooseRow("WY"));
    ASSERT_TRUE(popUpShows("WY"));

    // Stored, and modified: the sheet shows WY and its menu opens with WY in sight.
    ASSERT_TRUE(clickOn([](const Shown& s) { return s.sheet && s.text == "Add" && s.enabled; },
                        "the sheet's Add button"));
    const auto addresses = [](const Shown& v) { return v.kind == "table" && !v.sheet; };
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto table = first(s, addresses);
            return !windowWhere(s, theSheet) && table && table->rows == 1;
        },
        "the address listed"));
    ASSERT_TRUE(clickFirstRowUntil(
        addresses,
        [](const Value& s) {
            const auto modify = first(s, button("Modify..."));
            return modify && modify->enabled;
        },
        "the address chosen"));
    ASSERT_TRUE(clickOn(button("Modify..."), "the Modify... button"));
    ASSERT_TRUE(inFrontWithTheKeyboard(theSheet, "the address sheet for the stored address"));
    ASSERT_TRUE(waitFor(
        [&](const Value& s) {
            const auto popUp = first(s, statePopUp);
            return popUp && popUp->text == "WY";
        },
        "the stored address's state"));
    ASSERT_TRUE(openStates("WY"));
    picture("short-screen-04-stored-address");
    ASSERT_TRUE(closeMenus());
}

INSTANTIATE_TEST_SUITE_P(ShortScreen, ShortScreenUserDayTest, ::testing::Values(false, true),
                         screenSetupName);

} // namespace
