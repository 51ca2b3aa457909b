/*
 * Checks that a typed setting path reads through a root block without creating the blocks on its
 * way, creates them when it writes, keeps uncommitted writes open to rollback, and falls back to
 * the caller's default when the root is null.
 */
#include "app/base/SettingPath.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingPath, ReadsWithoutMakingAndWritesMakingThePath) {
    const auto root = std::make_shared<SettingBlock>();
    const SettingPath<bool> expanded{"preferences/application/dialpadExpanded"};

    EXPECT_FALSE(expanded.read(root));
    // With no block along the path, read returns the default it is given, here true.
    EXPECT_TRUE(expanded.read(root, true));
    EXPECT_EQ(root->existingSub("preferences"), nullptr) << "a read made a block";

    ASSERT_TRUE(expanded.write(root, true));
    EXPECT_TRUE(expanded.read(root));
    EXPECT_TRUE(root->hasPendingChanges());
    // The rollback discards the uncommitted value but not the blocks the write made.
    root->rollback();
    EXPECT_FALSE(expanded.read(root, true)) << "the block exists now, its value is read";

    // Committed, the value survives the rollback that follows.
    ASSERT_TRUE(expanded.write(root, true, /*commit=*/true));
    root->rollback();
    EXPECT_TRUE(expanded.read(root));
    EXPECT_EQ(expanded.find(root)->path(), "preferences/application/dialpadExpanded");
}

TEST(SettingPath, TypedValuesAndNoRoot) {
    const auto root = std::make_shared<SettingBlock>();
    const SettingPath<std::string> url{"preferences/webBrowser/url1"};
    const SettingPath<std::int64_t> visibility{"preferences/privacy/presenceVisibility"};

    url.write(root, "https://example.org", true);
    visibility.write(root, 2, true);
    EXPECT_EQ(url.read(root), "https://example.org");
    EXPECT_EQ(visibility.read(root), 2);
    EXPECT_EQ(SettingPath<std::string>("preferences/webBrowser/url2").read(root, "none"), "none");

    // A null root: write reports failure and read gives the default.
    const std::shared_ptr<SettingBlock> noRoot;
    EXPECT_FALSE(url.write(noRoot, "x"));
    EXPECT_EQ(url.read(noRoot, "none"), "none");
}

} // namespace
