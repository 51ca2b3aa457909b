/*
 * Exercises the contact import and export sheets of the application's controller on a window of
 * their own, against a demo engine signed in as alice and trimmed to three contacts. Each test
 * calls the sheet controller's actions and presses its buttons directly. It runs the main run loop
 * a pass or a timed span at a time, then reads back what is attached to the window, the result
 * alert's texts and the contacts in the manager and the store. The progress tests step the loop
 * one pass at a time to watch the bar, cancel midway, or slip other work between slices.
 */
#include "app/AppTestSupport.h"
#include "app/ContactStoreRows.h"
#include "app/base/SheetsTracker.h"
#include "app/core/ContactImportExportController.h"
#include "engine/AutoCompleteIndex.h"
#include "engine/ContactFileFormats.h"
#include "engine/LoginProfileItem.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "engine/SimulatedNetwork.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Box.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/OpenPanel.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TextField.h"
#include "platform/kit/WindowServer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using app_test::AppTest;
using platform::Alert;

// A signed-in engine, the application controller (left out of the engine's road, which the
// test drives itself) and a window for the sheets.
class ContactSheetsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::WindowServer::shared().reset();
        controller = std::make_unique<AppController>();
        engine().removeDelegate(controller.get());
        initializeDemoEngine({"Friends", "Family", "Work"}, "Added");
        signInDemoUser();
        // A fatal assertion inside the sign-in helper only ends that helper, so SetUp checks here
        // and stops before it asks for a contact manager that may not be ready.
        if (HasFatalFailure())
            return;
        // Three of the demo's contacts, so that counts stay small.
        std::vector<ContactRecord> three;
        for (const auto& config : SimulatedNetwork::fromMainBundle()->contactsFor("alice")) {
            if (config.displayName == "Dave Dunn" || config.displayName == "Erin Evans" ||
                config.displayName == "Frank Ford")
                three.push_back({config.displayName,
                                 {config.fields.begin(), config.fields.end()},
                                 config.groups,
                                 {}});
        }
        // importRecords gives a variant. std::get<int> throws if it holds anything but a count, so
        // an import that fails ends SetUp instead of going on with the demo's full list.
        ASSERT_EQ(std::get<int>(engine().phoneService()->getContactManager()->importRecords(
                      three, true, std::nullopt)),
                  3);
        // From here on, counts read as three plus what a test adds. For example, importing a
        // four-row file leaves seven.
        ASSERT_EQ(contactNames().size(), 3u);

        // The window is ordered front and made the sheet window, so every sheet attaches to it and
        // attached() sees which one is showing.
        window = platform::make<platform::Window>(platform::Rect{100, 100, 500, 400},
                                                  platform::TitledWindowMask);
        window->orderFront(nullptr);
        sheets().setSheetWindow(window.get());
    }
    // Sheets close and the address-book hook is cleared before the controller goes. The hook is
    // set through a static setter, so a lambda that captured a finished test's locals would
    // otherwise stay installed.
    void TearDown() override {
        SheetsTracker::sharedController().closeAllSheets();
        ContactImportExportController::setAddressBookImport({});
        controller.reset();
        window.reset();
        platform::WindowServer::shared().reset();
        AppTest::TearDown();
    }

    ContactImportExportController& sheets() { return controller->contactImportExportController(); }
    // Runs the main run loop for the span so that timed work can fire, such as the import sheet
    // coming back half a second after the file panel ends. It then settles what that work posted.
    static void pass(platform::TimeInterval seconds) {
        platform::RunLoop::main().runFor(seconds);
        settle();
    }
    static std::vector<std::string> contactNames() {
        std::vector<std::string> names;
        for (const auto& c : engine().phoneService()->getContactManager()->allContacts()) {
            names.push_back(c->displayName());
        }
        return names;
    }
    // The sheet attached to the window now, or null. Most checks compare it with a sheet's window
    // to know which one shows.
    platform::Window* attached() const { return window->attachedSheet(); }
    // Picks an item of a pop-up as a user does: the item is selected, then the action sent.
    static void choose(platform::PopUpButton& popUp, long tag) {
        // A failed selection ends only this helper; the calling test goes on and fails at its
        // later checks.
        ASSERT_TRUE(popUp.selectItemWithTag(tag));
        // Selecting an item by itself sends no action, so the pop-up's own action is sent to its
        // target, as a user's choice would.
        popUp.sendAction(popUp.action(), popUp.target());
    }
    // The radio button of a matrix that carries the tag, clicked.
    static void pick(platform::Matrix& matrix, long tag) {
        // performClick on the matching radio button changes the matrix's selection the way a click
        // does.
        for (const auto& button : matrix.buttons()) {
            if (button->tag() == tag) {
                button->performClick(nullptr);
                return;
            }
        }
        FAIL() << "no button with tag " << tag;
    }
    // Chooses `path` in the open file panel and presses OK.
    void choosePath(const fs::path& path) {
        // The panel must be the attached sheet. The folder and the name are set separately, and OK
        // must be enabled for the choice to be taken at all.
        platform::OpenPanel* panel = sheets().filePanel();
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(attached(), panel);
        panel->setDirectory(path.parent_path());
        panel->setNameFieldStringValue(path.filename().string());
        ASSERT_TRUE(panel->okButton()->isEnabled()) << path;
        panel->okButton()->performClick(nullptr);
    }
    // The alert on the window, if the sheet is one.
    Alert* alertShown() const {
        // The result alert counts only while its window is attached, so one already dismissed, or
        // one waiting behind another sheet, reads as none.
        Alert* alert = controller->contactImportExportController().resultAlert();
        return alert && attached() == alert->window() ? alert : nullptr;
    }
    // Names cycle through four with accents, CJK text, a comma inside quotes and an emoji, so the
    // CSV writer must quote and encode them. Mobiles run "+1 555 010", "+1 555 011" and so on.
    void writeContacts(const fs::path& file, std::size_t count) {
        std::vector<ContactRecord> records;
        const char* names[] = {"Zoë Müller", "山田 太郎", "Smith, \"Bob\"", "Emoji 🎉"};
        for (std::size_t i = 0; i < count; ++i) {
            records.push_back(
                {names[i % 4], {{"mobile", "+1 555 01" + std::to_string(i)}}, {}, {}});
        }
        foundation_test::writeFile(file, contact_files::writeCSV(records));
    }

    std::unique_ptr<AppController> controller;
    std::shared_ptr<platform::Window> window;
};

