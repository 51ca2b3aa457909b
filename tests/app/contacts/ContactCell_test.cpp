/*
 * Checks ContactCell and ContactGroupCell without a screen: the rects each row form lays out, how
 * presses on buttons and link lines reach a recording delegate, and which colours a highlighted
 * row draws its text in. Each ContactCellTest starts from a fresh main run loop on a manual clock
 * and a fresh window server. It gives the cell a contact whose presence is available, and three
 * links of which one is blank. Presses go through trackMouse. A mouse-up queued beforehand on the
 * window server ends the press, and without one the cell waits on the test clock as for a held
 * button. The drawing tests render into their own Image and count pixels by colour.
 */
#include "app/contacts/ContactCell.h"
#include "app/contacts/ContactGroupCell.h"
#include "engine/OVContactManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Event.h"
#include "platform/kit/ScreenBackend.h"
#include "platform/kit/TableView.h"
#include "platform/kit/WindowServer.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using platform::Point;
using platform::Rect;

// Records what the cell asks its delegate to do.
struct Recorder : ContactCellDelegate {
    // Every button is offered, so each geometry case can expect four button rects.
    bool buttonAvailable(int, const OVEntity&) override { return true; }
    // Only the call button reports a menu. The press test relies on this to tell a held button
    // that opens a menu (call) from a plain click (chat).
    bool buttonHasMenu(int type, const OVEntity&) override {
        return type == CellButton::buttonTypeCall;
    }
    std::vector<CellLink> linksForContact(const OVEntity&) override { return links; }
    void showMenuForButton(int type, const Rect&, const OVEntity&) override {
        // The type goes in as its number, so "menu 0" and "click 2" name buttons by their enum
        // values.
        actions.push_back("menu " + std::to_string(type));
    }
    void buttonClicked(int type, const Rect&, const OVEntity&) override {
        actions.push_back("click " + std::to_string(type));
    }
    void linkClicked(const CellLink& link, const OVEntity&) override {
        // Records the link's address, so the link test can tell which of the three links a drawn
        // line ran.
        actions.push_back("link " + link.address);
    }
    // Handed back for every contact. SetUp fills it before the delegate and the contact are set on
    // the cell.
    std::vector<CellLink> links;
    std::vector<std::string> actions;
};

class ContactCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own main run loop on a ManualClock built with 100.0. The held-press
        // test measures the cell's waits as differences of now() on it.
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
        // Tests run with no screen backend. The drawing tests render into images they lock focus
        // on.
        platform::setScreenBackend(nullptr);
        // A fresh shared window server drops any mouse-up an earlier test left queued, which would
        // otherwise end the next press at once.
        platform::WindowServer::shared().reset();
        // The contact starts as available, so every form shows a status icon unless a case changes
        // the status.
        contact->defaultPresence()->update(OVPresenceStatus::statusAvailable, "Available");
        // Three links: a callable number, one whose address is only spaces, and an e-mail address.
        // The blank one takes no line, so drawn lines and link indices differ.
        delegate.links = {{"+1555", "+1555", "mobile", OVField::fieldTypeVoiceVideo},
                          {"  ", "blank", "home", OVField::fieldTypeVoiceVideo},
                          {"eve@x", "eve@x", "email", OVField::fieldTypeNone}};
        cell.setDelegate(&delegate);
        cell.setContact(contact);
    }
    // Resetting the window server again keeps queued events from reaching the next test.
    void TearDown() override { platform::WindowServer::shared().reset(); }

    // A press at the point, released there at once or (release false) held.
    void press(Point at, bool release) {
        // The mouse-up is queued before tracking starts, so trackMouse finds the release as soon
        // as it looks for one. Without it the press counts as held.
        if (release)
            platform::WindowServer::shared().postEvent(
                platform::Event::mouseEvent(platform::EventType::LeftMouseUp, at));
        // The fixture's frame is used, the extended form's 110-point row.
        cell.trackMouse(platform::Event::mouseEvent(platform::EventType::LeftMouseDown, at), frame,
                        nullptr, true);
    }

    // Id 7, a logical contact. SetUp and the geometry cases change its default presence.
    std::shared_ptr<OVEntity> contact =
        std::make_shared<OVEntity>(7, OVEntity::typeLogicalContact, "Eve Example");
    Recorder delegate;
    ContactCell cell;
    // Origin (10, 100), 300 wide and 110 high, so the row's right edge is at 310.
    Rect frame{10, 100, 300, 110};
};

