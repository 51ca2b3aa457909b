#include "app/SmallDisk.h"
#include "app/core/SignInTestSupport.h"
#include "engine/E911Service.h"
#include "engine/PhoneService.h"
#include "platform/kit/Menu.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TableColumn.h"
#include "platform/kit/TableView.h"
#include "platform/kit/TextView.h"
#include "widgets/QXBaseWindow.h"
#include "widgets/QXContentView.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace app_test;

namespace {

// Emma's line needs an emergency address (the demo's emergency service): at her first
// sign-in she provisions one, at the next she confirms it.
class E911FlowTest : public SignInTest {
protected:
    void TearDown() override {
        platform::Alert::setPresentationHook({});
        SignInTest::TearDown();
    }

    static E911ProvisioningController& provisioning() {
        return E911ProvisioningController::instance();
    }
    static E911AddressConfirmationController& confirmation() {
        return E911AddressConfirmationController::instance();
    }
    static bool waitFor(const std::function<bool()>& done, double seconds = 5.0,
                        platform::RunLoopMode mode = platform::DefaultRunLoopMode) {
        return platform::RunLoop::main().runUntil(done, seconds, mode);
    }

    // Signs in as emma by hand and waits for the first emergency-address page. A restart
    // would sign her in by itself after a countdown, which typing into the login view stops.
    void signInAsEmma() {
        std::vector<std::string>& opened = openedURLs_;
        AppController::setURLOpener([&opened](const std::string& url) { opened.push_back(url); });
        platform::UserDefaults::standardUserDefaults().setBool("login.remember.autosignin", false);
        launch();
        signIn("emma", "firstaid");
        ASSERT_TRUE(waitFor([] {
            return view() == "e911provision" || view() == "e911addressConfirmation";
        }, 20.0)) << view() << "\n" << logText();
    }
    std::string logText() const {
        std::string all;
        for (const auto& line : log)
            all += line + "\n";
        return all;
    }
    // Waits for the address list to be read.
    void waitForAddressList() {
        ASSERT_TRUE(waitFor([] {
            const auto model = provisioning().provisioningModel();
            return model && model->canCancel() && provisioning().addButton()->isEnabled() &&
                   provisioning().provisionStatus()->stringValue().empty();
        }));
    }

    void clickRow(platform::TableView& table, long row) {
        const platform::Point inTable = table.rectOfRow(row).center();
        screen->click(*table.window(), table.convertPointToView(inTable, nullptr));
    }

    // Types an address into the open address sheet, then presses its confirm button.
    void typeAddress(std::string_view street, std::string_view city, std::string_view zip) {
        auto& p = provisioning();
        typeInto(*p.address1TextField(), street);
        typeInto(*p.address2TextField(), "");
        typeInto(*p.cityTextField(), city);
        typeInto(*p.zipcodeTextField(), zip);
        click(*p.inputButton());
    }

    // Alerts as they come on the screen; sheets stay up until a test presses a button.
    std::vector<platform::Alert*>& recordAlerts() {
        platform::Alert::setPresentationHook(
            [this](platform::Alert& alert) { alerts_.push_back(&alert); });
        return alerts_;
    }

    std::vector<std::string> openedURLs_;
    std::vector<platform::Alert*> alerts_;
};

} // namespace

