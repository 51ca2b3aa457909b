/*
 * Tests the folder lookups and FileManager against real files in temporary folders. HOME, the XDG
 * variables and TMPDIR are set through ScopedEnv, which restores each one when its block ends. The
 * fixture holds the shared default FileManager and a fresh TempDir. The tests cover existence
 * checks and folder creation, copy, move and remove that refuse to overwrite, atomic writes and
 * the modes they create, removal of temporary files left by ended processes, behaviour under a
 * file-size limit in a forked child, and the private modes of the runtime and program folders.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using foundation_test::readFile;
using foundation_test::ScopedEnv;
using foundation_test::TempDir;
using foundation_test::writeFile;
using platform::FileManager;

namespace fs = std::filesystem;

namespace {

TEST(FoldersTest, SettingsFoldersFollowTheXdgVariables) {
    // HOME stays set for the whole test, while each inner block's variables are restored at its
    // closing brace, so every block starts from HOME alone.
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(platform::homeDirectory(), fs::path("/home/tester"));
        EXPECT_EQ(platform::applicationSupportDirectory(), fs::path("/home/tester/.local/share"));
        EXPECT_EQ(platform::preferencesDirectory(), fs::path("/home/tester/.config"));
        // A folder of the user's own in the temporary folder (tested below).
        EXPECT_EQ(platform::runtimeDirectory().parent_path(), fs::temp_directory_path());
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/here");
        ScopedEnv config("XDG_CONFIG_HOME", "/config/here");
        // Absolute XDG values are used as they stand, the runtime folder included.
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        EXPECT_EQ(platform::applicationSupportDirectory(), fs::path("/data/here"));
        EXPECT_EQ(platform::preferencesDirectory(), fs::path("/config/here"));
        EXPECT_EQ(platform::runtimeDirectory(), fs::path("/run/user/1000"));
    }
    {
        // Empty or relative values are ignored, as the XDG rules say.
        ScopedEnv data("XDG_DATA_HOME", "");
        ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
        // Both the empty data value and the relative config value fall back to the HOME defaults.
        EXPECT_EQ(platform::applicationSupportDirectory(), fs::path("/home/tester/.local/share"));
        EXPECT_EQ(platform::preferencesDirectory(), fs::path("/home/tester/.config"));
    }
}

TEST(FoldersTest, DesktopComesFromUserDirsWhenConfigured) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    // Without a user-dirs.dirs file the desktop is HOME/Desktop. Once the file names another
    // folder, $HOME in its value is replaced by the home folder. The file is looked for under
    // HOME/.config because XDG_CONFIG_HOME is unset.
    EXPECT_EQ(platform::desktopDirectory(), dir / "Desktop");
    writeFile(dir / ".config" / "user-dirs.dirs",
              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(platform::desktopDirectory(), dir / "Bureau");
}

TEST(FoldersTest, TildeExpandsToTheHomeFolder) {
    ScopedEnv home("HOME", "/home/tester");
    // Only a leading ~, alone or followed by /, expands. A ~ elsewhere in the path, a relative
    // path and the ~name form stay unchanged.
    EXPECT_EQ(platform::expandTilde("~"), fs::path("/home/tester"));
    EXPECT_EQ(platform::expandTilde("~/"), fs::path("/home/tester"));
    EXPECT_EQ(platform::expandTilde("~/Desktop/x.txt"), fs::path("/home/tester/Desktop/x.txt"));
    EXPECT_EQ(platform::expandTilde("/abs/~/path"), fs::path("/abs/~/path"));
    EXPECT_EQ(platform::expandTilde("relative"), fs::path("relative"));
    EXPECT_EQ(platform::expandTilde("~no-such-user-here/x"), fs::path("~no-such-user-here/x"));
}

class FileManagerTest : public ::testing::Test {
protected:
    TempDir dir;
    FileManager& files = FileManager::defaultManager();
};

TEST_F(FileManagerTest, ExistenceAndFolderCreation) {
    // isDirectory starts true, so the next check shows that a missing path sets it to false rather
    // than leaving it untouched.
    bool isDirectory = true;
    EXPECT_FALSE(files.fileExistsAtPath(dir / "none", &isDirectory));
    EXPECT_FALSE(isDirectory);
    std::string error;
    // Without the create-intermediates flag, the missing parent folder makes the call fail and
    // fill in the error.
    EXPECT_FALSE(files.createDirectoryAtPath(dir / "a" / "b", false, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(files.createDirectoryAtPath(dir / "a" / "b", true));
    EXPECT_TRUE(files.createDirectoryAtPath(dir / "a" / "b", true)) << "existing is fine";
    // Without intermediates, an existing folder counts as a failure, unlike with them.
    EXPECT_FALSE(files.createDirectoryAtPath(dir / "a" / "b", false));
    EXPECT_TRUE(files.fileExistsAtPath(dir / "a" / "b", &isDirectory));
    EXPECT_TRUE(isDirectory);
    writeFile(dir / "file", "x");
    EXPECT_TRUE(files.fileExistsAtPath(dir / "file", &isDirectory));
    EXPECT_FALSE(isDirectory);
    // A regular file where the folder should be fails even with intermediates.
    EXPECT_FALSE(files.createDirectoryAtPath(dir / "file", true));
}

TEST_F(FileManagerTest, CopiesFoldersRecursivelyAndNeverOverwrites) {
    writeFile(dir / "src" / "top.txt", "top");
    writeFile(dir / "src" / "sub" / "deep" / "leaf.bin", std::string("\0\1\2", 3));
    fs::create_directories(dir / "src" / "empty");
    // The whole tree is copied: the empty folder, and the binary file with its NUL bytes intact.
    ASSERT_TRUE(files.copyItemAtPath(dir / "src", dir / "dst"));
    EXPECT_EQ(readFile(dir / "dst" / "top.txt"), "top");
    EXPECT_EQ(readFile(dir / "dst" / "sub" / "deep" / "leaf.bin"), std::string("\0\1\2", 3));
    EXPECT_TRUE(fs::is_directory(dir / "dst" / "empty"));

    writeFile(dir / "src" / "top.txt", "changed");
    std::string error;
    // A second copy onto an existing destination fails and leaves the earlier copy's file as it
    // was, even though the source has changed.
    EXPECT_FALSE(files.copyItemAtPath(dir / "src", dir / "dst", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(dir / "dst" / "top.txt"), "top");

    EXPECT_TRUE(files.copyItemAtPath(dir / "src" / "top.txt", dir / "copy.txt"));
    EXPECT_EQ(readFile(dir / "copy.txt"), "changed");
    EXPECT_FALSE(files.copyItemAtPath(dir / "src" / "top.txt", dir / "copy.txt"));
    // A missing source fails without creating the destination.
    EXPECT_FALSE(files.copyItemAtPath(dir / "missing", dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST_F(FileManagerTest, MoveAndRemove) {
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "b.txt", "b");
    // A move onto an existing file fails and keeps that file's contents.
    EXPECT_FALSE(files.moveItemAtPath(dir / "a.txt", dir / "b.txt"));
    EXPECT_EQ(readFile(dir / "b.txt"), "b");
    EXPECT_TRUE(files.moveItemAtPath(dir / "a.txt", dir / "c.txt"));
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(readFile(dir / "c.txt"), "a");
    writeFile(dir / "tree" / "x" / "y", "y");
    // Removal is recursive, and removing what is already gone fails with an error.
    EXPECT_TRUE(files.removeItemAtPath(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    std::string error;
    EXPECT_FALSE(files.removeItemAtPath(dir / "tree", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(FileManagerTest, ContentsAndAtomicWrites) {
    const std::string binary("a\0b\xff", 4);
    // Contents holding a NUL and a 0xff byte must come back exactly, so both writing and reading
    // are binary.
    ASSERT_TRUE(files.writeAtomically(dir / "out", binary));
    EXPECT_EQ(files.contentsAtPath(dir / "out"), binary);
    ASSERT_TRUE(files.writeAtomically(dir / "out", "replaced"));
    EXPECT_EQ(files.contentsAtPath(dir / "out"), "replaced");
    ASSERT_TRUE(files.writeAtomically(dir / "empty", ""));
    EXPECT_EQ(files.contentsAtPath(dir / "empty"), "");
    EXPECT_EQ(files.contentsAtPath(dir / "missing"), std::nullopt);
    // Reading a folder gives nullopt, the same as a missing file.
    EXPECT_EQ(files.contentsAtPath(dir.path()), std::nullopt);

    std::string error;
    // An atomic write does not create a missing parent folder. It fails with an error.
    EXPECT_FALSE(files.writeAtomically(dir / "no" / "folder", "x", &error));
    EXPECT_FALSE(error.empty());
    // A failed write leaves neither a temporary nor a changed file behind.
    fs::create_directories(dir / "target-is-folder");
    // A folder at the target makes the write fail. The listing must then hold only the three
    // entries made earlier, so no temporary file is left behind.
    EXPECT_FALSE(files.writeAtomically(dir / "target-is-folder", "x"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty", "out", "target-is-folder"}));
}

// A process id that was in use a moment ago and is not any more.
pid_t endedProcess() {
    // The child exits at once, and waitpid reaps it, so the id no longer names a live process or a
    // zombie.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(FileManagerTest, LeftoverTemporaryFilesOfEndedProcessesAreRemoved) {
    const std::string dead = std::to_string(endedProcess());
    const std::string self = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());
    // A name is removed only when it has the form target.tmp-pid-number, with a non-empty target,
    // a pid that has ended and a number ending the name. This process's own id and the parent's
    // are alive, so their files stay.
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"prefs.plist.tmp-" + dead + "-0", true},
        {"engine.sqlite.tmp-" + dead + "-12", true},
        {"Alice Smith.vcf.tmp-" + dead + "-3", true},
        {"prefs.plist.tmp-" + self + "-4", false},   // this process may still rename it
        {"prefs.plist.tmp-" + parent + "-1", false}, // a running process
        {"prefs.plist.tmp-" + dead, false},          // not a name the writer gives
        {"prefs.plist.tmp-" + dead + "-", false},
        {"prefs.plist.tmp-x" + dead + "-1", false},
        {".tmp-" + dead + "-1", false},
        {"prefs.plist", false},
        {"notes.tmp-" + dead + "-1.txt", false},
    };
    for (const auto& c : cases)
        writeFile(dir / c.name, "partial");
    // A folder and a link of that shape are not the writer's and stay.
    fs::create_directories(dir / ("folder.tmp-" + dead + "-1"));
    // The link's target exists, so fs::exists on the link is true either way. The is_symlink check
    // below looks at the link itself.
    fs::create_symlink(dir / "prefs.plist", dir / ("link.tmp-" + dead + "-1"));

    // The call returns the removed paths. They are compared with the sorted expected list, so they
    // must come back sorted.
    const auto removed = files.removeStaleTemporaryFiles(dir.path());
    std::vector<fs::path> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed);
        if (c.removed)
            expected.push_back(dir / c.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(fs::is_directory(dir / ("folder.tmp-" + dead + "-1")));
    EXPECT_TRUE(fs::is_symlink(dir / ("link.tmp-" + dead + "-1")));
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(files.removeStaleTemporaryFiles(dir / "missing").empty());
}

TEST_F(FileManagerTest, LeftoverRemovalInASharedFolderKeepsToTheGivenNames) {
    const std::string dead = std::to_string(endedProcess());
    const std::string names[] = {
        "com.example.phone.plist.tmp-" + dead + "-0", // the defaults file's
        "other-program.conf.tmp-" + dead + "-0",      // someone else's
        "output.CSV.tmp-" + dead + "-0",
        "Bob.vcf.tmp-" + dead + "-1",
        "holiday.jpg.tmp-" + dead + "-2",
    };
    for (const auto& name : names)
        writeFile(dir / name, "partial");

    // Given a target name, only that file's leftovers are removed, even in a folder other programs
    // share.
    EXPECT_EQ(files.removeStaleTemporaryFiles(dir.path(), "com.example.phone.plist"),
              (std::vector<fs::path>{dir / names[0]}));
    // Given extensions instead, the match ignores case, as output.CSV shows. The result is in path
    // order, so names[3], which begins with a capital letter, comes before names[2].
    EXPECT_EQ(files.removeStaleTemporaryFiles(dir.path(), {}, {".csv", ".vcf"}),
              (std::vector<fs::path>{dir / names[3], dir / names[2]}));
    // Another program's leftover and a file with an unlisted extension stay.
    EXPECT_TRUE(fs::exists(dir / names[1]));
    EXPECT_TRUE(fs::exists(dir / names[4]));
}

TEST_F(FileManagerTest, AtomicWritesCreateTheModeAskedFor) {
    // Under umask 022 a new file gets 0644 unless a mode is given. The explicit 0600 must replace
    // the old file's 0644 rather than inherit it.
    const mode_t previous = umask(022);
    writeFile(dir / "secret", "old");
    fs::permissions(dir / "secret", fs::perms(0644));
    ASSERT_TRUE(files.writeAtomically(dir / "secret", "new", nullptr, 0600));
    ASSERT_TRUE(files.writeAtomically(dir / "open", "new"));
    // The umask is restored before the assertions, so a failure cannot leave it changed for later
    // tests.
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat((dir / "secret").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the replaced file's wider mode is not kept";
    ASSERT_EQ(stat((dir / "open").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(FileManagerTest, AWritePastTheFileSizeLimitFailsInsteadOfKillingTheProcess) {
    // In a child, since both the limit and the signal's disposition belong to the process.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Called before the limit is set. Exceeding RLIMIT_FSIZE otherwise raises a signal that
        // ends the process, and the parent checks below that the child was not ended by a signal.
        platform::ignoreFileSizeLimitSignal();
        // 4096 bytes, far below the 64 KB written next.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool written =
            files.writeAtomically(dir / "big", std::string(64 * 1024, 'x'), &error);
        const bool reported = error.find("too large") != std::string::npos;
        bool leftovers = false;
        // Any entry in the folder, temporary or final, counts as a leftover.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            leftovers = true, (void)entry;
        // _exit skips the test framework's teardown in the child. Exit code 0 means the write
        // failed, named its cause and left nothing behind.
        _exit(!written && reported && !leftovers ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail with its error and leave nothing";
}

// Without XDG_RUNTIME_DIR the socket's folder is the user's alone, even when another user took
// its name first; whatever the umask, folders made for the program's files are 0700.
TEST_F(FileManagerTest, RuntimeAndProgramFoldersAreTheUsersAlone) {
    // lstat reports a link's own mode, not its target's. Masking with 07777 keeps the set-id and
    // sticky bits, so they must be clear as well.
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    // TMPDIR points into the test folder, so the runtime folder is made there. HOME is redirected
    // there too.
    ScopedEnv temp("TMPDIR", dir.path().string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv home("HOME", (dir / "home").string());
    // With umask 0, the 0700 modes checked below come from the code itself, not from a restrictive
    // umask.
    const mode_t old = ::umask(0);
    const fs::path own = platform::runtimeDirectory();
    EXPECT_EQ(own.parent_path(), dir.path());
    EXPECT_EQ(mode(own), 0700u);
    EXPECT_EQ(platform::runtimeDirectory(), own) << "the same folder each time";

    // Names taken by someone else: a folder open to others, a link, a file.
    fs::remove_all(own);
    // The first name is now a folder open to all, the name with -1 a link and the name with -2 a
    // file. Each must be passed over for another name.
    fs::create_directory(own);
    fs::permissions(own, fs::perms::all);
    const std::string base = own.filename().string();
    fs::create_directory_symlink(dir.path(), dir / (base + "-1"));
    writeFile(dir / (base + "-2"), "x");
    const fs::path other = platform::runtimeDirectory();
    EXPECT_NE(other, own);
    EXPECT_NE(other, dir / (base + "-1"));
    EXPECT_NE(other, dir / (base + "-2"));
    EXPECT_EQ(mode(other), 0700u);

    const fs::path data = dir / "data" / "Company" / "Product";
    // Missing parents are made 0700 too, as the parent check shows, and a second call closes an
    // existing folder that was opened to all.
    EXPECT_TRUE(platform::createPrivateFolder(data));
    EXPECT_EQ(mode(data), 0700u);
    EXPECT_EQ(mode(data.parent_path()), 0700u);
    fs::permissions(data, fs::perms::all);
    EXPECT_TRUE(platform::createPrivateFolder(data));
    EXPECT_EQ(mode(data), 0700u) << "the program's folder is closed to others again";
    writeFile(data / "settings.plist", "x");
    fs::permissions(data / "settings.plist", fs::perms::all);
    // restrictToOwner narrows an existing file to 0600.
    platform::restrictToOwner(data / "settings.plist");
    EXPECT_EQ(mode(data / "settings.plist"), 0600u);
    std::string why;
    // A path that runs through a regular file cannot be made, and the call says why.
    EXPECT_FALSE(platform::createPrivateFolder(data / "settings.plist" / "x", &why));
    EXPECT_FALSE(why.empty());

    // A folder of the user's the program makes only when missing (downloads): made 0700, but
    // one that is there keeps the rights its user gave it.
    const fs::path downloads = dir / "open" / "Downloads";
    EXPECT_TRUE(platform::createMissingPrivateFolders(downloads));
    EXPECT_EQ(mode(downloads), 0700u);
    EXPECT_EQ(mode(downloads.parent_path()), 0700u);
    fs::permissions(downloads, fs::perms::all);
    EXPECT_TRUE(platform::createMissingPrivateFolders(downloads));
    EXPECT_EQ(mode(downloads), 0777u);
    // A path that is an existing file fails.
    EXPECT_FALSE(platform::createMissingPrivateFolders(data / "settings.plist"));
    ::umask(old);
}

} // namespace