TEST_F(ContactCellTest, GeometryOfTheThreeForms) {
    struct Case {
        int type;
        OVPresenceStatus status;
        // Also the row's minimum height for the form: 20, 35 or 110.
        double height;
        // An empty Rect means the form draws no avatar or no status icon there.
        Rect avatar, icon;
        Point name;
        double nameWidth;
        // Compared only in the normal form. Its empty value in the other forms is never checked.
        Point presence;
    } cases[] = {
        // The name starts 18 points right of the status icon, or in its place without one.
        {ContactCell::condensedType,
         OVPresenceStatus::statusAvailable,
         20,
         {},
         {10, 103, 16, 16},
         {28, 103},
         277,
         {}},
        {ContactCell::condensedType, OVPresenceStatus::statusNone, 20, {}, {}, {10, 103}, 295, {}},
        {ContactCell::normalType,
         OVPresenceStatus::statusBusy,
         35,
         {8, 104, 27, 27},
         {44, 103, 16, 16},
         {63, 103},
         242,
         {63, 119}},
        {ContactCell::normalType,
         OVPresenceStatus::statusNone,
         35,
         {8, 104, 27, 27},
         {},
         {45, 103},
         260,
         {45, 119}},
        {ContactCell::extendedType,
         OVPresenceStatus::statusOffline,
         110,
         {8, 104, 40, 40},
         {58, 108, 16, 16},
         {78, 103},
         148,
         {}},
    };
    // Worked numbers for a row from x 10 to 310: the name always ends at 305. A condensed name at
    // 28 gets 277 and one at 10 gets 295, and a normal one at 63 gets 242. The buttons sit at 290,
    // 270, 250 and 230.
    for (const auto& c : cases) {
        // An empty text changes only the status. statusNone removes the icon, and the name moves
        // into its place.
        contact->defaultPresence()->update(c.status, "");
        cell.setType(c.type);
        // Same origin and width as the fixture's frame, with the height of the form under test.
        const Rect row{10, 100, 300, c.height};
        const auto g = cell.geometryForFrame(row);
        // Names the failing case by its form and status numbers.
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(static_cast<int>(c.status)));
        EXPECT_EQ(g.avatar, c.avatar);
        EXPECT_EQ(g.statusIcon, c.icon);
        EXPECT_EQ(g.name, c.name);
        // The name runs to the row's right margin, or to the buttons while they show (an
        // extended row shows them always).
        EXPECT_EQ(g.nameWidth, c.nameWidth);
        // With the buttons showing, the name ends at 226, four points left of the leftmost button
        // at 230. For example, a name at 63 gets 163.
        cell.setDisplayButtons(true);
        EXPECT_EQ(cell.geometryForFrame(row).nameWidth, 226 - c.name.x) << "hovered";
        // Hidden again so the next case starts without buttons.
        cell.setDisplayButtons(false);
        // The presence line sits 16 points under the name, e.g. (63, 119) under (63, 103), and
        // starts at the same x.
        if (c.type == ContactCell::normalType)
            EXPECT_EQ(g.presence, c.presence);
        // The buttons from the right end leftwards, 20 points apart.
        ASSERT_EQ(g.buttons.size(), 4u);
        // The rightmost button: 290 + 16 = 306, four points inside the row's right edge at 310.
        EXPECT_EQ(g.buttons[0], (Rect{290, 103, 16, 16}));
        // Three steps of 20 to its left: 290 − 60 = 230, the same in every form.
        EXPECT_EQ(g.buttons[3], (Rect{230, 103, 16, 16}));
        EXPECT_EQ(cell.minSize().height, c.height) << "an extended row grows 20 a link";
    }
}

// The extended form gets two link lines from three links, because the blank one is skipped.
// linkOfArea maps each drawn line to its index among the delegate's links, so the second line maps
// to 2, not 1.
TEST_F(ContactCellTest, ABlankLinkTakesNoLineAndEveryLineRunsItsOwnLink) {
    cell.setType(ContactCell::extendedType);
    cell.setContact(contact);
    const auto g = cell.geometryForFrame(frame);
    ASSERT_EQ(g.linkAreas.size(), 2u);
    // Lines start at 150 and 170, 20 apart, in a row whose top is at 100.
    EXPECT_EQ(g.linkAreas[0].minY(), 150);
    EXPECT_EQ(g.linkAreas[1].minY(), 170);
    EXPECT_EQ(g.linkOfArea, (std::vector<std::size_t>{0, 2}));

    // A click on the second line drawn runs the e-mail address drawn there, not the blank one.
    press({g.linkAreas[1].minX() + 30, 175}, true);
    // Pressed after the other, so the expected list has the e-mail address first. Actions keep
    // press order.
    press({g.linkAreas[0].minX() + 30, 155}, true);
    EXPECT_EQ(delegate.actions, (std::vector<std::string>{"link eve@x", "link +1555"}));
}