TEST_F(ContactSheetsTest, ImportingAFileChosenWithBrowseShowsTheCount) {
    // Four rows, so the alert says 4 and the list grows from 3 to 7.
    writeContacts(tmp / "in" / "people.csv", 4);
    sheets().importContacts(nullptr);
    ASSERT_EQ(attached(), sheets().contactImportSheet());
    EXPECT_TRUE(SheetsTracker::sharedController().hasCreator(controller.get()));
    EXPECT_FALSE(sheets().importButton()->isEnabled()) << "no file yet";
    EXPECT_TRUE(sheets().importBrowseButton()->isEnabled());
    EXPECT_FALSE(sheets().importPresenceOptionBox()->isHidden());

    sheets().importBrowseButton()->performClick(nullptr);
    ASSERT_NE(sheets().filePanel(), nullptr);
    EXPECT_EQ(sheets().filePanel()->message(), "Specify file to import contacts");
    EXPECT_EQ(sheets().filePanel()->allowedFileTypes(), std::vector<std::string>{"csv"});
    EXPECT_FALSE(sheets().filePanel()->canChooseDirectories());
    choosePath(tmp / "in" / "people.csv");
    EXPECT_EQ(sheets().importLocationTextField()->stringValue(),
              (tmp / "in" / "people.csv").string());
    // The import sheet returns only after half a second: it is still absent after 0.4 s and
    // attached after 0.5 s in all.
    EXPECT_EQ(attached(), nullptr) << "the sheet comes back half a second later";
    pass(0.4);
    EXPECT_EQ(attached(), nullptr);
    pass(0.1);
    ASSERT_EQ(attached(), sheets().contactImportSheet());
    EXPECT_TRUE(sheets().importButton()->isEnabled());

    // Import swaps the sheet out and starts the import. It is still running until settle() lets
    // the loop finish it.
    sheets().importButton()->performClick(nullptr);
    EXPECT_NE(attached(), sheets().contactImportSheet());
    EXPECT_TRUE(sheets().importing());
    settle();
    EXPECT_FALSE(sheets().importing());
    Alert* alert = alertShown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Contact Import Succeeded!");
    EXPECT_EQ(alert->informativeText(),
              "4 contacts imported from\n" + (tmp / "in" / "people.csv").string() +
                  "\nread as UTF-8");
    EXPECT_EQ(alert->alertStyle(), platform::AlertStyle::Informational);
    ASSERT_EQ(alert->buttons().size(), 1u);
    EXPECT_EQ(alert->buttons()[0]->title(), "Okay") << "the message table's text";
    EXPECT_EQ(sheets().importLocationTextField()->stringValue(), "");
    EXPECT_EQ(contactNames().size(), 7u);

    // Pressing Okay detaches the alert, yet the tracker still lists one sheet for the controller
    // until it closes them.
    alert->pressButtonForTesting(0);
    EXPECT_EQ(attached(), nullptr);
    EXPECT_EQ(SheetsTracker::sharedController().sheetsForCreator(controller.get()).size(), 1u)
        << "a result stays registered until the tracker closes it";
}

TEST_F(ContactSheetsTest, CancellingTheFilePanelBringsTheSheetBackAsItWas) {
    sheets().importContacts(nullptr);
    // A path typed before Browse must survive a cancelled panel.
    sheets().importLocationTextField()->setStringValue("/some/old.csv");
    sheets().importBrowseButton()->performClick(nullptr);
    ASSERT_NE(sheets().filePanel(), nullptr);
    sheets().filePanel()->cancelButton()->performClick(nullptr);
    pass(0.5);
    ASSERT_EQ(attached(), sheets().contactImportSheet());
    EXPECT_EQ(sheets().importLocationTextField()->stringValue(), "/some/old.csv");
    EXPECT_TRUE(sheets().importButton()->isEnabled());
    EXPECT_TRUE(SheetsTracker::sharedController().hasCreator(controller.get()));

    sheets().importLocationTextField()->setStringValue("");
    // Tag 1 is the vCard format, as the .vcf cases elsewhere use, so the panel now allows only
    // vcf.
    choose(*sheets().importFromPopupButton(), 1);
    sheets().importBrowseButton()->performClick(nullptr);
    ASSERT_NE(sheets().filePanel(), nullptr);
    EXPECT_EQ(sheets().filePanel()->allowedFileTypes(), std::vector<std::string>{"vcf"});
}

TEST_F(ContactSheetsTest, TheFormatDecidesWhatTheSheetAsksFor) {
    // With the presence feature off, the sheet hides its presence options.
    engine().featuresService()->setFeatureAvailable("presenceEnabled", false);
    sheets().importContacts(nullptr);
    EXPECT_TRUE(sheets().importPresenceOptionBox()->isHidden());
    sheets().importLocationTextField()->setStringValue("/x.csv");

    const struct {
        long tag;
        bool importEnabled;
        bool browseEnabled;
    } changes[] = {{3, true, false}, {0, false, true}, {1, false, true}};
    for (const auto& change : changes) {
        choose(*sheets().importFromPopupButton(), change.tag);
        EXPECT_EQ(sheets().importLocationTextField()->stringValue(), "") << change.tag;
        EXPECT_EQ(sheets().importButton()->isEnabled(), change.importEnabled) << change.tag;
        EXPECT_EQ(sheets().importBrowseButton()->isEnabled(), change.browseEnabled) << change.tag;
    }
}

TEST_F(ContactSheetsTest, AMalformedFileIsReportedWithItsLineAndImportsNothing) {
    foundation_test::writeFile(tmp / "bad.csv", "Name,Mobile\nAnn,1\nB\"ob,2\n");
    sheets().importContacts(nullptr);
    sheets().importLocationTextField()->setStringValue((tmp / "bad.csv").string());
    pick(*sheets().importContactOptionMatrix(), 0);
    sheets().contactImportOK(nullptr);
    settle();
    Alert* alert = alertShown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Contact Import Failed!");
    EXPECT_EQ(alert->informativeText(), "Failed to import contacts");
    auto* reason = dynamic_cast<platform::TextField*>(alert->accessoryView().get());
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->stringValue(), "bad.csv, line 3: a quote inside a field that is not quoted");
    // Option 0 replaces, yet the three contacts stay: a file that fails to read erases nothing.
    EXPECT_EQ(contactNames().size(), 3u) << "nothing imported and nothing erased";
    EXPECT_EQ(sheets().importLocationTextField()->stringValue(), "");
}

