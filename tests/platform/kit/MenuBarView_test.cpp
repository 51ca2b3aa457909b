#include "platform/graphics/Image.h"
#include "platform/kit/KitTestSupport.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuBarView.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/WindowServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kittest;
using platform::ActionTarget;
using platform::Menu;
using platform::MenuBarView;
using platform::MenuItem;
using platform::Object;

class Target : public ActionTarget {
public:
    bool tryToPerform(std::string_view action, Object* /*sender*/) override {
        performed.emplace_back(action);
        return true;
    }
    bool respondsToAction(std::string_view /*action*/) const override { return true; }
    std::vector<std::string> performed;
};

class Opened : public platform::MenuDelegate {
public:
    void menuNeedsUpdate(Menu& menu) override { opened.push_back(menu.title()); }
    std::vector<std::string> opened;
};

class MenuBarViewTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow({100, 100, 400, 200});
        window->setContentView(std::make_shared<View>(Rect{0, 0, 400, 200}));
        window->makeKeyAndOrderFront(nullptr);
        bar = std::make_shared<MenuBarView>(Rect{0, 176, 400, 24});
        window->contentView()->addSubview(bar);
        menuBar = std::make_shared<Menu>("MainMenu");
        for (const char* title : {"File", "Edit", "View", "Help"}) {
            auto item = menuBar->addItemWithTitle(title, {}, {});
            auto submenu = std::make_shared<Menu>(title);
            submenu->setDelegate(&recorder);
            auto entry = submenu->addItemWithTitle(std::string(title) + " item",
                                                   std::string(title) + "Action:", "");
            entry->setTarget(&target);
            item->setSubmenu(submenu);
        }
        // An item without a menu is not a title.
        menuBar->addItemWithTitle("Loose", "loose:", "");
        bar->setMenu(menuBar);
    }
    void TearDown() override {
        Menu::setTrackingHook({});
        for (const auto& item : menuBar->itemArray())
            if (item->submenu())
                item->submenu()->setDelegate(nullptr);
        bar.reset();
        window.reset();
        KitTest::TearDown();
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& slot : bar->slots())
            out.push_back(slot.kind == MenuBarView::SlotKind::Title      ? slot.item->title()
                          : slot.kind == MenuBarView::SlotKind::Overflow ? "»"
                                                                         : "icon");
        return out;
    }
    // Clicks the middle of a slot of the strip.
    void clickSlot(std::size_t index) {
        const Rect frame = bar->slots().at(index).frame;
        mouse(EventType::LeftMouseDown, *window, bar->convertPointToView(frame.center(), nullptr));
    }

    Target target;
    Opened recorder;
    std::shared_ptr<Window> window;
    std::shared_ptr<MenuBarView> bar;
    std::shared_ptr<Menu> menuBar;
};

TEST_F(MenuBarViewTest, TitlesFollowTheMenuAndOverflowBehindAChevron) {
    EXPECT_EQ(titles(), (std::vector<std::string>{"File", "Edit", "View", "Help"}));
    EXPECT_TRUE(bar->overflowItems().empty());
    // Slots run left to right without overlapping, each as tall as the strip.
    const auto slots = bar->slots();
    for (std::size_t i = 1; i < slots.size(); ++i)
        EXPECT_GE(slots[i].frame.minX(), slots[i - 1].frame.maxX() - 0.01);
    EXPECT_EQ(slots.front().frame.height(), 24);

    menuBar->itemWithTitle("Edit")->setHidden(true);
    EXPECT_EQ(titles(), (std::vector<std::string>{"File", "View", "Help"}));
    menuBar->itemWithTitle("Edit")->setHidden(false);

    // Too narrow for all four: the first titles stay, the rest go behind the chevron, which
    // sits at the right end inside the strip.
    const double needed = slots.back().frame.maxX();
    bar->setFrameSize({needed - 10, 24});
    const auto narrow = bar->slots();
    ASSERT_FALSE(bar->overflowItems().empty());
    EXPECT_EQ(narrow.back().kind, MenuBarView::SlotKind::Overflow);
    EXPECT_LE(narrow.back().frame.maxX(), needed - 10 + 0.01);
    std::size_t shown = narrow.size() - 1;
    EXPECT_EQ(shown + bar->overflowItems().size(), 4u);
    EXPECT_EQ(bar->overflowItems().back()->title(), "Help");
    for (std::size_t i = 0; i + 1 < narrow.size(); ++i)
        EXPECT_LE(narrow[i].frame.maxX(), narrow.back().frame.minX() + 0.01);

    bar->setIconImage(std::make_shared<platform::Image>(platform::Size{16, 16}));
    EXPECT_EQ(titles().front(), "icon");
    EXPECT_EQ(bar->slots().front().frame.width(), 24) << "a square as tall as the strip";
}

