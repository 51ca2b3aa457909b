/*
 * Checks how a nil-targeted or targeted action travels the responder chain, and how a window gives
 * out its first responder post, its keyboard focus and its field editor. The ChainTest fixture
 * builds a key window whose content holds outer, which holds inner as first responder, and adds a
 * window delegate and a chain tail of two plain targets. Each participant answers one distinct
 * action and appends its name to the shared log, so a test can read which single link performed a
 * send. Actions enter through sendAction and targetForAction on the shared WindowServer, or on the
 * shared Application in the later tests. Those tests reset the shared Application before and
 * after, so its state does not carry into another test.
 */
#include "KitTestSupport.h"
#include "platform/kit/Application.h"
#include "platform/kit/Panel.h"

namespace kittest {
namespace {

using platform::ActionTarget;
using platform::Object;

// Answers one action name and writes down who performed it.
struct Answerer {
    Answerer(std::string name, std::string action, std::vector<std::string>* log)
        : name(std::move(name)), action(std::move(action)), log(log) {}
    // Returns false for any other name without touching the log or lastSender, so a link that does
    // not answer leaves no trace. The log pointer must outlive this object, which holds for the
    // fixture's member log.
    bool perform(std::string_view a, Object* sender) {
        if (a != action)
            return false;
        log->push_back(name);
        // Kept so a test can check that the sender given to sendAction reaches the performer
        // unchanged.
        lastSender = sender;
        return true;
    }
    std::string name;
    std::string action;
    std::vector<std::string>* log;
    Object* lastSender = nullptr;
};

// A view that can be first responder and answers one action, so it serves both as the start of the
// chain and as a superview met further along it.
class ActionView : public View, public Answerer {
public:
    ActionView(std::string name, std::string action, std::vector<std::string>* log)
        : View(Rect(0, 0, 10, 10)), Answerer(std::move(name), std::move(action), log) {}
    bool acceptsFirstResponder() const override { return true; }
    bool tryToPerform(std::string_view a, Object* sender) override { return perform(a, sender); }
    bool respondsToAction(std::string_view a) const override { return a == action; }
};

// Derives from both WindowDelegate and ActionTarget so it can be set as the window's delegate and
// still be asked to perform actions.
class Delegate : public platform::WindowDelegate,
                 public Object,
                 public ActionTarget,
                 public Answerer {
public:
    using Answerer::Answerer;
    bool tryToPerform(std::string_view a, Object* sender) override { return perform(a, sender); }
    bool respondsToAction(std::string_view a) const override { return a == action; }
};

// A bare ActionTarget with no window role, used for the two entries the chain tail places after
// the window.
class ChainTarget : public Object, public ActionTarget, public Answerer {
public:
    using Answerer::Answerer;
    bool tryToPerform(std::string_view a, Object* sender) override { return perform(a, sender); }
    bool respondsToAction(std::string_view a) const override { return a == action; }
};

class ChainTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow();
        outer = std::make_shared<ActionView>("outer", "outer:", &log);
        inner = std::make_shared<ActionView>("inner", "inner:", &log);
        // Because outer is inner's superview, the chain from inner meets outer next.
        window->contentView()->addSubview(outer);
        outer->addSubview(inner);
        window->setDelegate(&delegate);
        // The window is made key before inner takes the post; the panel test shows nil-targeted
        // actions start from the key window's first responder.
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(inner.get());
        // The tail is a function over fixture members that lists application before appDelegate,
        // and the chain asks them in that order after the window's own links.
        WindowServer::shared().setChainTail([this] {
            return std::vector<ActionTarget*>{&application, &applicationDelegate};
        });
    }
    void TearDown() override {
        // Clears the delegate so the window holds no pointer to a fixture member once the test
        // ends.
        window->setDelegate(nullptr);
        KitTest::TearDown();
    }
    bool send(std::string_view action, ActionTarget* target = nullptr) {
        // Every send passes the fixture's sender, so a test can compare it with a performer's
        // lastSender.
        return WindowServer::shared().sendAction(action, target, &sender);
    }

    std::vector<std::string> log;
    Object sender;
    // The three targets answer three different actions, and the two views two more, so at most one
    // name is logged per send.
    Delegate delegate{"windowDelegate", "delegate:", &log};
    ChainTarget application{"application", "terminate:", &log};
    ChainTarget applicationDelegate{"appDelegate", "presenceChanged:", &log};
    std::shared_ptr<Window> window;
    std::shared_ptr<ActionView> outer, inner;
};