// Each case presses a button at its centre on a normal row with its buttons showing. A held press
// must open a menu after a wait the test clock measures, and a released one must click.
TEST_F(ContactCellTest, HeldButtonsOpenTheirMenusAndReleasesClick) {
    cell.setType(ContactCell::normalType);
    cell.setDisplayButtons(true);
    cell.setContact(contact);
    const auto g = cell.geometryForFrame({10, 100, 300, 35});
    // Indexes buttons by type. The delegate's "menu 0" for buttonTypeMoreMenu shows that type 0 is
    // the more button, drawn at buttons[0].
    const auto centre = [&](int type) {
        return g.buttons[static_cast<std::size_t>(type)].center();
    };
    struct Case {
        int button;
        bool release;
        std::string action;
    } cases[] = {
        {CellButton::buttonTypeMoreMenu, false, "menu 0"}, // the more button waits 0.01 s
        {CellButton::buttonTypeCall, false, "menu 1"},     // a button with a menu 0.5 s
        {CellButton::buttonTypeCall, true, "click 1"},     // released before: a click
        {CellButton::buttonTypeChat, true, "click 2"},
    };
    const Rect rowFrame{10, 100, 300, 35};
    for (const auto& c : cases) {
        delegate.actions.clear();
        // Clock time before tracking. The difference afterwards is how long the cell waited before
        // it opened the menu.
        const double before = platform::RunLoop::main().now();
        if (c.release)
            platform::WindowServer::shared().postEvent(
                platform::Event::mouseEvent(platform::EventType::LeftMouseUp, centre(c.button)));
        cell.trackMouse(
            platform::Event::mouseEvent(platform::EventType::LeftMouseDown, centre(c.button)),
            rowFrame, nullptr, true);
        // Exactly one action per press: a held call button opens its menu and does not also click.
        EXPECT_EQ(delegate.actions, std::vector<std::string>{c.action});
        if (!c.release) {
            const double waited = platform::RunLoop::main().now() - before;
            // Button 0, the more button, is the only one with the 0.01 s wait. The 1e-6 tolerance
            // allows for floating-point sums on the clock.
            EXPECT_NEAR(waited, c.button == 0 ? 0.01 : 0.5, 1e-6);
        }
    }
    // Released outside the button: nothing.
    delegate.actions.clear();
    // Released at (20, 110), inside the row but far left of the chat button, whose rect starts at
    // 250, so the press ends without an action.
    platform::WindowServer::shared().postEvent(
        platform::Event::mouseEvent(platform::EventType::LeftMouseUp, {20, 110}));
    cell.trackMouse(platform::Event::mouseEvent(platform::EventType::LeftMouseDown, centre(2)),
                    rowFrame, nullptr, true);
    EXPECT_TRUE(delegate.actions.empty());
}

// Fills a 320 by 110 image with opaque blue, then draws the highlighted extended cell over it with
// no control view and counts the pixels.
TEST_F(ContactCellTest, ASelectedExtendedRowDrawsItsLinksReadablyOnTheSelection) {
    // The extended row, selected: drawn over the selection's blue.
    cell.setType(ContactCell::extendedType);
    cell.setHighlighted(true);
    // RGB (0.22, 0.46, 0.84), the strong selection colour on which the cell must draw white text.
    const platform::Color selection(0.22, 0.46, 0.84, 1);
    auto image = std::make_shared<platform::Image>(platform::Size(320, 110));
    image->lockFocus();
    selection.setFill();
    platform::RectFill({0, 0, 320, 110});
    // With a null control view there is no list to ask about the keyboard, so the cell draws as on
    // the strong selection.
    cell.drawInteriorWithFrame({0, 0, 320, 110}, nullptr);
    image->unlockFocus();
    // The links are white, never the pale violet that vanished into the blue.
    int white = 0;
    int pale = 0;
    for (int y = 0; y < image->pixelsHigh(); ++y) {
        for (int x = 0; x < image->pixelsWide(); ++x) {
            const auto c = image->colorAt(x, y);
            // A colour within 0.05 of (0.6, 0.6, 1.0) on each channel counts as the pale violet.
            const auto near = [](double a, double b) { return std::abs(a - b) < 0.05; };
            // A pixel counts as white only when all three channels exceed 0.95, so blended edge
            // pixels fall outside both counts.
            white +=
                c.redComponent() > 0.95 && c.greenComponent() > 0.95 && c.blueComponent() > 0.95;
            pale += near(c.redComponent(), 0.6) && near(c.greenComponent(), 0.6) &&
                    near(c.blueComponent(), 1.0);
        }
    }
    // More than 50 white pixels and fewer than 5 pale ones leave room for a few edge pixels rather
    // than demanding exact counts.
    EXPECT_GT(white, 50) << "the name and the links";
    EXPECT_LT(pale, 5) << pale;
}

