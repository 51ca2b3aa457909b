/*
 * Drives the find-friends pages of the hosted-service window and the invite-friends window end to
 * end, against a simulated hosted service that each test starts in SetUp and stops in TearDown.
 * The fixture points the user defaults at that service, signs in, and offers helpers that write a
 * vCard book, open the find-friends window over it, and read back contacts by group. Tests act
 * only through clicks, typing and the controllers' public calls, then use waitFor to pump the main
 * run loop until a page name or window state appears. The service's request counts and sent
 * invitations, together with the contact manager's groups, are the shared state each check reads.
 */
#include "app/core/SignInTestSupport.h"
#include "app/hosted/ConnectInviteFriendsWindowController.h"
#include "app/hosted/ConnectServiceWindowParts.h"
#include "engine/ContactFileFormats.h"
#include "engine/HostedServiceClient.h"
#include "engine/OVContactManager.h"
#include "engine/SimulatedHostedService.h"
#include "platform/kit/Button.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextView.h"
#include "platform/system/AddressBook.h"
#include "widgets/QXCollectionWindow.h"
#include "widgets/QXScalableButton.h"

#include <chrono>
#include <fstream>
#include <thread>

using namespace app_test;

namespace {

// The two accounts the simulated service knows, each a dictionary of number, email and password;
// cards in the tests match members only through these number and email values.
platform::Value serviceAccounts() {
    platform::Value casey{platform::Value::Dictionary{}};
    casey.setObject("number", "15550100100");
    casey.setObject("email", "casey@lumiq.example");
    casey.setObject("password", "corvane123");
    platform::Value drew{platform::Value::Dictionary{}};
    drew.setObject("number", "15550100200");
    drew.setObject("email", "drew@lumiq.example");
    drew.setObject("password", "corvane456");
    return platform::Value(platform::Value::Array{casey, drew});
}

// One vCard; `tel` and `email` may be empty.
std::string card(int n, const std::string& name, const std::string& tel, const std::string& email) {
    // The N field splits the name at its first space: "Person7 Smith" gives "Smith;Person7;;;".
    // With no space, find returns npos, npos + 1 wraps to 0, and both substr calls yield the whole
    // name.
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:person-" + std::to_string(n) +
                       "\r\nFN:" + name + "\r\nN:" + name.substr(name.find(' ') + 1) + ";" +
                       name.substr(0, name.find(' ')) + ";;;\r\n";
    // An empty value leaves the property out entirely, so the card has no TEL or EMAIL line at all
    // rather than an empty one.
    if (!tel.empty())
        text += "TEL;TYPE=CELL:" + tel + "\r\n";
    if (!email.empty())
        text += "EMAIL;TYPE=INTERNET:" + email + "\r\n";
    return text + "END:VCARD\r\n";
}

// Alice, signed in; the hosted service is a loopback server of the test's own.
class HostedFriendsTest : public SignInTest {
protected:
    // ASSERT_TRUE returns from SetUp if the service fails to start, before its address is written.
    // The address, timeout and feature flag are all in place before signInToMainView runs.
    void SetUp() override {
        SignInTest::SetUp();
        ASSERT_TRUE(service.start());
        auto& defaults = platform::UserDefaults::standardUserDefaults();
        defaults.setObject("connectServiceAddress", service.address());
        defaults.setObject("connectServiceTimeout", 5.0);
        setFeatures({{"connectServiceEnabled", true}});
        signInToMainView();
    }
    // The shared controllers are released before the service stops, and the static transport is
    // reset to nullptr so a transport set during one test does not carry into the next.
    void TearDown() override {
        ConnectServiceWindowController::releaseSharedController();
        ConnectInviteFriendsWindowController::releaseSharedInviteWindowController();
        HostedServiceClient::setTransport(nullptr);
        service.stop();
        SignInTest::TearDown();
    }

