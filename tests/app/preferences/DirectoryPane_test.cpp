/*
 * Tests that drive the Directory preferences pane through its controls and check three things: the
 * stored LDAP settings, what the pane shows, and the directory tab in the main window. The fixture
 * opens the Preferences window, makes the directory tab show, and then selects the pane. answer()
 * clicks a button on the sheet the pane attaches to the window. The tests cover the question asked
 * before the directory is turned off, the correction of numeric fields, the search-method switch,
 * and that every field survives a restart while the bind password stays out of the settings file.
 */
#include "PaneTestSupport.h"

#include "app/main_window/DirectoryTabViewController.h"
#include "app/main_window/FunctionModuleController.h"
#include "app/preferences/PrefsDirectoryController.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/View.h"

using namespace app_test;

namespace {

// The Directory pane of the Preferences window, used as a person would.
class DirectoryPaneTest : public PrefsPaneTest {
protected:
    PrefsDirectoryController& openPane() {
        open();
        // The tab is displayed before the pane is chosen, so tabShowing() can show the pane hiding
        // it and bringing it back.
        FunctionModuleController::sharedController().displayTab("directory", true);
        settle();
        return choose<PrefsDirectoryController>("Directory");
    }
    static bool tabShowing() {
        return FunctionModuleController::sharedController().isTabShowing("directory");
    }
    // The open question is the sheet attached to the Preferences window, so a null result means
    // nothing is being asked.
    static platform::Window* question() { return preferences().window()->attachedSheet(); }
    // Answers the open question with the button of that title.
    void answer(PrefsDirectoryController& pane, const std::string& title) {
        // Both must hold before a button is looked for: a sheet is open, and the pane holds the
        // alert whose buttons are searched.
        ASSERT_NE(question(), nullptr);
        ASSERT_NE(pane.warning(), nullptr);
        for (const auto& button : pane.warning()->buttons())
            if (button->title() == title) {
                click(*button);
                settle();
                return;
            }
        // No button matched, so the failure lists every title offered, such as "[Cancel][Okay]",
        // to show what was there instead.
        std::string titles;
        for (const auto& button : pane.warning()->buttons())
            titles += "[" + button->title() + "]";
        ADD_FAILURE() << "no button " << title << " among " << titles;
    }
};

TEST_F(DirectoryPaneTest, TurningTheDirectoryOffAsksFirstAndOnShowsTheTabAtOnce) {
    auto& pane = openPane();
    ASSERT_TRUE(leaf("LDAP/enableLdap")->boolSetting());
    EXPECT_EQ(pane.method()->titleOfSelectedItem(), "LDAP");
    EXPECT_FALSE(pane.setupView()->isHidden());
    EXPECT_TRUE(pane.naMessage()->isHidden());
    EXPECT_TRUE(pane.syncButton()->isEnabled());

    // "LDAP" again: nothing is asked or written.
    chooseItem(*pane.method(), "LDAP");
    EXPECT_EQ(question(), nullptr);

    // "None", then Cancel: the directory stays, and so does the tab.
    chooseItem(*pane.method(), "None");
    // Choosing "None" only raises the question, and the setting must not move until it is
    // answered.
    EXPECT_TRUE(leaf("LDAP/enableLdap")->boolSetting()) << "nothing changes before the answer";
    answer(pane, "Cancel");
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(leaf("LDAP/enableLdap")->boolSetting());
    EXPECT_EQ(pane.method()->titleOfSelectedItem(), "LDAP");
    EXPECT_TRUE(tabShowing());

    // "None", then OK: the settings give way to the explanation, and the tab goes.
    chooseItem(*pane.method(), "None");
    answer(pane, "Okay");
    EXPECT_FALSE(leaf("LDAP/enableLdap")->boolSetting());
    // No pending changes means the value was committed, not only staged.
    EXPECT_FALSE(leaf("LDAP/enableLdap")->hasPendingChanges());
    EXPECT_TRUE(pane.setupView()->isHidden());
    EXPECT_FALSE(pane.naMessage()->isHidden());
    EXPECT_FALSE(pane.syncButton()->isEnabled());
    EXPECT_FALSE(tabShowing());

    // "LDAP": no question; the tab is back and searches the way the settings say.
    chooseItem(*pane.method(), "LDAP");
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(leaf("LDAP/enableLdap")->boolSetting());
    EXPECT_FALSE(pane.setupView()->isHidden());
    EXPECT_TRUE(tabShowing());
    // Turning the directory back on must leave a tab controller that exists again and searches on
    // demand.
    ASSERT_NE(DirectoryTabViewController::sharedController(), nullptr);
    EXPECT_TRUE(DirectoryTabViewController::sharedController()->onDemandSearch());
}

TEST_F(DirectoryPaneTest, NumbersAreCorrectedInTheFieldBeforeTheyAreStored) {
    auto& pane = openPane();
    // Cell 1 is the mode that refreshes after a time, and only there is refreshAfter enabled (see
    // the next test).
    clickCell(*pane.searchMethod(), 1); // the refresh field takes input only here
    const struct {
        std::string typed;
        long stored;
    } numbers[] = {{"-5", 0}, {"1234567890", 999999999}, {"", 0}, {"42", 42}, {"7 days", 7}};
    const std::pair<platform::TextField*, const char*> fields[] = {
        {pane.searchTimeout(), "LDAP/queryTimeout"},
        {pane.maxResults(), "LDAP/querySizeLimit"},
        {pane.refreshAfter(), "LDAP/queryPolltime"}};
    for (const auto& [field, setting] : fields)
        for (const auto& n : numbers) {
            // Three fields by five inputs make fifteen cases, so the trace names the setting and
            // the input of a failing one.
            SCOPED_TRACE(std::string(setting) + " typed '" + n.typed + "'");
            typeAndReturn(*field, n.typed);
            // The field itself must show the corrected number, e.g. "0" after "-5", not what was
            // typed.
            EXPECT_EQ(field->stringValue(), std::to_string(n.stored));
            EXPECT_EQ(leaf(setting)->longSetting(), n.stored);
            EXPECT_FALSE(leaf(setting)->hasPendingChanges());
        }
}

TEST_F(DirectoryPaneTest, TheSearchMethodSwitchesTheTabAtOnce) {
    auto& pane = openPane();
    auto* tab = DirectoryTabViewController::sharedController();
    ASSERT_NE(tab, nullptr);
    clickCell(*pane.searchMethod(), 1);
    // Cell 1 turns searchOnDemand off: refreshAfter takes input, and the tab hides its search
    // button.
    EXPECT_FALSE(leaf("LDAP/searchOnDemand")->boolSetting());
    EXPECT_TRUE(pane.refreshAfter()->isEnabled());
    EXPECT_FALSE(tab->onDemandSearch());
    EXPECT_TRUE(tab->searchButton()->isHidden());

    // Cell 0 is the reverse: on-demand search on, the refresh field off, and the tab's search
    // button shown.
    clickCell(*pane.searchMethod(), 0);
    EXPECT_TRUE(leaf("LDAP/searchOnDemand")->boolSetting());
    EXPECT_FALSE(pane.refreshAfter()->isEnabled());
    EXPECT_TRUE(tab->onDemandSearch());
    EXPECT_FALSE(tab->searchButton()->isHidden());
}

TEST_F(DirectoryPaneTest, EveryFieldIsCommittedAndTheBindPasswordStaysOutOfTheSettingsFile) {
    auto& pane = openPane();
    const std::vector<Row> rows = {
        {"server", [&] { typeAndReturn(*pane.server(), "ldaps://directory.lumiq.example"); },
         "LDAP/ldapServer", platform::Value("ldaps://directory.lumiq.example")},
        {"StartTLS", [&] { click(*pane.startTLS()); }, "LDAP/useStartTLS", platform::Value(true)},
        {"simple bind", [&] { chooseItem(*pane.authMethod(), "Simple"); }, "LDAP/authMethod",
         platform::Value(1)},
        {"bind DN", [&] { typeAndReturn(*pane.username(), "cn=reader,dc=lumiq,dc=example"); },
         "LDAP/username", platform::Value("cn=reader,dc=lumiq,dc=example")},
        {"bind password", [&] { typeAndReturn(*pane.password(), "bind-pw-9137"); },
         "LDAP/password", platform::Value("bind-pw-9137")},
        {"root DN", [&] { typeAndReturn(*pane.rootDN(), "dc=lumiq,dc=example"); }, "LDAP/rootDn",
         platform::Value("dc=lumiq,dc=example")},
        {"query", [&] { typeAndReturn(*pane.searchExpression(), "(objectClass=inetOrgPerson)"); },
         "LDAP/queryExpression", platform::Value("(objectClass=inetOrgPerson)")},
        {"department attribute",
         [&] { typeAndReturn(*pane.mappingField("departmentKey"), "departmentNumber"); },
         "LDAP/departmentKey", platform::Value("departmentNumber")},
        {"synchronise", [&] { click(*pane.syncButton()); }, "synch/synchContacts",
         platform::Value(true)},
    };
    // Each Row pairs a label, the action that edits one control, the setting path, and the value
    // expected under it.
    checkRowsSurviveARestart(rows);

    // The raw bytes of the stored settings must contain the bind DN but not the bind password.
    const std::string bytes = storedSettingsBytes();
    EXPECT_NE(bytes.find("cn=reader,dc=lumiq,dc=example"), std::string::npos);
    EXPECT_EQ(bytes.find("bind-pw-9137"), std::string::npos);

    // The pane shows what is stored, the password included.
    auto& again = choose<PrefsDirectoryController>("Directory");
    // The bind password is absent from the settings file, yet the pane still shows it.
    EXPECT_EQ(again.password()->stringValue(), "bind-pw-9137");
    EXPECT_EQ(again.startTLS()->state(), platform::OnState);
    EXPECT_EQ(again.authMethod()->titleOfSelectedItem(), "Simple");
}

} // namespace
