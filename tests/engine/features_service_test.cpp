/*
 * Tests how FeaturesService decides whether a named feature is on. The switches come from the main
 * bundle's resources, or from a property list given to loadFeatures, which replaces them all.
 * setFeatureAvailable then overrides single names. Names missing from the loaded switches,
 * including the empty name, read as off.
 */
#include "BuildPaths.h"
#include "EngineTestSupport.h"
#include "engine/FeaturesService.h"

using namespace engine_test;

namespace {

TEST(FeaturesService, BundleSwitchesDecideAndUnknownNamesAreOff) {
    platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
    FeaturesService features;
    EXPECT_TRUE(features.featureAvailable("loginEnabled"));
    EXPECT_TRUE(features.featureAvailable("presenceEnabled"));
    EXPECT_TRUE(features.featureAvailable("contactsEnabled"));
    EXPECT_FALSE(features.featureAvailable("hockeyappCcrashReportingEnabled"));
    EXPECT_FALSE(features.featureAvailable("noSuchFeature"));
    EXPECT_FALSE(features.featureAvailable(""));
}

TEST(FeaturesService, ATestReplacesTheFileOrSingleSwitches) {
    TempDir tmp;
    writeFile(tmp / "features.plist",
              platform::Value(platform::Value::Dictionary{{"loginEnabled", false},
                                                          {"allow_pab", true},
                                                          {"show_tool_bar", "YES"}})
                  .toPropertyList());
    FeaturesService features;
    ASSERT_TRUE(features.loadFeatures(tmp / "features.plist"));
    EXPECT_FALSE(features.featureAvailable("loginEnabled"));
    EXPECT_TRUE(features.featureAvailable("allow_pab"));
    // A string value of YES counts as on, as a boolean true does.
    EXPECT_TRUE(features.featureAvailable("show_tool_bar"));
    EXPECT_FALSE(features.featureAvailable("presenceEnabled")) << "not in the file";

    // Setting a switch adds a name the file lacked, or turns off one it had turned on.
    features.setFeatureAvailable("presenceEnabled", true);
    features.setFeatureAvailable("allow_pab", false);
    EXPECT_TRUE(features.featureAvailable("presenceEnabled"));
    EXPECT_FALSE(features.featureAvailable("allow_pab"));
}

TEST(FeaturesService, AnUnreadableFileTurnsEveryFeatureOff) {
    TempDir tmp;
    // One text is no property list at all; the other has an array, not a dictionary, at its root.
    for (const char* contents : {"not a property list", "<plist><array/></plist>"}) {
        writeFile(tmp / "features.plist", contents);
        FeaturesService features;
        // Turned on first, so the check below shows a failed load clears earlier switches rather
        // than keeping them.
        features.setFeatureAvailable("loginEnabled", true);
        EXPECT_FALSE(features.loadFeatures(tmp / "features.plist")) << contents;
        EXPECT_FALSE(features.featureAvailable("loginEnabled")) << contents;
    }
    FeaturesService missing;
    EXPECT_FALSE(missing.loadFeatures(tmp / "missing.plist"));
}

} // namespace
