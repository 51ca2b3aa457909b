#include "app/core/BrandChecks.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// The entries above a value, as the log names them ("/Dialpad/labels/1"): kept as the keys
// themselves while the walk goes down, and only written out for a line of the log.
class EntryPath {
public:
    void push(std::string_view key) { keys_.push_back(key); }
    void push(std::size_t index) { keys_.push_back(index); }
    void pop() { keys_.pop_back(); }

    // Each key at most as long as a text may be; of a path deeper than kShownLevels, its first
    // and last levels, with the count of those between.
    std::string text() const {
        std::string path;
        const std::size_t levels = keys_.size();
        for (std::size_t i = 0; i < levels; ++i) {
            if (levels > kShownLevels && i == kShownLevels / 2) {
                path += "/(" + std::to_string(levels - kShownLevels) + " levels)";
                i = levels - kShownLevels / 2 - 1;
                continue;
            }
            path += '/';
            if (const auto* key = std::get_if<std::string_view>(&keys_[i]))
                path += platform::text_encoding::utf8Prefix(*key, kMostBrandTextBytes);
            else
                path += std::to_string(std::get<std::size_t>(keys_[i]));
        }
        return path;
    }

private:
    static constexpr std::size_t kShownLevels = 16;
    std::vector<std::variant<std::string_view, std::size_t>> keys_;
};

// Cuts the texts in place: no dictionary, list or text is copied on the way down, so that the
// walk costs a look at each value whatever the depth of the brand.
struct TextCutter {
    std::size_t cuts = 0;
    EntryPath path;

    void walk(platform::Value& value) {
        if (auto* elements = value.mutableArray()) {
            for (std::size_t i = 0; i < elements->size(); ++i) {
                path.push(i);
                walk((*elements)[i]);
                path.pop();
            }
            return;
        }
        if (auto* entries = value.mutableDictionary()) {
            for (auto& [key, element] : *entries) {
                path.push(key);
                walk(element);
                path.pop();
            }
            return;
        }
        const std::string* text = value.string();
        if (!text || text->size() <= kMostBrandTextBytes)
            return;
        const std::size_t length = text->size();
        const std::size_t kept =
            platform::text_encoding::utf8Prefix(*text, kMostBrandTextBytes).size();
        // A text is set once, to its own beginning; a new value of it is the one copy taken.
        value = platform::Value(std::string_view(*text).substr(0, kept));
        if (++cuts <= kMostCutsLogged)
            platform::Logf("Warning: the brand's %@ is %@ bytes long; only its first %@ bytes "
                           "are used.",
                           path.text(), length, kept);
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
    cutter.walk(brand);
    if (cutter.cuts > kMostCutsLogged)
        platform::Logf("Warning: %@ more brand texts were cut to %@ bytes.",
                       cutter.cuts - kMostCutsLogged, kMostBrandTextBytes);
}

} // namespace brand_checks
