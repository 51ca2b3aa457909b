#include "app/base/Hub.h"
#include "app/base/SheetsTracker.h"
#include "app/contacts/ContactEditorController.h"
#include "app/contacts/ContactOperations.h"
#include "app/SmallDisk.h"
#include "app/contacts/ContactContentController.h"
#include "app/core/SignInTestSupport.h"
#include "app/preferences/NewAccountSheet.h"
#include "app/messaging/IMWindowController.h"
#include "app/pab/PabContactEditorController.h"
#include "app/pab/PabContactListController.h"
#include "app/pab/PabContactOperations.h"
#include "app/preferences/PrefsAccountSheetController.h"
#include "app/preferences/PrefsAccountsController.h"
#include "app/preferences/PrefsWindowController.h"
#include "engine/AccountService.h"
#include "engine/OVIMService.h"
#include "engine/OVContactManager.h"
#include "engine/PhoneService.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Application.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Window.h"
#include "support/Notifications.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace app_test;

namespace {

constexpr const char* kInvalid = "Invalid entry. Please change the highlighted field.";
constexpr const char* kNickMissing = "Nickname field cannot be empty, please enter a value.";
constexpr const char* kSoftphoneMissing = "Softphone field cannot be empty, please enter a value.";
constexpr const char* kCantApply = "Changes to this contact could not be applied.";

using Editor = PabContactEditorController;

// The demo user with the personal address book, signed in: her Contacts tab is the book's list
// and her calling account holds the book.
class PabContactEditorTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        signInAsFiona();
    }
    void TearDown() override {
        Editor::cleanup();
        Editor::setDefaultGroup("");
        SignInTest::TearDown();
    }
    void signInAsFiona() {
        launch();
        signIn("fiona", "foxglove");
        letTheEngineAnswer();
        runFor(1);
        settle();
        ASSERT_EQ(view(), "mainView");
        ASSERT_NE(PabContactListController::sharedController(), nullptr);
    }
    // A new start of the program, signed in again by hand.
    void restart() {
        Editor::cleanup();
        startOver();
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        signInAsFiona();
    }
    static std::shared_ptr<PhoneService> phone() { return engine().phoneService(); }
    static std::shared_ptr<OVContactManager> manager() { return phone()->getContactManager(); }
    static std::shared_ptr<OVAccount> book() {
        return phone()->getAccountService()->sopiPabGabAccount();
    }
    static std::shared_ptr<OVEntity> find(std::string_view name) {
        for (const auto& c : manager()->allContacts())
            if (c->displayName() == name)
                return c;
        for (const auto& g : manager()->getVeyraRoot()->entitiesAll())
            if (g->displayName() == name)
                return g;
        return nullptr;
    }
    static std::vector<std::string> groupsOf(const OVEntity& contact) {
        std::vector<std::string> out;
        for (const auto& parent : contact.parentEntities())
            out.push_back(parent->displayName());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string value(const OVEntity& contact, std::string_view field) {
        const auto f = contact.getFieldByName(field);
        return f ? f->valueStr() : "<none>";
    }
    static int typeOf(const OVEntity& contact, std::string_view field) {
        const auto f = contact.getFieldByName(field);
        return f ? f->type() : -1;
    }
    static Editor& editor() {
        const auto& open = Editor::openControllers();
        EXPECT_FALSE(open.empty());
        return *open.back();
    }
    // The sheet on the editor's window, as "caption | text".
    static std::string sheet(Editor& e = editor()) {
        platform::Alert* alert = e.shownAlert();
        if (!alert || e.window().attachedSheet() != static_cast<platform::Window*>(alert->window()))
            return "";
        return alert->messageText() + " | " + alert->informativeText();
    }
    void pressSheetButton(Editor& e = editor()) {
        platform::Alert* alert = e.shownAlert();
        ASSERT_NE(alert, nullptr);
        alert->pressButtonForTesting(0);
        settle();
    }
    static bool focused(Editor& e, platform::TextField& field) {
        return field.currentEditor() && e.window().firstResponder() == field.currentEditor();
    }
    // The add-contact button beside the list's filter, clicked.
    void clickAddContact() {
        auto* button = PabContactListController::sharedController()->addNewContactButton();
        ASSERT_NE(button, nullptr);
        click(*button);
        settle();
    }
    // The group pull-down opened and the group chosen.
    static void chooseGroup(Editor& e, std::string_view name) {
        auto& menu = *e.groupsPopUp().menu();
        e.menuNeedsUpdate(menu);
        for (long i = 0; i < menu.numberOfItems(); ++i)
            if (menu.itemAtIndex(i)->title() == name) {
                menu.performActionForItemAtIndex(i);
                return;
            }
        ADD_FAILURE() << "no group " << name;
    }
    static std::string groupTitle(Editor& e) {
        return e.groupsPopUp().menu()->itemAtIndex(0)->title();
    }
    static bool closed(const std::shared_ptr<OVEntity>& contact) {
        return Editor::findControllerForContact(contact) == nullptr;
    }
};

