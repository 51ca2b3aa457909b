#include "platform/foundation/TextEncoding.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Screen.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kittest;
using platform::ActionTarget;
using platform::Menu;
using platform::MenuItem;
using platform::Object;

// Answers some actions, validates by a table, and writes down what it performed.
class Target : public ActionTarget {
public:
    explicit Target(std::vector<std::string> actions) : actions_(std::move(actions)) {}
    bool tryToPerform(std::string_view action, Object* sender) override {
        if (!respondsToAction(action))
            return false;
        performed.emplace_back(action);
        senders.push_back(sender);
        return true;
    }
    bool respondsToAction(std::string_view action) const override {
        return std::find(actions_.begin(), actions_.end(), action) != actions_.end();
    }
    std::optional<bool> validateMenuItem(MenuItem& item) override {
        asked.push_back(item.action());
        auto it = validity.find(item.action());
        if (it == validity.end())
            return std::nullopt;
        return it->second;
    }
    std::vector<std::string> performed;
    std::vector<Object*> senders;
    std::vector<std::string> asked;
    std::map<std::string, bool> validity;

private:
    std::vector<std::string> actions_;
};

class ChainDelegate : public platform::WindowDelegate, public Target {
public:
    using Target::Target;
};

class Recorder : public platform::MenuDelegate {
public:
    std::vector<std::string> calls;
    std::function<void(Menu&)> onUpdate;
    void menuNeedsUpdate(Menu& menu) override {
        calls.push_back("needsUpdate");
        if (onUpdate)
            onUpdate(menu);
    }
    void menuWillOpen(Menu&) override { calls.push_back("willOpen"); }
    void menuDidClose(Menu&) override { calls.push_back("didClose"); }
};

class MenuTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow({100, 100, 300, 200});
        window->setContentView(std::make_shared<View>(Rect{0, 0, 300, 200}));
        window->makeKeyAndOrderFront(nullptr);
        window->setDelegate(&chain);
        menu = std::make_shared<Menu>("Test");
        open = menu->addItemWithTitle("Open", "open:", "o");
        save = menu->addItemWithTitle("Save", "save:", "s");
        menu->addItem(MenuItem::separatorItem());
        nobody = menu->addItemWithTitle("Nobody", "nobodyAnswers:", "");
    }
    void TearDown() override {
        Menu::setTrackingHook({});
        Menu::setMainMenu(nullptr);
        window->setDelegate(nullptr);
        window.reset();
        KitTest::TearDown();
    }
    // The centre of an item's row in the open menu's window, in that window's coordinates.
    static Point rowCentre(Menu& m, MenuItem* item) {
        Window* w = m.trackingWindow();
        const double row = std::ceil(m.font().defaultLineHeightForFont()) + 4;
        double top = 4;
        for (const auto& i : m.itemArray()) {
            if (i->isHidden())
                continue;
            const double h = i->isSeparatorItem() ? 10 : row;
            if (i.get() == item)
                return {w->frame().width() / 2, w->frame().height() - top - h / 2};
            top += h;
        }
        return {};
    }
    static void post(EventType type, Window* w, Point p) {
        WindowServer::shared().postEvent(Event::mouseEvent(type, p, 0, w));
    }

    ChainDelegate chain{{"open:", "save:", "sub:"}};
    std::shared_ptr<Window> window;
    std::shared_ptr<Menu> menu;
    std::shared_ptr<MenuItem> open, save, nobody;
};

TEST_F(MenuTest, ItemsKeepOrderAndMoveBetweenMenus) {
    EXPECT_EQ(menu->numberOfItems(), 4);
    EXPECT_EQ(menu->indexOfItem(save.get()), 1);
    EXPECT_EQ(menu->indexOfItemWithTitle("Nobody"), 3);
    save->setTag(7);
    EXPECT_EQ(menu->itemWithTag(7), save.get());
    auto object = std::make_shared<Object>();
    nobody->setRepresentedObject(platform::Value(object));
    EXPECT_EQ(menu->indexOfItemWithRepresentedObject(platform::Value(object)), 3);
    EXPECT_EQ(menu->itemAtIndex(9), nullptr);

    auto other = std::make_shared<Menu>("Other");
    other->addItem(save);
    EXPECT_EQ(save->menu(), other.get());
    EXPECT_EQ(menu->indexOfItem(save.get()), -1);
    menu->insertItem(save, 0);
    EXPECT_EQ(other->numberOfItems(), 0);
    EXPECT_EQ(menu->itemAtIndex(0), save.get());
    menu->removeItemAtIndex(0);
    EXPECT_EQ(save->menu(), nullptr);
}

