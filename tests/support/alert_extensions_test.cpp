/*
 * Tests the alert helpers in the extensions namespace: modal yes/no and OK dialogs, sheets on a
 * window, and a sheet whose showing is deferred to a run loop mode. Modal dialogs are driven
 * through Alert's presentation hook, which each test sets so it can inspect the alert and then end
 * the session by pressing a button, aborting or stopping. Sheets attach to the key window made in
 * SetUp, and each handler is checked for its code, 1000 plus the button index, and for the sheet
 * coming off the window. The deferred test pumps the main loop in several modes.
 */
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Panel.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"
#include "support/AlertExtensions.h"
#include "support/Localization.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ext = OrvantaExtensions;
using platform::Alert;
using platform::AlertStyle;
using platform::RunLoop;
using platform::Value;
using platform::WindowServer;

// Button titles in order, so a whole button layout is compared in one equality.
std::vector<std::string> titles(const Alert& alert) {
    std::vector<std::string> result;
    for (const auto& button : alert.buttons())
        result.push_back(button->title());
    return result;
}

// Built once on first call and returned by reference to every check of the Yes/No pair.
const std::vector<std::string>& yesNo() {
    static const std::vector<std::string> value{QXLS("msg.opt.dialog.button.yes", "Yes"),
                                                QXLS("msg.opt.dialog.button.no", "No")};
    return value;
}

class AlertExtensionsTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow({100, 100, 500, 400});
        // Sheets need a parent window, and the key tests route keys to whichever window is key.
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        // Hooks capture test locals by reference, so one left installed would touch dead locals in
        // a later test.
        Alert::setPresentationHook({});
        window.reset();
        KitTest::TearDown();
    }

    std::shared_ptr<platform::Window> window;
};