TEST_F(PabContactEditorTest, ANewContactIsTypedInSavedIntoItsGroupAndKeptOverARestart) {
    auto& posted = recordNotifications({ContactAddNewNotification});
    clickAddContact();
    ASSERT_EQ(Editor::openControllers().size(), 1u);
    auto& e = editor();
    EXPECT_TRUE(e.window().isVisible());
    EXPECT_EQ(e.window().title(), "Contact");
    EXPECT_TRUE(e.isNewContact());
    // A new contact shows its availability unless told otherwise, and goes into the first
    // group of the book unless another is chosen.
    EXPECT_EQ(e.showAvailabilityCheckBox().state(), platform::OnState);
    EXPECT_EQ(groupTitle(e), "Book club");
    EXPECT_FALSE(e.avatarButton().isEnabled());
    EXPECT_TRUE(e.okButton().isEnabled());

    typeInto(e.nickNameField(), "Zoë Ångström");
    typeInto(e.firstNameField(), "Zoë");
    typeInto(e.softphoneField(), "zoe@sip.lumiq.example");
    typeInto(e.mobileNumField(), " +1 (555) 010-7788 ");
    typeInto(e.emailField(), "zoe@example.org");
    chooseGroup(e, "Family");
    EXPECT_EQ(groupTitle(e), "Family");
    const auto made = e.contact();
    click(e.okButton());
    settle();
    EXPECT_TRUE(Editor::openControllers().empty());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(postedUserInfo()[0][std::string(NewContact)].object(),
              std::static_pointer_cast<platform::Object>(made));

    const auto check = [&](const char* when) {
        auto zoe = find("Zoë Ångström");
        ASSERT_NE(zoe, nullptr) << when;
        EXPECT_EQ(groupsOf(*zoe), std::vector<std::string>{"Family"}) << when;
        EXPECT_EQ(zoe->provider(), book()->providerId()) << when;
        EXPECT_EQ(value(*zoe, OVField::fieldFirstName), "Zoë") << when;
        EXPECT_EQ(value(*zoe, OVField::fieldLastName), "<none>") << when;
        EXPECT_EQ(value(*zoe, OVField::fieldMobileNum), "+1 (555) 010-7788") << when;
        EXPECT_EQ(typeOf(*zoe, OVField::fieldMobileNum),
                  OVField::fieldTypeVoiceVideo | OVField::fieldTypeSMS)
            << when;
        EXPECT_EQ(value(*zoe, OVField::fieldGuid), "Zoë Ångström") << when;
        EXPECT_EQ(value(*zoe, "Show Availability"), "true") << when;
        EXPECT_EQ(value(*zoe, OVField::fieldSoftphone), "zoe@sip.lumiq.example") << when;
        EXPECT_EQ(typeOf(*zoe, OVField::fieldSoftphone),
                  OVField::fieldTypeVoiceVideo | OVField::fieldTypeIM | OVField::fieldTypePresence |
                      OVField::fieldTypePrimaryCall)
            << when;
        const auto call = zoe->getPrimary(OVField::fieldPrimaryTypeCall);
        const auto presence = zoe->getPrimary(OVField::fieldPrimaryTypePresence);
        ASSERT_TRUE(call && presence) << when;
        EXPECT_EQ(call->name(), OVField::fieldSoftphone) << when;
        EXPECT_EQ(presence->name(), OVField::fieldSoftphone) << when;
    };
    check("saved");
    restart();
    check("after a restart");

    // Opened again it is a contact of the book, shown as saved.
    const auto zoe = find("Zoë Ångström");
    ASSERT_NE(Editor::showEditor(zoe), nullptr);
    auto& again = editor();
    EXPECT_FALSE(again.isNewContact());
    EXPECT_EQ(again.nickNameField().stringValue(), "Zoë Ångström");
    EXPECT_EQ(again.displayNameField().stringValue(), "Zoë Ångström");
    EXPECT_EQ(again.softphoneField().stringValue(), "zoe@sip.lumiq.example");
    EXPECT_EQ(again.mobileNumField().stringValue(), "+1 (555) 010-7788");
    EXPECT_EQ(again.lastNameField().stringValue(), "");
    EXPECT_EQ(again.showAvailabilityCheckBox().state(), platform::OnState);
    EXPECT_EQ(groupTitle(again), "Family");
    // Cancel leaves an existing contact as it is.
    click(again.cancelButton());
    settle();
    EXPECT_TRUE(Editor::openControllers().empty());
    EXPECT_NE(find("Zoë Ångström"), nullptr);
}

