/*
 * Tests importing people from vCard folders and files into the signed-in user's contacts, through
 * the import window and the import/export controller's sheets. Cards are written into temporary
 * folders with writeFile and card. The window is opened either directly with open() or as a user
 * would with openFromTheImportSheet, and the outcome is read from the result alert, the "Imported
 * Contacts" group, the contact manager and the stored rows. TearDown cancels any import window
 * still open before the base teardown. A second fixture signs in as a user whose contacts are the
 * personal address book.
 */
#include "app/ContactStoreRows.h"
#include "app/base/LogoView.h"
#include "app/contacts/ContactImportWindowController.h"
#include "engine/PhoneService.h"
#include "engine/StartupService.h"
#include "app/core/ContactImportExportController.h"
#include "app/core/SignInTestSupport.h"
#include "app/preferences/NewAccountSheet.h"
#include "app/preferences/PrefsAccountSheetController.h"
#include "engine/AccountService.h"
#include "engine/OVContactManager.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/Matrix.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ProgressIndicator.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TextField.h"
#include "platform/system/AddressBook.h"
#include "widgets/QXBaseFrameView.h"
#include "widgets/QXBaseWindow.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sqlite3.h>

using namespace app_test;

namespace {

// Binary mode keeps the cards' CRLF line ends byte for byte; an existing file is truncated and
// overwritten.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A card as CardDAV sync tools keep them, one a file.
std::string card(const std::string& first, const std::string& last, int n) {
    const std::string number = std::to_string(1000 + n);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n"
           "FN:" +
           first + " " + last +
           "\r\n"
           "N:" +
           last + ";" + first +
           ";;;\r\n"
           "TEL;TYPE=CELL:+1 555 01" +
           number +
           "\r\n"
           "TEL;TYPE=WORK,VOICE:+1 555 02" +
           number +
           "\r\n"
           "TEL;TYPE=HOME:+1 555 03" +
           number +
           "\r\n"
           "EMAIL;TYPE=INTERNET,WORK:p" +
           number +
           "@work.example\r\n"
           "EMAIL;TYPE=INTERNET,HOME:p" +
           number +
           "@home.example\r\n"
           "ADR;TYPE=HOME:;;" +
           number +
           " Main St;Springfield;;12345;USA\r\n"
           "ADR;TYPE=WORK:;;1 Office Rd;Shelbyville;;54321;USA\r\n"
           "END:VCARD\r\n";
}

class AddressBookImportTest : public SignInTest {
protected:
    // Every test of this fixture starts signed in to the main view.
    void SetUp() override {
        SignInTest::SetUp();
        signInToMainView();
    }
    void TearDown() override {
        // An import window left open by a failed test is cancelled here. runFor lets that close be
        // processed before the base teardown.
        if (auto* open = ContactImportWindowController::instance())
            open->cancel();
        runFor(0.01);
        SignInTest::TearDown();
    }
    static std::shared_ptr<OVContactManager> manager() {
        return engine().phoneService()->getContactManager();
    }
    // Returns the first group under the root with this display name, or nullptr when there is
    // none.
    static std::shared_ptr<OVEntity> group(std::string_view name) {
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name)
                return g;
        return nullptr;
    }
    static std::shared_ptr<ContactImportWindowController> open(const std::filesystem::path& folder,
                                                               bool erase) {
        // Returns nullptr while an import window is already open, as the row-checking test shows.
        // erase is passed straight through to the window.
        return ContactImportWindowController::initWithParams(
            erase, 1, platform::AddressBook::vCardFolder(folder));
    }
    static std::string result() {
        auto* alert = controller().contactImportExportController().resultAlert();
        return alert ? alert->messageText() : "";
    }
    // Sets the row's "select" cell through the table's data-source setter, the path a click in the
    // checkbox takes.
    static void checkRow(ContactImportWindowController& w, long row, bool on) {
        auto* column = w.contactTableView().tableColumnWithIdentifier("select");
        w.tableViewSetObjectValue(w.contactTableView(), platform::Value(on ? 1L : 0L), column, row);
    }
    // Import Contacts, Address Book, the folder typed into the File field and Import, as the
    // user does in the import sheet: the window it opens, or nullptr. `contactOption`: the
    // radio button clicked first (0 replaces the contacts there, 1 adds to them).
    static ContactImportWindowController*
    openFromTheImportSheet(const std::filesystem::path& typed,
                           std::optional<long> contactOption = std::nullopt) {
        auto& sheets = controller().contactImportExportController();
        sheets.importContacts(nullptr);
        settle();
        auto* formats = sheets.importFromPopupButton();
        // sendAction makes the popup's target react to the choice as it would to a user's pick;
        // without it only the popup's selection would change.
        EXPECT_TRUE(formats->selectItemWithTag(3));
        formats->sendAction(formats->action(), formats->target());
        sheets.importLocationTextField()->setStringValue(typed.string());
        // Radio buttons are matched by tag, and the one whose tag equals the option is clicked;
        // with no option the sheet's current choice stays.
        if (contactOption)
            for (const auto& button : sheets.importContactOptionMatrix()->buttons())
                if (button->tag() == *contactOption)
                    button->performClick(nullptr);
        sheets.importButton()->performClick(nullptr);
        settle();
        // The window the sheet opened, or nullptr if Import opened none.
        return ContactImportWindowController::instance();
    }
};