// The main road: an address refused with its reason, a malformed one, one found three times
// and chosen among its matches, then Next, the disclaimer and the main view.
TEST_F(E911FlowTest, ANewUserProvisionsAnAddressBeforeTheMainView) {
    startClean();
    signInAsEmma();
    auto& p = provisioning();
    ASSERT_EQ(view(), "e911provision");
    EXPECT_EQ(controller().e911AddressConfirmationController(), nullptr)
        << "one of the two controllers only";
    waitForAddressList();
    EXPECT_EQ(p.provisionedAddressTable()->numberOfRows(), 0);
    EXPECT_FALSE(p.nextButton()->isEnabled());
    EXPECT_FALSE(p.modifyButton()->isEnabled());
    EXPECT_FALSE(p.removeButton()->isEnabled());

    click(*p.addButton());
    ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == p.inputAddressSheet(); }));
    EXPECT_EQ(p.inputButton()->title(), "Add");
    EXPECT_EQ(p.inputAddressSheet()->title(), "Add Address");
    EXPECT_FALSE(p.inputButton()->isEnabled()) << "nothing typed yet";

    auto& alerts = recordAlerts();
    const struct {
        const char* street;
        const char* zip;
        const char* caption;
        const char* text;
    } refusals[] = {
        {"1 Nowhere Road", "12345", "Error",
         "The address you have entered was not registered with our system. Please contact "
         "technical support."},
        {"1 Elm Street", "12", "Invalid",
         "The address you have entered contains errors. Please re-enter the address and ensure "
         "it is correct.\n- The ZIP code must be 5 digits, or 9 written as 12345-6789."},
        {"Elm Street", "1234", "Invalid",
         "The address you have entered contains errors. Please re-enter the address and ensure "
         "it is correct.\n- Street must begin with the house number.\n- The ZIP code must be "
         "5 digits, or 9 written as 12345-6789."},
    };
    for (const auto& r : refusals) {
        alerts.clear();
        typeAddress(r.street, "Springfield", r.zip);
        ASSERT_TRUE(waitFor([&] { return !alerts.empty(); })) << r.street;
        EXPECT_EQ(p.inputAddressSheet()->attachedSheet(), static_cast<platform::Window*>(alerts[0]->window())) << r.street;
        EXPECT_EQ(alerts[0]->messageText(), r.caption);
        EXPECT_EQ(alerts[0]->informativeText(), r.text);
        EXPECT_EQ(alerts[0]->alertStyle(), platform::AlertStyle::Critical);
        alerts[0]->pressButtonForTesting(0);
        settle();
        EXPECT_EQ(window().attachedSheet(), p.inputAddressSheet()) << "the sheet stays for a fix";
        EXPECT_EQ(p.provisionedAddressTable()->numberOfRows(), 0);
    }

    // Found three times: the choice is a sheet on the address sheet, run application-modally.
    bool sawChoice = false, mainWindowHeld = false;
    platform::RunLoop::main().performAfterDelay(
        2.0,
        [&] {
            sawChoice = p.isChoosingAddress() &&
                        p.inputAddressSheet()->attachedSheet() == p.selectAddressSheet() &&
                        platform::WindowServer::shared().modalWindow() == p.selectAddressSheet();
            EXPECT_EQ(p.addressSelectionTable()->numberOfRows(), 3);
            // Each match shows whole, beside the scroller: the ZIP codes tell them apart.
            auto& table = *p.addressSelectionTable();
            const platform::Rect column = table.rectOfColumn(1);
            EXPECT_LE(column.maxX(), table.superview()->bounds().width());
            platform::Cell* cell = table.tableColumns()[1]->dataCell();
            for (long row = 0; row < table.numberOfRows(); ++row) {
                cell->setObjectValue(p.tableViewObjectValueForTableColumn(
                    table, table.tableColumns()[1].get(), row));
                EXPECT_LE(cell->cellSize().width, column.width()) << cell->stringValue();
            }
            // The rest of the program waits: a click on the main window does nothing.
            click(*p.cancelProvisionButton());
            mainWindowHeld = p.provisioningModel() != nullptr && p.isChoosingAddress();
            clickRow(*p.addressSelectionTable(), 1);
            click(*p.selectButton());
        },
        {platform::ModalPanelRunLoopMode});
    typeAddress("100 main street", "springfield", "62701");
    ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == nullptr; }));
    EXPECT_FALSE(p.inputAddressSheet()->isVisible()) << "the address sheet is gone";
    EXPECT_FALSE(p.selectAddressSheet()->isVisible());
    EXPECT_TRUE(sawChoice);
    EXPECT_TRUE(mainWindowHeld);
    EXPECT_FALSE(p.isChoosingAddress());
    ASSERT_TRUE(waitFor([&] { return p.provisionedAddressTable()->numberOfRows() == 1; }));
    const auto chosen = p.provisioningModel()->addressList().at(0);
    EXPECT_EQ(chosen->addressString(), "100 Main Street, Springfield, MA 01103");
    EXPECT_EQ(chosen->status(), "GEOCODED");
    EXPECT_EQ(p.provisionedAddressTable()->selectedRow(), 0);
    EXPECT_TRUE(p.nextButton()->isEnabled());

    auto& posted = recordNotifications({"PhoneServiceStarted"});
    click(*p.nextButton());
    ASSERT_TRUE(waitFor([] { return view() == "e911disclaimer"; }));
    EXPECT_TRUE(posted.empty()) << "no main view before the disclaimer is answered";
    EXPECT_NE(p.disclaimerTextView()->string().find("emergency address"), std::string::npos);
    click(*p.acceptButton());
    ASSERT_TRUE(waitFor([] { return view() == "mainView"; }));
    EXPECT_EQ(posted, std::vector<std::string>{"PhoneServiceStarted"});
    EXPECT_FALSE(app().isTerminated());

    // Kept on disk: at the next start the address on file is confirmed instead.
    startOver();
    signInAsEmma();
    ASSERT_EQ(view(), "e911addressConfirmation");
    EXPECT_EQ(controller().e911ProvisioningController(), nullptr);
    // The question names the address it asks about, and its page grows to show all of it
    // above the buttons.
    const auto& question = *confirmation().mainContent1();
    EXPECT_NE(question.stringValue().find("still where you are?\n\n100 Main Street\n"
                                          "Springfield, MA 01103\n\nEmergency services"),
              std::string::npos)
        << question.stringValue();
    const platform::Rect page = confirmation().addressConfirmationView()->bounds();
    EXPECT_GE(question.frame().minY(), confirmation().yesButton()->frame().maxY());
    EXPECT_LE(question.frame().maxY(), page.maxY());
    const std::string shown = question.stringValue();
    const auto lines = std::count(shown.begin(), shown.end(), '\n') + 1;
    EXPECT_GE(question.frame().height(), double(lines) * question.font().defaultLineHeightForFont())
        << "every line of the question is in its field";
    click(*confirmation().yesButton());
    ASSERT_TRUE(waitFor([] { return view() == "mainView"; }));
    EXPECT_TRUE(openedURLs_.empty()) << "a confirmed address needs no disclaimer";
}

