/*
 * Test helper for brand settings. It copies the product's bundle into a folder, sets each given
 * value at its slash-separated key path in the copy's brand property list, and writes the list
 * back.
 */
#pragma once

#include "app/AppTestSupport.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app_test {

// A copy of the product's bundle in `folder` whose brand dictionary has these entries, each a
// path of keys ("FunctionModule/TabViewConfig/ViewMargin") and the value put there.
inline std::filesystem::path
bundleWithBrandEntries(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, platform::Value>>& entries) {
    copyBundle(folder);
    auto brand = platform::Value::readPropertyListFile(folder / "brand.plist");
    EXPECT_TRUE(brand && brand->isDictionary());
    if (!brand)
        return folder;
    // Held in a std::function so that the lambda can call itself. Each call takes one key off the
    // path, and the last key gets the value. For "A/B/C", C is set inside B inside A, and each
    // dictionary is set back into its parent on the way out.
    const std::function<void(platform::Value&, std::string_view, const platform::Value&)> put =
        [&put](platform::Value& section, std::string_view path, const platform::Value& value) {
            const std::size_t slash = path.find('/');
            if (slash == std::string_view::npos) {
                section.setObject(path, value);
                return;
            }
            const std::string_view key = path.substr(0, slash);
            // A key that is missing, or that holds something other than a dictionary, gets a new
            // empty dictionary here.
            platform::Value child = section[key].isDictionary()
                                        ? section[key]
                                        : platform::Value(platform::Value::Dictionary{});
            put(child, path.substr(slash + 1), value);
            section.setObject(key, std::move(child));
        };
    for (const auto& [path, value] : entries)
        put(*brand, path, value);
    EXPECT_TRUE(brand->writePropertyListFile(folder / "brand.plist"));
    return folder;
}

} // namespace app_test