TEST_F(AddressBookImportTest, FiveHundredPeopleOfAVCardFolderBecomeContactsAndBadCardsAreNamed) {
    foundation_test::TempDir folder;
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Anna", "Berg"}, {"Иван", "Петров"},   {"Σοφία", "Παπαδοπούλου"},
        {"美咲", "佐藤"}, {"فاطمة", "الزهراء"}, {"Zoë", "Ångström"}};
    for (int i = 0; i < 500; ++i) {
        // Names cycle every six cards, so card i takes names[i % 6] and appends i to the last
        // name: card 1 is Иван with last name "Петров 1".
        const auto& [first, last] = names[static_cast<std::size_t>(i) % names.size()];
        char file[32];
        // Zero-padded names such as "0001.vcf" sort in the order written, and people()[1] below is
        // the card of 0001.vcf.
        std::snprintf(file, sizeof file, "%04d.vcf", i);
        writeFile(folder / file, card(first, last + " " + std::to_string(i), i));
    }
    // Four more files: a card with no END:VCARD, an empty file, a file without the .vcf extension
    // and a card that names nobody. Only the three .vcf files appear in skipped().
    writeFile(folder / "broken.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half\r\n");
    writeFile(folder / "empty.vcf", "");
    writeFile(folder / "notes.txt", "not a card");
    // A photo alone names no one: the file is named as left out.
    writeFile(folder / "photo.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nPHOTO;ENCODING=b:/9j/4AAQ\r\n"
                                    "END:VCARD\r\n");

    auto window = open(folder.path(), true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ContactImportWindowController::isMacAddressBookImportRunning());
    ASSERT_EQ(window->people().size(), 500u);
    EXPECT_EQ(window->skipped(),
              (std::vector<std::string>{
                  "broken.vcf: line 1: the card that begins here has no END:VCARD",
                  "empty.vcf: the file is empty", "photo.vcf: no card in the file names anyone"}));
    const auto& person = window->people()[1];
    EXPECT_EQ(person.firstName, "Иван");
    ASSERT_EQ(person.phones.size(), 3u);
    // TYPE=CELL reads as "mobile" and TYPE=WORK,VOICE as "work", in the cards' order.
    EXPECT_EQ(person.phones[0].first, "mobile");
    EXPECT_EQ(person.phones[1].first, "work");
    EXPECT_EQ(person.emails.size(), 2u);
    EXPECT_EQ(window->contactTableView().numberOfRows(), 500);
    EXPECT_TRUE(window->importButton().isEnabled());

    // Sends the Import action by name, as the window's button would.
    window->tryToPerform("Import:", nullptr);
    settle();
    runFor(0.05);
    settle();
    EXPECT_FALSE(ContactImportWindowController::isMacAddressBookImportRunning());
    EXPECT_EQ(ContactImportWindowController::instance(), nullptr);
    EXPECT_EQ(result(), "Contact Import Succeeded!");
    // The message names the folder the people came from.
    EXPECT_EQ(controller().contactImportExportController().resultAlert()->informativeText(),
              "500 contacts imported from\n" + folder.path().string());
    const auto imported = group("Imported Contacts");
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ(imported->entitiesAll().size(), 500u);
    // The window was opened with erase set, so only the 500 imported people remain.
    EXPECT_EQ(manager()->allContacts().size(), 500u) << "the old contacts were replaced";
    std::shared_ptr<OVEntity> ivan;
    for (const auto& c : imported->entitiesAll())
        if (c->displayName() == "Иван Петров 1") // the card's own name
            ivan = c;
    ASSERT_NE(ivan, nullptr);
    // Card 1's numbers, traced through card(): 1000 + 1 = 1001.
    EXPECT_EQ(ivan->getFieldByName(OVField::fieldMobileNum)->valueStr(), "+1 555 011001");
    EXPECT_EQ(ivan->getFieldByName(OVField::fieldWorkNum)->valueStr(), "+1 555 021001");
    EXPECT_EQ(ivan->getFieldByName(OVField::fieldHomeNum)->valueStr(), "+1 555 031001");
    EXPECT_EQ(ivan->getFieldByName(OVField::fieldEmailAddr)->valueStr(), "p1001@work.example");
}