TEST_F(ContactSheetsTest, ALongReasonWithALongFileNameIsShownWholeInsideTheAlert) {
    const fs::path file = tmp / "Contacts from my old phone, exported on the 3rd of March.csv";
    foundation_test::writeFile(file, "Name,Mobile\nAnn,1\nB\"ob,2\n");
    sheets().importContacts(nullptr);
    sheets().importLocationTextField()->setStringValue(file.string());
    sheets().contactImportOK(nullptr);
    settle();
    Alert* alert = alertShown();
    ASSERT_NE(alert, nullptr);
    auto* reason = dynamic_cast<platform::TextField*>(alert->accessoryView().get());
    ASSERT_NE(reason, nullptr);
    ASSERT_NE(reason->stringValue().find(file.filename().string()), std::string::npos);
    const platform::Rect frame = reason->frame();
    const platform::Rect content = alert->window()->contentView()->bounds();
    EXPECT_TRUE(content.containsRect(frame)) << platform::stringFromRect(frame);
    // The text, laid out in the label's width, needs no more height than the label has.
    const platform::Size needed = reason->cell()->cellSizeForBounds({0, 0, frame.width(), 1e6});
    EXPECT_LE(needed.height, frame.height() + 0.5);
    EXPECT_GT(needed.height, 30) << "long enough to need more than two lines";
    for (const auto& button : alert->buttons())
        EXPECT_FALSE(button->frame().intersects(frame)) << button->title();
}

// One folder of three cards, shared by both cases. In the second case the damaged card is added,
// so that import reads four files.
TEST_F(ContactSheetsTest, AFolderImportShowsItsProgressOnASheetThatGoesAtTheEnd) {
    const fs::path cards = tmp / "cards";
    for (int i = 0; i < 3; ++i) {
        foundation_test::writeFile(cards / ("card" + std::to_string(i) + ".vcf"),
                                   "BEGIN:VCARD\nVERSION:3.0\nFN:Person " + std::to_string(i) +
                                       "\nTEL;TYPE=CELL:+1 555 010" + std::to_string(i) +
                                       "\nEND:VCARD\n");
    }
    const struct {
        const char* name;
        const char* broken; // a damaged card added to the folder, or none
        const char* result;
        std::size_t contacts;
    } cases[] = {
        {"whole", nullptr, "Contact Import Succeeded!", 6},
        {"one damaged card", "BEGIN:VCARD\nFN:Broken\n", "Contact Import Failed!", 6},
    };
    for (const auto& c : cases) {
        if (c.broken)
            foundation_test::writeFile(cards / "zz-broken.vcf", c.broken);
        sheets().importContacts(nullptr);
        choose(*sheets().importFromPopupButton(), 1);
        sheets().importLocationTextField()->setStringValue(cards.string());
        pick(*sheets().importContactOptionMatrix(), 1);
        sheets().contactImportOK(nullptr);
        ASSERT_TRUE(sheets().importing()) << c.name;
        ASSERT_NE(sheets().importProgressSheet(), nullptr) << c.name;
        EXPECT_EQ(attached(), sheets().importProgressSheet()) << c.name;
        // One pass of the loop at a time, the window's loop going on between the slices; the
        // bar while the files are read (it starts again for the writing of their contacts).
        std::vector<std::pair<double, double>> seen;
        auto& loop = platform::RunLoop::main();
        // Running the loop with a limit of now does one pass without waiting. Bar values are taken
        // only in the reading phase, not once the label says the contacts are being saved. A
        // repeated value is kept once, and the 1000-pass cap bounds a stuck import.
        for (int pass = 0; pass < 1000 && sheets().importing(); ++pass) {
            loop.runMode(platform::DefaultRunLoopMode, loop.now());
            const auto* bar = sheets().importProgressIndicator();
            if (bar && sheets().importProgressLabel()->stringValue() != "Saving contacts...") {
                const std::pair<double, double> now{bar->doubleValue(), bar->maxValue()};
                if (seen.empty() || seen.back() != now)
                    seen.push_back(now);
            }
        }
        ASSERT_FALSE(sheets().importing()) << c.name;
        const double total = c.broken ? 4 : 3;
        ASSERT_FALSE(seen.empty()) << c.name;
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i].first, seen[i - 1].first) << c.name << ": in order";
        for (const auto& [done, max] : seen)
            EXPECT_EQ(max, total) << c.name;
        // For example, with four files and the damaged one failing, the bar must stop at 3 of 4.
        EXPECT_EQ(seen.back().first, c.broken ? total - 1 : total)
            << c.name << ": up to the file that failed, or to the end";
        settle();
        EXPECT_EQ(sheets().importProgressSheet(), nullptr) << c.name;
        ASSERT_NE(alertShown(), nullptr) << c.name << ": the result replaces the progress";
        EXPECT_EQ(alertShown()->messageText(), c.result);
        EXPECT_EQ(contactNames().size(), c.contacts) << c.name << ": all or nothing";
        // All sheets are closed and settled between cases, so the next importContacts opens a
        // fresh sheet instead of queueing behind the alert.
        SheetsTracker::sharedController().closeAllSheets();
        settle();
    }
}