    // The hosted-service window on finding friends, over the book in `file`.
    ConnectServiceWindowController& openFindFriends(const std::filesystem::path& file) {
        // The model is built in the find-friends visual state over the engine's connect service;
        // the display name set here is the one the titles greet. The returned reference is the
        // shared controller, which remains usable only until the window is closed or released.
        auto model = std::make_shared<OVConnectServiceSetupModel>(
            engine().phoneService()->getConnectService(),
            OVConnectServiceSetupModel::findFriendsVisualState);
        model->findFriendsModel()->setDisplayName("Alice");
        auto* w = ConnectServiceWindowController::initSharedController(model);
        w->setAddressBook(platform::AddressBook::vCardFolder(file));
        w->showWindow(nullptr);
        settle();
        return *w;
    }
    // Null once the shared controller has been released, which is how tests detect that a window
    // has closed.
    static ConnectServiceWindowController* window() {
        return ConnectServiceWindowController::sharedController();
    }
    // Yields an empty string when no window exists, so page-name predicates simply stay false
    // instead of dereferencing null.
    static std::string page() { return window() ? window()->currentPageName() : std::string(); }
    // Polls by running the main loop in 0.05-second slices with a 2 ms sleep until done holds or
    // the deadline passes (90 s by default). It settles once more and re-evaluates done, so the
    // result reflects the state after settling, including on timeout.
    static bool waitFor(const std::function<bool()>& done, double seconds = 90) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            platform::RunLoop::main().runFor(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        settle();
        return done();
    }
    // Always the same path, so each call overwrites the previous book; binary mode keeps the vCard
    // CRLF line endings unchanged.
    std::filesystem::path writeBook(const std::string& text) {
        const auto file = tmp / "book.vcf";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // Names come back in contactRecords order, one per record whose groups list the group, so a
    // contact added twice would appear twice.
    std::vector<std::string> contactsInGroup(const std::string& group) {
        std::vector<std::string> names;
        for (const auto& record : engine().phoneService()->getContactManager()->contactRecords())
            if (std::find(record.groups.begin(), record.groups.end(), group) != record.groups.end())
                names.push_back(record.displayName);
        return names;
    }

    // A member, so it lives as long as the fixture; its request counts and invitation list
    // accumulate across everything one test does.
    SimulatedHostedService service{serviceAccounts()};
};

} // namespace

// A book of 5,000 people: the two on the service (one by e-mail, one by a number written
// another way) are added to the contacts; those with an e-mail address can be invited.
TEST_F(HostedFriendsTest, FriendsAreFoundInAFiveThousandCardBookAddedAndInvited) {
    std::string book;
    // n % 3 gives two cards in three a phone and n % 2 gives every odd card an e-mail address,
    // 2,500 in all; card 0 has neither, and card 1 gets tel "+1 555 0210001".
    for (int n = 0; n < 5000; ++n) {
        std::string tel = n % 3 ? "+1 555 02" + std::to_string(10000 + n) : "";
        std::string email = n % 2 ? "person" + std::to_string(n) + "@mail.lumiq.example" : "";
        // 1234 is even, so this card would otherwise have no address; it receives the first
        // account's address in upper case, and the test expects it to match regardless of case.
        if (n == 1234)
            email = "CASEY@lumiq.example";
        // 4321 % 3 is 1, so this card already had a phone; it is replaced by the second account's
        // number without country code and with punctuation. The card is odd and keeps its own
        // address, so it is the member excluded from 2,500 invitable cards, leaving 2,499.
        if (n == 4321)
            tel = "(555) 010-0200";
        book += card(n, "Person" + std::to_string(n) + " Smith", tel, email);
    }
    auto& w = openFindFriends(writeBook(book));
    const auto& p = w.parts();
    ASSERT_EQ(page(), "lookForFriends");
    EXPECT_EQ(w.window()->title(), "Finding Contacts");
    EXPECT_EQ(p.lookForFriendsTitle->stringValue(), "Congratulations Alice");

    click(*p.lookForFriendsButton);
    ASSERT_TRUE(waitFor([] { return page() == "addedFriendsList"; }));
    // All 5,000 cards go out in a single match request.
    EXPECT_EQ(service.requests("/friends/match"), 1);
    EXPECT_EQ(p.addedFriendsTitle->stringValue(), "2 contacts added to Corvane");
    ASSERT_EQ(p.addedFriendsTableView->numberOfRows(), 2);
    // Index 0 is card 1234, the one matched by address.
    EXPECT_EQ(w.connectFindFriendsModel->addedFriends()[0]->displayName(), "Person1234 Smith");

    click(*p.addedFriendsContinueButton);
    ASSERT_TRUE(waitFor([] { return page() == "invitableFriendsList"; }));
    const auto added = contactsInGroup("Added Contacts");
    EXPECT_EQ(added, (std::vector<std::string>{"Person1234 Smith", "Person4321 Smith"}));
    // Every odd card has an address; the member among them is not invited.
    EXPECT_EQ(p.invitableFriendsTitle->stringValue(), "2499 of your contacts are not on Corvane yet");
    EXPECT_EQ(p.invitableFriendsTableView->numberOfRows(), 2499);
    // On means every invitable row starts selected, which is why Continue sends all 2,499.
    EXPECT_EQ(p.invitableToggleSelectedButton->state(), platform::OnState);

    click(*p.invitableFriendsContinueButton);
    ASSERT_TRUE(waitFor([] { return page() == "addedFriendsSuccessful"; }));
    EXPECT_EQ(service.invitationsSent().size(), 2499u);
    EXPECT_EQ(p.findFriendFinishTitle->stringValue(), "Congratulations Alice");
    EXPECT_EQ(p.findFriendFinishMessage->stringValue(),
              "Two contacts have been added to your contact list. 2499 of your contacts have "
              "been invited to try Lumiq on Corvane.");
    // The finish page shows the test-call view after a successful run.
    EXPECT_FALSE(p.testCallView->isHidden());
}

// The last page tells what really happened. Signed in to the service as Casey, whose own card
// is in the book: Casey is not added to Casey's contacts. Invited only: nobody is said to be
// added. Found again: those already in the contacts are not counted. A book that cannot be
// read says why, never that it was empty.
TEST_F(HostedFriendsTest, TheLastPageTellsWhoWasReallyAddedAndInvited) {
    // Called with no window open, the operation brings up the sign-in page; the credentials typed
    // below are the first account's, and a successful sign-in closes the window.
    controller().connectionServiceOperation(nullptr);
    ASSERT_TRUE(waitFor([] { return window() != nullptr && page() == "signin"; }));
    typeInto(*window()->parts().signInUserName, "casey@lumiq.example");
    typeInto(*window()->parts().signInPassword, "corvane123");
    click(*window()->parts().signInWithButton);
    ASSERT_TRUE(waitFor([] { return window() == nullptr; }));

    // Holds the first account's own card (matched by address, yet never added to its own
    // contacts), the second account by a spaced number with country code, and a non-member with an
    // address.
    const std::string book = card(1, "Casey Morgan", "", "casey@lumiq.example") +
                             card(2, "Drew Quinn", "+1 555 010 0200", "") +
                             card(3, "Jun Park", "", "jun@mail.lumiq.example");
    // Roads run in order and share the contact store: the first adds the second account; the
    // second finds it again, so the found page still lists it but the finish message counts nobody
    // added; the third book has no member, so the found page is skipped.
    const struct {
        const char* what;
        std::string book;
        bool add;    // Continue on the found friends
        bool invite; // Continue (rather than Skip) on the invitable ones
        const char* message;
        std::vector<std::string> added;
    } roads[] = {
        {"found and invited", book, true, true,
         "One contact has been added to your contact list. One of your contacts has been "
         "invited to try Lumiq on Corvane.",
         {"Drew Quinn"}},
        {"found again, skipped", book, true, false,
         "No contacts have been added to your contact list.", {"Drew Quinn"}},
        {"invited only", card(4, "Ines Duarte", "", "ines@mail.lumiq.example"), false, true,
         "One of your contacts has been invited to try Lumiq on Corvane. Nobody has been added "
         "to your contact list.",
         {"Drew Quinn"}},
    };
    // Every road opens a fresh window and waits for the shared controller to be released before
    // the next road begins.
    for (const auto& r : roads) {
        auto& w = openFindFriends(writeBook(r.book));
        const auto& p = w.parts();
        click(*p.lookForFriendsButton);
        if (r.add) {
            ASSERT_TRUE(waitFor([] { return page() == "addedFriendsList"; })) << r.what;
            EXPECT_EQ(p.addedFriendsTitle->stringValue(), "1 contact added to Corvane") << r.what;
            ASSERT_EQ(w.connectFindFriendsModel->addedFriends().size(), 1u) << r.what;
            EXPECT_EQ(w.connectFindFriendsModel->addedFriends()[0]->displayName(), "Drew Quinn");
            click(*p.addedFriendsContinueButton);
        }
        ASSERT_TRUE(waitFor([] { return page() == "invitableFriendsList"; })) << r.what;
        // invite chooses Continue (send) or Skip on the invitable list.
        click(r.invite ? *p.invitableFriendsContinueButton : *p.invitableFriendsSkipButton);
        ASSERT_TRUE(waitFor([] { return page() == "addedFriendsSuccessful"; })) << r.what;
        EXPECT_EQ(p.findFriendFinishMessage->stringValue(), r.message) << r.what;
        // Checked cumulatively: the group keeps the single entry from the first road through all
        // three roads.
        EXPECT_EQ(contactsInGroup("Added Contacts"), r.added) << r.what;
        w.close();
        ASSERT_TRUE(waitFor([] { return window() == nullptr; }));
    }

    // The vCard folder deleted under the program.
    const auto gone = tmp / "deleted-contacts";
    // The path is never written, so the vCard folder address book points at a folder that does not
    // exist.
    auto& w = openFindFriends(gone);
    click(*w.parts().lookForFriendsButton);
    ASSERT_TRUE(waitFor([] { return page() == "addedFriendsSuccessful"; }));
    EXPECT_EQ(w.parts().findFriendFinishMessage->stringValue(),
              "Your contacts could not be looked for: The address book cannot be read (the "
              "folder " + gone.string() + " does not exist).");
    // Each of the three roads sent one match request; the unread book added none.
    EXPECT_EQ(service.requests("/friends/match"), 3) << "nothing was asked for an unread book";

    // The last page's link opens the invitation window, to invite by hand.
    ASSERT_FALSE(w.parts().shareButton->isHiddenOrHasHiddenAncestor());
    click(*w.parts().shareButton);
    settle();
    ASSERT_TRUE(ConnectInviteFriendsWindowController::sharedInviteWindowControllerExists());
    auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    EXPECT_TRUE(invite.window()->isVisible());
    EXPECT_EQ(invite.currentPageName(), "invite");
    // The invitation window opened from the link starts with one empty row, not prefilled from the
    // book.
    ASSERT_EQ(invite.rows().size(), 1u) << "one empty row, nobody filled in";
    EXPECT_EQ(invite.rows()[0]->emailTextField()->stringValue(), "");
}

// Who is sent how: names and nicknames, labels to kinds, the name made from a number.
TEST_F(HostedFriendsTest, PeopleAreToldToTheServiceWithTheirItemsInOrder) {
    using D = OVFriendData;
    using Items = std::vector<std::pair<D::Type, std::string>>;
    // Expected items are compared as an ordered list. In these cases the unique id, first, last
    // and modified date come first, then phones in their given order, then the display name last.
    // SIP maps to home, pager to work, mobile and iPhone to mobile, workFax to fax, and the date
    // is printed with six decimals.
    const struct {
        const char* what;
        platform::AddressBookPerson person;
        Items items;
    } cases[] = {
        {"nickname only",
         {.nickname = "Nessa", .emails = {{"home", "ines@x.example"}}},
         {{D::friendDataTypeEmail, "ines@x.example"}, {D::friendDataTypeDisplayName, "Nessa"}}},
        {"no name, a SIP number",
         {.phones = {{"SIP", "15550101234"}, {"pager", "555 0199"}}},
         {{D::friendDataTypeHomeNum, "15550101234"},
          {D::friendDataTypeWorkNum, "555 0199"},
          {D::friendDataTypeDisplayName, "+1 (555) 010-1234"}}},
        {"names, kinds, id and date",
         {.firstName = "Ken",
          .lastName = "Sato",
          .phones = {{"mobile", "1"}, {"iPhone", "2"}, {"workFax", "3"}, {"home", "4"}},
          .uid = "u-1",
          .modified = 1700000000.5},
         {{D::friendDataTypeUniqueId, "u-1"},
          {D::friendDataTypeFirstName, "Ken"},
          {D::friendDataTypeLastName, "Sato"},
          {D::friendDataTypeModifiedDate, "1700000000.500000"},
          {D::friendDataTypeMobileNum, "1"},
          {D::friendDataTypeMobileNum, "2"},
          {D::friendDataTypeFaxNum, "3"},
          {D::friendDataTypeHomeNum, "4"},
          {D::friendDataTypeDisplayName, "Ken Sato"}}},
        {"a last name alone", {.lastName = "Lind"},
         {{D::friendDataTypeLastName, "Lind"}, {D::friendDataTypeDisplayName, "Lind"}}},
    };
    // Each person is converted alone, so exactly one friend-data entry is expected.
    for (const auto& c : cases) {
        const auto data = friendDataOf({c.person});
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0]->items(), c.items) << c.what;
    }
}