TEST_F(MenuBarViewTest, AClickOpensTheTitlesMenuBelowItAndChoosingSendsTheAction) {
    platform::Rect shown;
    MenuItem* openWhileTracking = nullptr;
    Menu::setTrackingHook([&](Menu& menu) {
        shown = menu.trackingWindow()->frame();
        openWhileTracking = bar->openItem();
        menu.finishTrackingWithItem(menu.itemAtIndex(0));
    });
    clickSlot(2);
    EXPECT_EQ(recorder.opened, std::vector<std::string>{"View"});
    EXPECT_EQ(target.performed, std::vector<std::string>{"ViewAction:"});
    EXPECT_EQ(openWhileTracking, menuBar->itemWithTitle("View"));
    EXPECT_EQ(bar->openItem(), nullptr);
    // The menu hangs from the title's bottom-left corner, in screen coordinates.
    const platform::Rect title = bar->slots()[2].frame;
    const platform::Point corner =
        window->convertBaseToScreen(bar->convertPointToView({title.minX(), title.minY()}, nullptr));
    EXPECT_NEAR(shown.minX(), corner.x, 0.01);
    EXPECT_NEAR(shown.maxY(), corner.y, 0.01);

    // Cancelled: nothing is sent.
    Menu::setTrackingHook([](Menu& menu) { menu.cancelTracking(); });
    EXPECT_FALSE(bar->openMenuOfItem(menuBar->itemWithTitle("File")));
    EXPECT_EQ(target.performed.size(), 1u);
    // Items that are no title of the bar open nothing.
    EXPECT_FALSE(bar->openMenuOfItem(menuBar->itemWithTitle("Loose")));
}

// The chevron's list names the hidden titles; each row holds its title's menu as a submenu:
// resting the pointer on a row opens it beside the list, the keys walk into it (Right) and
// back out (Left), and a choice there is sent as from the menu bar.
TEST_F(MenuBarViewTest, TheChevronListsTheHiddenTitlesWithTheirMenusAsSubmenus) {
    bar->setFrameSize({bar->slots()[2].frame.maxX() - 10, 24});
    const auto hidden = bar->overflowItems();
    ASSERT_GE(hidden.size(), 2u);
    std::vector<std::string> expected;
    for (MenuItem* item : hidden)
        expected.push_back(item->title());
    const auto post = [&](std::u32string keys) {
        for (char32_t c : keys)
            WindowServer::shared().postEvent(Event::keyEvent(
                EventType::KeyDown, platform::utf8FromCodePoint(c), 0, window.get()));
    };
    using platform::LeftArrowFunctionKey;
    using platform::RightArrowFunctionKey;
    using platform::UpArrowFunctionKey;

    // By the keys: the last row, Right opens its menu with its first item lit, Left closes it
    // again (the list stays), Right once more and Return chooses.
    std::vector<std::string> listed;
    Menu::setTrackingHook([&](Menu& menu) {
        for (const auto& item : menu.itemArray()) {
            listed.push_back(item->title());
            EXPECT_TRUE(item->hasSubmenu()) << item->title() << " draws the submenu arrow";
        }
        // A menu still open is not opened again: the second Right opens it anew only because
        // Left closed it.
        post({UpArrowFunctionKey, RightArrowFunctionKey, LeftArrowFunctionKey,
              RightArrowFunctionKey, U'\r'});
    });
    clickSlot(bar->slots().size() - 1);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(recorder.opened, (std::vector<std::string>{"Help", "Help"}));
    EXPECT_EQ(target.performed, std::vector<std::string>{"HelpAction:"});
    // Every lent menu went back to its menu-bar item.
    for (MenuItem* item : hidden)
        EXPECT_EQ(item->submenu()->supermenu(), menuBar.get()) << item->title();

    // By the pointer: resting on the first row opens its menu; Escape closes everything and
    // sends nothing.
    recorder.opened.clear();
    Menu::setTrackingHook([&](Menu& menu) {
        const auto row = menu.frameOfItemAtIndex(0);
        ASSERT_TRUE(row);
        WindowServer::shared().postEvent(Event::mouseEvent(EventType::MouseMoved, row->center(),
                                                           0, menu.trackingWindow()));
        post({platform::EscapeCharacter});
    });
    clickSlot(bar->slots().size() - 1);
    EXPECT_EQ(recorder.opened, std::vector<std::string>{expected.front()});
    EXPECT_EQ(target.performed.size(), 1u);
    for (MenuItem* item : hidden)
        EXPECT_EQ(item->submenu()->supermenu(), menuBar.get()) << item->title();
}

