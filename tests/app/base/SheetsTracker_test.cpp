/*
 * Exercises a register that maps creator pointers to the sheets they began, and ends those sheets
 * per creator, all at once, per parent window, or when the register is destroyed. Each test begins
 * sheets through the shared application on fresh parent windows and then registers them. The end
 * handlers record "name:code" and deregister their sheet, so ending a sheet changes the register
 * while it is being walked. The fixture resets the main run loop, the shared application and the
 * window server around each test, so no window or sheet carries over between tests.
 */
#include "app/base/SheetsTracker.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Application.h"
#include "platform/kit/Panel.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "platform/kit/WindowServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::make;
using platform::Panel;
using platform::Rect;
using platform::Window;
using platform::WindowServer;

// Windows on an empty window server, sheets begun the way controllers begin them: registered
// right after they begin, deregistered by their own end handler.
class SheetsTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
        platform::Application::resetSharedApplication();
        WindowServer::shared().reset();
    }
    void TearDown() override {
        // The register goes first: destroying it ends the sheets still registered, which needs the
        // application and window server still in place.
        tracker.reset();
        WindowServer::shared().reset();
        platform::Application::resetSharedApplication();
        platform::RunLoop::resetMain();
    }

    std::shared_ptr<Window> makeParent() {
        auto parent = make<Window>(Rect(100, 100, 400, 300), platform::TitledWindowMask);
        parent->orderFront(nullptr);
        parents.push_back(parent);
        return parent;
    }
    template <class W = Panel> std::shared_ptr<W> makeSheet() {
        return make<W>(Rect(0, 0, 200, 100), platform::TitledWindowMask);
    }
    // Begins the sheet on a fresh parent and registers it for the creator; its end handler
    // writes the code down and deregisters it, as every caller's handler does.
    void begin(const std::shared_ptr<Window>& sheet, const void* creator, std::string name) {
        auto parent = makeParent();
        platform::Application::sharedApplication().beginSheet(
            *sheet, *parent,
            [this, register_ = tracker.get(), sheet = sheet.get(), creator, name](int code) {
                ended.push_back(name + ":" + std::to_string(code));
                register_->deRegisterSheet(sheet, creator);
            });
        // Registered only after beginSheet returns, so the sheet is already attached to its parent
        // when the register learns of it.
        tracker->registerSheet(sheet, creator);
    }

    // Held by unique_ptr so a test can destroy the register partway through and watch what it
    // ends.
    std::unique_ptr<SheetsTracker> tracker = std::make_unique<SheetsTracker>();
    std::vector<std::shared_ptr<Window>> parents;
    std::vector<std::string> ended;
    // Only the addresses of these two ints are used, as two distinct creator keys.
    int creatorA = 0;
    int creatorB = 0;
};

// The code every sheet the register ends is given, in the text form the records hold.
const std::string stopped = std::to_string(platform::RunStoppedResponse);

TEST_F(SheetsTrackerTest, ClosingACreatorsSheetsEndsEachEvenThoughTheirHandlersDeregister) {
    const auto first = makeSheet();
    const auto second = makeSheet();
    const auto third = makeSheet();
    const auto others = makeSheet();
    begin(first, &creatorA, "first");
    begin(second, &creatorA, "second");
    begin(third, &creatorA, "third");
    begin(others, &creatorB, "others");
    ASSERT_EQ(tracker->sheetsForCreator(&creatorA).size(), 3u);

    // Each handler deregisters its own sheet during this call, yet all three must still end, in
    // the order they were registered.
    tracker->closeSheetsForCreator(&creatorA);

    EXPECT_EQ(ended, (std::vector<std::string>{"first:" + stopped, "second:" + stopped,
                                               "third:" + stopped}));
    for (const auto& sheet : {first, second, third}) {
        EXPECT_FALSE(sheet->isSheet());
        EXPECT_FALSE(sheet->isVisible()) << "panels are ordered out";
    }
    EXPECT_FALSE(tracker->hasCreator(&creatorA));
    EXPECT_TRUE(others->isSheet()) << "another creator's sheet stays";
    EXPECT_EQ(tracker->sheetsForCreator(&creatorB).size(), 1u);

    // A creator that registered nothing changes nothing.
    tracker->closeSheetsForCreator(&creatorA);
    // Only creatorB's key remains.
    EXPECT_EQ(tracker->creatorCount(), 1u);
    EXPECT_EQ(ended.size(), 3u);
}

TEST_F(SheetsTrackerTest, ASheetRegisteredTwiceIsEndedTwiceAndDeregisteredAtOnce) {
    const auto sheet = makeSheet();
    begin(sheet, &creatorA, "sheet");
    // A second registration of the same sheet adds a second entry instead of being ignored.
    tracker->registerSheet(sheet, &creatorA);
    EXPECT_EQ(tracker->sheetsForCreator(&creatorA).size(), 2u);

    // One deregistration removes every entry for that sheet under the creator.
    tracker->deRegisterSheet(sheet.get(), &creatorA);
    EXPECT_TRUE(tracker->sheetsForCreator(&creatorA).empty());
    EXPECT_TRUE(tracker->hasCreator(&creatorA)) << "an emptied list stays";
    // Unknown creators and sheets are ignored.
    tracker->deRegisterSheet(sheet.get(), &creatorB);
    EXPECT_FALSE(tracker->hasCreator(&creatorB));

    // Ending it twice: the second end finds no attached sheet and does nothing.
    tracker->registerSheet(sheet, &creatorA);
    tracker->registerSheet(sheet, &creatorA);
    // Two entries, one end record: the handler runs once, and afterwards the creator's key is gone
    // entirely, unlike the emptied list above.
    tracker->closeSheetsForCreator(&creatorA);
    EXPECT_EQ(ended, std::vector<std::string>{"sheet:" + stopped});
    EXPECT_FALSE(tracker->hasCreator(&creatorA));
}