// The invitation caption counts in words up to ten; an empty book finds nobody; a service that
// is gone says so on the last page.
TEST_F(HostedFriendsTest, CaptionsCountInWordsAndAnEmptyBookOrAGoneServiceEnds) {
    // The cards carry only addresses that no account holds, so nothing is found and the flow goes
    // straight to the invitable list; 3 is spelled out in words, while 12 is shown as digits.
    for (const auto& [count, caption] :
         {std::pair{3, "Three of your contacts are not on Corvane yet"},
          std::pair{12, "12 of your contacts are not on Corvane yet"}}) {
        std::string book;
        for (int n = 0; n < count; ++n)
            book += card(n, "Friend" + std::to_string(n) + " Jones", "",
                         "friend" + std::to_string(n) + "@mail.lumiq.example");
        auto& w = openFindFriends(writeBook(book));
        click(*w.parts().lookForFriendsButton);
        ASSERT_TRUE(waitFor([] { return page() == "invitableFriendsList"; }));
        EXPECT_EQ(w.parts().invitableFriendsTitle->stringValue(), caption);
        // Skipping (here by closing the window) invites nobody.
        w.close();
        ASSERT_TRUE(waitFor([] { return window() == nullptr; }));
    }
    // Neither closed window sent an invitation.
    EXPECT_TRUE(service.invitationsSent().empty());

    // An empty file is a readable book with no cards, so the flow ends on the finish page with the
    // no-one-added message, not an error.
    auto& empty = openFindFriends(writeBook(""));
    click(*empty.parts().lookForFriendsButton);
    ASSERT_TRUE(waitFor([] { return page() == "addedFriendsSuccessful"; }));
    EXPECT_EQ(empty.parts().findFriendFinishMessage->stringValue(),
              "No contacts have been added to your contact list.");
    empty.close();
    ASSERT_TRUE(waitFor([] { return window() == nullptr; }));

    // Stopping the service before the window opens makes the match request fail, and the finish
    // page reports that the service is unreachable.
    service.stop();
    auto& gone = openFindFriends(writeBook(card(1, "Jun Park", "", "jun@mail.lumiq.example")));
    click(*gone.parts().lookForFriendsButton);
    ASSERT_TRUE(waitFor([] { return page() == "addedFriendsSuccessful"; }));
    EXPECT_EQ(gone.parts().findFriendFinishMessage->stringValue(),
              "Your contacts could not be looked for: The service cannot be reached.");
}