// One long card file is read a slice of a pass at a time, the bar moving within the file, so
// that the window draws meanwhile; what its cards give beyond what a contact keeps (a name of
// megabytes, a photo of noise) is cut or refused, and the result says so.
TEST_F(ContactSheetsTest, ALongAndHostileCardFileIsReadInSlicesAndItsExcessIsSaid) {
    // 20000 plain cards, then three more: a name of 4 << 20 bytes (4 MiB), a card whose photo is
    // noise, and a version 4.0 card with a small data-URI photo. 20003 contacts are expected in
    // all.
    constexpr int kCards = 20000;
    std::string text;
    for (int i = 0; i < kCards; ++i)
        text += "BEGIN:VCARD\nVERSION:3.0\nFN:Person " + std::to_string(i) +
                "\nTEL;TYPE=CELL:+1 555 " + std::to_string(100000 + i) + "\nEND:VCARD\n";
    std::string noise = "PHOTO;ENCODING=b;TYPE=JPEG:AAAA";
    std::uint32_t seed = 7;
    for (int i = 0; i < 400000; ++i) {
        // A linear congruential step from a fixed seed, so the noise is the same on every run.
        // seed >> 26 keeps the top 6 bits, 0 to 63, which index the 64-character alphabet. The
        // result is 400000 characters that look like base64.
        seed = seed * 1664525u + 1013904223u;
        noise += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[seed >> 26];
    }
    text += "BEGIN:VCARD\nVERSION:3.0\nFN:" + std::string(4 << 20, 'N') + "\nEND:VCARD\n";
    text += "BEGIN:VCARD\nVERSION:3.0\nFN:Noisy\n" + noise + "\nEND:VCARD\n";
    text += "BEGIN:VCARD\nVERSION:4.0\nFN:Pictured\n"
            "PHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==\nEND:VCARD\n";
    foundation_test::writeFile(tmp / "everyone.vcf", text);

    sheets().importContacts(nullptr);
    choose(*sheets().importFromPopupButton(), 1);
    sheets().importLocationTextField()->setStringValue((tmp / "everyone.vcf").string());
    pick(*sheets().importContactOptionMatrix(), 1);
    sheets().contactImportOK(nullptr);
    ASSERT_NE(sheets().importProgressSheet(), nullptr);
    // The bar's values strictly inside the one file, while it is read (the bar starts again
    // for the writing of its contacts).
    std::vector<double> within;
    auto& loop = platform::RunLoop::main();
    // Only values strictly between 0 and 1 of the one file are kept. At least two of them, in
    // rising order, show the reading spread across passes with the bar only moving forward.
    for (int pass = 0; pass < 100000 && sheets().importing(); ++pass) {
        loop.runMode(platform::DefaultRunLoopMode, loop.now());
        const auto* bar = sheets().importProgressIndicator();
        if (bar && sheets().importProgressLabel()->stringValue() != "Saving contacts...") {
            EXPECT_EQ(bar->maxValue(), 1);
            const double done = bar->doubleValue();
            if (done > 0 && done < 1 && (within.empty() || within.back() != done))
                within.push_back(done);
        }
    }
    ASSERT_FALSE(sheets().importing());
    EXPECT_GE(within.size(), 2u) << "read across passes, the bar moving";
    EXPECT_TRUE(std::is_sorted(within.begin(), within.end()));

    settle();
    Alert* alert = alertShown();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Contact Import Succeeded!");
    EXPECT_EQ(alert->informativeText(), std::to_string(kCards + 3) + " contacts imported from\n" +
                                            (tmp / "everyone.vcf").string() + "\nread as UTF-8");
    auto* notice = dynamic_cast<platform::TextField*>(alert->accessoryView().get());
    ASSERT_NE(notice, nullptr);
    const std::string said = notice->stringValue();
    // Two values are named: the long name, whose contact's label is only Ns so the text shows as
    // ": name cut to 1 KB", and Noisy's photo. The Pictured card is not named.
    EXPECT_NE(said.find("2 values were cut or refused: "), std::string::npos)
        << said.substr(0, 300);
    EXPECT_NE(said.find(": name cut to 1 KB; Noisy: photo not an image"), std::string::npos)
        << said.substr(0, 300);
    EXPECT_EQ(said.find("Pictured"), std::string::npos);
    // No stored name exceeds the contact's limit, so the 4 MiB name really was cut.
    for (const auto& name : contactNames())
        EXPECT_LE(name.size(), ContactRecord::maximumValueBytes);
}

// The contacts a card file gives are written a slice of a pass at a time, the bar moving again
// for the writing, and show (in the list and the store) only once all of them are written. The
// progress sheet's Cancel, pressed while the file is read or while its contacts are written,
// keeps nothing of the import: the contacts there before stay, also when they were to be
// replaced, in the list and in the store, and the result says the import was cancelled.
TEST_F(ContactSheetsTest, ACardImportIsWrittenInSlicesAndCancelKeepsNothingOfIt) {
    constexpr int kCards = 4000;
    std::string text;
    for (int i = 0; i < kCards; ++i)
        text += "BEGIN:VCARD\nVERSION:3.0\nFN:Person " + std::to_string(i) +
                "\nTEL;TYPE=CELL:+1 555 " + std::to_string(100000 + i) + "\nEND:VCARD\n";
    foundation_test::writeFile(tmp / "many.vcf", text);
    const auto stored = [] {
        return app_test::storedContactRows(engine().store().file(), "alice");
    };
    // Both counts start at the three contacts that SetUp imported.
    ASSERT_EQ(stored(), (std::pair<long long, long long>{3, 3}));
    // A pass writes 200 cards at most, whatever the machine's speed.
    StartupService::instance().phoneService()->getContactImporterExporter()->setPace(
        {std::chrono::steady_clock::duration::zero(), 200});

    // Cases run in order. Each cancelled case must leave the three contacts as they were, and the
    // only case that keeps its import comes last.
    enum class Cancel { never, whileRead, whileWritten };
    const struct {
        const char* name;
        long contactOption; // 0 replaces the contacts there, 1 keeps them
        Cancel cancel;
    } cases[] = {
        {"cancelled while read, replacing", 0, Cancel::whileRead},
        {"cancelled while written, replacing", 0, Cancel::whileWritten},
        {"cancelled while written, adding", 1, Cancel::whileWritten},
        {"whole, adding", 1, Cancel::never},
    };
    for (const auto& c : cases) {
        sheets().importContacts(nullptr);
        choose(*sheets().importFromPopupButton(), 1);
        platform::TextField* location = sheets().importLocationTextField();
        location->setStringValue((tmp / "many.vcf").string());
        // The change is announced as typing would announce it, so the sheet takes the path and
        // enables Import, which the next assertion checks.
        location->textDidChange(
            platform::Notification{"NSTextDidChangeNotification", location, {}});
        pick(*sheets().importContactOptionMatrix(), c.contactOption);
        ASSERT_TRUE(sheets().importButton()->isEnabled());
        sheets().importButton()->performClick(nullptr);
        platform::Button* cancel = sheets().importCancelButton();
        ASSERT_NE(cancel, nullptr) << c.name;
        EXPECT_EQ(cancel->title(), "Cancel");
        EXPECT_TRUE(cancel->isEnabled());
        // Pressed right after Import, before any pass runs. The button disables itself and the
        // label turns to cancelling.
        if (c.cancel == Cancel::whileRead) {
            cancel->performClick(nullptr);
            EXPECT_FALSE(cancel->isEnabled()) << c.name << ": pressed once";
            EXPECT_EQ(sheets().importProgressLabel()->stringValue(), "Cancelling the import...");
        }
        std::vector<double> written; // the bar's values strictly inside the writing
        auto& loop = platform::RunLoop::main();
        for (int pass = 0; pass < 100000 && sheets().importing(); ++pass) {
            loop.runMode(platform::DefaultRunLoopMode, loop.now());
            const auto* bar = sheets().importProgressIndicator();
            if (!bar || sheets().importProgressLabel()->stringValue() != "Saving contacts...")
                continue;
            const double done = bar->doubleValue();
            EXPECT_EQ(bar->maxValue(), 1);
            // While writing is unfinished, neither the list nor the store may show any of the new
            // contacts. In the whileWritten cases Cancel is pressed at the first such pass.
            if (done < 1) {
                EXPECT_EQ(contactNames().size(), 3u) << c.name << ": nothing shows before the end";
                EXPECT_EQ(stored().first, 3) << c.name << ": nor is kept";
                if (written.empty() || written.back() != done)
                    written.push_back(done);
                if (c.cancel == Cancel::whileWritten)
                    cancel->performClick(nullptr);
            }
        }
        ASSERT_FALSE(sheets().importing()) << c.name;
        EXPECT_TRUE(std::is_sorted(written.begin(), written.end())) << c.name;
        settle();
        EXPECT_EQ(sheets().importProgressSheet(), nullptr) << c.name;
        Alert* alert = alertShown();
        ASSERT_NE(alert, nullptr) << c.name;
        // Adding keeps the three: 3 + 4000 = 4003 in the list and in both stored counts.
        if (c.cancel == Cancel::never) {
            EXPECT_GE(written.size(), 2u) << c.name << ": written across passes, the bar moving";
            EXPECT_EQ(alert->messageText(), "Contact Import Succeeded!");
            EXPECT_EQ(contactNames().size(), 3u + kCards);
            EXPECT_EQ(stored(), (std::pair<long long, long long>{3 + kCards, 3 + kCards}));
        } else {
            if (c.cancel == Cancel::whileWritten) {
                EXPECT_FALSE(written.empty()) << c.name << ": cancelled while written";
            }
            EXPECT_EQ(alert->messageText(), "Import cancelled") << c.name;
            EXPECT_EQ(alert->informativeText(),
                      "Nothing was imported: the contacts are as they were.")
                << c.name;
            // A cancel shows no reason field, unlike the failure alerts.
            EXPECT_EQ(alert->accessoryView(), nullptr) << c.name << ": no failure's reason";
            EXPECT_EQ(contactNames().size(), 3u) << c.name;
            EXPECT_EQ(stored(), (std::pair<long long, long long>{3, 3}))
                << c.name << ": nothing of it left in the store";
        }
        SheetsTracker::sharedController().closeAllSheets();
        settle();
    }
}