// Tab goes down the whole form and on through "Show Availability", Cancel, OK and the group,
// round to the nickname, and Shift+Tab back the same way; what is typed goes to the control
// that has the keyboard.
TEST_F(PabContactEditorTest, TabGoesRoundTheWholeFormAndShiftTabBack) {
    clickAddContact();
    auto& e = editor();
    ASSERT_TRUE(e.window().isKeyWindow());
    const auto holder = [&]() -> platform::View* {
        auto* responder = e.window().firstResponder();
        for (platform::TextField* field :
             {&e.nickNameField(), &e.firstNameField(), &e.lastNameField(), &e.softphoneField(),
              &e.emailField(), &e.businessNumField(), &e.homeNumField(), &e.mobileNumField(),
              &e.pagerNumField(), &e.faxNumField()})
            if (field->currentEditor() && responder == field->currentEditor())
                return field;
        return dynamic_cast<platform::View*>(responder);
    };
    const std::vector<platform::View*> loop{
        &e.nickNameField(),    &e.firstNameField(),          &e.lastNameField(),
        &e.softphoneField(),   &e.emailField(),              &e.businessNumField(),
        &e.homeNumField(),     &e.mobileNumField(),          &e.pagerNumField(),
        &e.faxNumField(),      &e.showAvailabilityCheckBox(), &e.cancelButton(),
        &e.okButton(),         &e.groupsPopUp()};
    ASSERT_EQ(holder(), loop.front());
    for (std::size_t step = 1; step <= loop.size(); ++step) {
        screen->key(U'\t');
        EXPECT_EQ(holder(), loop[step % loop.size()]) << "Tab " << step;
    }
    for (std::size_t step = loop.size(); step-- > 0;) {
        screen->key(U'\t', platform::ShiftKeyMask);
        EXPECT_EQ(holder(), loop[step]) << "Shift+Tab to stop " << step;
    }

    // Letters go to the field Tab reached; Space flips the check box that has the keyboard.
    screen->key(U'\t');
    screen->typeText("Zoë");
    EXPECT_EQ(e.firstNameField().stringValue(), "Zoë");
    EXPECT_EQ(e.nickNameField().stringValue(), "");
    while (holder() != &e.showAvailabilityCheckBox() && holder() != loop.front())
        screen->key(U'\t');
    ASSERT_EQ(holder(), &e.showAvailabilityCheckBox());
    screen->key(U' ');
    EXPECT_EQ(e.showAvailabilityCheckBox().state(), platform::OffState);
    EXPECT_TRUE(e.window().isVisible());
}

TEST_F(PabContactEditorTest, EachFieldIsCheckedInOrderAndTheFirstWrongOneGetsTheKeyboard) {
    // Each case is typed into a contact's editor; a value that passes lets the check run on to
    // a fax number that does not, so the fax field's complaint shows it passed.
    struct Case {
        const char* what;
        platform::TextField& (Editor::*field)() const;
        const char* typed;
        const char* message; // nullptr: the value passes
        platform::TextField& (Editor::*focus)() const;
    };
    const Case cases[] = {
        {"nickname with parentheses", &Editor::nickNameField, "Ann (work)", nullptr, nullptr},
        {"nickname in other scripts", &Editor::nickNameField, "Zoë Łukasz 山田 ٣", nullptr,
         nullptr},
        {"nickname of blanks", &Editor::nickNameField, "   ", kNickMissing, &Editor::nickNameField},
        {"nickname with a slash", &Editor::nickNameField, "Ann/Bob", kInvalid,
         &Editor::nickNameField},
        {"first name with parentheses", &Editor::firstNameField, "Ann (x)", kInvalid,
         &Editor::firstNameField},
        {"first name with an apostrophe", &Editor::firstNameField, "O'Brien", kInvalid,
         &Editor::firstNameField},
        {"first name with combining marks", &Editor::firstNameField, "Zoe\u0308", nullptr, nullptr},
        {"last name with @.-_", &Editor::lastNameField, "Smith-Jones_2@x.y", nullptr, nullptr},
        {"empty softphone", &Editor::softphoneField, "", kSoftphoneMissing,
         &Editor::softphoneField},
        {"softphone with a port", &Editor::softphoneField, "sip:jonas@sip.lumiq.example:5060",
         nullptr, nullptr},
        {"softphone with a blank", &Editor::softphoneField, "jo nas@x", kInvalid,
         &Editor::softphoneField},
        {"e-mail without a dot in its domain", &Editor::emailField, "ann@example",
         "ann@example : Email format invalid, please re-enter.", &Editor::emailField},
        {"empty e-mail", &Editor::emailField, "", nullptr, nullptr},
        {"e-mail in other scripts", &Editor::emailField, "zoë@exämple.de", nullptr, nullptr},
        {"business number written out", &Editor::businessNumField, "+1 (555) 010-7788", nullptr,
         nullptr},
        {"home number with letters", &Editor::homeNumField, "555-CALL", kInvalid,
         &Editor::homeNumField},
        {"mobile number of digits, @ and dots", &Editor::mobileNumField, "12@3.4", nullptr,
         nullptr},
        {"pager number in Arabic-Indic digits", &Editor::pagerNumField, "١٢٣٤", nullptr, nullptr},
        {"fax number with a letter", &Editor::faxNumField, "555x", kInvalid, &Editor::faxNumField},
    };
    const auto jonas = find("Jonas Berg");
    ASSERT_NE(jonas, nullptr);
    for (const auto& c : cases) {
        auto* e = Editor::showEditor(jonas);
        ASSERT_NE(e, nullptr) << c.what;
        typeInto((e->*c.field)(), c.typed);
        if (c.field != &Editor::faxNumField)
            typeInto(e->faxNumField(), "fax me");
        click(e->okButton());
        settle();
        ASSERT_EQ(Editor::openControllers().size(), 1u) << c.what;
        const std::string expected = c.message ? c.message : kInvalid;
        EXPECT_EQ(sheet(*e), "Warning | " + expected) << c.what;
        EXPECT_TRUE(focused(*e, (e->*(c.message ? c.focus : &Editor::faxNumField))())) << c.what;
        pressSheetButton(*e);
        // The warning changes nothing: the editor is still open, the contact as it was.
        EXPECT_EQ(Editor::openControllers().size(), 1u) << c.what;
        EXPECT_EQ(jonas->displayName(), "Jonas Berg") << c.what;
        click(e->cancelButton());
        settle();
        EXPECT_TRUE(Editor::openControllers().empty()) << c.what;
    }

    // With the softphone empty and the nickname wrong, only the nickname is spoken of.
    auto* e = Editor::showEditor(jonas);
    ASSERT_NE(e, nullptr);
    typeInto(e->softphoneField(), "");
    typeInto(e->nickNameField(), "Jonas!");
    click(e->okButton());
    settle();
    EXPECT_EQ(sheet(*e), std::string("Warning | ") + kInvalid);
    EXPECT_TRUE(focused(*e, e->nickNameField()));
}