// Only the first button is a yes; the second and a session ended any other way are no.
TEST_F(AlertExtensionsTest, YesNoIsYesOnlyForTheFirstButton) {
    // Each case ends the session a different way; only pressing button 0 should count as yes.
    const struct {
        const char* how;
        std::function<void(Alert&)> answer;
        bool yes;
    } cases[] = {
        {"Yes", [](Alert& a) { a.pressButtonForTesting(0); }, true},
        {"No", [](Alert& a) { a.pressButtonForTesting(1); }, false},
        {"aborted", [](Alert&) { WindowServer::shared().abortModal(); }, false},
        {"stopped", [](Alert&) { WindowServer::shared().stopModal(); }, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        std::string texts;
        // Replaced on every pass, so each case sees only its own locals; it runs while dialogYesNo
        // is presenting.
        Alert::setPresentationHook([&](Alert& a) {
            seen = titles(a);
            texts = a.messageText() + "|" + a.informativeText();
            EXPECT_EQ(a.alertStyle(), AlertStyle::Critical);
            // Ending the session here is what lets dialogYesNo return.
            c.answer(a);
        });
        EXPECT_EQ(ext::dialogYesNo("Leave the chat?", "Others stay.", AlertStyle::Critical), c.yes)
            << c.how;
        EXPECT_EQ(seen, yesNo()) << c.how;
        EXPECT_EQ(texts, "Leave the chat?|Others stay.");
    }
}

TEST_F(AlertExtensionsTest, OkAnswersTheCodeOfHowItEnded) {
    Alert::setPresentationHook([](Alert& a) {
        EXPECT_EQ(titles(a), std::vector<std::string>{QXLS("msg.opt.dialog.button.ok", "OK")});
        a.pressButtonForTesting(0);
    });
    // dialogOK passes the session's code through rather than a bool, so an abort is told apart
    // from a press.
    EXPECT_EQ(ext::dialogOK("Warning", "", AlertStyle::Warning), platform::AlertFirstButtonReturn);
    Alert::setPresentationHook([](Alert&) { WindowServer::shared().abortModal(); });
    EXPECT_EQ(ext::dialogOK("Warning", "", AlertStyle::Warning), platform::RunAbortedResponse);
}

TEST_F(AlertExtensionsTest, SheetsTellTheirHandlerWhichButton) {
    const struct {
        std::function<std::shared_ptr<Alert>(ext::AlertDidEndHandler)> show;
        std::vector<std::string> buttons;
    } sheets[] = {
        {[&](ext::AlertDidEndHandler h) {
             return ext::sheetYesNo(window.get(), std::move(h), "Block Bob?", "",
                                    AlertStyle::Warning);
         },
         yesNo()},
        {[&](ext::AlertDidEndHandler h) {
             return ext::sheetOKCancel(window.get(), std::move(h), "Delete?", "",
                                       AlertStyle::Warning);
         },
         {QXLS("msg.opt.dialog.button.ok", "OK"), QXLS("msg.opt.dialog.button.cancel", "Cancel")}},
    };
    for (const auto& sheet : sheets) {
        // Pressing button 0 must give 1000 and button 1 must give 1001, once each.
        for (std::size_t index : {0u, 1u}) {
            std::vector<int> codes;
            const Alert* ended = nullptr;
            auto alert = sheet.show([&](Alert& a, int code) {
                ended = &a;
                codes.push_back(code);
            });
            EXPECT_EQ(titles(*alert), sheet.buttons);
            EXPECT_EQ(window->attachedSheet(), alert->window());
            alert->pressButtonForTesting(index);
            EXPECT_EQ(codes, std::vector<int>{static_cast<int>(1000 + index)});
            // The handler gets the same alert the helper returned.
            EXPECT_EQ(ended, alert.get());
            EXPECT_EQ(window->attachedSheet(), nullptr);
        }
        // The keys answer as the buttons: Return the first, Escape the one that says no.
        for (const auto& [keys, code] : {std::pair{"\r", 1000}, std::pair{"\x1b", 1001}}) {
            std::vector<int> codes;
            auto alert = sheet.show([&](Alert&, int c) { codes.push_back(c); });
            // The key helper sends keys to the key window, so the sheet's window must take focus
            // first.
            if (alert->window())
                alert->window()->makeKeyWindow();
            key(keys);
            // Return maps to 1000 and Escape to 1001; the second button's title labels a failure.
            EXPECT_EQ(codes, std::vector<int>{code}) << sheet.buttons[1];
            EXPECT_EQ(window->attachedSheet(), nullptr);
        }
    }
    // The application-modal question: Escape is No.
    Alert::setPresentationHook([](Alert& a) {
        ASSERT_TRUE(a.window());
        a.window()->makeKeyWindow();
        key("\x1b");
    });
    EXPECT_FALSE(ext::dialogYesNo("Replace the file?", "", AlertStyle::Warning));
}

TEST_F(AlertExtensionsTest, SheetOkHasTheDefaultButtonAndNoWindowShowsNothing) {
    auto alert = ext::sheetOK(window.get(), "Saved", "", AlertStyle::Informational);
    EXPECT_EQ(window->attachedSheet(), alert->window());
    ASSERT_EQ(alert->buttons().size(), 1u);
    alert->pressButtonForTesting(0);
    EXPECT_EQ(window->attachedSheet(), nullptr);

    bool called = false;
    // With no window the alert is still returned but never shown, and its handler is not called.
    auto lone = ext::sheetYesNo(
        nullptr, [&](Alert&, int) { called = true; }, "?", "", AlertStyle::Warning);
    EXPECT_FALSE(lone->isShowing());
    EXPECT_FALSE(called);
}

// The deferred sheet waits for a pass of the main loop in its own mode; the poster keeps the
// alert and the context alive although the caller let go of both.
TEST_F(AlertExtensionsTest, DeferredSheetAppearsOnlyInItsMode) {
    // Derives from Object so it can travel in a Value and be recovered with dynamic_pointer_cast.
    struct Context : platform::Object {
        std::string name = "transfer 7";
    };
    std::weak_ptr<Alert> watchAlert;
    std::vector<std::string> heard;
    {
        // Scoped so that once the block closes, only what the helper posted can keep the alert and
        // context alive.
        auto alert = Alert::alert();
        alert->setMessageText("Accept the file?");
        alert->addButtonWithTitle("Accept");
        alert->addButtonWithTitle("Decline");
        watchAlert = alert;
        ext::beginSheetModalForWindow(
            alert, window,
            [&](Alert& a, int code, const Value& context) {
                auto object = std::dynamic_pointer_cast<Context>(context.object());
                heard.push_back(a.messageText() + " " + std::to_string(code) + " " +
                                (object ? object->name : "(gone)"));
            },
            Value(std::shared_ptr<platform::Object>(std::make_shared<Context>())),
            platform::ModalPanelRunLoopMode);
    }
    // Passes in the other two modes must leave the sheet unshown.
    RunLoop::main().runUntilIdle(platform::DefaultRunLoopMode);
    RunLoop::main().runUntilIdle(platform::EventTrackingRunLoopMode);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    // The local shared_ptr is gone, so only the pending post can be holding the alert.
    ASSERT_FALSE(watchAlert.expired());

    // A pass in the sheet's own mode attaches it.
    RunLoop::main().runUntilIdle(platform::ModalPanelRunLoopMode);
    auto alert = watchAlert.lock();
    ASSERT_TRUE(alert);
    EXPECT_EQ(window->attachedSheet(), alert->window());
    // Decline is the second button, so the handler gets 1001 and the context still carries its
    // name.
    alert->pressButtonForTesting(1);
    EXPECT_EQ(heard, std::vector<std::string>{"Accept the file? 1001 transfer 7"});

    // Shown once only.
    RunLoop::main().runUntilIdle(platform::ModalPanelRunLoopMode);
    EXPECT_EQ(window->attachedSheet(), nullptr);
}

} // namespace