// A file replacing a long list is written and made ready across passes of the main loop, and the
// window answers between them (a task another thread posts runs in the next pass); the list is
// the old one whole until the pass that answers, then the new one whole: every card once, in its
// group, a number blocked before or during the import shown blocked. The old contacts are let go
// of across passes after it, and suggestions never offer one of them.
TEST_F(ContactSheetsTest, AReplacingImportShowsTheOldListWholeUntilTheNewOneIsWhole) {
    // 5000 old contacts in Work, with numbers "+1 555 2" + i. The file's 4000 cards have "+1 555
    // 1" + i, so no new number equals an old one. Odd cards go to Friends and even ones to Met.
    constexpr int kOld = 5000;
    constexpr int kCards = 4000;
    auto& engineSide = *engine().phoneService();
    const auto manager = engineSide.getContactManager();
    std::vector<ContactRecord> old;
    for (int i = 0; i < kOld; ++i)
        old.push_back({"Old " + std::to_string(i), {{"mobile", "+1 555 2" + std::to_string(i)}},
                       {"Work"}, {}});
    ASSERT_EQ(std::get<int>(manager->importRecords(old, true, false)), kOld);
    settle();
    std::string text;
    for (int i = 0; i < kCards; ++i)
        text += "BEGIN:VCARD\nVERSION:3.0\nFN:Person " + std::to_string(i) +
                "\nTEL;TYPE=CELL:+1 555 1" + std::to_string(i) + "\nCATEGORIES:" +
                (i % 2 ? "Friends" : "Met") + "\nEND:VCARD\n";
    foundation_test::writeFile(tmp / "many.vcf", text);
    const auto shownBefore = contactNames();
    ASSERT_EQ(shownBefore.size(), static_cast<std::size_t>(kOld));
    // Weak pointers watch the old contacts go without keeping them alive.
    std::vector<std::weak_ptr<OVEntity>> oldContacts;
    for (const auto& contact : manager->allContacts())
        oldContacts.push_back(contact);
    const auto oldAlive = [&] {
        return std::count_if(oldContacts.begin(), oldContacts.end(),
                             [](const auto& weak) { return !weak.expired(); });
    };
    // "+1 555 17" is Person 7's number, blocked before the import starts.
    manager->setAddressesBlocked({"+1 555 17"}, OVAccountProtocol::SIPprotocol, true);
    // At most 200 contacts a pass, so writing 4000 takes at least 20 passes.
    StartupService::instance().phoneService()->getContactImporterExporter()->setPace(
        {std::chrono::steady_clock::duration::zero(), 200});

    sheets().importContacts(nullptr);
    choose(*sheets().importFromPopupButton(), 1);
    platform::TextField* location = sheets().importLocationTextField();
    location->setStringValue((tmp / "many.vcf").string());
    location->textDidChange(platform::Notification{"NSTextDidChangeNotification", location, {}});
    pick(*sheets().importContactOptionMatrix(), 0);
    sheets().importButton()->performClick(nullptr);
    auto& loop = platform::RunLoop::main();
    // Each pass runs a task another thread posted before it, as a message from the network is.
    int answered = 0;
    // The thread is joined before the pass, so the task is already queued. The pass must run it,
    // which shows the import never keeps a pass to itself.
    const auto passAnswering = [&] {
        std::thread([&] { loop.postFromAnyThread([&] { ++answered; }); }).join();
        const int before = answered;
        loop.runMode(platform::DefaultRunLoopMode, loop.now());
        EXPECT_EQ(answered, before + 1) << "the window answers in every pass";
    };
    int importingPasses = 0;
    for (int pass = 0; pass < 100000 && sheets().importing(); ++pass) {
        passAnswering();
        if (!sheets().importing())
            break;
        ++importingPasses;
        // In every pass the import is still running, the list is exactly the old one.
        ASSERT_EQ(contactNames(), shownBefore) << "pass " << pass << ": the old list, whole";
        // Person 3999's number, blocked midway through the import. The new list must still show it
        // blocked.
        if (importingPasses == 5)
            manager->setAddressesBlocked({"+1 555 13999"}, OVAccountProtocol::SIPprotocol, true);
    }
    ASSERT_FALSE(sheets().importing());
    // At least 4000 / 200 = 20 passes.
    EXPECT_GE(importingPasses, kCards / 200) << "written and made ready across passes";
    ASSERT_NE(alertShown(), nullptr);
    EXPECT_EQ(alertShown()->messageText(), "Contact Import Succeeded!");

    auto shown = contactNames();
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kCards; ++i)
        expected.push_back("Person " + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << "the new list, each card once";
    std::map<std::string, std::vector<std::string>> groupsOf;
    std::map<std::string, std::string> blockStates;
    for (const auto& contact : manager->allContacts()) {
        for (const auto& parent : contact->parentEntities())
            groupsOf[contact->displayName()].push_back(parent->displayName());
        if (const auto state = contact->getFieldByName(OVField::fieldBlockState))
            blockStates[contact->displayName()] = state->valueStr();
    }
    // Person 1 is odd, so only Friends; Person 2 is even, so only Met.
    EXPECT_EQ(groupsOf["Person 1"], std::vector<std::string>{"Friends"});
    EXPECT_EQ(groupsOf["Person 2"], std::vector<std::string>{"Met"});
    // Exactly two are blocked: the one blocked before the import and the one blocked during it.
    EXPECT_EQ(blockStates, (std::map<std::string, std::string>{
                               {"Person 7", std::string(OVField::stateBlocked)},
                               {"Person 3999", std::string(OVField::stateBlocked)}}));
    for (const auto& root : manager->getVeyraRoot()->entitiesAll())
        if (root->displayName() == "Work")
            EXPECT_TRUE(root->entitiesAll().empty()) << "the old contacts' group is emptied";

    // The old contacts go a slice a pass, not in the pass that answered.
    EXPECT_GT(oldAlive(), 0);
    int releasePasses = 0;
    // Passes run until every weak pointer expires, at most 1000. At least two are needed, so the
    // release is spread out.
    for (; releasePasses < 1000 && oldAlive() > 0; ++releasePasses)
        passAnswering();
    EXPECT_GE(releasePasses, 2);
    EXPECT_EQ(oldAlive(), 0);
    auto& suggestions = engineSide.autoCompleteIndex();
    // No old contact is suggested, and the new names are indexed: "Person 3998" gives exactly one.
    EXPECT_TRUE(suggestions.suggestions("Old", 5).empty());
    const auto found = suggestions.suggestions("Person 3998", 5);
    ASSERT_EQ(found.size(), 1u);
    settle();
    // The store holds 4000 in both counts; none of the 5000 old contacts remain.
    EXPECT_EQ(app_test::storedContactRows(engine().store().file(), "alice"),
              (std::pair<long long, long long>{kCards, kCards}));
}