TEST_F(PabContactEditorTest, SavingAnExistingContactMovesItAndKeepsTypesAndAlertFlags) {
    const auto jonas = find("Jonas Berg");
    ASSERT_NE(jonas, nullptr);
    ASSERT_EQ(groupsOf(*jonas), std::vector<std::string>{"Friends"});
    jonas->updateField("Show Availability", std::string(OVField::fieldValueTrue),
                       OVField::fieldTypeMetaData);
    jonas->updateField(std::string(OVField::fieldAlertEnabled),
                       std::string(OVField::fieldValueTrue), OVField::fieldTypeMetaData);
    jonas->saveCommand();
    const auto softphoneAt = [](const OVEntity& contact) {
        const auto& list = contact.fields();
        return std::find_if(list.begin(), list.end(),
                            [](const auto& f) { return f->name() == OVField::fieldSoftphone; }) -
               list.begin();
    };
    const auto lastField = [](const OVEntity& contact) {
        return static_cast<long>(contact.fields().size()) - 1;
    };

    // Another host for the same user, availability shown: the field keeps its place.
    auto* e = Editor::showEditor(jonas);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->isNewContact());
    EXPECT_EQ(e->showAvailabilityCheckBox().state(), platform::OnState);
    EXPECT_EQ(groupTitle(*e), "Friends");
    EXPECT_EQ(e->softphoneField().stringValue(), "jonas@sip.lumiq.example");
    const auto before = softphoneAt(*jonas);
    ASSERT_LT(before, lastField(*jonas));
    typeInto(e->softphoneField(), "jonas@sip2.lumiq.example");
    click(e->okButton());
    settle();
    ASSERT_TRUE(closed(jonas));
    EXPECT_EQ(value(*jonas, OVField::fieldSoftphone), "jonas@sip2.lumiq.example");
    EXPECT_EQ(softphoneAt(*jonas), before);

    // Availability unchecked, the last name cleared, moved to Work: off the alert list, the
    // softphone address off presence, out of Friends.
    e = Editor::showEditor(jonas);
    ASSERT_NE(e, nullptr);
    typeInto(e->lastNameField(), "");
    click(e->showAvailabilityCheckBox());
    chooseGroup(*e, "Work");
    click(e->okButton());
    settle();
    ASSERT_TRUE(closed(jonas));
    const auto check = [&](const std::shared_ptr<OVEntity>& contact, const char* when) {
        ASSERT_NE(contact, nullptr) << when;
        EXPECT_EQ(groupsOf(*contact), std::vector<std::string>{"Work"}) << when;
        EXPECT_EQ(value(*contact, OVField::fieldLastName), "<none>") << when;
        EXPECT_EQ(value(*contact, OVField::fieldSoftphone), "jonas@sip2.lumiq.example") << when;
        EXPECT_EQ(typeOf(*contact, OVField::fieldSoftphone), OVField::fieldTypeVoiceVideo |
                                                                 OVField::fieldTypeIM |
                                                                 OVField::fieldTypePrimaryCall)
            << when;
        EXPECT_EQ(value(*contact, "Show Availability"), "false") << when;
        EXPECT_EQ(value(*contact, OVField::fieldAlertEnabled), "false") << when;
        EXPECT_EQ(value(*contact, OVField::fieldAlertIsPersistent), "false") << when;
        // Presence is not watched on the softphone address now; calls still go to it.
        const auto presence = contact->getPrimary(OVField::fieldPrimaryTypePresence);
        EXPECT_TRUE(!presence || presence->name() != OVField::fieldSoftphone) << when;
        const auto call = contact->getPrimary(OVField::fieldPrimaryTypeCall);
        ASSERT_NE(call, nullptr) << when;
        EXPECT_EQ(call->name(), OVField::fieldSoftphone) << when;
    };
    check(jonas, "saved");
    EXPECT_FALSE(find("Friends")->entitiesAll().empty());
    restart();
    check(find("Jonas Berg"), "after a restart");

    // Another user with availability shown again: the old address goes before the new one
    // comes, so it is written at the end, and presence is watched on it.
    const auto again = find("Jonas Berg");
    e = Editor::showEditor(again);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->showAvailabilityCheckBox().state(), platform::OffState);
    click(e->showAvailabilityCheckBox());
    typeInto(e->softphoneField(), "jonas.berg@sip.lumiq.example");
    click(e->okButton());
    settle();
    EXPECT_EQ(value(*again, OVField::fieldSoftphone), "jonas.berg@sip.lumiq.example");
    EXPECT_EQ(softphoneAt(*again), lastField(*again));
    EXPECT_EQ(value(*again, "Show Availability"), "true");
    EXPECT_EQ(again->getPrimary(OVField::fieldPrimaryTypePresence)->name(),
              OVField::fieldSoftphone);
}