// The people of a large card file are imported as a file's contacts are: written a slice of
// the main loop at a time under the main window's progress sheet, the bar moving, nothing of
// them shown or kept before the end; the sheet's Cancel keeps nothing of them (the contacts
// there before stay, also when they were to be replaced, in the list and in the store).
// Import pressed while another import runs says so and leaves the window for a later try.
TEST_F(AddressBookImportTest, ALargeCardFileIsWrittenInSlicesUnderTheProgressSheetWithCancel) {
    foundation_test::TempDir folder;
    constexpr std::size_t kCards = 3000;
    std::string cards;
    for (std::size_t i = 0; i < kCards; ++i)
        cards += card("Person", std::to_string(i), static_cast<int>(i));
    writeFile(folder / "many.vcf", cards);
    // A pass writes 200 cards at most, whatever the machine's speed.
    StartupService::instance().phoneService()->getContactImporterExporter()->setPace(
        {std::chrono::steady_clock::duration::zero(), 200});
    auto& sheets = controller().contactImportExportController();
    const auto names = [] {
        std::vector<std::string> shown;
        for (const auto& c : manager()->allContacts())
            shown.push_back(c->displayName());
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    // The first member of the stored pair is checked against the contact count; the whole pair is
    // compared before and after.
    const auto stored = [] {
        return app_test::storedContactRows(engine().store().file(), "alice");
    };
    // One pass of the main loop, at the time it is.
    const auto onePass = [] {
        auto& loop = platform::RunLoop::main();
        // A limit date of now runs one pass of the main loop without waiting for input.
        loop.runMode(platform::DefaultRunLoopMode, loop.now());
    };
    const auto before = names();
    ASSERT_FALSE(before.empty());
    const auto storedBefore = stored();
    // The store must hold exactly the listed contacts before any import, so the later comparisons
    // have a baseline.
    ASSERT_EQ(storedBefore.first, static_cast<long long>(before.size()));

    const struct {
        const char* name;
        long contactOption; // 0 replaces the contacts there, 1 adds to them
        bool cancel;
    } cases[] = {
        {"cancelled while written, replacing", 0, true},
        {"cancelled while written, adding", 1, true},
        {"whole, adding", 1, false},
    };
    for (const auto& c : cases) {
        auto* importWindow = openFromTheImportSheet(folder / "many.vcf", c.contactOption);
        ASSERT_NE(importWindow, nullptr) << c.name;
        ASSERT_EQ(importWindow->people().size(), kCards) << c.name;
        click(importWindow->importButton());
        // Pressing Import hands the work to the main window's progress sheet and closes the import
        // window at once.
        EXPECT_EQ(ContactImportWindowController::instance(), nullptr) << c.name;
        ASSERT_TRUE(sheets.importing()) << c.name;
        ASSERT_NE(sheets.importProgressSheet(), nullptr) << c.name;
        EXPECT_EQ(window().attachedSheet(), sheets.importProgressSheet()) << c.name;
        platform::Button* cancel = sheets.importCancelButton();
        ASSERT_NE(cancel, nullptr) << c.name;

        std::vector<double> written; // the bar's values strictly inside the writing
        bool cancelled = false;
        // Only passes made while the bar is below 1 and the label reads "Saving contacts..." are
        // sampled; each such pass must find nothing new shown or stored. The 100000-pass cap ends
        // the loop should the import never finish.
        for (int pass = 0; pass < 100000 && sheets.importing(); ++pass) {
            onePass();
            const auto* bar = sheets.importProgressIndicator();
            if (!bar || sheets.importProgressLabel()->stringValue() != "Saving contacts...")
                continue;
            const double done = bar->doubleValue();
            if (done >= 1)
                continue;
            EXPECT_EQ(names(), before) << c.name << ": nothing shows before the end";
            EXPECT_EQ(stored().first, storedBefore.first) << c.name << ": nor is kept";
            // Only changes of the bar are kept, so a value repeated over several passes counts
            // once.
            if (written.empty() || written.back() != done)
                written.push_back(done);
            // Cancel is pressed on the first sampled pass, while the writing is under way, and
            // must disable itself and change the label.
            if (c.cancel && !cancelled) {
                click(*cancel);
                cancelled = true;
                EXPECT_FALSE(cancel->isEnabled()) << c.name << ": pressed once";
                EXPECT_EQ(sheets.importProgressLabel()->stringValue(), "Cancelling the import...");
            }
        }
        ASSERT_FALSE(sheets.importing()) << c.name;
        // std::is_sorted allows equal neighbours, so this checks that the bar never goes back.
        EXPECT_TRUE(std::is_sorted(written.begin(), written.end())) << c.name;
        settle();
        EXPECT_EQ(sheets.importProgressSheet(), nullptr) << c.name;
        auto* alert = sheets.resultAlert();
        ASSERT_NE(alert, nullptr) << c.name;
        if (c.cancel) {
            EXPECT_TRUE(cancelled) << c.name << ": cancelled while written";
            EXPECT_EQ(alert->messageText(), "Import cancelled") << c.name;
            EXPECT_EQ(alert->informativeText(),
                      "Nothing was imported: the contacts are as they were.")
                << c.name;
            EXPECT_EQ(alert->accessoryView(), nullptr) << c.name << ": no failure's reason";
            EXPECT_EQ(names(), before) << c.name;
            EXPECT_EQ(stored(), storedBefore) << c.name << ": nothing of it left in the store";
        } else {
            EXPECT_GE(written.size(), 2u) << "written across passes, the bar moving";
            EXPECT_EQ(alert->messageText(), "Contact Import Succeeded!");
            EXPECT_EQ(alert->informativeText(), std::to_string(kCards) +
                                                    " contacts imported from\n" +
                                                    (folder / "many.vcf").string());
            EXPECT_EQ(names().size(), before.size() + kCards);
            ASSERT_NE(group("Imported Contacts"), nullptr);
            EXPECT_EQ(group("Imported Contacts")->entitiesAll().size(), kCards);
            // Adding keeps the earlier contacts: the expected count is the baseline plus 3000, for
            // both members of the stored pair.
            const long long all = storedBefore.first + static_cast<long long>(kCards);
            EXPECT_EQ(stored(), (std::pair<long long, long long>{all, all}));
        }
        // The result alert is dismissed so the next case's sheet can open.
        alert->pressButtonForTesting(0);
        settle();
    }

    // Import pressed while a file's import runs: the window says so and stays, and imports
    // once that import has ended.
    std::filesystem::create_directory(folder / "one");
    writeFile(folder / "one" / "ada.vcf", card("Ada", "One", 1));
    // This window adds to the contacts and stays open while the second, file import below is
    // started through the sheet.
    auto* importWindow = openFromTheImportSheet(folder / "one", 1);
    ASSERT_NE(importWindow, nullptr);
    sheets.importContacts(nullptr);
    settle();
    auto* formats = sheets.importFromPopupButton();
    ASSERT_TRUE(formats->selectItemWithTag(1));
    formats->sendAction(formats->action(), formats->target());
    typeInto(*sheets.importLocationTextField(), (folder / "many.vcf").string());
    ASSERT_TRUE(sheets.importButton()->isEnabled());
    click(*sheets.importButton());
    ASSERT_TRUE(sheets.importing());
    // With the file import running, the window's Import shows a busy alert as its sheet and keeps
    // the window open.
    click(importWindow->importButton());
    ASSERT_EQ(ContactImportWindowController::instance(), importWindow) << "the window stays";
    EXPECT_TRUE(importWindow->window()->isVisible());
    ASSERT_NE(importWindow->busyAlert(), nullptr);
    EXPECT_EQ(importWindow->window()->attachedSheet(), importWindow->busyAlert()->window());
    EXPECT_EQ(importWindow->busyAlert()->messageText(), "Contacts Are Being Imported");
    for (int pass = 0; pass < 100000 && sheets.importing(); ++pass)
        onePass();
    ASSERT_FALSE(sheets.importing());
    settle();
    ASSERT_NE(sheets.resultAlert(), nullptr);
    // The whole case above already stored all 3000 cards, so this second import of the same file
    // adds none.
    EXPECT_EQ(sheets.resultAlert()->informativeText(),
              "0 contacts imported from\n" + (folder / "many.vcf").string() + "\nread as UTF-8")
        << "every card there already";
    sheets.resultAlert()->pressButtonForTesting(0);
    // Both alerts are dismissed before pressing Import again; the window's own import then adds
    // Ada's single card, bringing the group to 3001.
    importWindow->busyAlert()->pressButtonForTesting(0);
    settle();
    EXPECT_EQ(importWindow->window()->attachedSheet(), nullptr);
    click(importWindow->importButton());
    settle();
    EXPECT_EQ(ContactImportWindowController::instance(), nullptr);
    ASSERT_NE(sheets.resultAlert(), nullptr);
    EXPECT_EQ(sheets.resultAlert()->informativeText(),
              "1 contacts imported from\n" + (folder / "one").string());
    EXPECT_EQ(group("Imported Contacts")->entitiesAll().size(), kCards + 1);
}

TEST_F(AddressBookImportTest, RowLabelsAndImportedNamesFollowWhatThePersonHas) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    const auto card = [](std::string first = {}, std::string last = {}, std::string nickname = {},
                      std::string organization = {}, Entries phones = {}, Entries emails = {},
                      std::string fullName = {}) {
        platform::AddressBookPerson person;
        person.firstName = std::move(first);
        person.lastName = std::move(last);
        person.nickname = std::move(nickname);
        person.organization = std::move(organization);
        person.phones = std::move(phones);
        person.emails = std::move(emails);
        person.fullName = std::move(fullName);
        return person;
    };
    struct Case {
        platform::AddressBookPerson person;
        std::string label;
        std::string displayName; // "-" when nothing is imported
    } cases[] = {
        {card("Ann", "Lee", " Annie ", "Acme", {{"mobile", "1"}}, {}), "Ann Lee, Annie", "Annie"},
        {card("Ann", "Lee", "", "Acme", {{"mobile", "1"}}, {}), "Ann Lee", "Ann, Lee"},
        {card("Ann", "", "Annie", "", {{"mobile", "1"}}, {}), "Ann, Annie", "Annie"},
        {card("", "Lee", "Annie", "", {{"mobile", "1"}}, {}), "Lee, Annie", "Annie"},
        {card("", "", "", "Acme", {{"work", "2"}}, {}), "Acme", "Acme"},
        {card("", "", "", "", {{"home", "+1555"}}, {}), "Not set (+1555)", ""},
        {card("", "", "", "", {}, {{"work", "a@b.example"}}), "Not set (a@b.example)", ""},
        {card("Ann", "", "", "", {}, {}), "Ann", "Ann"},
        {card(), "Not set", "-"},
        // A card's formatted name is the name, as the user wrote it.
        {card("Wei", "Zhang", "", "", {{"mobile", "1"}}, {}, "Zhang Wei 张伟"), "Zhang Wei 张伟",
         "Zhang Wei 张伟"},
        {card("Wei", "Zhang", "Wei", "", {{"mobile", "1"}}, {}, "Zhang Wei"), "Zhang Wei, Wei",
         "Zhang Wei"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContactImportWindowController::labelForPerson(c.person), c.label);
        const auto record =
            ContactImportWindowController::recordForPerson(c.person, "Imported Contacts", false);
        // "-" stands in for a person that recordForPerson returns nothing for.
        EXPECT_EQ(record ? record->displayName : "-", c.displayName) << c.label;
    }
    // Labels choose the field: faxes share one, a pager without its feature is another
    // address, the custom labels are the softphone and chat addresses.
    const auto labelled = card("A", "B", "", "",
                               {{"homeFax", "1"},
                                {"pager", "2"},
                                {"softphone", "sip:a@x"},
                                {"jid", "a@chat.x"},
                                {"assistant", "3"}});
    auto record = ContactImportWindowController::recordForPerson(labelled, "G", false);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record->field(OVField::fieldFaxNum), "1");
    EXPECT_EQ(*record->field(OVField::fieldOtherAddress), "2");
    EXPECT_EQ(*record->field(OVField::fieldSoftphone), "sip:a@x");
    EXPECT_EQ(*record->field(OVField::fieldJidAddr), "a@chat.x");
    // With the last argument true, the pager number goes into the pager field, which then holds
    // one entry.
    EXPECT_EQ(ContactImportWindowController::recordForPerson(labelled, "G", true)
                  ->field(OVField::fieldPagerNum)
                  ->size(),
              1u);
}