// The text of UTF-8 names (Latin-1 characters only) in Latin-1, and of the characters of
// Windows-1252 besides those in it.
std::string eightBitOf(std::string_view utf8) {
    // Five punctuation and currency characters that Latin-1 lacks, mapped to their Windows-1252
    // bytes.
    static const std::map<std::string, char> windows = {
        {"“", '\x93'}, {"”", '\x94'}, {"’", '\x92'}, {"–", '\x96'}, {"€", '\x80'}};
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        // ASCII is copied. A two-byte sequence decodes to its code point, which fits one byte only
        // up to U+00FF. For example, "ç" is C3 A7, and (0x03 << 6) | 0x27 gives 0xE7. Any other
        // sequence is taken as three bytes and looked up in the table, where at() throws for a
        // character missing from it.
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += utf8[i++];
        } else if ((lead & 0xE0) == 0xC0) {
            bytes += static_cast<char>(((lead & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
            i += 2;
        } else {
            bytes += windows.at(std::string(utf8.substr(i, 3)));
            i += 3;
        }
    }
    return bytes;
}

// Files that say nothing of their character set, as older mail programs and phones write them,
// imported through the sheet: each file is read by one guess, Latin names whose accented
// letters could pass for Japanese ("ção") are read as Latin, on every card, and the result
// names the encoding read.
TEST_F(ContactSheetsTest, AFileInAnUndeclaredCharsetIsReadByOneGuessThatTheResultNames) {
    // Each name uses only Latin-1 letters. The first four all hold "ção", and the three quoted
    // names need the Windows-1252 punctuation.
    const std::vector<std::string> latin = {
        "Maria da Conceição", "Comunicações Lda", "Conceição Ltda",  "Ana Conceição",
        "José Álvarez",       "Sören Nüß",        "Zoë Ångström",    "François Müller",
        "Irmãos Peña"};
    const std::vector<std::string> paired(latin.begin(), latin.begin() + 4);
    const std::vector<std::string> quoted = {"“Renée” O’Brien", "Café – € 5", "Zoë “Zo” Lee"};
    const auto cards = [](const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names)
            text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + eightBitOf(name) + "\r\nEND:VCARD\r\n";
        return text;
    };
    const auto rows = [](const std::vector<std::string>& names) {
        std::string text = "Name\r\n";
        for (const auto& name : names)
            text += eightBitOf(name) + "\r\n";
        return text;
    };
    const struct {
        const char* file;
        long format;
        std::string text;
        std::vector<std::string> names;
        std::string encoding;
    } cases[] = {
        {"latin.vcf", 1, cards(latin), latin, "ISO-8859-1"},
        {"paired.csv", 0, rows(paired), paired, "ISO-8859-1"},
        {"paired.vcf", 1, cards(paired), paired, "ISO-8859-1"},
        {"quoted.csv", 0, rows(quoted), quoted, "Windows-1252"},
    };
    // Each case replaces the contacts, so the list afterwards must be exactly that file's names,
    // compared sorted. Lines end in CRLF, as such files often do.
    for (const auto& c : cases) {
        const fs::path file = tmp / c.file;
        foundation_test::writeFile(file, c.text);
        sheets().importContacts(nullptr);
        choose(*sheets().importFromPopupButton(), c.format);
        // The path typed, replacing the contacts, and Import pressed.
        platform::TextField* field = sheets().importLocationTextField();
        field->setStringValue(file.string());
        field->textDidChange(platform::Notification{"NSTextDidChangeNotification", field, {}});
        pick(*sheets().importContactOptionMatrix(), 0);
        ASSERT_TRUE(sheets().importButton()->isEnabled()) << c.file;
        sheets().importButton()->performClick(nullptr);
        settle();
        Alert* alert = alertShown();
        ASSERT_NE(alert, nullptr) << c.file;
        EXPECT_EQ(alert->messageText(), "Contact Import Succeeded!") << c.file;
        EXPECT_EQ(alert->informativeText(), std::to_string(c.names.size()) +
                                                " contacts imported from\n" + file.string() +
                                                "\nread as " + c.encoding);
        auto names = contactNames();
        std::sort(names.begin(), names.end());
        auto meant = c.names;
        std::sort(meant.begin(), meant.end());
        EXPECT_EQ(names, meant) << c.file;
        // The alert is dismissed so the next case's import sheet is not left waiting behind it.
        alert->pressButtonForTesting(0);
    }
}