TEST_F(PabContactEditorTest, ASavedContactLeavesEveryHolderByNameGroupOrNot) {
    // Jonas is in Friends and also held by an entity that is no group; the user moves him to
    // Work: whatever holds him under a name not chosen lets him go.
    const auto jonas = find("Jonas Berg");
    ASSERT_NE(jonas, nullptr);
    const auto holder = manager()->createLogicalEntityWithFields(
        {{std::string(OVField::fieldDisplayName), "Team"}});
    holder->addEntity(jonas);
    ASSERT_EQ(groupsOf(*jonas), (std::vector<std::string>{"Friends", "Team"}));
    auto* e = Editor::showEditor(jonas);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(groupTitle(*e), "Friends") << "only groups are offered";
    chooseGroup(*e, "Work");
    click(e->okButton());
    settle();
    ASSERT_TRUE(closed(jonas));
    EXPECT_EQ(groupsOf(*jonas), std::vector<std::string>{"Work"});
    EXPECT_TRUE(holder->entitiesAll().empty());
}

TEST_F(PabContactEditorTest, EditorsCascadeAndAreFoundByTheirContactOrAddress) {
    const auto jonas = find("Jonas Berg");
    const auto lena = find("Lena Novak");
    ASSERT_TRUE(jonas && lena);
    auto* first = Editor::showEditor(jonas);
    auto* second = Editor::showEditor(lena);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first, second);
    const auto a = first->window().frame();
    const auto b = second->window().frame();
    EXPECT_EQ(b.minX(), a.minX() + 20);
    EXPECT_EQ(b.maxY(), a.maxY() - 20);

    // Asking again for a contact brings its editor forward instead of a second one.
    EXPECT_EQ(Editor::showEditor(jonas), first);
    EXPECT_EQ(Editor::openControllers().size(), 2u);
    EXPECT_TRUE(first->window().isKeyWindow());
    // An address with its scheme and port finds the editor showing it as user@host.
    struct Case {
        const char* address;
        PabContactEditorController* found;
    } cases[] = {
        {"sip:lena@sip.lumiq.example:5060", second},
        {"jonas@sip.lumiq.example", first},
        {"sip:nobody@sip.lumiq.example", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::findControllerForAddress(c.address), c.found) << c.address;
    EXPECT_TRUE(Editor::doesAdding("sip:lena@sip.lumiq.example:5060"));
    EXPECT_TRUE(second->window().isKeyWindow());

    // Another entity for the same person (of the same display name), or, for a contact
    // without addresses, the editor of one without addresses either, is the one to come
    // forward.
    clickAddContact();
    ASSERT_EQ(Editor::openControllers().size(), 3u);
    auto* blank = &editor();
    const auto made = [](const char* name, const char* softphone) {
        std::vector<std::pair<std::string, std::string>> fields{
            {std::string(OVField::fieldDisplayName), name}};
        if (*softphone)
            fields.emplace_back(std::string(OVField::fieldSoftphone), softphone);
        return manager()->createLogicalEntityWithFields(fields);
    };
    struct Named {
        const char* what;
        std::shared_ptr<OVEntity> contact;
        PabContactEditorController* found;
    } named[] = {
        {"the same name, another address", made("Jonas Berg", "jb@other.example"), first},
        {"the same name, no address", made("Lena Novak", ""), second},
        {"another name with an address", made("Nobody", "nobody@sip.lumiq.example"), nullptr},
        {"another name without an address", made("Nobody", ""), blank},
    };
    for (const auto& c : named) {
        EXPECT_EQ(Editor::findControllerForContact(c.contact), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(Editor::showEditor(c.contact), c.found) << c.what;
            EXPECT_TRUE(c.found->window().isKeyWindow()) << c.what;
        }
    }
    EXPECT_EQ(Editor::openControllers().size(), 3u);
    click(blank->cancelButton());

    // Once every editor has closed the next one opens where its layout puts it.
    click(first->cancelButton());
    click(second->cancelButton());
    settle();
    ASSERT_TRUE(Editor::openControllers().empty());
    auto* third = Editor::showEditor(lena);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->window().frame(), a);
}

