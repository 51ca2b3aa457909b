/*
 * Exercises the advertisement module through its shared controller, which takes a brand
 * dictionary, loads the page named by its Advertisement URL from a loopback server and renders it
 * in its web view. Links aimed at a new window go to the desktop's opener while ordinary links
 * load inside the module, and a server that fails or stays silent leaves a failure text shown in
 * the module. A partition stack holding the module shows it only when the showAdvertisement
 * feature is on and takes its space from the brand. A signed-in variant checks that the page is
 * fetched again once the phone is ready after a network drop.
 */
#include "app/BrandTestSupport.h"
#include "app/RemotePageTestSupport.h"
#include "app/core/SignInTestSupport.h"
#include "app/main_window/AdvertisementModuleController.h"
#include "engine/FeaturesService.h"
#include "engine/Scenario.h"
#include "widgets/QXPartitionView.h"

using namespace app_test;
using platform::Value;

namespace {

class AdvertisementModuleTest : public RemotePageTest {
protected:
    // Pages are registered here, before any test calls setup, so the first load already finds
    // them.
    void SetUp() override {
        RemotePageTest::SetUp();
        server.setPage("/ad", "<html><body><p>Call the world for less</p>"
                              "<a href=\"https://offers.example/deal\" target=\"_blank\">Deal</a>"
                              "<a href=\"/next\">Next</a></body></html>");
        server.setPage("/next", "<p>Second page</p>");
        quickNetwork(module().webView());
    }
    void TearDown() override {
        // Releases the controller every test reaches through module(), so one test's page or
        // failure text is not left for the next.
        AdvertisementModuleController::releaseSharedController();
        RemotePageTest::TearDown();
    }
    static AdvertisementModuleController& module() {
        return AdvertisementModuleController::sharedController();
    }
    // MinSize and MaxSize go as strings of the form "(width, height)"; ModuleSpace 6.0 is what the
    // stack later reports as {6, 6}.
    Value brand(const std::string& path) const {
        return Value(Value::Dictionary{
            {"Advertisement", Value(Value::Dictionary{{"URL", Value(server.url(path))},
                                                      {"MinSize", Value("(200, 40)")},
                                                      {"MaxSize", Value("(2000, 60)")},
                                                      {"ModuleSpace", Value(6.0)}})}});
    }
    static std::string shownText() { return module().webView().renderedText(); }
};

TEST_F(AdvertisementModuleTest, LoadsTheBrandsPageAndSendsNewWindowLinksToTheDesktopsOpener) {
    module().setup(brand("/ad"));
    ASSERT_TRUE(waitFor([] { return shownText().find("for less") != std::string::npos; }));

    module().webView().followLink("https://offers.example/deal", "_blank");
    ASSERT_TRUE(waitFor([this] { return !openedAddress().empty(); }));
    EXPECT_EQ(openedAddress(), "https://offers.example/deal");
    EXPECT_NE(shownText().find("for less"), std::string::npos) << "the module's page stays";

    // An ordinary link stays inside the module.
    module().webView().followLink("/next", "");
    ASSERT_TRUE(waitFor([] { return shownText().find("Second page") != std::string::npos; }));
}

TEST_F(AdvertisementModuleTest, InTheModuleStackTheFeatureDecidesVisibilityAndTheBrandTheLimits) {
    auto stack = platform::make<QXPartitionView>(platform::Rect(0, 0, 320, 400));
    stack->addModule(module().theView(), "advertisement");
    // The feature is switched off first, then on, against the same stack, and the page must load
    // in both cases: the feature only changes visibility.
    for (const bool shown : {false, true}) {
        StartupService::instance().featuresService()->setFeatureAvailable("showAdvertisement",
                                                                          shown);
        module().setup(brand("/ad"));
        EXPECT_EQ(stack->moduleVisible(0), shown);
        EXPECT_EQ(stack->moduleSpace(0), (QXModuleSpace{6, 6}));
        ASSERT_TRUE(waitFor([] { return shownText().find("for less") != std::string::npos; }))
            << "the page loads either way";
    }
}

TEST_F(AdvertisementModuleTest, AServerThatFailsOrNeverAnswersLeavesAMessageNotABlankModule) {
    // Neither path has a page set on the server; up to 8 s is allowed for the failure text before
    // the message is looked for in the rendered page.
    for (const char* path : {"/broken", "/silent"}) {
        SCOPED_TRACE(path);
        module().setup(brand(path));
        ASSERT_TRUE(waitFor([] { return !module().failureText().empty(); }, 8));
        ASSERT_TRUE(waitFor([] {
            return shownText().find("The advertisement cannot be shown.") != std::string::npos;
        }));
    }
}

// Signed in through the login view, with a brand whose advertisement comes from the loopback
// server.
class AdvertisementAtSignInTest : public SignInTest {
protected:
    static std::string shownText() {
        return AdvertisementModuleController::sharedController().webView().renderedText();
    }
    LoopbackHTTPServer server;
};

// The page is asked for again each time the phone becomes ready, since what it offers may
// depend on the accounts now registered: after the network came back the new page shows.
TEST_F(AdvertisementAtSignInTest, ThePageIsReloadedWhenThePhoneBecomesReady) {
    server.setPage("/ad", "<p>First offer</p>");
    // The brand entries are set in a bundle built under tmp, so the controller reads them at
    // sign-in rather than from setup.
    startClean(bundleWithBrandEntries(tmp / "advertised",
                                      {{"Advertisement/URL", Value(server.url("/ad"))},
                                       {"Advertisement/MinSize", Value("(200, 40)")},
                                       {"Advertisement/MaxSize", Value("(2000, 60)")}}));
    setFeatures({{"showAdvertisement", true}});
    signInToMainView();
    ASSERT_TRUE(waitOnWallClock([] {
        return shownText().find("First offer") != std::string::npos;
    })) << shownText();

    // The page is changed before the drop, so a reload after the network returns can only show the
    // second offer.
    server.setPage("/ad", "<p>Second offer</p>");
    Scenario().dropNetwork();
    runFor(1);
    settle();
    Scenario().restoreNetwork();
    runFor(2);
    settle();
    // The phone must be ready again here, so a missing second offer means no reload rather than a
    // phone still coming back.
    ASSERT_EQ(engine().phoneService()->getPhoneStatusService()->status()->value(),
              OVPhoneStatus::ready);
    EXPECT_TRUE(waitOnWallClock([] {
        return shownText().find("Second offer") != std::string::npos;
    })) << shownText();
}

} // namespace