// The disk fills before Next: the address is not taken as the line's. The window says the
// change was not saved and stays, and the next sign-in provisions again, as nothing was kept.
TEST_F(E911FlowTest, AnAddressTheDiskCannotKeepIsToldAndNotTakenAsProvisioned) {
    startClean();
    SmallDisk disk(tmp / "data", 16u << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small disk can be mounted here: " << disk.error();
    signInAsEmma();
    auto& p = provisioning();
    ASSERT_EQ(view(), "e911provision");
    waitForAddressList();
    click(*p.addButton());
    ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == p.inputAddressSheet(); }));
    typeAddress("1 Elm Street", "Springfield", "62701");
    ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return p.provisionedAddressTable()->numberOfRows() == 1; }))
        << logText();
    ASSERT_TRUE(p.nextButton()->isEnabled());

    disk.fill();
    click(*p.nextButton());
    ASSERT_TRUE(waitFor([&] {
        return p.provisionStatus()->stringValue().find("could not be saved") != std::string::npos;
    })) << p.provisionStatus()->stringValue();
    settle();
    EXPECT_EQ(view(), "e911provision") << "no disclaimer for an address not kept";
    EXPECT_TRUE(logged("emergency addresses: the line's emergency address cannot be saved"))
        << logText();
    disk.release();

    startOver();
    signInAsEmma();
    EXPECT_EQ(view(), "e911provision") << "nothing was kept as the line's address";
}