TEST_F(PabContactEditorTest, TheWarningSheetCancelsTheEditorUnlessTheProgramEndsIt) {
    // The book's account goes down under a new contact's editor: OK is disabled and the
    // warning shows; how the sheet ends decides whether the editor goes.
    struct Case {
        const char* what;
        int returnCode;
        bool cancels;
    } cases[] = {
        {"the user presses OK", 1000, true},
        {"every sheet is closed", platform::RunStoppedResponse, true},
        {"the program ends it", 0, false},
    };
    for (const auto& c : cases) {
        book()->applyStatus(OVAccount::statusEnabled);
        settle();
        clickAddContact();
        ASSERT_EQ(Editor::openControllers().size(), 1u) << c.what;
        auto& e = editor();
        typeInto(e.nickNameField(), "Temp");
        book()->applyStatus(OVAccount::statusFailed);
        settle();
        EXPECT_FALSE(e.okButton().isEnabled()) << c.what;
        EXPECT_EQ(sheet(e), std::string("Warning | ") + kCantApply) << c.what;
        EXPECT_TRUE(e.alertUp()) << c.what;
        // The sheet is one SheetsTracker knows: closing every sheet ends it "stopped".
        if (c.returnCode == platform::RunStoppedResponse)
            SheetsTracker::sharedController().closeAllSheets();
        else
            platform::Application::sharedApplication().endSheet(*e.window().attachedSheet(),
                                                                c.returnCode);
        settle();
        EXPECT_EQ(Editor::openControllers().empty(), c.cancels) << c.what;
        EXPECT_EQ(find("Temp"), nullptr) << c.what;
        if (!c.cancels) {
            EXPECT_FALSE(e.alertUp()) << c.what;
            // OK while the book may not be edited (the button is disabled, so the program
            // asks) warns again and saves nothing.
            e.okClick();
            settle();
            EXPECT_EQ(sheet(e), std::string("Warning | ") + kCantApply) << c.what;
            pressSheetButton(e);
            EXPECT_TRUE(Editor::openControllers().empty()) << c.what;
        }
    }
}

TEST_F(PabContactEditorTest, AContactMovedBehindItsEditorIsNotSavedOverTheMove) {
    const auto ruby = find("Ruby Fox");
    ASSERT_NE(ruby, nullptr);
    auto* e = Editor::showEditor(ruby);
    ASSERT_NE(e, nullptr);
    typeInto(e->nickNameField(), "Ruby R. Fox");
    // Dragged out of her first group in the list meanwhile.
    ASSERT_FALSE(manager()->moveContacts({ruby}, ruby->parentEntities().front(), find("Work")));
    runFor(0.2);
    settle();
    EXPECT_EQ(sheet(*e), std::string("Warning | ") + kCantApply);
    pressSheetButton(*e);
    EXPECT_TRUE(Editor::openControllers().empty());
    EXPECT_EQ(ruby->displayName(), "Ruby Fox");
}

TEST_F(PabContactEditorTest, AChosenGroupIsTheNextNewContactsAndAGroupAttachedByItsCreatorWins) {
    clickAddContact();
    auto& first = editor();
    chooseGroup(first, "Work");
    click(first.cancelButton());
    settle();
    ASSERT_TRUE(Editor::openControllers().empty());
    EXPECT_EQ(Editor::defaultGroup(), "Work");

    // The next new contact starts in that group; one made for a group (and an address)
    // starts in that one.
    clickAddContact();
    EXPECT_EQ(groupTitle(editor()), "Work");
    click(editor().cancelButton());
    settle();
    auto* e = Editor::showEditor(nullptr, {"", "sip:nina@sip.lumiq.example:5060",
                                           std::string(OVField::fieldSoftphone), "Family"});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(groupTitle(*e), "Family");
    EXPECT_EQ(e->nickNameField().stringValue(), "nina");
    EXPECT_EQ(e->softphoneField().stringValue(), "nina@sip.lumiq.example");
    // Asked again for the same address, the open editor comes forward.
    PabContactEditorPrefill again;
    again.address = "nina@sip.lumiq.example";
    EXPECT_EQ(Editor::showEditor(nullptr, again), e);
    click(e->okButton());
    settle();
    const auto nina = find("nina");
    ASSERT_NE(nina, nullptr);
    EXPECT_EQ(groupsOf(*nina), std::vector<std::string>{"Family"});

    // A group chosen and then renamed behind the editor is made again under the chosen name.
    clickAddContact();
    auto& renamed = editor();
    chooseGroup(renamed, "Work");
    ASSERT_FALSE(manager()->renameGroup(find("Work"), "Office"));
    typeInto(renamed.nickNameField(), "Wanda");
    typeInto(renamed.softphoneField(), "wanda@sip.lumiq.example");
    click(renamed.okButton());
    settle();
    const auto wanda = find("Wanda");
    ASSERT_NE(wanda, nullptr);
    EXPECT_EQ(groupsOf(*wanda), std::vector<std::string>{"Work"});
    EXPECT_NE(find("Office"), nullptr);

    // A new contact in a book without groups it may join goes into the fallback group, made
    // in the book's provider.
    for (const auto& group : std::vector(manager()->getVeyraRoot()->entitiesAll()))
        group->setReadOnly(true);
    clickAddContact();
    auto& lone = editor();
    EXPECT_EQ(groupTitle(lone), "Others");
    typeInto(lone.nickNameField(), "Lone");
    typeInto(lone.softphoneField(), "lone@sip.lumiq.example");
    click(lone.okButton());
    settle();
    const auto made = find("Lone");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->parentEntities().size(), 1u);
    const auto fallback = made->parentEntities().front();
    EXPECT_EQ(fallback->displayName(), "Others");
    EXPECT_FALSE(fallback->isReadOnly());
    EXPECT_EQ(fallback->provider(), book()->providerId());
}