TEST_F(ChainTest, ANilTargetedActionTravelsToTheFirstThatAnswers) {
    const struct {
        const char* action;
        const char* performer;
    } cases[] = {
        {"inner:", "inner"},
        {"outer:", "outer"},
        {"delegate:", "windowDelegate"},
        {"terminate:", "application"},
        {"presenceChanged:", "appDelegate"},
    };
    // Each case expects exactly one name in the log, the performer's. The cases run from the first
    // responder outward: inner, outer, the window delegate, then the tail in its listed order.
    for (const auto& c : cases) {
        log.clear();
        EXPECT_TRUE(send(c.action)) << c.action;
        EXPECT_EQ(log, std::vector<std::string>{c.performer}) << c.action;
        EXPECT_NE(WindowServer::shared().targetForAction(c.action), nullptr) << c.action;
    }
    // inner performed only the first case, so its lastSender still shows that the sender passed
    // through send reached it.
    EXPECT_EQ(inner->lastSender, &sender);
    log.clear();
    // An action nobody answers, and the empty name, both fail without logging anything.
    EXPECT_FALSE(send("nobody:"));
    EXPECT_FALSE(send(""));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(WindowServer::shared().targetForAction("nobody:"), nullptr);
}

TEST_F(ChainTest, ATargetedActionGoesToTheTargetAlone) {
    ChainTarget target{"target", "inner:", &log};
    // The explicit target performs the action even though inner, the first responder, answers the
    // same name; only target is logged.
    EXPECT_TRUE(send("inner:", &target));
    EXPECT_EQ(log, std::vector<std::string>{"target"});
    // A target that does not answer is not replaced by the chain.
    log.clear();
    EXPECT_FALSE(send("outer:", &target));
    EXPECT_TRUE(log.empty());
    // With an explicit target, targetForAction returns that target only when it answers, and null
    // otherwise, just as send fails.
    EXPECT_EQ(WindowServer::shared().targetForAction("outer:", &target), nullptr);
    EXPECT_EQ(WindowServer::shared().targetForAction("inner:", &target), &target);
}

TEST_F(ChainTest, TheChainStartsAtTheFirstResponderNotAboveIt) {
    // With outer as first responder, inner below it is never asked.
    window->makeFirstResponder(outer.get());
    EXPECT_FALSE(send("inner:"));
    EXPECT_TRUE(send("outer:"));
    // With no first responder view the views drop out of the chain, but the window delegate is
    // still reached.
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(send("outer:"));
    EXPECT_TRUE(send("delegate:"));
}

TEST_F(ChainTest, TheMainWindowFollowsAKeyPanel) {
    auto panel = make<platform::Panel>(Rect(0, 0, 100, 100), platform::TitledWindowMask);
    auto panelView = std::make_shared<ActionView>("panelView", "panel:", &log);
    panel->contentView()->addSubview(panelView);
    panel->makeKeyAndOrderFront(nullptr);
    panel->makeFirstResponder(panelView.get());
    ASSERT_TRUE(panel->isKeyWindow());
    ASSERT_TRUE(window->isMainWindow()); // a panel never becomes main

    // Each send reaches a different link: the key panel's view, then inner through the main
    // window's chain, then the window delegate, in the order the log records.
    EXPECT_TRUE(send("panel:"));
    EXPECT_TRUE(send("inner:")); // reached through the main window's chain
    EXPECT_TRUE(send("delegate:"));
    EXPECT_EQ(log, (std::vector<std::string>{"panelView", "inner", "windowDelegate"}));
}

TEST_F(ChainTest, AWindowThatIsItsOwnDelegateIsAskedOnce) {
    // A Window subclass that is its own delegate; count records how many times zoom: is performed.
    struct SelfDelegated : Window, platform::WindowDelegate {
        using Window::Window;
        bool tryToPerform(std::string_view a, Object*) override {
            if (a != "zoom:")
                return false;
            ++count;
            return true;
        }
        int count = 0;
    };
    auto own = make<SelfDelegated>(Rect(0, 0, 50, 50), platform::TitledWindowMask);
    own->setDelegate(own.get());
    own->makeKeyAndOrderFront(nullptr);
    // zoom: is performed exactly once, since the first yes ends the search.
    EXPECT_TRUE(send("zoom:"));
    EXPECT_EQ(own->count, 1);
    EXPECT_FALSE(send("unknown:"));
    // Drops the self-reference before own is released.
    own->setDelegate(nullptr);
}