TEST_F(MenuTest, ValidationAsksTargetOrChain) {
    Target own({"save:"});
    own.validity["save:"] = false;
    save->setTarget(&own);
    chain.validity["open:"] = true;
    auto sub = std::make_shared<Menu>("Sub");
    auto holder = menu->addItemWithTitle("More", "", "");
    menu->setSubmenu(sub, holder.get());
    auto bare = menu->addItemWithTitle("Bare", "", "");

    menu->update();
    EXPECT_TRUE(open->isEnabled());    // the window's delegate answers and says yes
    EXPECT_FALSE(save->isEnabled());   // its own target says no
    EXPECT_FALSE(nobody->isEnabled()); // nobody answers the action
    EXPECT_TRUE(holder->isEnabled());  // no action but a submenu
    EXPECT_FALSE(bare->isEnabled());   // no action, no submenu
    EXPECT_EQ(own.asked, std::vector<std::string>{"save:"});

    // A target that does not validate leaves the item enabled; turning validation off keeps
    // whatever the items say.
    own.validity.clear();
    menu->update();
    EXPECT_TRUE(save->isEnabled());
    menu->setAutoenablesItems(false);
    nobody->setEnabled(true);
    menu->update();
    EXPECT_TRUE(nobody->isEnabled());
}

TEST_F(MenuTest, MainMenuKeyEquivalentsPerformValidatedItems) {
    Menu::setMainMenu(menu);
    key("o", platform::CommandKeyMask);
    EXPECT_EQ(chain.performed, std::vector<std::string>{"open:"});
    EXPECT_EQ(chain.senders.back(), open.get());
    chain.validity["save:"] = false;
    key("s", platform::CommandKeyMask);
    EXPECT_EQ(chain.performed.size(), 1u);
    // Upper-case key equivalents need Shift.
    open->setKeyEquivalent("O");
    key("o", platform::CommandKeyMask);
    EXPECT_EQ(chain.performed.size(), 1u);
    key("O", platform::CommandKeyMask | platform::ShiftKeyMask);
    EXPECT_EQ(chain.performed.size(), 2u);
}

// A capital that Caps Lock made is the key without Shift; Shift held is Shift whatever the
// case of the letter that came with it.
TEST_F(MenuTest, OnlyShiftHeldPicksTheShiftedKeyEquivalent) {
    Menu::setMainMenu(menu);
    save->setKeyEquivalent("O");
    constexpr EventModifierFlags command = platform::CommandKeyMask;
    constexpr EventModifierFlags caps = platform::AlphaShiftKeyMask;
    constexpr EventModifierFlags shift = platform::ShiftKeyMask;
    const struct {
        const char* characters;
        EventModifierFlags flags;
        const char* action;
    } cases[] = {
        {"o", command, "open:"},
        {"O", command | caps, "open:"},
        {"O", command | shift, "save:"},
        {"o", command | shift | caps, "save:"},
        {"O", command | shift | caps, "save:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.characters << " with flags " << c.flags);
        chain.performed.clear();
        key(c.characters, c.flags);
        EXPECT_EQ(chain.performed, std::vector<std::string>{c.action});
    }
}

// A sign or digit is pressed as the layout types it: with the Shift its level needs ("?" on most
// layouts, "1" on some) and without it where it needs none, Caps Lock or not; a key that Shift
// made another sign of is that sign. Return keeps Shift as a modifier of its own.
TEST_F(MenuTest, ASignsItemTakesWhateverShiftTheLayoutNeedsForIt) {
    Menu::setMainMenu(menu);
    open->setKeyEquivalent("?");
    save->setKeyEquivalent("1");
    nobody->setAction("sub:");
    nobody->setKeyEquivalent("\r");
    constexpr EventModifierFlags command = platform::CommandKeyMask;
    constexpr EventModifierFlags shift = platform::ShiftKeyMask;
    constexpr EventModifierFlags caps = platform::AlphaShiftKeyMask;
    constexpr EventModifierFlags alternate = platform::AlternateKeyMask;
    const struct {
        const char* characters;
        EventModifierFlags flags;
        std::vector<std::string> performed;
    } cases[] = {
        {"?", command | shift, {"open:"}},
        {"?", command | shift | caps, {"open:"}},
        {"?", command, {"open:"}},
        {"/", command | shift, {}},
        {"?", shift, {}},
        {"?", command | alternate | shift, {}},
        {"1", command | shift, {"save:"}},
        {"1", command, {"save:"}},
        {"!", command | shift, {}},
        {"\r", command, {"sub:"}},
        {"\r", command | shift, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.characters << " with flags " << c.flags);
        chain.performed.clear();
        key(c.characters, c.flags);
        EXPECT_EQ(chain.performed, c.performed);
    }
}

TEST_F(MenuTest, PopUpChoosesWithTheMouseAndSendsTheAction) {
    Recorder recorder;
    menu->setDelegate(&recorder);
    Rect shownFrame;
    Menu::setTrackingHook([&](Menu& m) {
        Window* shown = m.trackingWindow();
        shownFrame = shown->frame();
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->level(), platform::PopUpMenuWindowLevel);
        recorder.calls.push_back("hook");
        const Point p = rowCentre(m, save.get());
        post(EventType::MouseMoved, shown, p);
        post(EventType::LeftMouseUp, shown, p);
    });
    const bool chosen = menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView());
    EXPECT_TRUE(chosen);
    EXPECT_EQ(chain.performed, std::vector<std::string>{"save:"});
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"needsUpdate", "willOpen", "hook", "didClose"}));
    // The menu's top-left corner was where it was asked for, in screen coordinates, and its
    // window is gone.
    EXPECT_EQ(shownFrame.minX(), 150);
    EXPECT_EQ(shownFrame.maxY(), 250);
    EXPECT_FALSE(menu->isTracking());
    EXPECT_EQ(WindowServer::shared().orderedWindows().size(), 1u);
    menu->setDelegate(nullptr);
}

