/*
 * Feature switches come in two layers. Session switches set through setSessionFeatures win. Below
 * them sit the file's switches, read lazily from defaultFeaturesFile by loadIfNeeded, unless
 * loadFeatures has already read another file.
 */
#include "engine/FeaturesService.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"

std::filesystem::path FeaturesService::defaultFeaturesFile() {
    return platform::Bundle::mainBundle().resourcePath() / "engine" / "features.plist";
}

bool FeaturesService::featureAvailable(std::string_view name) const {
    // Session switches are checked before any loading, so a name they hold never causes the file
    // to be read.
    if (auto session = sessionFeatures_.find(name); session != sessionFeatures_.end()) {
        return session->second;
    }
    loadIfNeeded();
    auto it = features_.find(name);
    return it != features_.end() && it->second;
}

bool FeaturesService::loadFeatures(const std::filesystem::path& file) {
    return readFile(file);
}

bool FeaturesService::readFile(const std::filesystem::path& file) const {
    // The loaded mark is set before reading, so a missing or broken file is not read again on
    // every query, and every file switch then stays off.
    loaded_ = true;
    features_.clear();
    auto list = platform::Value::readPropertyListFile(file);
    if (!list || !list->isDictionary()) {
        platform::Logf("Engine: feature switches cannot be read from %@; every feature is off",
                       file.string());
        return false;
    }
    for (const auto& [name, value] : *list->dictionary()) {
        features_[name] = value.boolValue();
    }
    return true;
}

void FeaturesService::setFeatureAvailable(std::string_view name, bool available) {
    // Loading first keeps a later lazy read from wiping out this switch.
    loadIfNeeded();
    features_[std::string(name)] = available;
}

void FeaturesService::loadIfNeeded() const {
    if (!loaded_) {
        readFile(defaultFeaturesFile());
    }
}

bool FeaturesService::setSessionFeatures(std::map<std::string, bool> features) {
    // Copied into a map with a transparent comparator so that find can take a string_view. An
    // equal map returns false and changes nothing.
    std::map<std::string, bool, std::less<>> next(features.begin(), features.end());
    if (next == sessionFeatures_) {
        return false;
    }
    sessionFeatures_ = std::move(next);
    return true;
}