TEST_F(AddressBookImportTest, CheckingRowsOneWindowAtATimeAndTwoRunsShareTheGroup) {
    foundation_test::TempDir folder;
    writeFile(folder / "a.vcf", card("Ada", "One", 1));
    writeFile(folder / "b.vcf", card("Bea", "Two", 2));
    auto window = open(folder.path(), false);
    ASSERT_NE(window, nullptr);
    // The window from the first open is still up, so a second open returns nullptr.
    EXPECT_EQ(open(folder.path(), false), nullptr) << "the open window comes forward instead";

    // Unchecking one row turns Select All off but leaves Import on. Unchecking the last checked
    // row turns Import off, and checking it again turns it back on.
    checkRow(*window, 0, false);
    EXPECT_EQ(window->selectAllButton().state(), platform::OffState);
    EXPECT_TRUE(window->importButton().isEnabled());
    checkRow(*window, 1, false);
    EXPECT_FALSE(window->importButton().isEnabled());
    checkRow(*window, 1, true);
    EXPECT_TRUE(window->importButton().isEnabled());
    // The button's state is set before its action is sent, as a click leaves it, and the action
    // then checks every row.
    window->selectAllButton().setState(platform::OnState);
    window->tryToPerform("selectAllToggle:", nullptr);
    EXPECT_EQ(window->selection(), (std::vector<bool>{true, true}));

    const auto before = manager()->allContacts().size();
    // Only the second card is imported, and the window was opened without erasing, so the contacts
    // grow by exactly one.
    checkRow(*window, 0, false);
    window->tryToPerform("Import:", nullptr);
    settle();
    ASSERT_NE(group("Imported Contacts"), nullptr);
    EXPECT_EQ(group("Imported Contacts")->entitiesAll().size(), 1u);
    EXPECT_EQ(manager()->allContacts().size(), before + 1) << "nothing replaced";

    // Rewriting a.vcf gives the second run a new person. Importing only that row adds to the same
    // group, which then holds two.
    writeFile(folder / "a.vcf", card("Cleo", "Three", 3));
    window = open(folder.path(), false);
    ASSERT_NE(window, nullptr) << "a closed window does not block the next";
    checkRow(*window, 1, false);
    window->tryToPerform("Import:", nullptr);
    settle();
    EXPECT_EQ(group("Imported Contacts")->entitiesAll().size(), 2u);
}