TEST_F(MenuTest, DelegateRebuildsTheMenuBeforeItOpens) {
    Recorder recorder;
    recorder.onUpdate = [&](Menu& m) {
        m.removeAllItems();
        m.addItemWithTitle("Fresh", "open:", "");
    };
    menu->setDelegate(&recorder);
    Menu::setTrackingHook([&](Menu& m) { m.finishTrackingWithItem(m.itemAtIndex(0)); });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {0, 0}, window->contentView()));
    EXPECT_EQ(chain.performed, std::vector<std::string>{"open:"});
    menu->setDelegate(nullptr);
}

TEST_F(MenuTest, DisabledSeparatorAndOutsideDoNotChoose) {
    // A release on a disabled item keeps the menu open; Escape then closes it.
    Menu::setTrackingHook([&](Menu& m) {
        Window* w = m.trackingWindow();
        post(EventType::LeftMouseUp, w, rowCentre(m, nobody.get()));
        WindowServer::shared().postEvent(Event::keyEvent(EventType::KeyDown, "\x1b", 0, w));
    });
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView()));
    // A test hook cannot pick a disabled item either.
    Menu::setTrackingHook([&](Menu& m) { m.finishTrackingWithItem(nobody.get()); });
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView()));
    // A click outside every menu window cancels.
    Menu::setTrackingHook([&](Menu&) { post(EventType::LeftMouseDown, window.get(), {5, 5}); });
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView()));
    EXPECT_TRUE(chain.performed.empty());
}

TEST_F(MenuTest, KeyboardMovesThroughEnabledItems) {
    Menu::setTrackingHook([&](Menu& m) {
        Window* w = m.trackingWindow();
        for (const char* k : {"\xEF\x9C\x81", "\xEF\x9C\x81", "\xEF\x9C\x81", "\xEF\x9C\x80", "\r"})
            WindowServer::shared().postEvent(Event::keyEvent(EventType::KeyDown, k, 0, w));
    });
    // Down, Down, Down (stays on Save: the rest cannot be chosen), Up to Open, Return.
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView()));
    EXPECT_EQ(chain.performed, std::vector<std::string>{"open:"});
}