TEST_F(ContactSheetsTest, TheOptionsReachTheEngine) {
    writeContacts(tmp / "two.csv", 2);
    foundation_test::writeFile(tmp / "card.vcf",
                               "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nIMPP:xmpp:ann@chat\nEND:VCARD\n");
    sheets().importContacts(nullptr);
    sheets().importLocationTextField()->setStringValue((tmp / "two.csv").string());
    pick(*sheets().importContactOptionMatrix(), 0);
    sheets().contactImportOK(nullptr);
    settle();
    // Replace left only the file's two rows, the first two of writeContacts' names.
    EXPECT_EQ(contactNames(), (std::vector<std::string>{"Zoë Müller", "山田 太郎"}))
        << "replace erased the demo contacts";
    alertShown()->pressButtonForTesting(0);

    sheets().importContacts(nullptr);
    choose(*sheets().importFromPopupButton(), 1);
    sheets().importLocationTextField()->setStringValue((tmp / "card.vcf").string());
    pick(*sheets().importContactOptionMatrix(), 1);
    // Presence option 0 must leave Ann, found by her IMPP address, without a presence
    // subscription.
    pick(*sheets().importPresenceOptionMatrix(), 0);
    sheets().contactImportOK(nullptr);
    settle();
    ASSERT_NE(alertShown(), nullptr);
    EXPECT_EQ(alertShown()->informativeText(),
              "1 contacts imported from\n" + (tmp / "card.vcf").string() + "\nread as UTF-8");
    const auto manager = engine().phoneService()->getContactManager();
    const auto ann = manager->lookup("", "ann@chat", "");
    ASSERT_EQ(ann.size(), 1u);
    EXPECT_FALSE(manager->presenceSubscription(*ann[0])) << "presence option 0 forces none";
    // Adding kept the two and added Ann: three.
    EXPECT_EQ(contactNames().size(), 3u);
}

TEST_F(ContactSheetsTest, TheAddressBookIsHandedToItsImportWindow) {
    std::vector<std::tuple<bool, long, std::string>> calls;
    // The hook records each call in place of opening the address-book window.
    ContactImportExportController::setAddressBookImport(
        [&](bool replace, long presence, const std::string& location) {
            calls.emplace_back(replace, presence, location);
        });
    sheets().importContacts(nullptr);
    choose(*sheets().importFromPopupButton(), 3);
    pick(*sheets().importContactOptionMatrix(), 0);
    pick(*sheets().importPresenceOptionMatrix(), 1);
    sheets().importButton()->performClick(nullptr);
    // A folder typed into the File field is the book to read; none is the user's own.
    sheets().importContacts(nullptr);
    choose(*sheets().importFromPopupButton(), 3);
    // The second opening picks no options, yet expects replace and presence 1 again: the matrices
    // keep their choices between openings. The typed folder arrives trimmed, with its tilde
    // expanded.
    sheets().importLocationTextField()->setStringValue(" ~/cards ");
    sheets().importButton()->performClick(nullptr);
    EXPECT_EQ(calls, (std::vector<std::tuple<bool, long, std::string>>{
                         {true, 1, ""}, {true, 1, platform::expandTilde("~/cards").string()}}));
    // Nothing is imported in the sheet itself, so no import runs and no result alert shows.
    EXPECT_FALSE(sheets().importing());
    settle();
    EXPECT_EQ(alertShown(), nullptr);

    sheets().ovieSuccess(5);
    EXPECT_EQ(sheets().resultAlert(), nullptr) << "a result nobody waits for shows nothing";
}

TEST_F(ContactSheetsTest, ASheetAskedForTwiceBehindAnotherComesOnce) {
    // A failed export's result alert occupies the window first.
    sheets().contactsExported(false, 0);
    Alert* alert = alertShown();
    ASSERT_NE(alert, nullptr);
    sheets().importContacts(nullptr);
    sheets().importContacts(nullptr);
    EXPECT_EQ(attached(), alert->window()) << "the import sheet waits behind the alert";
    alert->pressButtonForTesting(0);
    ASSERT_EQ(attached(), sheets().contactImportSheet());
    sheets().contactImportCancel(nullptr);
    // Cancel leaves nothing attached, so the second request was not queued again.
    EXPECT_EQ(attached(), nullptr) << "and is not begun a second time";
    sheets().importContacts(nullptr);
    EXPECT_EQ(attached(), sheets().contactImportSheet()) << "it opens again once ended";
}

TEST_F(ContactSheetsTest, ExportingCardsToAFolderChosenWithBrowse) {
    sheets().exportContacts(nullptr);
    ASSERT_EQ(attached(), sheets().contactExportSheet());
    // New exports start with the file name "output" and the default folder.
    EXPECT_EQ(sheets().exportFileTextField()->stringValue(), "output");
    EXPECT_TRUE(sheets().exportFileTextField()->isEnabled());
    EXPECT_EQ(sheets().exportLocationTextField()->stringValue(),
              ContactImportExportController::defaultExportFolder().string());
    EXPECT_TRUE(sheets().exportButton()->isEnabled());

    // Tag 1 writes one card file per contact into a folder, as the "Dave Dunn.vcf" check shows.
    // The file name field is therefore cleared and disabled, and the panel chooses only folders.
    choose(*sheets().exportToPopupButton(), 1);
    EXPECT_EQ(sheets().exportFileTextField()->stringValue(), "");
    EXPECT_FALSE(sheets().exportFileTextField()->isEnabled());
    EXPECT_TRUE(sheets().exportButton()->isEnabled());

    fs::create_directories(tmp / "cards");
    sheets().exportBrowseButton()->performClick(nullptr);
    ASSERT_NE(sheets().filePanel(), nullptr);
    EXPECT_EQ(sheets().filePanel()->message(), "Specify file to export contacts");
    EXPECT_TRUE(sheets().filePanel()->canChooseDirectories());
    EXPECT_FALSE(sheets().filePanel()->canChooseFiles());
    choosePath(tmp / "cards");
    pass(0.5);
    ASSERT_EQ(attached(), sheets().contactExportSheet());
    EXPECT_EQ(sheets().exportLocationTextField()->stringValue(), (tmp / "cards").string());
    EXPECT_EQ(sheets().exportFileTextField()->stringValue(), "") << "kept for vCard";

    sheets().exportButton()->performClick(nullptr);
    EXPECT_TRUE(sheets().exporting());
    settle();
    ASSERT_NE(alertShown(), nullptr);
    EXPECT_EQ(alertShown()->messageText(), "Contact Export Succeeded!");
    EXPECT_EQ(alertShown()->informativeText(),
              "3 contacts exported to\n" + (tmp / "cards").string());
    EXPECT_TRUE(fs::exists(tmp / "cards" / "Dave Dunn.vcf"));
}