TEST_F(AddressBookImportTest, AFailedImportErasesNothingSaysSoAndClosesTheWindow) {
    foundation_test::TempDir folder;
    writeFile(folder / "a.vcf", card("Ada", "One", 1));
    const auto before = manager()->allContacts().size();
    ASSERT_GT(before, 0u);
    // The personal address book is on but has no account: nothing may be erased first.
    setFeatures({{"allow_pab", true}});
    auto window = open(folder.path(), true);
    ASSERT_NE(window, nullptr);
    window->tryToPerform("Import:", nullptr);
    settle();
    EXPECT_EQ(manager()->allContacts().size(), before);
    EXPECT_EQ(result(), "Contact Import Failed!");
    EXPECT_FALSE(ContactImportWindowController::isMacAddressBookImportRunning());
    EXPECT_EQ(ContactImportWindowController::instance(), nullptr);
    EXPECT_FALSE(window->window()->isVisible());

    // The next request opens a fresh window.
    setFeatures({{"allow_pab", false}});
    // The window opened here is cancelled just below, so the missing-folder window can open.
    EXPECT_NE(open(folder.path(), true), nullptr);

    // A folder that is not there: the window says so and lists nobody.
    ContactImportWindowController::instance()->cancel();
    runFor(0.01);
    auto missing = open(folder / "missing", false);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->people().empty());
    ASSERT_EQ(missing->skipped().size(), 1u);
    // A folder that does not exist gives one skipped entry and no people, and Import stays
    // disabled.
    EXPECT_NE(missing->skipped()[0].find("does not exist"), std::string::npos);
    EXPECT_FALSE(missing->importButton().isEnabled());
}