TEST_F(KitTest, FirstResponderChangesAskBothSides) {
    struct Picky : RecordingView {
        using RecordingView::RecordingView;
        bool becomeFirstResponder() override { return willBecome; }
        bool resignFirstResponder() override { return willResign; }
        bool willBecome = true;
        bool willResign = true;
    };
    auto window = makeWindow();
    auto a = std::make_shared<Picky>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<Picky>(Rect(20, 0, 10, 10));
    window->contentView()->addSubview(a);
    window->contentView()->addSubview(b);

    // Setting a while nobody else holds the post succeeds.
    EXPECT_TRUE(window->makeFirstResponder(a.get()));
    a->willResign = false;
    // While a refuses to resign, b cannot take over and a keeps the post.
    EXPECT_FALSE(window->makeFirstResponder(b.get()));
    EXPECT_EQ(window->firstResponder(), a.get());
    a->willResign = true;
    b->willBecome = false;
    // With a willing to resign but b refusing, the change fails and a does not get the post back.
    EXPECT_FALSE(window->makeFirstResponder(b.get()));
    EXPECT_EQ(window->firstResponder(), window.get()); // the window holds the post
    // Clearing the first responder succeeds, even right after a refusal.
    EXPECT_TRUE(window->makeFirstResponder(nullptr));
}

// However the first responder leaves (freed outside the window, removed, its content view
// swapped out and then freed, or freed while another window's first responder), the window
// takes the keyboard back: no ring is drawn for it and the next key goes to the window's
// content, never to what is gone (the address checks catch a read of it).
TEST_F(KitTest, AFirstResponderThatLeavesOrDiesGivesTheKeyboardBackToTheWindow) {
    const struct {
        const char* name;
        // Takes the view's pointer by reference, so reset inside a case drops the test's own
        // reference to it.
        void (*leave)(Window& window, std::shared_ptr<RecordingView>& view);
    } cases[] = {
        {"never put in the window, then freed",
         [](Window& window, std::shared_ptr<RecordingView>& view) {
             window.makeFirstResponder(view.get());
             view.reset();
         }},
        {"removed from the window",
         [](Window& window, std::shared_ptr<RecordingView>& view) {
             window.contentView()->addSubview(view);
             window.makeFirstResponder(view.get());
             view->removeFromSuperview();
         }},
        {"its content view swapped out, then freed",
         [](Window& window, std::shared_ptr<RecordingView>& view) {
             auto content = std::make_shared<View>(Rect(0, 0, 300, 200));
             content->addSubview(view);
             window.setContentView(content);
             window.makeFirstResponder(view.get());
             window.setContentView(std::make_shared<View>(Rect(0, 0, 300, 200)));
             content.reset();
             view.reset();
         }},
        {"in another window, then freed",
         [](Window& window, std::shared_ptr<RecordingView>& view) {
             auto other = make<Window>(Rect(0, 0, 100, 100), platform::TitledWindowMask);
             // view belongs to other while window makes it first responder; it is then removed and
             // freed without window being touched.
             other->contentView()->addSubview(view);
             window.makeFirstResponder(view.get());
             view->removeFromSuperview();
             view.reset();
             other->close();
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        auto window = makeWindow();
        // catcher replaces the content view but does not accept first responder yet, so an empty
        // log after j shows the key reached neither it nor the gone view.
        auto catcher = std::make_shared<RecordingView>(Rect(0, 0, 300, 200), "content", &log);
        window->setContentView(catcher);
        window->makeKeyAndOrderFront(nullptr);
        auto view = std::make_shared<RecordingView>(Rect(10, 10, 50, 20), "gone", &log);
        // Set so each case can make the view first responder.
        view->acceptsFirst = true;
        c.leave(*window, view);
        EXPECT_EQ(window->firstResponder(), window.get()) << c.name;
        EXPECT_TRUE(window->keyboardFocusRingRect().isEmpty()) << c.name;
        key("j");
        EXPECT_TRUE(log.empty()) << c.name;
        catcher->acceptsFirst = true;
        // Once catcher accepts, it can take the post, and the next key is logged under its name.
        EXPECT_TRUE(window->makeFirstResponder(catcher.get())) << c.name;
        key("k");
        EXPECT_EQ(log, std::vector<std::string>{"content:key:k"}) << c.name;
        // Each case closes its window so the next one starts from a fresh key window.
        window->close();
    }
}

TEST_F(KitTest, FieldEditorsComeFromTheDelegateOrTheRegisteredFactory) {
    int made = 0;
    // The factory is registered on Window itself, before the window is made, and counts each
    // editor it builds.
    Window::setFieldEditorFactory([&] {
        ++made;
        return std::make_shared<View>();
    });
    auto window = makeWindow();
    Object client;
    // Asking with false while no editor exists returns null and calls the factory zero times.
    EXPECT_EQ(window->fieldEditor(false, &client), nullptr);
    View* editor = window->fieldEditor(true, &client);
    ASSERT_NE(editor, nullptr);
    // Asking again returns the same editor, and made stays at 1.
    EXPECT_EQ(window->fieldEditor(true, &client), editor); // shared by the window
    EXPECT_EQ(made, 1);

    struct Special : platform::WindowDelegate {
        View* windowWillReturnFieldEditor(Window&, Object* c) override {
            // Answers its own view for the wanted client and null for every other one.
            return c == wanted ? &view : nullptr;
        }
        Object* wanted = nullptr;
        View view;
    } special;
    Object other;
    special.wanted = &other;
    window->setDelegate(&special);
    EXPECT_EQ(window->fieldEditor(true, &other), &special.view);
    // For client the delegate answers null, so the window falls back to its shared editor.
    EXPECT_EQ(window->fieldEditor(true, &client), editor);
    window->setDelegate(nullptr);
}

} // namespace
} // namespace kittest