// No: the disclaimer follows; declining it quits unless the service launches anyway. The
// answer goes to the emergency service: the demo's takes it itself, an address elsewhere
// opens on the desktop. The address is withdrawn, so the next sign-in provisions again, with
// the address on file listed.
TEST_F(E911FlowTest, AnAddressNotConfirmedLeadsToTheDisclaimerAndToProvisioningNextTime) {
    const struct {
        const char* name;
        bool accept;
        bool alwaysLaunch;
        bool mainView;
        const char* delivered;
        const char* opened;
    } cases[] = {
        {"accepted", true, false, true, "https://e911.lumiq.example/disclaimer/accept?user=emma",
         nullptr},
        {"declined", false, false, false,
         "https://e911.lumiq.example/disclaimer/reject?user=emma", nullptr},
        {"declined, launched anyway", false, true, true,
         "https://e911.lumiq.example/disclaimer/reject?user=emma", nullptr},
        {"accepted, the service elsewhere", true, false, true, nullptr,
         "https://e911.other.example/accept?user=emma"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path bundle =
            c.delivered ? std::filesystem::path(build_paths::resourcesDir()) : bundleWithDemo([](platform::Value& demo) {
                platform::Value configuration = demo["configuration"];
                configuration.setObject("disclaimerAcceptUrl",
                                        "https://e911.other.example/accept?user=$username$");
                configuration.setObject("disclaimerAnswersInNetwork", false);
                demo.setObject("configuration", std::move(configuration));
            });
        startClean(bundle);
        signInAsEmma();
        ASSERT_EQ(view(), "e911provision") << c.name;
        // An address on file, provisioned at an earlier sign-in.
        auto e911 = StartupService::instance().phoneService()->getE911Service();
        const auto id = e911->keep({"7 Harbour Way", "", "Portland", "ME", "04101"},
                                   E911Service::geocodedStatus);
        ASSERT_TRUE(id) << c.name;
        ASSERT_TRUE(e911->makeProvisioned(*id)) << c.name;
        startOver(bundle);
        signInAsEmma();
        ASSERT_EQ(view(), "e911addressConfirmation") << c.name;
        setFeatures({{"disclaimer_always_launch_app", c.alwaysLaunch}});
        click(*confirmation().noButton());
        ASSERT_TRUE(waitFor([] { return view() == "e911disclaimer"; })) << c.name;
        EXPECT_FALSE(confirmation().declineButton()->isHidden()) << c.name;
        EXPECT_EQ(confirmation().acceptButton()->title(), "OK");
        click(c.accept ? *confirmation().acceptButton() : *confirmation().declineButton());
        ASSERT_TRUE(waitFor([] { return view() == "mainView" || app().isTerminated(); }))
            << c.name;
        EXPECT_EQ(view() == "mainView", c.mainView) << c.name;
        EXPECT_EQ(app().isTerminated(), !c.mainView) << c.name;
        EXPECT_EQ(logged(std::string("Emergency service: the disclaimer answered (") +
                         (c.delivered ? c.delivered : "")),
                  c.delivered != nullptr)
            << c.name;
        EXPECT_EQ(openedURLs_,
                  c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
            << c.name << ": the demo's own service answers inside the program";
        openedURLs_.clear();
    }

    // The address said to be wrong is listed again, to be modified and provisioned.
    startOver();
    signInAsEmma();
    ASSERT_EQ(view(), "e911provision");
    waitForAddressList();
    auto& p = provisioning();
    ASSERT_EQ(p.provisionedAddressTable()->numberOfRows(), 1);
    EXPECT_EQ(p.provisioningModel()->addressList()[0]->status(), "GEOCODED");
    click(*p.modifyButton());
    ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == p.inputAddressSheet(); }));
    EXPECT_EQ(p.address1TextField()->stringValue(), "7 Harbour Way");
    EXPECT_EQ(p.statePopupButton()->titleOfSelectedItem(), "ME");
    EXPECT_EQ(p.inputButton()->title(), "Modify");
    typeInto(*p.address2TextField(), "Apt 2");
    click(*p.inputButton());
    ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == nullptr; }));
    ASSERT_TRUE(waitFor([&] {
        return p.provisionedAddressTable()->numberOfRows() == 1 &&
               p.provisioningModel()->addressList()[0]->address2() == "Apt 2";
    }));
}