TEST_F(SheetsTrackerTest, CloseAllSheetsEmptiesTheRegisterAndLeavesNonPanelsOrderedIn) {
    const auto panel = makeSheet();
    // A plain window begun as a sheet, to set against the panel.
    const auto window = makeSheet<Window>();
    begin(panel, &creatorA, "panel");
    begin(window, &creatorB, "window");

    tracker->closeAllSheets();

    EXPECT_EQ(ended.size(), 2u);
    EXPECT_EQ(tracker->creatorCount(), 0u);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(window->isSheet());
    EXPECT_TRUE(window->isVisible()) << "only panels are ordered out";

    // A later registration starts a new list.
    const auto next = makeSheet();
    begin(next, &creatorA, "next");
    // The key was removed by closeAllSheets, so this list holds only the new sheet.
    EXPECT_EQ(tracker->sheetsForCreator(&creatorA), SheetsTracker::Sheets{next});
}

TEST_F(SheetsTrackerTest, ClosingTheSheetsOfAWindowLeavesThoseOfOtherWindowsWhoeverBeganThem) {
    // Two creators, each with a sheet on the saving window's parent and one elsewhere.
    const auto parent = makeParent();
    const auto own = makeSheet();
    const auto elsewhereA = makeSheet();
    const auto elsewhereB = makeSheet();
    // Begun directly on the parent whose sheets get closed, and registered under creatorB, which
    // also owns a sheet elsewhere.
    platform::Application::sharedApplication().beginSheet(*own, *parent, [&](int code) {
        ended.push_back("own:" + std::to_string(code));
        tracker->deRegisterSheet(own.get(), &creatorB);
    });
    tracker->registerSheet(own, &creatorB);
    begin(elsewhereA, &creatorA, "elsewhereA");
    begin(elsewhereB, &creatorB, "elsewhereB");

    // Only the sheet attached to this parent ends; the register keeps the other windows' sheets
    // under both creators.
    tracker->closeSheetsOnWindow(*parent);

    EXPECT_EQ(ended, std::vector<std::string>{"own:" + stopped});
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_FALSE(own->isVisible());
    EXPECT_TRUE(elsewhereA->isSheet());
    EXPECT_TRUE(elsewhereB->isSheet());
    EXPECT_EQ(tracker->sheetsForCreator(&creatorA), SheetsTracker::Sheets{elsewhereA});
    EXPECT_EQ(tracker->sheetsForCreator(&creatorB), SheetsTracker::Sheets{elsewhereB});
    // A window without sheets changes nothing.
    tracker->closeSheetsOnWindow(*parent);
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(SheetsTrackerTest, ASheetBegunByAnEndHandlerWhileClosingStaysRegistered) {
    const auto sheet = makeSheet();
    const auto followUp = makeSheet();
    auto parent = makeParent();
    auto otherParent = makeParent();
    // During the close, this handler deregisters its sheet and then begins and registers a
    // follow-up sheet for the same creator on another parent.
    platform::Application::sharedApplication().beginSheet(*sheet, *parent, [&](int) {
        tracker->deRegisterSheet(sheet.get(), &creatorA);
        platform::Application::sharedApplication().beginSheet(*followUp, *otherParent);
        tracker->registerSheet(followUp, &creatorA);
    });
    tracker->registerSheet(sheet, &creatorA);

    tracker->closeSheetsForCreator(&creatorA);

    EXPECT_EQ(otherParent->attachedSheet(), followUp.get());
    // The close must not clear the creator's list after the handlers have run, or the follow-up
    // would be open with no entry.
    EXPECT_EQ(tracker->sheetsForCreator(&creatorA), SheetsTracker::Sheets{followUp})
        << "a sheet that is open must stay closable";
    tracker->closeAllSheets();
    EXPECT_EQ(otherParent->attachedSheet(), nullptr);
}

TEST_F(SheetsTrackerTest, TheRegisterKeepsItsSheetsAliveAndEndsThemWhenItGoes) {
    std::weak_ptr<Window> weak;
    {
        // Inside this scope the test holds the sheet only here; once the scope ends, the
        // register's reference keeps it alive.
        const auto sheet = makeSheet();
        weak = sheet;
        begin(sheet, &creatorA, "kept");
    }
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(weak.lock()->isSheet());

    // Destroying the register ends the sheet and drops the last strong reference to it.
    tracker.reset();
    EXPECT_EQ(ended, std::vector<std::string>{"kept:" + stopped});
    EXPECT_TRUE(weak.expired());
    // sharedController hands back the same instance on every call.
    EXPECT_EQ(&SheetsTracker::sharedController(), &SheetsTracker::sharedController());
}

} // namespace
