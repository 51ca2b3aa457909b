#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The engine's feature switches: names that decide which menus, tabs, pages, buttons and
// flows exist. They come from the property list "engine/features.plist" of the main bundle
// (a dictionary of name to yes/no), read on first use; a name it does not hold is off.
class FeaturesService : public platform::Object {
public:
    bool featureAvailable(std::string_view name) const;

    // Replaces every switch with those of another property list; false (and no switch on)
    // when the file is missing or not a dictionary.
    bool loadFeatures(const std::filesystem::path& file);
    // Sets one switch, over whatever the file says.
    void setFeatureAvailable(std::string_view name, bool available);

    // The switches the network sets for the signed-in user's session, over those of the file
    // and of setFeatureAvailable; an empty map clears them at the session's end. True when
    // they differ from those set before.
    bool setSessionFeatures(std::map<std::string, bool> features);

    static std::filesystem::path defaultFeaturesFile();

private:
    void loadIfNeeded() const;
    bool readFile(const std::filesystem::path& file) const;
    mutable bool loaded_ = false;
    mutable std::map<std::string, bool, std::less<>> features_;
    std::map<std::string, bool, std::less<>> sessionFeatures_;
};