TEST_F(MenuBarViewTest, TheIconAsksForItsMenuEachTimeItOpens) {
    int asked = 0;
    auto iconMenu = std::make_shared<Menu>("Icon");
    iconMenu->addItemWithTitle("Quit", "quit:", "")->setTarget(&target);
    bar->setIconMenuProvider([&]() -> std::shared_ptr<Menu> {
        ++asked;
        return asked == 1 ? iconMenu : nullptr;
    });
    EXPECT_FALSE(bar->openIconMenu()) << "no icon, no icon menu";
    bar->setIconImage(std::make_shared<platform::Image>(platform::Size{16, 16}));
    Menu::setTrackingHook([](Menu& menu) { menu.finishTrackingWithItem(menu.itemAtIndex(0)); });
    clickSlot(0);
    EXPECT_EQ(target.performed, std::vector<std::string>{"quit:"});
    // A right click on the icon asks again; without a menu nothing opens.
    const platform::Rect icon = bar->slots().front().frame;
    mouse(EventType::RightMouseDown, *window, bar->convertPointToView(icon.center(), nullptr));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(target.performed.size(), 1u);
}

} // namespace

namespace {

// With a menu open, moving onto another title or pressing it opens that title's menu in its
// place, as menu bars do; the title whose menu is open, or the strip's empty end, keeps it.
TEST_F(MenuBarViewTest, AnotherTitleMovedOntoOrPressedWhileAMenuIsOpenTakesOver) {
    const auto at = [&](std::size_t index) {
        return bar->convertPointToView(bar->slots().at(index).frame.center(), nullptr);
    };
    std::vector<std::string> tracked;
    Menu::setTrackingHook([&](Menu& menu) {
        tracked.push_back(menu.title());
        auto& server = WindowServer::shared();
        if (menu.title() == "File") {
            // Over its own title first (kept), then onto Edit's.
            server.postEvent(Event::mouseEvent(EventType::MouseMoved, at(0), 0, window.get()));
            server.postEvent(Event::mouseEvent(EventType::MouseMoved, at(1), 0, window.get()));
        } else if (menu.title() == "Edit") {
            server.postEvent(Event::mouseEvent(EventType::LeftMouseDown, at(2), 0, window.get()));
            server.postEvent(Event::mouseEvent(EventType::LeftMouseUp, at(2), 0, window.get()));
        } else {
            EXPECT_EQ(bar->openItem(), menuBar->itemWithTitle("View"));
            menu.finishTrackingWithItem(menu.itemAtIndex(0));
        }
    });
    clickSlot(0);
    EXPECT_EQ(tracked, (std::vector<std::string>{"File", "Edit", "View"}));
    EXPECT_EQ(target.performed, std::vector<std::string>{"ViewAction:"});
    EXPECT_EQ(bar->openItem(), nullptr);
    EXPECT_FALSE(menuBar->itemWithTitle("File")->submenu()->isTracking());

    // A press beyond the titles closes the menu, and nothing else opens.
    tracked.clear();
    Menu::setTrackingHook([&](Menu& menu) {
        tracked.push_back(menu.title());
        WindowServer::shared().postEvent(
            Event::mouseEvent(EventType::LeftMouseDown, {390, 188}, 0, window.get()));
    });
    clickSlot(3);
    EXPECT_EQ(tracked, std::vector<std::string>{"Help"});
    EXPECT_EQ(target.performed.size(), 1u);
}

} // namespace