TEST_F(MenuTest, SubmenuOpensOnHoverAndItsItemIsChosen) {
    auto sub = std::make_shared<Menu>("Sub");
    auto deep = sub->addItemWithTitle("Deep", "sub:", "");
    auto holder = menu->insertItemWithTitle("More", "", "", 0);
    menu->setSubmenu(sub, holder.get());
    Menu::setTrackingHook([&](Menu& m) {
        Window* w = m.trackingWindow();
        post(EventType::MouseMoved, w, rowCentre(m, holder.get()));
        // The submenu opens to the right with its first row level with the holder's row; an
        // event without a window is in screen coordinates.
        const double row = std::ceil(m.font().defaultLineHeightForFont()) + 4;
        const Point inDeep{w->frame().maxX() + 10, w->frame().maxY() - 4 - row / 2};
        WindowServer::shared().postEvent(
            Event::mouseEvent(EventType::MouseMoved, inDeep, 0, nullptr));
        WindowServer::shared().postEvent(
            Event::mouseEvent(EventType::LeftMouseUp, inDeep, 0, nullptr));
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView()));
    EXPECT_EQ(chain.performed, std::vector<std::string>{"sub:"});
    EXPECT_EQ(deep->parentItem(), holder.get());
    EXPECT_EQ(sub->trackingWindow(), nullptr);
}