TEST_F(AddressBookImportTest, TheFileFieldChoosesTheCardsAndTheMessageNamesThem) {
    foundation_test::TempDir folder;
    writeFile(folder / "zhang.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zhang Wei 张伟\r\n"
                                    "N:Zhang;Wei;;;\r\nTEL;TYPE=CELL:+86 10 5555 0100\r\n"
                                    "END:VCARD\r\n");
    writeFile(folder / "ann.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\n"
                                  "TEL;TYPE=CELL:+1 555 0100\r\nEND:VCARD\r\n");
    foundation_test::TempDir other;
    writeFile(other / "bo.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo Berg\r\nN:Berg;Bo;;;\r\n"
                                "TEL;TYPE=CELL:+46 8 555 0100\r\nEND:VCARD\r\n");
    auto& sheets = controller().contactImportExportController();
    // Import Contacts, Address Book, the folder typed into the File field, Import.
    struct Case {
        std::filesystem::path typed;
        std::size_t people;
    } cases[] = {{folder.path(), 2u}, {other / "bo.vcf", 1u}};
    for (const auto& c : cases) {
        auto* window = openFromTheImportSheet(c.typed);
        ASSERT_NE(window, nullptr) << c.typed;
        ASSERT_EQ(window->people().size(), c.people) << c.typed;
        window->tryToPerform("Import:", nullptr);
        runFor(0.05);
        settle();
        ASSERT_NE(sheets.resultAlert(), nullptr);
        EXPECT_EQ(sheets.resultAlert()->informativeText(),
                  std::to_string(c.people) + " contacts imported from\n" + c.typed.string());
        sheets.resultAlert()->pressButtonForTesting(0);
        settle();
    }
    bool found = false;
    for (const auto& c : manager()->allContacts())
        found = found || c->displayName() == "Zhang Wei 张伟";
    EXPECT_TRUE(found);
}