// In one run: emma provisions an address, logs out through the menu, signs in again and says
// the address on file is not right. The disclaimer shown is the confirmation's own page, whose
// buttons answer; the provisioning's pages left with their controller at the logout.
TEST_F(E911FlowTest, AfterALogoutTheDisclaimerShownIsTheOneThatAnswers) {
    for (const bool accept : {true, false}) {
        startClean();
        signInAsEmma();
        ASSERT_EQ(view(), "e911provision") << accept;
        waitForAddressList();
        auto& p = provisioning();
        auto e911 = StartupService::instance().phoneService()->getE911Service();
        ASSERT_TRUE(e911->keep({"7 Harbour Way", "", "Portland", "ME", "04101"},
                               E911Service::geocodedStatus));
        p.provisioningModel()->reloadAddresses();
        ASSERT_TRUE(waitFor([&] { return p.provisionedAddressTable()->numberOfRows() == 1; }));
        clickRow(*p.provisionedAddressTable(), 0);
        ASSERT_TRUE(waitFor([&] { return p.nextButton()->isEnabled(); }));
        click(*p.nextButton());
        ASSERT_TRUE(waitFor([] { return view() == "e911disclaimer"; }));
        click(*p.acceptButton());
        ASSERT_TRUE(waitFor([] { return view() == "mainView"; }));

        platform::MenuItem& logout = *controller().menuOutlets().ibLogoutMenuItem;
        ASSERT_NE(logout.menu(), nullptr);
        ASSERT_TRUE(logout.menu()->validateItem(logout));
        controller().logout(&logout);
        ASSERT_TRUE(waitFor([] { return view() == "login" && !engine().started(); }, 20.0))
            << view();
        EXPECT_FALSE(E911ProvisioningController::instanceExists());
        EXPECT_LT(window().indexOfViewNamed("e911provision"), 0);

        signIn("emma", "firstaid");
        ASSERT_TRUE(waitFor([] { return view() == "e911addressConfirmation"; }, 20.0)) << view();
        click(*confirmation().noButton());
        ASSERT_TRUE(waitFor([] { return view() == "e911disclaimer"; })) << accept;
        EXPECT_EQ(window().currentView(), confirmation().disclaimerView()) << accept;
        click(accept ? *confirmation().acceptButton() : *confirmation().declineButton());
        ASSERT_TRUE(waitFor([] { return view() == "mainView" || app().isTerminated(); }))
            << "the disclaimer's buttons answer; " << view();
        EXPECT_EQ(view() == "mainView", accept);
        EXPECT_EQ(app().isTerminated(), !accept);
        openedURLs_.clear();
    }
}

// Remove asks first (application-modally); No keeps the address, Yes removes it.
TEST_F(E911FlowTest, RemovingAnAddressAsksFirst) {
    startClean();
    signInAsEmma();
    waitForAddressList();
    auto& p = provisioning();
    auto e911 = StartupService::instance().phoneService()->getE911Service();
    e911->keep({"12 Oak Avenue", "", "Salem", "OR", "97301"}, E911Service::geocodedStatus);
    e911->keep({"5 Pine Road", "", "Salem", "OR", "97302"}, E911Service::geocodedStatus);
    p.provisioningModel()->reloadAddresses();
    ASSERT_EQ(p.provisionedAddressTable()->numberOfRows(), 2);
    clickRow(*p.provisionedAddressTable(), 1);
    EXPECT_EQ(p.provisioningModel()->selectedAddress()->address1(), "5 Pine Road");

    for (bool yes : {false, true}) {
        std::vector<std::string> texts;
        platform::Alert::setPresentationHook([&](platform::Alert& alert) {
            texts.push_back(alert.informativeText());
            alert.pressButtonForTesting(yes ? 0 : 1);
        });
        click(*p.removeButton());
        ASSERT_TRUE(waitFor([&] { return !texts.empty(); }));
        EXPECT_EQ(texts[0],
                  "Are you sure you want to remove this address? \n 5 Pine Road, Salem, OR 97302");
        runFor(1);
        EXPECT_EQ(p.provisionedAddressTable()->numberOfRows(), yes ? 1 : 2);
    }
    EXPECT_EQ(e911->addresses().size(), 1u);
    EXPECT_EQ(e911->addresses()[0]->address1(), "12 Oak Avenue");
}