// Invitations.

TEST_F(HostedFriendsTest, EmailAddressesAreCheckedAsTheServiceTakesThem) {
    // Accepted: apostrophe, plus and backtick in the local part. Refused: consecutive dots, a
    // label beginning or ending with a hyphen, a single-label domain, a space, an empty local
    // part, a trailing dot on either side, and the empty string.
    const struct {
        const char* email;
        bool valid;
    } cases[] = {
        {"jun.park@mail.lumiq-example.com", true},
        {"o'neil+tag`x@a.example", true},
        {"jun..park@mail.example", false},
        {"jun@-mail.example", false},
        {"jun@localhost", false},
        {"jun park@mail.example", false},
        {"@mail.example", false},
        {"jun@mail.example.", false},
        {"jun.@mail.example", false},
        {"jun@mail..example", false},
        {"jun@mail-.example", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectInviteFriendsWindowController::isValidEmail(c.email), c.valid) << c.email;
}

// Pasted or typed with blanks around it, an address is checked as it is sent (trimmed); a
// blank one counts as none; one of fifty thousand characters is refused by its length, and
// checking it does not exhaust the stack.
TEST_F(HostedFriendsTest, AddressesAreCheckedTrimmedAndAHugeOneIsRefusedByItsLength) {
    // "@mail.lumiq.example" is 19 characters, so local is 235 characters and the address is
    // exactly 254, which is accepted; one more character makes 255, which is refused.
    const std::string local(254 - std::string("@mail.lumiq.example").size(), 'a');
    EXPECT_TRUE(ConnectInviteFriendsWindowController::isValidEmail(local + "@mail.lumiq.example"));
    EXPECT_FALSE(
        ConnectInviteFriendsWindowController::isValidEmail(local + "a@mail.lumiq.example"));

    auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    invite.showWindow(nullptr);
    settle();
    // Adds a second row so that both fields can be tested together.
    invite.inviteMore(nullptr);
    ASSERT_EQ(invite.rows().size(), 2u);
    auto& first = *invite.rows()[0]->emailTextField();
    auto& second = *invite.rows()[1]->emailTextField();
    // 50,000 characters plus the 19-character domain gives the 50019 quoted in the message. The
    // third case shows that a valid first field does not hide an over-long second one.
    const std::string huge(50'000, 'x');
    const struct {
        std::string first, second, error;
    } cases[] = {
        {"   ", "", "Please enter at least one complete contact info before sending."},
        {huge + "@mail.lumiq.example", "",
         "An e-mail address has at most 254 characters; this one has 50019. Please re-enter "
         "it."},
        {"jun@mail.lumiq.example", std::string(50'000, '.'),
         "An e-mail address has at most 254 characters; this one has 50000. Please re-enter "
         "it."},
        {" jun@mail.lumiq.example ", "\tcasey@@lumiq.example ",
         "casey@@lumiq.example : Email format invalid, please re-enter."},
    };
    // Every case fails locally: the page stays on invite and no /invite request is made.
    for (const auto& c : cases) {
        first.setStringValue(c.first);
        second.setStringValue(c.second);
        click(*invite.sendInviteButton());
        EXPECT_EQ(invite.errorMessage()->stringValue(), c.error) << c.error;
        EXPECT_EQ(invite.currentPageName(), "invite");
    }
    EXPECT_EQ(service.requests("/invite"), 0);

    // The first field still holds the padded address from the last case; both fields are trimmed
    // before being checked and sent.
    second.setStringValue(" morgan@mail.lumiq.example\t");
    click(*invite.sendInviteButton());
    EXPECT_EQ(invite.errorMessage()->stringValue(), "");
    ASSERT_TRUE(waitFor([&] { return invite.currentPageName() == "sent"; }));
    EXPECT_EQ(service.invitationsSent(),
              (std::vector<std::string>{"jun@mail.lumiq.example", "morgan@mail.lumiq.example"}))
        << "sent trimmed, as checked";
}

// The window starts with one empty row that the first invitation fills; the same person is not
// listed twice; the window grows with each row, up to ten.
TEST_F(HostedFriendsTest, InviteeRowsAreFilledAddedAndLimitedToTen) {
    auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    invite.showWindow(nullptr);
    settle();
    ASSERT_EQ(invite.rows().size(), 1u);
    EXPECT_EQ(invite.currentPageName(), "invite");
    EXPECT_NE(invite.inviteMessage()->string().find("Register now, it's completely free!"),
              std::string::npos);
    const double height = invite.window()->frame().height();

    // The first invitation fills the empty starting row, and the repeated one adds no row.
    invite.invite("Jun Park", "jun@mail.lumiq.example");
    invite.invite("Jun Park", "jun@mail.lumiq.example");
    ASSERT_EQ(invite.rows().size(), 1u);
    EXPECT_EQ(invite.rows()[0]->emailTextField()->stringValue(), "jun@mail.lumiq.example");
    // An invitee with no address still gets a row, and the window grows by exactly one row height.
    invite.invite("Ines Duarte", "");
    ASSERT_EQ(invite.rows().size(), 2u);
    EXPECT_DOUBLE_EQ(invite.window()->frame().height(),
                     height + ConnectInviteFriendDetailsController::kHeight);
    // The new row sits right below the one before it.
    const auto first = invite.rows()[0]->view()->frame();
    const auto second = invite.rows()[1]->view()->frame();
    // The rows meet edge to edge, with no gap and no overlap.
    EXPECT_DOUBLE_EQ(second.maxY(), first.minY());

    // Clicks until the button disables itself, which happens at ten rows.
    while (invite.inviteMoreButton()->isEnabled())
        click(*invite.inviteMoreButton());
    EXPECT_EQ(invite.rows().size(), 10u);
    // Once all ten rows exist, invite adds none.
    invite.invite("Pat Lee", "pat@mail.lumiq.example");
    EXPECT_EQ(invite.rows().size(), 10u) << "no eleventh row";
}

// A mistyped address is caught before sending; an address the service refuses shows its
// reason; corrected, the invitations go.
TEST_F(HostedFriendsTest, InvitationsAreCheckedRefusedWithTheReasonAndSent) {
    auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    invite.showWindow(nullptr);
    settle();
    click(*invite.sendInviteButton());
    EXPECT_EQ(invite.errorMessage()->stringValue(),
              "Please enter at least one complete contact info before sending.");

    invite.invite("Jun Park", "jun@mail.lumiq.example");
    // The doubled @ is rejected locally, so nothing reaches the service.
    invite.invite("Casey Morgan", "casey@@lumiq.example");
    click(*invite.sendInviteButton());
    EXPECT_EQ(invite.errorMessage()->stringValue(),
              "casey@@lumiq.example : Email format invalid, please re-enter.");
    EXPECT_EQ(service.requests("/invite"), 0);

    // Now correct in form but belonging to the first account, so the service refuses it. The form
    // and row frames are captured before sending so that Back can be compared against them.
    typeInto(*invite.rows()[1]->emailTextField(), "casey@lumiq.example");
    const platform::Rect form = invite.window()->frame();
    const platform::Rect firstRow = invite.rows()[0]->view()->frame();
    click(*invite.sendInviteButton());
    ASSERT_TRUE(waitFor([&] { return invite.currentPageName() == "failed"; }));
    EXPECT_EQ(invite.failedMessage()->stringValue(), "casey@lumiq.example is already on Corvane.");
    // The refusal of one address stops the whole batch; even the valid first address is not sent.
    EXPECT_TRUE(service.invitationsSent().empty());

    // Returns from the failed page to the form, restoring its size and row positions.
    invite.showInvitees(nullptr);
    ASSERT_EQ(invite.currentPageName(), "invite");
    EXPECT_TRUE(invite.inviteMoreButton()->isEnabled()) << "the rows can be changed again";
    EXPECT_EQ(invite.window()->frame().size, form.size) << "Back brings the form as it was";
    EXPECT_EQ(invite.rows()[0]->view()->frame(), firstRow);
    // Replaced with a non-member, so both rows are then sent in order.
    typeInto(*invite.rows()[1]->emailTextField(), "morgan@mail.lumiq.example");
    click(*invite.sendInviteButton());
    ASSERT_TRUE(waitFor([&] { return invite.currentPageName() == "sent"; }));
    EXPECT_EQ(service.invitationsSent(),
              (std::vector<std::string>{"jun@mail.lumiq.example", "morgan@mail.lumiq.example"}));
}

// Sent while the window is hidden, the invitations end the window; a failure brings it back.
TEST_F(HostedFriendsTest, AHiddenWindowClosesOnSuccessAndComesBackOnFailure) {
    {
        // Kept in its own scope, because success releases the shared controller and this reference
        // must not be used afterwards. orderOut hides the window before the send.
        auto& invite = ConnectInviteFriendsWindowController::sharedInviteWindowController();
        invite.showWindow(nullptr);
        invite.invite("Jun Park", "jun@mail.lumiq.example");
        invite.window()->orderOut(nullptr);
        invite.sendInvites(nullptr);
    }
    // Success while hidden releases the shared controller itself, not just its window.
    ASSERT_TRUE(waitFor([] {
        return !ConnectInviteFriendsWindowController::sharedInviteWindowControllerExists();
    }));
    EXPECT_EQ(service.invitationsSent(), (std::vector<std::string>{"jun@mail.lumiq.example"}));

    // The next request makes a fresh window with one empty row.
    auto& again = ConnectInviteFriendsWindowController::sharedInviteWindowController();
    again.showWindow(nullptr);
    ASSERT_EQ(again.rows().size(), 1u);
    // The new controller does not keep the earlier invitee.
    EXPECT_EQ(again.invitees()[0], (std::pair<std::string, std::string>{"", ""}));
    // The simulated service refuses this address as nonexistent, so this send fails.
    again.invite("Pat Lee", "pat@nowhere.invalid");
    again.window()->orderOut(nullptr);
    again.sendInvites(nullptr);
    ASSERT_TRUE(waitFor([&] { return again.currentPageName() == "failed"; }));
    // The failure reorders the hidden window to the front on the failed page.
    EXPECT_TRUE(again.window()->isVisible());
    EXPECT_EQ(again.failedMessage()->stringValue(), "The address pat@nowhere.invalid does not exist.");
}