TEST_F(PabContactEditorTest, AtShutdownANewContactIsDroppedAndAnExistingOneLeftAsItWas) {
    clickAddContact();
    const auto made = editor().contact();
    typeInto(editor().nickNameField(), "Never Saved");
    const auto jonas = find("Jonas Berg");
    auto* e = Editor::showEditor(jonas);
    ASSERT_NE(e, nullptr);
    typeInto(e->nickNameField(), "Changed");
    Editor::cleanup();
    settle();
    EXPECT_TRUE(Editor::openControllers().empty());
    EXPECT_EQ(find("Never Saved"), nullptr);
    EXPECT_TRUE(made->parentEntities().empty());
    EXPECT_EQ(jonas->displayName(), "Jonas Berg");
    restart();
    EXPECT_NE(find("Jonas Berg"), nullptr);
    EXPECT_EQ(find("Changed"), nullptr);
}

TEST_F(PabContactEditorTest, EveryPlaceThatAddsOrEditsAContactOpensTheBooksEditor) {
    // History's and the Directory's "add to contacts", a chat's Add Contact, the contact menus'
    // edit and add-to-group.
    hub::addPartyToContacts("Bob Stone", "sip:bob@sip.lumiq.example", OVField::fieldSoftphone);
    settle();
    ASSERT_EQ(Editor::openControllers().size(), 1u);
    EXPECT_EQ(editor().nickNameField().stringValue(), "Bob Stone");
    EXPECT_EQ(editor().softphoneField().stringValue(), "bob@sip.lumiq.example");
    EXPECT_TRUE(editor().isNewContact());
    // The same party again: the open editor, not a second one.
    hub::addPartyToContacts("", "bob@sip.lumiq.example", OVField::fieldSoftphone);
    EXPECT_EQ(Editor::openControllers().size(), 1u);

    // A chat's Add Contact, clicked: the book's editor on the chat's address; a second click
    // brings it forward.
    phone()->getIMService()->newIMSession("sip:yuri@sip.lumiq.example", false, false);
    runFor(0.1);
    settle();
    IMWindowController* chat = nullptr;
    for (const auto& object : controller().imWindowControllers())
        if (auto* c = dynamic_cast<IMWindowController*>(object.get()))
            chat = c;
    ASSERT_NE(chat, nullptr);
    chat->window()->makeKeyAndOrderFront(nullptr);
    settle();
    ASSERT_FALSE(chat->addContactButton()->isHidden());
    ASSERT_TRUE(chat->addContactButton()->isEnabled()) << "the book's account is up";
    for (int i = 0; i < 2; ++i) {
        click(*chat->addContactButton());
        settle();
        ASSERT_EQ(Editor::openControllers().size(), 2u);
        EXPECT_EQ(editor().softphoneField().stringValue(), "yuri@sip.lumiq.example");
        EXPECT_TRUE(editor().isNewContact());
        chat->window()->makeKeyAndOrderFront(nullptr);
        settle();
    }

    const auto jonas = find("Jonas Berg");
    hub::editContact(jonas);
    ContactOperations::instance().editContact(jonas);
    ContactOperations::instance().addNewContactToGroup(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Work"))));
    settle();
    ASSERT_EQ(Editor::openControllers().size(), 4u);
    EXPECT_EQ(Editor::openControllers()[2]->contact(), jonas);
    EXPECT_EQ(groupTitle(*Editor::openControllers()[3]), "Work");
    // The ordinary editor never opens while the book is in use, nor one on a group.
    EXPECT_TRUE(ContactEditorController::openControllers().empty());
    hub::editContact(find("Family"));
    EXPECT_EQ(Editor::openControllers().size(), 4u);
}

} // namespace

// While the book may not be edited (its account down), an editor already open on a contact,
// or on an address, still comes forward when asked again; nothing new opens.
TEST_F(PabContactEditorTest, AnOpenEditorComesForwardWhileEditingIsRefused) {
    const auto jonas = find("Jonas Berg");
    ASSERT_NE(jonas, nullptr);
    ContactOperations::instance().editContact(jonas);
    hub::addPartyToContacts("Bob Stone", "sip:bob@sip.lumiq.example", OVField::fieldSoftphone);
    settle();
    ASSERT_EQ(Editor::openControllers().size(), 2u);
    auto& jonasEditor = *Editor::findControllerForContact(jonas);
    auto& bobEditor = *Editor::findControllerForAddress("sip:bob@sip.lumiq.example");

    book()->applyStatus(OVAccount::statusFailed);
    settle();
    ASSERT_FALSE(PabContactListController::sharedController()->canAddOrEditContact());
    const auto key = [] { return platform::Application::sharedApplication().keyWindow(); };
    struct Case {
        const char* what;
        std::function<void()> ask;
        Editor& expected;
    } cases[] = {
        {"the contact edited again", [&] { ContactOperations::instance().editContact(jonas); },
         jonasEditor},
        {"the party added again",
         [] { hub::addPartyToContacts("", "bob@sip.lumiq.example", OVField::fieldSoftphone); },
         bobEditor},
    };
    for (const auto& c : cases) {
        window().makeKeyAndOrderFront(nullptr);
        settle();
        ASSERT_EQ(key(), &window()) << c.what;
        c.ask();
        settle();
        // The editor, or the sheet it waits for, has the keyboard.
        auto& editor = c.expected.window();
        EXPECT_TRUE(key() == &editor || (key() && key() == editor.attachedSheet())) << c.what;
        EXPECT_EQ(Editor::openControllers().size(), 2u) << c.what;
    }
    // A contact without an editor gets none.
    ContactOperations::instance().editContact(find("Lena Novak"));
    hub::addPartyToContacts("", "sip:zed@sip.lumiq.example", OVField::fieldSoftphone);
    settle();
    EXPECT_EQ(Editor::openControllers().size(), 2u);
}

