/*
 * Reads and changes which desktop entry handles sip, tel and callto links, following the XDG
 * conventions. desktopEntryInstalled searches the user and system data folders, and isDefault
 * parses the [Default Applications] section of the user's mimeapps.list. makeDefault runs xdg-mime
 * once per scheme through run, while clearDefault rewrites mimeapps.list without the program's
 * entry. All paths derive from XDG environment variables with the standard fallbacks.
 */
#include "engine/DefaultPhoneHandler.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <system_error>
#include <vector>

extern char** environ;

namespace default_phone_handler {
namespace {

namespace fs = std::filesystem;
// isDefault compares its count of chosen schemes against the number of entries here.
constexpr std::array<const char*, 3> kSchemes = {"sip", "tel", "callto"};

std::string env(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // An unset and an empty variable both fall back, so an empty HOME gives '/'.
    return value && *value ? value : fallback;
}

std::string home() {
    return env("HOME", "/");
}

// Runs a program found on PATH with its standard error sent to /dev/null. When out is given,
// standard output is read through a pipe to end of file before the child is reaped. True only for
// a normal exit with status 0.
bool run(std::vector<std::string> arguments, std::string* out = nullptr) {
    int pipeEnds[2] = {-1, -1};
    if (out && pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        // The parent closes its write end so that read sees end of file once the child's output
        // ends.
        close(pipeEnds[1]);
        if (spawned == 0) {
            char buffer[256];
            ssize_t n;
            while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
                out->append(buffer, static_cast<std::size_t>(n));
        }
        close(pipeEnds[0]);
    }
    if (spawned != 0)
        return false;
    int status = 0;
    // Retries waitpid whenever a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool desktopEntryInstalled() {
    // The user's data folder is searched first, then each non-empty entry of XDG_DATA_DIRS; empty
    // entries from '::' are skipped.
    std::vector<fs::path> folders{fs::path(env("XDG_DATA_HOME", home() + "/.local/share"))};
    std::stringstream dirs(env("XDG_DATA_DIRS", "/usr/local/share:/usr/share"));
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty())
            folders.emplace_back(dir);
    std::error_code error;
    // An error from exists counts as not found.
    for (const auto& folder : folders)
        if (fs::exists(folder / "applications" / kDesktopEntry, error))
            return true;
    return false;
}

// Chosen, not merely able: xdg-mime answers any entry that lists the schemes when nothing is
// chosen, so the user's own choices (mimeapps.list, where xdg-mime default writes) decide.
bool isDefault() {
    const fs::path file = fs::path(env("XDG_CONFIG_HOME", home() + "/.config")) / "mimeapps.list";
    std::ifstream in(file);
    int chosen = 0;
    bool defaults = false;
    for (std::string line; std::getline(in, line);) {
        // Each section header resets defaults, so only lines under [Default Applications] count.
        if (!line.empty() && line.front() == '[') {
            defaults = line.rfind("[Default Applications]", 0) == 0;
            continue;
        }
        if (!defaults)
            continue;
        for (const char* scheme : kSchemes) {
            const std::string key = std::string("x-scheme-handler/") + scheme + "=";
            // Only an entry placed first counts: the key followed directly by the entry name. The
            // same entry in second place is not the user's choice.
            if (line.rfind(key, 0) == 0 && line.compare(key.size(), std::string(kDesktopEntry).size(), kDesktopEntry) == 0)
                ++chosen;
        }
    }
    // All three schemes must be chosen, so two of three gives false, and a missing file reads as
    // no lines, which also gives false.
    return chosen == static_cast<int>(kSchemes.size());
}

bool makeDefault() {
    bool ok = true;
    for (const char* scheme : kSchemes)
        ok = run({"xdg-mime", "default", kDesktopEntry, std::string("x-scheme-handler/") + scheme}) && ok;
    return ok;
}

bool clearDefault() {
    const fs::path file = fs::path(env("XDG_CONFIG_HOME", home() + "/.config")) / "mimeapps.list";
    std::ifstream in(file);
    // No file means nothing to clear.
    if (!in)
        return true;
    std::string kept;
    bool changed = false;
    for (std::string line; std::getline(in, line);) {
        bool ours = false;
        for (const char* scheme : kSchemes) {
            const std::string key = std::string("x-scheme-handler/") + scheme + "=";
            if (line.rfind(key, 0) == 0) {
                // "key=a.desktop;b.desktop;": our entry leaves, the others stay.
                std::string rest = line.substr(key.size()), out;
                std::stringstream entries(rest);
                for (std::string entry; std::getline(entries, entry, ';');)
                    if (!entry.empty() && entry != kDesktopEntry)
                        out += entry + ";";
                // Example: with rest being 'a.desktop;' plus the program's entry and ';', out is
                // 'a.desktop;'. The two differ, so the line is rewritten as key plus out. A line
                // naming only the entry yields an empty out and is dropped.
                ours = out != rest;
                if (ours) {
                    changed = true;
                    if (!out.empty())
                        kept += key + out + "\n";
                }
            }
        }
        if (!ours)
            kept += line + "\n";
    }
    in.close();
    // An unchanged file is not rewritten.
    if (!changed)
        return true;
    // The user's other choices are in the same file: it is replaced whole, never cut short.
    fs::path temporary = file;
    temporary += ".lumiq-new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << kept;
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    // The file is reopened to fsync its data before the rename makes it the real file.
    if (FILE* written = std::fopen(temporary.c_str(), "r")) {
        fsync(fileno(written));
        std::fclose(written);
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) {
        // On failure the temporary file is removed and the original stays as it was.
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace default_phone_handler