TEST_F(ContactSheetsTest, ACsvFileThatExistsIsReplacedOnlyAfterYes) {
    fs::create_directories(tmp / "out");
    foundation_test::writeFile(tmp / "out" / "mine.csv", "keep me");
    // The folder is set before the sheet opens, and the sheet keeps it.
    sheets().exportLocationTextField()->setStringValue((tmp / "out").string());
    sheets().exportContacts(nullptr);
    sheets().exportFileTextField()->setStringValue("");
    // The name's check runs both through the field's action and through a direct call, and each
    // must set Export's state.
    sheets().exportFileTextField()->sendAction("exportTextChanged:",
                                               sheets().exportFileTextField()->target());
    EXPECT_FALSE(sheets().exportButton()->isEnabled()) << "no file name, no export";
    sheets().exportFileTextField()->setStringValue("mine");
    sheets().exportTextChanged(sheets().exportFileTextField());
    ASSERT_TRUE(sheets().exportButton()->isEnabled());

    sheets().exportButton()->performClick(nullptr);
    Alert* question = sheets().overwriteAlert();
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(attached(), question->window());
    EXPECT_EQ(question->messageText(), "Warning");
    EXPECT_EQ(question->informativeText(),
              "The file " + (tmp / "out" / "mine.csv").string() +
                  " already exist! Saving will overwrite the existing file. Continue?");
    ASSERT_EQ(question->buttons().size(), 2u);
    EXPECT_EQ(question->buttons()[0]->title(), "Yes");
    EXPECT_EQ(question->buttons()[1]->title(), "No");
    EXPECT_EQ(question->alertStyle(), platform::AlertStyle::Warning);

    // No writes nothing, and the sheet comes back after half a second with the name and folder as
    // they were.
    question->pressButtonForTesting(1);
    settle();
    EXPECT_FALSE(sheets().exporting());
    EXPECT_EQ(foundation_test::readFile(tmp / "out" / "mine.csv"), "keep me");
    pass(0.5);
    ASSERT_EQ(attached(), sheets().contactExportSheet()) << "No brings the sheet back";
    EXPECT_EQ(sheets().exportFileTextField()->stringValue(), "mine");
    EXPECT_EQ(sheets().exportLocationTextField()->stringValue(), (tmp / "out").string());

    sheets().exportButton()->performClick(nullptr);
    ASSERT_NE(sheets().overwriteAlert(), nullptr);
    sheets().overwriteAlert()->pressButtonForTesting(0);
    EXPECT_TRUE(sheets().exporting());
    settle();
    ASSERT_NE(alertShown(), nullptr);
    EXPECT_EQ(alertShown()->informativeText(),
              "3 contacts exported to\n" + (tmp / "out").string() + "/mine.csv");
    // rfind with position 0 checks that the file now starts with the CSV header.
    EXPECT_EQ(foundation_test::readFile(tmp / "out" / "mine.csv").rfind("Display Name,", 0), 0u);
}

TEST_F(ContactSheetsTest, AnExportTheEngineCannotDoShowsWhy) {
    // A folder that does not exist: the engine refuses, and the reason says so.
    sheets().exportLocationTextField()->setStringValue((tmp / "missing").string());
    sheets().exportContacts(nullptr);
    sheets().contactExportOK(nullptr);
    settle();
    ASSERT_NE(alertShown(), nullptr);
    EXPECT_EQ(alertShown()->messageText(), "Contact Export Failed!");
    EXPECT_EQ(alertShown()->informativeText(), "Failed to export contacts");
    auto* reason = dynamic_cast<platform::TextField*>(alertShown()->accessoryView().get());
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(reason->stringValue().find("does not exist"), std::string::npos);
}

TEST_F(ContactSheetsTest, APathTypedByHandEnablesImport) {
    writeContacts(tmp / "typed.csv", 2);
    sheets().importContacts(nullptr);
    ASSERT_EQ(attached(), sheets().contactImportSheet());
    EXPECT_FALSE(sheets().importButton()->isEnabled());
    platform::TextField* field = sheets().importLocationTextField();
    // Setting a text and announcing the change, as a keystroke would.
    const auto type = [&](const std::string& text) {
        field->setStringValue(text);
        field->textDidChange(platform::Notification{"NSTextDidChangeNotification", field, {}});
    };
    type((tmp / "typed.csv").string());
    EXPECT_TRUE(sheets().importButton()->isEnabled());
    type("");
    EXPECT_FALSE(sheets().importButton()->isEnabled()) << "nothing left to import";
    type((tmp / "typed.csv").string());
    sheets().importButton()->performClick(nullptr);
    settle();
    ASSERT_NE(alertShown(), nullptr);
    EXPECT_EQ(alertShown()->messageText(), "Contact Import Succeeded!");
    // Two rows added to the three: five.
    EXPECT_EQ(contactNames().size(), 5u);
}

// Where the export sheet offers to write when the user has not chosen a folder yet.
TEST_F(ContactSheetsTest, TheExportFolderIsOneThatExists) {
    const fs::path home = tmp / "home";
    foundation_test::ScopedEnv homeEnv("HOME", home.string());
    // HOME points at the test's folder and the XDG variables are unset, so only a user-dirs.dirs
    // written into that home steers the choice.
    foundation_test::ScopedEnv configEnv("XDG_CONFIG_HOME", std::nullopt);
    foundation_test::ScopedEnv desktopEnv("XDG_DESKTOP_DIR", std::nullopt);
    foundation_test::ScopedEnv documentsEnv("XDG_DOCUMENTS_DIR", std::nullopt);
    const struct {
        const char* name;
        std::string userDirs; // ~/.config/user-dirs.dirs, "" for none
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::string expected; // below home
    } cases[] = {
        {"the named desktop",
         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         {"Schreibtisch"},
         {},
         "Schreibtisch"},
        {"the named desktop, made", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", {}, {}, "Bureau"},
        {"~/Desktop", "", {"Desktop", "Documents"}, {}, "Desktop"},
        {"no desktop: documents", "", {"Documents"}, {}, "Documents"},
        {"the named documents",
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         {"Dokumente"},
         {},
         "Dokumente"},
        {"a desktop that cannot be made",
         "XDG_DESKTOP_DIR=\"$HOME/file/Desk\"\n",
         {"Documents"},
         {"file"},
         "Documents"},
        {"nothing: home", "", {}, {}, ""},
    };
    for (const auto& c : cases) {
        // The home is wiped and rebuilt for each case.
        fs::remove_all(home);
        fs::create_directories(home);
        if (!c.userDirs.empty()) {
            foundation_test::writeFile(home / ".config" / "user-dirs.dirs", c.userDirs);
        }
        for (const auto& folder : c.folders) {
            fs::create_directories(home / folder);
        }
        for (const auto& file : c.files) {
            foundation_test::writeFile(home / file, "x");
        }
        // The location is emptied first, so the sheet picks its default rather than keeping the
        // last case's folder.
        sheets().exportLocationTextField()->setStringValue("");
        sheets().exportContacts(nullptr);
        ASSERT_EQ(attached(), sheets().contactExportSheet()) << c.name;
        const fs::path offered = sheets().exportLocationTextField()->stringValue();
        EXPECT_EQ(offered, c.expected.empty() ? home : home / c.expected) << c.name;
        // The offered folder must exist, which covers the named desktop that the sheet had to
        // make.
        EXPECT_TRUE(fs::is_directory(offered)) << c.name;
        sheets().contactExportCancel(nullptr);
        settle();
    }
}

} // namespace