// Draws the same highlighted normal row twice on the light-grey secondary selection colour. Once
// it has a TableView as control view and once none, and the dark and white pixel counts are
// compared.
TEST_F(ContactCellTest, ASelectedRowOfAListWithoutTheKeyboardKeepsItsDarkText) {
    // Another window has the keyboard: the list's selection is light grey, and white text on
    // it could not be read. Drawn for a list without the keyboard, and for none (as on the
    // strong selection colour).
    cell.setType(ContactCell::normalType);
    cell.setHighlighted(true);
    // Created outside any window. The assertion checks that it reports no emphasized selection,
    // which the comparison depends on.
    auto list = platform::make<platform::TableView>(Rect{0, 0, 320, 35});
    ASSERT_FALSE(list->isSelectionEmphasized());
    struct Count {
        int white = 0;
        int dark = 0;
    };
    const auto draw = [&](platform::View* controlView) {
        auto image = std::make_shared<platform::Image>(platform::Size(320, 35));
        image->lockFocus();
        platform::Color::secondarySelectedControlColor().setFill();
        platform::RectFill({0, 0, 320, 35});
        cell.drawInteriorWithFrame({0, 0, 320, 35}, controlView);
        image->unlockFocus();
        Count count;
        for (int y = 0; y < image->pixelsHigh(); ++y) {
            for (int x = 0; x < image->pixelsWide(); ++x) {
                const auto c = image->colorAt(x, y);
                count.white += c.redComponent() > 0.95 && c.greenComponent() > 0.95 &&
                               c.blueComponent() > 0.95;
                // All three channels under 0.3 counts as dark text.
                count.dark +=
                    c.redComponent() < 0.3 && c.greenComponent() < 0.3 && c.blueComponent() < 0.3;
            }
        }
        return count;
    };
    const Count unfocused = draw(list.get());
    const Count strong = draw(nullptr);
    // With the list there must be at least 30 more dark pixels, and fewer than half the white
    // ones, than without it.
    EXPECT_GT(unfocused.dark, strong.dark + 30) << "the name is dark";
    EXPECT_LT(unfocused.white * 2, strong.white) << unfocused.white << " " << strong.white;
}

// countText gives "shown/total" only with showTotal set: 4 of 12 gives "4/12". Otherwise it gives
// the shown number alone, including "0" when both are 0.
TEST(ContactGroupCell, CountsAndRoomForTheName) {
    struct Case {
        int shown, total;
        bool showTotal;
        std::string text;
    } cases[] = {{4, 12, true, "4/12"}, {12, 12, false, "12"}, {0, 0, false, "0"}};
    for (const auto& c : cases) {
        // A fresh cell for each case, so no count from the case before carries over.
        ContactGroupCell cell;
        cell.setGroupItems(c.shown);
        cell.setTotalNum(c.total);
        cell.setShowTotal(c.showTotal);
        EXPECT_EQ(cell.countText(), c.text);
    }
    ContactGroupCell cell;
    // A name of 200 wide letters cannot fit in 200 points, so the cell must shorten the text it
    // shows and keep its drawn width within nameWidth.
    cell.setGroupName(std::string(200, 'W'));
    cell.setGroupItems(3);
    // The area starts at x 18 and is 200 wide, so it ends at 218. The name starts 2 points in, at
    // 20.
    const auto g = cell.geometryForFrame({18, 0, 200, 25});
    EXPECT_EQ(g.name.minX(), 20);
    EXPECT_EQ(g.nameWidth, 180) << "the name stops 40 points before the right end";
    EXPECT_LE(g.name.width(), 180);
    EXPECT_LT(g.shownName.size(), 200u);
    EXPECT_EQ(g.count.maxX(), 215) << "the count ends 5 points before the area's end";
    // The group row needs 20 points, less than the 25 given here.
    EXPECT_EQ(cell.minSize().height, 20);
}

} // namespace