// A hand moving from a row towards a lower row of its submenu crosses the rows below it on
// the way (and, past the menu's last row, no menu at all): the submenu stays open while the
// pointer heads for it, and the click lands on the row aimed at. A hand's pointer moves a pixel
// or two at a time, many of its moves straight down on a steep way, and the way stays one
// towards the submenu. Moving straight down instead leaves the row and its submenu at once:
// Return, which acts on the deepest menu open, then chooses the row the pointer is on.
TEST_F(MenuTest, ASubmenuStaysOpenWhileThePointerTravelsTowardsIt) {
    auto sub = std::make_shared<Menu>("Sub");
    for (const char* title : {"A", "B", "C"})
        sub->addItemWithTitle(title, "open:", "");
    sub->addItemWithTitle("Deep", "sub:", "");
    const struct {
        const char* name;
        // The holder's place in the menu: first (Open and Save below it) or last (nothing).
        bool last;
        bool straightDown;
        // From near the row's right end, one pixel down at a time (the way steep, so that most
        // moves go straight down), instead of twelve even jumps from its centre.
        bool pixels;
        std::vector<std::string> performed;
    } cases[] = {
        {"over the rows below", false, false, false, {"sub:"}},
        {"off the menu's bottom edge", true, false, false, {"sub:"}},
        {"pixel by pixel over the rows below", false, false, true, {"sub:"}},
        {"pixel by pixel off the menu's bottom edge", true, false, true, {"sub:"}},
        {"straight down onto the next row", false, true, false, {"open:"}},
        {"pixel by pixel straight down onto the next row", false, true, true, {"open:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chain.performed.clear();
        auto holder = c.last ? menu->addItemWithTitle("More", "", "")
                             : menu->insertItemWithTitle("More", "", "", 0);
        menu->setSubmenu(sub, holder.get());
        Menu::setTrackingHook([&](Menu& m) {
            Window* w = m.trackingWindow();
            Point start = w->convertBaseToScreen(rowCentre(m, holder.get()));
            if (c.pixels && !c.straightDown)
                start.x = std::round(w->frame().maxX() - 8);
            const double row = std::ceil(m.font().defaultLineHeightForFont()) + 4;
            // The submenu's fourth row, level with the holder's row three rows down; or the
            // row below the holder.
            const double right = c.pixels ? w->frame().maxX() + 6 : w->frame().maxX() + 20;
            const Point aim = c.straightDown ? Point{start.x, start.y - row}
                                             : Point{std::round(right), start.y - 3 * row};
            const auto at = [](EventType type, Point p) {
                WindowServer::shared().postEvent(Event::mouseEvent(type, p, 0, nullptr));
            };
            at(EventType::MouseMoved, start);
            const int steps = c.pixels ? static_cast<int>(start.y - aim.y) : 12;
            for (int step = 1; step <= steps; ++step) {
                Point p{start.x + (aim.x - start.x) * step / steps,
                        start.y + (aim.y - start.y) * step / steps};
                if (c.pixels)
                    p = {std::round(p.x), std::round(p.y)};
                at(EventType::MouseMoved, p);
            }
            if (c.straightDown) {
                WindowServer::shared().postEvent(Event::keyEvent(EventType::KeyDown, "\r", 0, w));
                return;
            }
            at(EventType::LeftMouseDown, aim);
            at(EventType::LeftMouseUp, aim);
        });
        menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView());
        EXPECT_EQ(chain.performed, c.performed);
        menu->removeItem(holder.get());
    }
}

// The pointer moving along a row keeps that row's submenu as it is, and a move reported for a
// level that has closed since says nothing of where the pointer is: the click lands on the
// submenu of the row the pointer went to last.
TEST_F(MenuTest, OnlyTheSubmenuOfTheRowUnderThePointerShowsAndTakesTheClick) {
    auto first = std::make_shared<Menu>("First");
    first->addItemWithTitle("One", "open:", "");
    auto second = std::make_shared<Menu>("Second");
    second->addItemWithTitle("Two", "sub:", "");
    auto firstHolder = menu->insertItemWithTitle("First", "", "", 0);
    auto secondHolder = menu->insertItemWithTitle("Second", "", "", 1);
    menu->setSubmenu(first, firstHolder.get());
    menu->setSubmenu(second, secondHolder.get());
    // Counts the first submenu's openings; as the second row lights, a move comes late from
    // the first submenu's window, at a point that lies on the first row as a screen point.
    struct Watch : platform::MenuDelegate {
        int opened = 0;
        Menu* outer = nullptr;
        Menu* sub = nullptr;
        MenuItem* firstRow = nullptr;
        MenuItem* secondRow = nullptr;
        void menuWillOpen(Menu& m) override { opened += &m == sub; }
        void menuWillHighlightItem(Menu&, MenuItem* item) override {
            if (item != secondRow || !sub->trackingWindow())
                return;
            Window* w = outer->trackingWindow();
            const Point onFirst = w->convertBaseToScreen(rowCentre(*outer, firstRow));
            post(EventType::MouseMoved, sub->trackingWindow(), onFirst);
        }
    } watch;
    watch.outer = menu.get();
    watch.sub = first.get();
    watch.firstRow = firstHolder.get();
    watch.secondRow = secondHolder.get();
    first->setDelegate(&watch);
    menu->setDelegate(&watch);
    Menu::setTrackingHook([&](Menu& m) {
        Window* w = m.trackingWindow();
        const Point row = rowCentre(m, firstHolder.get());
        for (double dx : {-20.0, 0.0, 20.0})
            post(EventType::MouseMoved, w, {row.x + dx, row.y});
        post(EventType::MouseMoved, w, rowCentre(m, secondHolder.get()));
        // Into the second submenu, whose first row is level with its holder's.
        const double height = std::ceil(m.font().defaultLineHeightForFont()) + 4;
        const Point inTwo{w->frame().maxX() + 10, w->frame().maxY() - 4 - height * 1.5};
        for (auto type : {EventType::MouseMoved, EventType::LeftMouseDown, EventType::LeftMouseUp})
            WindowServer::shared().postEvent(Event::mouseEvent(type, inTwo, 0, nullptr));
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView()));
    EXPECT_EQ(chain.performed, std::vector<std::string>{"sub:"});
    EXPECT_EQ(watch.opened, 1) << "the first submenu opened again at each move along its row";
    first->setDelegate(nullptr);
    menu->setDelegate(nullptr);
}

TEST_F(MenuTest, ASubmenusDelegateCanEndTheTrackingAsTheSubmenuOpens) {
    // A submenu that starts a command when pointed at, and closes every menu.
    class Closer : public platform::MenuDelegate {
    public:
        void menuWillOpen(Menu& m) override {
            opened = true;
            m.cancelTracking();
        }
        bool opened = false;
    } closer;
    auto sub = std::make_shared<Menu>("Sub");
    sub->setDelegate(&closer);
    auto holder = menu->insertItemWithTitle("More", "", "", 0);
    menu->setSubmenu(sub, holder.get());
    Menu::setTrackingHook([&](Menu& m) {
        post(EventType::MouseMoved, m.trackingWindow(), rowCentre(m, holder.get()));
        // Would choose Open if the tracking went on.
        post(EventType::LeftMouseUp, m.trackingWindow(), rowCentre(m, open.get()));
    });
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {50, 150}, window->contentView()));
    EXPECT_TRUE(closer.opened);
    EXPECT_TRUE(chain.performed.empty());
    EXPECT_FALSE(menu->isTracking());
    EXPECT_EQ(WindowServer::shared().orderedWindows().size(), 1u);
    sub->setDelegate(nullptr);
}