namespace {

// The keyboard alone: F10 in the window opens the first title's menu while a text view has
// the focus; Down lights its item, Right and Left go to the titles beside it (round the
// ends), Return chooses; Escape or F10 close it sending nothing; F10 with a modifier, or
// the strip hidden, opens nothing.
TEST_F(MenuBarViewTest, F10OpensTheFirstMenuAndTheArrowsWalkTheTitles) {
    auto field = std::make_shared<RecordingView>(Rect{10, 10, 100, 20}, "field");
    field->acceptsFirst = true;
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field.get());
    const std::string f10 = platform::utf8FromCodePoint(platform::F1FunctionKey + 9);
    std::vector<std::string> tracked;
    std::vector<std::u32string> scripts;
    Menu::setTrackingHook([&](Menu& menu) {
        tracked.push_back(menu.title());
        EXPECT_EQ(bar->openItem(), menuBar->itemWithTitle(menu.title()));
        if (scripts.empty())
            return;
        for (char32_t c : scripts.front())
            WindowServer::shared().postEvent(Event::keyEvent(
                EventType::KeyDown, platform::utf8FromCodePoint(c), 0, window.get()));
        scripts.erase(scripts.begin());
    });
    using platform::DownArrowFunctionKey;
    using platform::LeftArrowFunctionKey;
    using platform::RightArrowFunctionKey;
    struct Case {
        std::vector<std::u32string> keys; // posted as each menu opens
        std::vector<std::string> tracked;
        std::vector<std::string> performed;
    };
    const std::u32string closeByF10(1, platform::F1FunctionKey + 9);
    int index = 0;
    for (const Case& c : {
             Case{{U"\x1b"}, {"File"}, {}},
             Case{{closeByF10}, {"File"}, {}},
             Case{{{DownArrowFunctionKey, U'\r'}}, {"File"}, {"FileAction:"}},
             Case{{{RightArrowFunctionKey}, {RightArrowFunctionKey}, {DownArrowFunctionKey, U'\r'}},
                  {"File", "Edit", "View"},
                  {"ViewAction:"}},
             // Left from the first title goes round to the last; a lit item without a
             // submenu lets Right go on too.
             Case{{{LeftArrowFunctionKey}, {DownArrowFunctionKey, RightArrowFunctionKey}, U"\x1b"},
                  {"File", "Help", "File"},
                  {}},
         }) {
        SCOPED_TRACE(testing::Message() << "case " << ++index);
        tracked.clear();
        target.performed.clear();
        scripts = c.keys;
        key(f10);
        EXPECT_EQ(tracked, c.tracked);
        EXPECT_EQ(target.performed, c.performed);
        EXPECT_EQ(bar->openItem(), nullptr);
        EXPECT_TRUE(scripts.empty());
    }
    EXPECT_TRUE(field->events.empty()) << "the focused view never saw F10";

    // With a modifier, or with the strip hidden, F10 is the focused view's.
    tracked.clear();
    key(f10, platform::ShiftKeyMask);
    key(f10, platform::ControlKeyMask);
    bar->setHidden(true);
    key(f10);
    EXPECT_TRUE(tracked.empty());
    EXPECT_EQ(field->events.size(), 3u);
}

} // namespace
