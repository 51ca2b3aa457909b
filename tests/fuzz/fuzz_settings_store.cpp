// The settings file (settings.sqlite) as the engine opens it at start: any bytes at all. A file
// that is no sound database is moved aside whole and a new one takes its place; whatever opens,
// every scope loads into a settings tree no deeper than the program writes, and a change can be
// committed and read back.

#include "BuildPaths.h"
#include "FuzzSupport.h"
#include "engine/PhoneService.h"
#include "engine/SettingBlock.h"
#include "engine/SettingsFileChecks.h"
#include "engine/SettingsTreeStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

fs::path folder;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Secrets in memory: the file names them, the keeper may know none of them.
class MemoryKeeper : public SettingsSecretKeeper {
public:
    std::optional<std::string> secret(const std::string& key) override {
        const auto it = secrets.find(key);
        return it == secrets.end() ? std::nullopt : std::optional(it->second);
    }
    bool setSecret(const std::string& key, const std::string& value, std::string*) override {
        secrets[key] = value;
        return true;
    }
    bool removeSecret(const std::string& key) override { return secrets.erase(key) > 0; }
    std::map<std::string, std::string> secrets;
};

std::size_t depthOf(const SettingBlock& block, const std::string& path) {
    std::size_t depth = 0;
    std::string_view rest = path;
    for (const SettingBlock* at = &block; at && !rest.empty(); ++depth) {
        const auto slash = rest.find('/');
        const auto child = at->existingSub(rest.substr(0, slash));
        at = child.get();
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return depth;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = fuzz::temporaryFolder("settings-store");
    platform::setLogSink([](std::string_view) {});
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
    platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(fuzz::text(data, size));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / SettingsTreeStore::fileName;
    std::ofstream(file, std::ios::binary) << input;

    const auto phone = std::make_shared<PhoneService>();
    phone->setUserSettingFolder(folder);
    const auto keeper = std::make_shared<MemoryKeeper>();
    phone->setSettingsSecretKeeper(keeper);
    const auto error = phone->openSettingsStore();
    if (const auto moved = settings_file::takeDamagedFileMovedAside()) {
        // Kept whole, and a new file opened in its place.
        FUZZ_CHECK(read(moved->file) == input);
        FUZZ_CHECK(!error);
    }
    if (error) {
        // A sound database whose tables are not the settings' own: the settings last the run.
        platform::RunLoop::main().runUntilIdle();
        return 0;
    }
    const auto store = phone->settingsStore();
    FUZZ_CHECK(store);
    for (const auto& scope : store->scopes("")) {
        auto root = std::make_shared<SettingBlock>();
        root->attachStore(store, scope);
        for (const auto& [path, value] : store->load(scope)) {
            FUZZ_CHECK(settings_file::isStorablePath(path));
            FUZZ_CHECK(depthOf(*root, path) <= settings_file::maximumPathDepth);
        }
        root->hasPendingChanges();
    }
    auto title = phone->getPreferenceSettings()->sub("preferences")->sub("webBrowser")->sub("title1");
    auto password = phone->getPreferenceSettings()->sub("preferences")->sub("hosted")->sub("password");
    password->setStringSetting("fuzzed secret");
    if (title->setStringSetting("fuzzed", true) && password->commit()) {
        SettingsTreeStore again;
        again.setSecretKeeper(keeper);
        FUZZ_CHECK(!again.open(file));
        bool titleFound = false;
        for (const auto& [path, value] : again.load("preferences")) {
            if (path == "preferences/webBrowser/title1")
                titleFound = value.stringValue() == "fuzzed";
            if (path == "preferences/hosted/password")
                FUZZ_CHECK(value.stringValue() == "fuzzed secret");
        }
        FUZZ_CHECK(titleFound);
    }
    phone->closeSettingsStore();
    platform::RunLoop::main().runUntilIdle();
    return 0;
}
