/*
 * Clears stale temporary files from each folder the program writes, narrowing the match in folders
 * it shares with others. It then logs every removed path and returns them all.
 */
#include "app/base/TemporaryLeftovers.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace fs = std::filesystem;

std::vector<fs::path> removeTemporaryLeftovers(const fs::path& settingsFolder,
                                               const fs::path& engineFolder) {
    const auto& files = platform::FileManager::defaultManager();
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    std::vector<fs::path> removed;
    // add appends each call's result, so the log and the returned list follow the order in which
    // the folders are visited.
    auto add = [&](std::vector<fs::path> more) {
        removed.insert(removed.end(), more.begin(), more.end());
    };

    std::vector<fs::path> ownFolders{settingsFolder};
    // The engine folder joins only when it is set and differs from the settings folder, so a
    // shared folder is scanned once.
    if (!engineFolder.empty() && engineFolder != settingsFolder)
        ownFolders.push_back(engineFolder);
    for (const auto& folder : ownFolders)
        if (!folder.empty())
            add(files.removeStaleTemporaryFiles(folder));

    // The defaults share their folder with every other program's settings.
    const fs::path defaultsFile = defaults.file();
    // Skipped when the defaults file's folder is one of the program's own folders, which the loop
    // above has already scanned. Otherwise the name passed limits the match to the defaults file's
    // own temporaries.
    if (defaultsFile.has_parent_path() && std::find(ownFolders.begin(), ownFolders.end(),
                                                    defaultsFile.parent_path()) == ownFolders.end())
        add(files.removeStaleTemporaryFiles(defaultsFile.parent_path(),
                                            defaultsFile.filename().string() + ".tmp-"));

    // The export folder is the user's own: only what an export writes is touched there.
    if (auto exportFolder = defaults.stringForKey(lastExportFolderKey);
        exportFolder && !exportFolder->empty())
        add(files.removeStaleTemporaryFiles(fs::path(*exportFolder), {}, {".csv", ".vcf"}));

    // Logging after every folder is scanned means each removed path is logged exactly once.
    for (const auto& path : removed)
        platform::Logf("Removed %@, left behind by a write that never finished", path.string());
    return removed;
}