// The engine may ask to remove or modify the address of a row that is gone (the list shrank
// meanwhile): with no address there, nothing is removed and no sheet opens.
TEST_F(E911FlowTest, RemoveAndModifyWithoutAnAddressDoNothing) {
    startClean();
    signInAsEmma();
    waitForAddressList();
    auto& p = provisioning();
    bool alerted = false;
    platform::Alert::setPresentationHook([&](platform::Alert&) { alerted = true; });
    ASSERT_EQ(p.provisionedAddressTable()->numberOfRows(), 0);
    p.ove911ProvisionDisplayChildWindow(OVE911ModelBase::e911ConfirmRemove);
    p.ove911ProvisionDisplayChildWindow(OVE911ModelBase::e911AddressModify);
    settle();
    EXPECT_FALSE(alerted);
    EXPECT_EQ(window().attachedSheet(), nullptr);
    EXPECT_EQ(p.addressInputModel(), nullptr);
    EXPECT_EQ(view(), "e911provision");
}

// The choice's loop ends when the choice is sent or the selection model asks to close, not on
// a press the model refuses (the button out of step with the model: a choice with no match).
TEST_F(E911FlowTest, TheChoiceEndsOnlyWhenTheModelTookItOrClosed) {
    startClean();
    signInAsEmma();
    waitForAddressList();
    auto& p = provisioning();
    click(*p.addButton());
    ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == p.inputAddressSheet(); }));
    const auto noMatch = std::make_shared<OVE911AddressMatches>(
        std::vector<std::shared_ptr<OVE911Address>>{});

    bool refusedLeftItUp = false;
    platform::RunLoop::main().performAfterDelay(
        0.5,
        [&] {
            ASSERT_TRUE(p.isChoosingAddress());
            p.selectButton()->setEnabled(true);
            click(*p.selectButton()); // the model has nothing selected: refused
            refusedLeftItUp = p.isChoosingAddress() && p.addressSelectionModel() != nullptr;
            click(*p.cancelSelectButton());
        },
        {platform::ModalPanelRunLoopMode});
    // The engine's request for a choice; it returns when the choice's loop has ended.
    p.ove911AddressInputDisplayChildWindow(OVE911ModelBase::e911AddressSelection, noMatch);
    EXPECT_TRUE(refusedLeftItUp) << "a refused Select leaves the choice up";
    EXPECT_FALSE(p.isChoosingAddress()) << "Cancel was sent: the choice ended";

    // The selection model closing by itself ends the choice without a press.
    bool closedByModel = false;
    platform::RunLoop::main().performAfterDelay(
        0.5,
        [&] {
            auto model = p.addressSelectionModel();
            ASSERT_TRUE(model);
            model->cancel();
        },
        {platform::ModalPanelRunLoopMode});
    p.ove911AddressInputDisplayChildWindow(OVE911ModelBase::e911AddressSelection, noMatch);
    closedByModel = !p.isChoosingAddress();
    EXPECT_TRUE(closedByModel);
    ASSERT_TRUE(waitFor([&] { return p.addressSelectionModel() == nullptr; }));
    EXPECT_EQ(p.inputAddressSheet()->attachedSheet(), nullptr);
    EXPECT_EQ(window().attachedSheet(), p.inputAddressSheet()) << "the address sheet stays";
    EXPECT_EQ(p.provisionedAddressTable()->numberOfRows(), 0);

    // Cancel on the address sheet closes it with nothing kept.
    click(*p.cancelInputButton());
    ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == nullptr; }));
    EXPECT_EQ(p.addressInputModel(), nullptr);
    EXPECT_EQ(view(), "e911provision");
}