TEST_F(PabContactEditorTest, SavingAContactEndsNoSheetOfAnotherWindow) {
    // A new account is being set up in the Preferences window when a contact is saved: its
    // sheet stays, and so does the account it is adding.
    auto& preferences = PrefsWindowController::sharedPreferncesWindowController();
    const auto pane = beginNewSipAccount(*screen);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->editor().isShowing());
    platform::Window* accountSheet = preferences.window()->attachedSheet();
    ASSERT_NE(accountSheet, nullptr);
    const auto accounts = phone()->getAccountService()->accounts().size();

    struct Case {
        const char* what;
        std::function<void()> save;
        const char* saved;
    } cases[] = {
        {"the book's editor",
         [&] {
             clickAddContact();
             typeInto(editor().nickNameField(), "Nell Park");
             typeInto(editor().softphoneField(), "nell@sip.lumiq.example");
             click(editor().okButton());
         },
         "Nell Park"},
        {"the contact editor",
         [&] {
             auto opened = ContactEditorController::openForContact(find("Jonas Berg"));
             ASSERT_NE(opened, nullptr);
             typeInto(opened->sources().front()->firstNameField(), "Jonny");
             click(opened->okButton());
         },
         "Jonas Berg"},
    };
    for (const auto& c : cases) {
        c.save();
        settle();
        EXPECT_TRUE(Editor::openControllers().empty()) << c.what;
        EXPECT_TRUE(ContactEditorController::openControllers().empty()) << c.what;
        EXPECT_NE(find(c.saved), nullptr) << c.what;
        EXPECT_EQ(preferences.window()->attachedSheet(), accountSheet) << c.what;
        EXPECT_TRUE(pane->editor().isShowing()) << c.what;
        EXPECT_EQ(phone()->getAccountService()->accounts().size(), accounts) << c.what;
    }
    EXPECT_EQ(value(*find("Jonas Berg"), OVField::fieldFirstName), "Jonny");
}

TEST_F(PabContactEditorTest, ASaveTheFullDiskRefusesIsToldAndWhatWasTypedStays) {
    SmallDisk disk(tmp / "data", 16u << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here: " << disk.error();
    // The program starts again with its data on the small disk. Its settings cannot be saved
    // either while the disk is full: that notice is answered as it comes.
    platform::Alert::setPresentationHook([](platform::Alert& alert) {
        if (alert.window() && !alert.window()->isSheet())
            alert.pressButtonForTesting(0);
    });
    restart();
    const std::string refused = "Contact Not Saved | The contact could not be saved (";

    struct Case {
        const char* what;
        std::function<Editor&()> open;
        const char* nickName;
    } cases[] = {
        {"a new contact",
         [&]() -> Editor& {
             clickAddContact();
             typeInto(editor().softphoneField(), "nell@sip.lumiq.example");
             return editor();
         },
         "Nell Park"},
        {"an existing contact",
         [&]() -> Editor& { return *Editor::showEditor(find("Jonas Berg")); }, "Jonas Bergman"},
    };
    for (const auto& c : cases) {
        auto& e = c.open();
        typeInto(e.nickNameField(), c.nickName);
        typeInto(e.mobileNumField(), "+1 555 010 9999");
        const auto contact = e.contact();
        disk.fill();
        click(e.okButton());
        settle();
        // Told, and the editor stays as the user left it.
        EXPECT_EQ(sheet(e).substr(0, refused.size()), refused) << c.what << ": " << sheet(e);
        ASSERT_EQ(Editor::findControllerForContact(contact), &e) << c.what;
        pressSheetButton(e);
        EXPECT_EQ(Editor::findControllerForContact(contact), &e) << c.what;
        EXPECT_EQ(sheet(e), "") << c.what;
        EXPECT_EQ(e.nickNameField().stringValue(), c.nickName) << c.what;
        EXPECT_EQ(e.mobileNumField().stringValue(), "+1 555 010 9999") << c.what;
        // With room again, OK saves it.
        disk.release();
        click(e.okButton());
        settle();
        EXPECT_TRUE(closed(contact)) << c.what;
    }

    // A mark the store refuses is told on the main window.
    disk.fill();
    PabContactOperations::instance().addToFav(
        platform::Value(std::static_pointer_cast<platform::Object>(find("Lena Novak"))));
    settle();
    platform::Window* onMain = window().attachedSheet();
    ASSERT_NE(onMain, nullptr);
    const auto* shown = ContactOperations::instance().shownAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->messageText(), "Contacts Not Saved");
    platform::Application::sharedApplication().endSheet(*onMain, 1000);
    disk.release();
    settle();

    restart();
    for (const auto& c : cases) {
        const auto kept = find(c.nickName);
        ASSERT_NE(kept, nullptr) << c.what;
        EXPECT_EQ(value(*kept, OVField::fieldMobileNum), "+1 555 010 9999") << c.what;
    }
}