namespace kittest {
namespace {

TEST_F(KitTest, TheApplicationAndItsDelegateEndTheChainByDefault) {
    struct AppDelegate : platform::ApplicationDelegate, Object, ActionTarget {
        bool tryToPerform(std::string_view a, Object*) override {
            if (a != "showPreferences:")
                return false;
            ++shown;
            return true;
        }
        bool respondsToAction(std::string_view a) const override { return a == "showPreferences:"; }
        int shown = 0;
    } appDelegate;
    // Starts from a fresh shared Application so a delegate or hidden state from another test is
    // absent.
    platform::Application::resetSharedApplication();
    auto& app = platform::Application::sharedApplication();
    app.setDelegate(&appDelegate);
    auto window = makeWindow();
    window->makeKeyAndOrderFront(nullptr);

    // The window has no links that answer, so the application delegate at the end of the chain
    // performs it.
    EXPECT_TRUE(app.sendAction("showPreferences:", nullptr, nullptr));
    EXPECT_EQ(appDelegate.shown, 1);
    EXPECT_EQ(app.targetForAction("showPreferences:"), &appDelegate);
    // hide: is answered by the application itself, not its delegate.
    EXPECT_EQ(app.targetForAction("hide:"), &app);
    EXPECT_TRUE(app.sendAction("hide:", nullptr, nullptr));
    EXPECT_TRUE(app.isHidden());
    // Hiding leaves no key window; unhiding gives the key back to window.
    EXPECT_EQ(app.keyWindow(), nullptr);
    EXPECT_TRUE(app.sendAction("unhide:", nullptr, nullptr));
    EXPECT_EQ(app.keyWindow(), window.get());
    app.setDelegate(nullptr);
    platform::Application::resetSharedApplication();
}

TEST_F(KitTest, PanelsThatHideOnDeactivationComeBackWithTheApplication) {
    platform::Application::resetSharedApplication();
    auto& app = platform::Application::sharedApplication();
    app.activateIgnoringOtherApps(true);
    auto panel = make<platform::Panel>(Rect(0, 0, 100, 100), platform::TitledWindowMask);
    auto window = makeWindow();
    panel->orderFront(nullptr);
    window->orderFront(nullptr);
    // On deactivation a Panel made with default settings is hidden while an ordinary window stays
    // visible; activating again shows it.
    app.deactivate();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(window->isVisible());
    app.activateIgnoringOtherApps(true);
    EXPECT_TRUE(panel->isVisible());
    platform::Application::resetSharedApplication();
}

} // namespace
} // namespace kittest

namespace kittest {
namespace {

TEST_F(KitTest, HidingTheApplicationHidesItsWindowsAndUnhidingRestoresTheirOrder) {
    platform::Application::resetSharedApplication();
    auto& app = platform::Application::sharedApplication();
    auto back = makeWindow();
    auto front = makeWindow();
    auto stays = makeWindow();
    // stays opts out of hiding and is ordered to the back, behind front and back.
    stays->setCanHide(false);
    back->orderFront(nullptr);
    front->orderFront(nullptr);
    stays->orderBack(nullptr);
    app.hide(nullptr);
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(front->isVisible());
    EXPECT_TRUE(stays->isVisible());
    app.unhide(nullptr);
    // After unhide front and back come back in front-then-back order; only their two places and
    // the count of three are checked.
    const auto order = WindowServer::shared().orderedWindows();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], front.get());
    EXPECT_EQ(order[1], back.get());
    platform::Application::resetSharedApplication();
}

} // namespace
} // namespace kittest