// Cancel ends the flow and the program; so does quitting with a sheet or the choice up.
TEST_F(E911FlowTest, CancelAndQuittingDuringTheFlow) {
    startClean();
    signInAsEmma();
    waitForAddressList();
    click(*provisioning().cancelProvisionButton());
    ASSERT_TRUE(waitFor([] { return app().isTerminated(); }));
    EXPECT_NE(view(), "mainView");

    for (bool choosing : {false, true}) {
        startClean();
        signInAsEmma();
        waitForAddressList();
        auto& p = provisioning();
        click(*p.addButton());
        ASSERT_TRUE(waitFor([&] { return window().attachedSheet() == p.inputAddressSheet(); }));
        bool quitWhileChoosing = false;
        if (choosing) {
            platform::RunLoop::main().performAfterDelay(
                2.0,
                [&] {
                    quitWhileChoosing = p.isChoosingAddress();
                    controller().quit(nullptr);
                },
                {platform::ModalPanelRunLoopMode});
            typeAddress("100 Main Street", "Springfield", "62701");
        } else {
            controller().quit(nullptr);
        }
        ASSERT_TRUE(waitFor([] { return app().isTerminated(); }, 10.0)) << choosing;
        EXPECT_EQ(quitWhileChoosing, choosing);
        EXPECT_FALSE(E911ProvisioningController::instanceExists()) << choosing;
        EXPECT_EQ(platform::WindowServer::shared().modalWindow(), nullptr) << choosing;
        EXPECT_NE(view(), "mainView") << choosing;
    }
}

// The Quit item is offered on the flow's pages (the sign-in has succeeded) and quits from
// the address list and from the confirmation of the address on file.
TEST_F(E911FlowTest, QuitIsOfferedOnThePagesBeforeTheMainView) {
    const auto chooseQuit = [] {
        platform::MenuItem& quit = *controller().menuOutlets().ibQuitMenuItem;
        if (!controller().menuOutlets().appMenu->validateItem(quit))
            return false;
        controller().quit(&quit);
        return true;
    };
    for (const bool addressOnFile : {false, true}) {
        startClean();
        signInAsEmma();
        if (addressOnFile) {
            auto e911 = StartupService::instance().phoneService()->getE911Service();
            const auto id = e911->keep({"7 Harbour Way", "", "Portland", "ME", "04101"},
                                       E911Service::geocodedStatus);
            ASSERT_TRUE(id && e911->makeProvisioned(*id));
            startOver();
            signInAsEmma();
            ASSERT_EQ(view(), "e911addressConfirmation");
        } else {
            waitForAddressList();
            ASSERT_EQ(view(), "e911provision");
        }
        ASSERT_TRUE(chooseQuit()) << "Quit is disabled on " << view();
        ASSERT_TRUE(waitFor([] { return app().isTerminated(); }, 10.0)) << addressOnFile;
        EXPECT_NE(view(), "mainView");
    }
}

// The disclaimer page fits its text: short, longer, and too long to show whole.
TEST_F(E911FlowTest, TheDisclaimerPageFitsItsText) {
    startClean();
    launch();
    auto& c = confirmation();
    const struct {
        double textHeight;
        platform::Size page;
        double scroll;
    } cases[] = {{100, {373, 219}, 150}, {200, {373, 460}, 200}, {400, {373, 460}, 200}};
    for (const auto& k : cases) {
        c.textviewResizeFromContents(k.textHeight);
        EXPECT_EQ(c.disclaimerView()->frame().size, k.page) << k.textHeight;
        EXPECT_EQ(c.disclaimerScrollView()->frame().height(), k.scroll) << k.textHeight;
        EXPECT_EQ(c.disclaimerView()->maximumSize(), k.page) << k.textHeight;
    }
}