TEST_F(MenuTest, HiddenItemsTakeNoRowAndHideTheirSubmenus) {
    const double full = menu->size().height;
    save->setHidden(true);
    EXPECT_LT(menu->size().height, full);
    auto sub = std::make_shared<Menu>("Sub");
    auto deep = sub->addItemWithTitle("Deep", "sub:", "");
    menu->setSubmenu(sub, save.get());
    EXPECT_TRUE(deep->isHiddenOrHasHiddenAncestor());
    EXPECT_FALSE(open->isHiddenOrHasHiddenAncestor());
}

// A menu taller than the screen: sixty rows on the headless screen, whose visible frame is
// 878 points high. Each row's item sends "pick:" with itself, so the item chosen is known.
class TallMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        tall = std::make_shared<Menu>("Tall");
        for (int i = 0; i < 60; ++i)
            tall->addItemWithTitle("Row " + std::to_string(i), "pick:", "")->setTarget(&picks);
        ASSERT_GT(tall->size().height, visible().height());
    }
    void TearDown() override {
        tall->setDelegate(nullptr);
        MenuTest::TearDown();
    }
    static Rect visible() { return platform::Screen::mainScreen()->visibleFrame(); }
    double rowHeight() const { return std::ceil(tall->font().defaultLineHeightForFont()) + 4; }
    static std::string keyOf(char32_t c) {
        std::string text;
        platform::text_encoding::appendUtf8(text, c);
        return text;
    }
    static void press(Window* w, char32_t c) {
        WindowServer::shared().postEvent(Event::keyEvent(EventType::KeyDown, keyOf(c), 0, w));
    }
    // A click at a point of the open menu's window.
    static void click(Window* w, Point p) {
        for (auto type : {EventType::MouseMoved, EventType::LeftMouseDown, EventType::LeftMouseUp})
            post(type, w, p);
    }
    // A screen rectangle of the open menu's window.
    static Rect onScreen(Menu& m, const std::optional<Rect>& base) {
        if (!base)
            return {};
        Window* w = m.trackingWindow();
        return {w->convertBaseToScreen(base->origin), base->size};
    }
    // The titles of the items chosen, in order.
    std::vector<std::string> picked() const {
        std::vector<std::string> titles;
        for (Object* sender : picks.senders)
            titles.push_back(dynamic_cast<MenuItem*>(sender)->title());
        return titles;
    }

    Target picks{{"pick:"}};
    std::shared_ptr<Menu> tall;
};