// Opening the import ends no sheet of another window: an account half set up in Preferences
// keeps its sheet and what was typed in it.
TEST_F(AddressBookImportTest, OpeningTheImportLeavesASheetOfAnotherWindowAsItWas) {
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    // The account sheet is left open with a user name typed, and must be the same sheet, still
    // showing, with the same text after the import window opens.
    const auto pane = beginNewSipAccount(*screen);
    ASSERT_TRUE(pane);
    platform::Window* accountSheet = preferences.window()->attachedSheet();
    ASSERT_NE(accountSheet, nullptr);
    auto* name = dynamic_cast<platform::TextField*>(pane->editor().controlForKey("account/userName"));
    ASSERT_NE(name, nullptr);
    typeInto(*name, "half.typed");

    foundation_test::TempDir folder;
    writeFile(folder / "a.vcf", card("Ada", "One", 1));
    ASSERT_NE(openFromTheImportSheet(folder.path()), nullptr);
    EXPECT_EQ(preferences.window()->attachedSheet(), accountSheet);
    EXPECT_TRUE(pane->editor().isShowing());
    EXPECT_EQ(name->stringValue(), "half.typed");
}

// A user whose contacts are the personal address book (Fiona) imports into the book: only
// people with a softphone address, each kept on the book's account with the availability the
// import sheet chose. The window wears the skin and the logo of the program's own windows.
class AddressBookImportToTheBookTest : public AddressBookImportTest {
protected:
    void SetUp() override {
        // Calls SignInTest::SetUp directly, skipping the base fixture's sign-in, so this user
        // signs in with its own credentials. The view() here is the base's name of the shown view.
        SignInTest::SetUp();
        launch();
        signIn("fiona", "foxglove");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
    }
};

