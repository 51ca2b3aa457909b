/*
 * Checks that scripts/install-desktop-entry reports success only when xdg-mime really records the
 * app as handler of its link schemes. Each run clears the environment with env -i and gives the
 * script a PATH of symlinked system tools in a temporary directory. When asked, a directory
 * holding a fake xdg-mime goes in front of that PATH. HOME and XDG_DATA_HOME also point into the
 * temporary directory. SetUp must run before install, which relies on the directories it creates,
 * and install reads the script's redirected output back into out and err.
 */
#include "BuildPaths.h"
#include "platform/foundation/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using foundation_test::TempDir;

// A file that cannot be opened gives an empty string, since no characters are inserted.
std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owner read, write and execute only, enough for the shell to run it when found on PATH.
void writeScript(const fs::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/bash\n" << body;
    fs::permissions(file, fs::perms::owner_all);
}

// scripts/install-desktop-entry run with a PATH of the few tools it needs, plus, when given, an
// xdg-mime of the test's own that keeps the defaults in a file.
class DesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp / "tools");
        // Each tool is linked from /usr/bin, else /bin; a tool found in neither is left out of
        // PATH.
        for (const char* tool :
             {"bash", "env", "realpath", "dirname", "sed", "cp", "mkdir", "cat", "grep"}) {
            for (const char* dir : {"/usr/bin", "/bin"}) {
                if (fs::exists(fs::path(dir) / tool)) {
                    fs::create_symlink(fs::path(dir) / tool, tmp / "tools" / tool);
                    break;
                }
            }
        }
        fs::create_directories(tmp / "mime");
    }

    // The exit status; what it printed is in `out` and `err`.
    int install(bool withMime) {
        const fs::path script = fs::path(build_paths::sourceDir()) / "scripts" / "install-desktop-entry";
        std::string path = (tmp / "tools").string();
        // The mime directory comes first so its xdg-mime is found; without it, a leftover fake is
        // not on PATH at all.
        if (withMime)
            path = (tmp / "mime").string() + ":" + path;
        const std::string command =
            "/usr/bin/env -i PATH='" + path + "' HOME='" + (tmp / "home").string() +
            "' XDG_DATA_HOME='" + (tmp / "data").string() + "' '" + script.string() +
            "' /bin/true >'" + (tmp / "out").string() + "' 2>'" + (tmp / "err").string() + "'";
        const int status = std::system(command.c_str());
        out = contents(tmp / "out");
        err = contents(tmp / "err");
        // A shell killed by a signal gives -1 rather than a status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir tmp;
    std::string out;
    std::string err;
};

TEST_F(DesktopEntryTest, SaysInstalledOnlyWhenTheLinksAreRegistered) {
    const fs::path entry = tmp / "data" / "applications" / "lumiq.desktop";
    const fs::path icon = tmp / "data" / "icons" / "hicolor" / "scalable" / "apps" / "lumiq.svg";
    const fs::path defaults = tmp / "defaults";
    // The fake appends each type set to lumiq.desktop to the defaults file and, on query, prints
    // lumiq.desktop only for a listed type.
    const std::string keeping = "case \"$1 $2\" in\n"
                                "  'default lumiq.desktop') echo \"$3\" >>'" +
                                defaults.string() +
                                "' ;;\n"
                                "  'query default') grep -qx \"$3\" '" +
                                defaults.string() +
                                "' 2>/dev/null && echo lumiq.desktop ;;\n"
                                "esac\n";
    const struct {
        const char* name;
        std::string xdgMime; // empty: none on PATH
        int status;
        const char* said;
    } cases[] = {
        {"no xdg-mime", "", 1, "install xdg-utils"},
        {"xdg-mime fails", "echo 'xdg-mime: no writable mimeapps.list' >&2\nexit 4\n", 1,
         "could not make it the handler of sip tel callto kelvosip links"},
        {"xdg-mime keeps nothing", "exit 0\n", 1, "could not make it the handler"},
        {"xdg-mime works", keeping, 0, ""},
    };
    // Every case starts with no data directory, defaults file or fake, so earlier installs cannot
    // make a later case pass.
    for (const auto& c : cases) {
        fs::remove_all(tmp / "data");
        fs::remove(defaults);
        fs::remove(tmp / "mime" / "xdg-mime");
        if (!c.xdgMime.empty())
            writeScript(tmp / "mime" / "xdg-mime", c.xdgMime);
        EXPECT_EQ(install(!c.xdgMime.empty()), c.status) << c.name << ": " << err;
        // For the working case said is empty, and find of an empty string gives 0, so this check
        // passes there.
        EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
        if (c.status != 0) {
            EXPECT_EQ(out.find("Installed"), std::string::npos) << c.name;
            continue;
        }
        EXPECT_NE(out.find("Installed"), std::string::npos) << out;
        // The entry must run /bin/true by its canonical, quoted path, followed by %u for the link.
        EXPECT_NE(contents(entry).find("\"" + fs::canonical("/bin/true").string() + "\" %u"),
                  std::string::npos)
            << contents(entry);
        EXPECT_NE(contents(icon).find("<svg"), std::string::npos) << "the icon is installed";
        EXPECT_EQ(contents(defaults), "x-scheme-handler/sip\nx-scheme-handler/tel\n"
                                      "x-scheme-handler/callto\nx-scheme-handler/kelvosip\n");
    }
}

} // namespace