// Where the menu goes: cut at the screen's edges with its rows where they were asked for (a
// pop-up's chosen row over its button), an arrow at each cut edge; or, where that would leave
// too little of it, the screen's whole height.
TEST_F(TallMenuTest, ATallMenuKeepsItsRowsWhereAskedForAndShowsArrowsAtTheCutEdges) {
    const struct {
        const char* name;
        long item;
        double y;
        // The row asked for lies where it was asked for; else the menu fills the screen.
        bool inPlace;
        bool topArrow, bottomArrow;
    } cases[] = {
        {"the first row halfway up", 0, 500, true, false, true},
        {"the last row halfway up", 59, 500, true, true, false},
        {"a middle row halfway up", 30, 500, true, true, true},
        {"the first row near the bottom", 0, 100, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool opened = false;
        Menu::setTrackingHook([&](Menu& m) {
            opened = true;
            const Rect frame = m.trackingWindow()->frame();
            EXPECT_TRUE(visible().containsRect(frame));
            const Rect row = onScreen(m, m.frameOfItemAtIndex(c.item));
            ASSERT_FALSE(row.isEmpty()) << "the row asked for is out of sight";
            EXPECT_DOUBLE_EQ(row.height(), rowHeight()) << "the row is cut";
            if (c.inPlace) {
                EXPECT_DOUBLE_EQ(row.maxY(), c.y);
                EXPECT_DOUBLE_EQ(c.item == 0 ? frame.minY() : frame.maxY(),
                                 c.item == 0 ? visible().minY() : visible().maxY());
            } else {
                EXPECT_DOUBLE_EQ(frame.minY(), visible().minY());
                EXPECT_DOUBLE_EQ(frame.maxY(), visible().maxY());
            }
            const auto top = m.frameOfScrollArrow(platform::RectEdge::MaxY);
            const auto bottom = m.frameOfScrollArrow(platform::RectEdge::MinY);
            EXPECT_EQ(top.has_value(), c.topArrow);
            EXPECT_EQ(bottom.has_value(), c.bottomArrow);
            // No row shows under an arrow, and the first and last rows show only where no
            // arrow is.
            for (long i = 0; i < m.numberOfItems(); ++i) {
                const Rect shown = onScreen(m, m.frameOfItemAtIndex(i));
                if (shown.isEmpty())
                    continue;
                for (const auto& arrow : {top, bottom})
                    if (arrow)
                        EXPECT_FALSE(onScreen(m, arrow).intersects(shown)) << i;
            }
            EXPECT_EQ(m.frameOfItemAtIndex(0).has_value(), !c.topArrow);
            EXPECT_EQ(m.frameOfItemAtIndex(59).has_value(), !c.bottomArrow);
        });
        tall->popUpMenuPositioningItem(tall->itemAtIndex(c.item), {200, c.y}, nullptr);
        EXPECT_TRUE(opened);
    }
}

// The keys keep the lit row in sight: a click where the menu's last (or first) row should now
// be chooses the row the keys went to. Without the scroll the click would land on the arrow,
// or on another row.
TEST_F(TallMenuTest, TheKeysScrollTheLitRowIntoSight) {
    enum class Then { ClickOnTheBottomRow, ClickOnTheTopRow, Return };
    const struct {
        const char* name;
        std::vector<char32_t> keys;
        Then then;
        std::string chosen;
    } cases[] = {
        {"End", {platform::EndFunctionKey}, Then::ClickOnTheBottomRow, "Row 59"},
        {"End, then Home",
         {platform::EndFunctionKey, platform::HomeFunctionKey},
         Then::ClickOnTheTopRow,
         "Row 0"},
        {"Up with nothing lit", {platform::UpArrowFunctionKey}, Then::ClickOnTheBottomRow,
         "Row 59"},
        {"End, Up and Up",
         {platform::EndFunctionKey, platform::UpArrowFunctionKey, platform::UpArrowFunctionKey},
         Then::Return,
         "Row 57"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picks.senders.clear();
        Menu::setTrackingHook([&](Menu& m) {
            Window* w = m.trackingWindow();
            for (char32_t key : c.keys)
                press(w, key);
            // The rows' centres in the window's base coordinates, below the padding.
            const double height = w->frame().height();
            if (c.then == Then::ClickOnTheBottomRow)
                click(w, {40, 4 + rowHeight() / 2});
            else if (c.then == Then::ClickOnTheTopRow)
                click(w, {40, height - 4 - rowHeight() / 2});
            else
                WindowServer::shared().postEvent(Event::keyEvent(EventType::KeyDown, "\r", 0, w));
        });
        tall->popUpMenuPositioningItem(nullptr, {200, 500}, nullptr);
        EXPECT_EQ(picked(), std::vector<std::string>{c.chosen});
    }
    // Down past the bottom edge: Return chooses the lit row, which shows whole just above the
    // bottom arrow; the pointer moved onto the row above finds the row before it there.
    long steps = 0;
    Menu::setTrackingHook([&](Menu& m) {
        Window* w = m.trackingWindow();
        // As many rows as show below the first, and five more.
        steps = static_cast<long>((w->frame().height() - 16) / rowHeight()) + 5;
        for (long i = 0; i < steps; ++i)
            press(w, platform::DownArrowFunctionKey);
        WindowServer::shared().postEvent(Event::keyEvent(EventType::KeyDown, "\r", 0, w));
    });
    picks.senders.clear();
    tall->popUpMenuPositioningItem(nullptr, {200, 500}, nullptr);
    EXPECT_EQ(picked(), std::vector<std::string>{"Row " + std::to_string(steps - 1)});
    struct Watch : platform::MenuDelegate {
        std::string heard;
        std::optional<Rect> reached;
        long reachedIndex = -1;
        void menuWillHighlightItem(Menu& m, MenuItem* item) override {
            heard = item ? item->title() : "";
            reached = m.frameOfItemAtIndex(reachedIndex);
        }
    } watch;
    watch.reachedIndex = steps - 1;
    tall->setDelegate(&watch);
    Menu::setTrackingHook([&](Menu& m) {
        Window* w = m.trackingWindow();
        for (long i = 0; i < steps; ++i)
            press(w, platform::DownArrowFunctionKey);
        post(EventType::MouseMoved, w, {40, 16 + rowHeight() * 1.5});
    });
    tall->popUpMenuPositioningItem(nullptr, {200, 500}, nullptr);
    EXPECT_EQ(watch.heard, "Row " + std::to_string(steps - 2));
    ASSERT_TRUE(watch.reached.has_value()) << "the row the keys went to is out of sight";
    EXPECT_DOUBLE_EQ(watch.reached->minY(), 16);
    EXPECT_DOUBLE_EQ(watch.reached->height(), rowHeight());
}

// The wheel scrolls the rows under the pointer, three a notch, and stops at either end.
TEST_F(TallMenuTest, TheWheelScrollsTheRowsUnderThePointer) {
    const struct {
        const char* name;
        std::vector<double> notches;
        // The row a click at the menu's middle finds, counted from the row there at first.
        long rowsOn;
    } cases[] = {
        {"one notch down", {-1}, 3},
        {"two down and one up", {-1, -1, 1}, 3},
        {"up at the start", {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picks.senders.clear();
        long first = -1;
        Menu::setTrackingHook([&](Menu& m) {
            Window* w = m.trackingWindow();
            const Point middle{40, w->frame().height() / 2};
            for (long i = 0; i < m.numberOfItems() && first < 0; ++i)
                if (const auto row = m.frameOfItemAtIndex(i); row && row->containsPoint(middle))
                    first = i;
            for (double notch : c.notches)
                WindowServer::shared().postEvent(
                    Event::scrollWheelEvent(middle, 0, notch, 0, w));
            click(w, middle);
        });
        tall->popUpMenuPositioningItem(tall->itemAtIndex(0), {200, 500}, nullptr);
        ASSERT_GE(first, 0);
        EXPECT_EQ(picked(), std::vector<std::string>{"Row " + std::to_string(first + c.rowsOn)});
    }
    // Far past the end: the last row shows at the bottom, with no arrow there.
    Menu::setTrackingHook([&](Menu& m) {
        Window* w = m.trackingWindow();
        WindowServer::shared().postEvent(
            Event::scrollWheelEvent({40, w->frame().height() / 2}, 0, -100, 0, w));
        click(w, {40, rowHeight() / 2 + 5});
    });
    picks.senders.clear();
    tall->popUpMenuPositioningItem(tall->itemAtIndex(0), {200, 500}, nullptr);
    EXPECT_EQ(picked(), std::vector<std::string>{"Row 59"});
}

// The pointer resting on the bottom arrow scrolls the rows, step by step on the run loop's
// clock, until the last row comes out from under it and lights under the pointer: a click
// there chooses it. The loop runs on the real clock here, since the menu's own loop waits for
// the steps; a bound task ends the menu should the last row never come.
TEST_F(TallMenuTest, ThePointerRestingOnAnArrowScrollsUntilTheLastRowShows) {
    RunLoop::resetMain();
    struct Watch : platform::MenuDelegate {
        std::vector<std::string> lit;
        void menuWillHighlightItem(Menu& m, MenuItem* item) override {
            lit.push_back(item ? item->title() : "");
            if (item && item->title() == "Row 59")
                for (auto type : {EventType::LeftMouseDown, EventType::LeftMouseUp})
                    post(type, m.trackingWindow(), {40, 8});
        }
    } watch;
    tall->setDelegate(&watch);
    Menu::setTrackingHook([&](Menu& m) {
        ASSERT_TRUE(m.frameOfScrollArrow(platform::RectEdge::MinY).has_value());
        // Onto the bottom arrow, from the row above it.
        post(EventType::MouseMoved, m.trackingWindow(), {40, 30});
        post(EventType::MouseMoved, m.trackingWindow(), {40, 8});
        RunLoop::main().performAfterDelay(60, [&m] { m.cancelTracking(); },
                                          {platform::EventTrackingRunLoopMode});
    });
    tall->popUpMenuPositioningItem(tall->itemAtIndex(0), {200, 500}, nullptr);
    EXPECT_EQ(picked(), std::vector<std::string>{"Row 59"});
    // Nothing lit on the way: the rows pass under the arrow.
    ASSERT_FALSE(watch.lit.empty());
    EXPECT_EQ(std::count(watch.lit.begin(), watch.lit.end(), std::string()), 1);
}

} // namespace
