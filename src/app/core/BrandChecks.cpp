#include "app/core/BrandChecks.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <array>
#include <string>

namespace brand_checks {
namespace {

// The top-level entries that hold a section of keys. The others ("HockeyappIdentifier", and
// entries this program does not read) are left as they are.
constexpr std::array<std::string_view, 19> kSections = {"Advertisement",    "AdvertisementWindow",
                                                        "BaseWindow",       "Buttons",
                                                        "CallModuleConfig", "ContactList",
                                                        "ConversationView", "Dialpad",
                                                        "E911Sheet",        "FunctionModule",
                                                        "Hyperlinks",       "Logo",
                                                        "MainWindowFrame",  "Menus",
                                                        "MessageWindow",    "PresenceIconSet",
                                                        "PrimaryModule",    "ToolBar",
                                                        "VideoWindow"};

const char* typeName(const platform::Value& value) {
    switch (value.type()) {
    case platform::Value::Type::Bool:
        return "a boolean";
    case platform::Value::Type::Integer:
    case platform::Value::Type::Real:
        return "a number";
    case platform::Value::Type::String:
        return "a text";
    case platform::Value::Type::Data:
        return "data";
    case platform::Value::Type::Date:
        return "a date";
    case platform::Value::Type::Array:
        return "a list";
    default:
        return "no section";
    }
}

struct TextCutter {
    std::size_t cuts = 0;

    void walk(platform::Value& value, const std::string& path) {
        if (value.isString()) {
            std::string text = *value.string();
            const std::size_t length = text.size();
            if (!platform::text_encoding::cutUtf8(text, kMostBrandTextBytes))
                return;
            if (++cuts <= kMostCutsLogged)
                platform::Logf("Warning: the brand's %@ is %@ bytes long; only its first %@ bytes "
                               "are used.",
                               path, length, text.size());
            value = platform::Value(std::move(text));
            return;
        }
        if (value.isArray()) {
            platform::Value::Array elements = *value.array();
            bool changed = false;
            for (std::size_t i = 0; i < elements.size(); ++i) {
                const std::size_t before = cuts;
                walk(elements[i], path + "/" + std::to_string(i));
                changed = changed || cuts != before;
            }
            if (changed)
                value = platform::Value(std::move(elements));
            return;
        }
        if (value.isDictionary()) {
            platform::Value::Dictionary entries = *value.dictionary();
            bool changed = false;
            for (auto& [key, element] : entries) {
                const std::size_t before = cuts;
                // A key is shown in the log at most as long as a text may be.
                walk(element, path + "/" +
                                  std::string(platform::text_encoding::utf8Prefix(
                                      key, kMostBrandTextBytes)));
                changed = changed || cuts != before;
            }
            if (changed)
                value = platform::Value(std::move(entries));
        }
    }
};

} // namespace

void makeUsable(platform::Value& brand, const SectionDefault& defaultSection) {
    if (!brand.isDictionary())
        return;
    for (std::string_view section : kSections) {
        const std::string key(section);
        const platform::Value& value = brand[key];
        if (value.isNull() || value.isDictionary())
            continue;
        platform::Logf("Warning: the brand's %@ is %@, not a section of keys; its defaults are "
                       "used.",
                       key, typeName(value));
        platform::Value fallback = defaultSection ? defaultSection(section) : platform::Value();
        brand.setObject(key, fallback.isDictionary()
                                 ? std::move(fallback)
                                 : platform::Value(platform::Value::Dictionary{}));
    }
    TextCutter cutter;
    cutter.walk(brand, "");
    if (cutter.cuts > kMostCutsLogged)
        platform::Logf("Warning: %@ more brand texts were cut to %@ bytes.",
                       cutter.cuts - kMostCutsLogged, kMostBrandTextBytes);
}

} // namespace brand_checks