TEST_F(AddressBookImportToTheBookTest, PeopleWithASoftphoneAddressBecomeRecordsOfTheBook) {
    const auto book = engine().phoneService()->getAccountService()->sopiPabGabAccount();
    ASSERT_NE(book, nullptr);
    foundation_test::TempDir folder;
    // Only this card carries an X-SIP address; the next has just a phone and must not be imported
    // into the book.
    writeFile(folder / "pat.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pat Lane\r\n"
                                  "N:Lane;Pat;;;\r\nX-SIP:sip:pat@sip.lumiq.example\r\n"
                                  "TEL;TYPE=CELL:+1 555 0142\r\nEND:VCARD\r\n");
    writeFile(folder / "quinn.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Quinn Moss\r\n"
                                    "N:Moss;Quinn;;;\r\nTEL;TYPE=CELL:+1 555 0143\r\n"
                                    "END:VCARD\r\n");
    const auto before = manager()->allContacts().size();
    auto* window = openFromTheImportSheet(folder.path());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->people().size(), 2u);

    // The window must be the skinned kind, with a logo view placed in its frame view and holding
    // at least one image.
    auto* skinned = dynamic_cast<QXBaseWindow*>(window->window());
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(window->logoView(), nullptr);
    EXPECT_EQ(window->logoView()->superview(), skinned->frameView());
    EXPECT_FALSE(window->logoView()->images().empty());

    click(window->importButton());
    runFor(0.05);
    settle();
    EXPECT_EQ(result(), "Contact Import Succeeded!");
    EXPECT_EQ(controller().contactImportExportController().resultAlert()->informativeText(),
              "1 contacts imported from\n" + folder.path().string());
    EXPECT_EQ(manager()->allContacts().size(), before + 1);
    std::shared_ptr<OVEntity> pat;
    for (const auto& c : manager()->allContacts()) {
        EXPECT_NE(c->displayName(), "Quinn Moss") << "no softphone address: not in the book";
        if (c->displayName() == "Pat Lane")
            pat = c;
    }
    ASSERT_NE(pat, nullptr);
    // The imported record belongs to the book's account and keeps the softphone address and an
    // availability field.
    EXPECT_EQ(pat->provider(), book->providerId());
    ASSERT_NE(pat->getFieldByName(OVField::fieldSoftphone), nullptr);
    EXPECT_EQ(pat->getFieldByName(OVField::fieldSoftphone)->valueStr(),
              "sip:pat@sip.lumiq.example");
    ASSERT_NE(pat->getFieldByName("Show Availability"), nullptr);
}

} // namespace
