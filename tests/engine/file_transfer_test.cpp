#include "EngineRecorder.h"
#include "EngineTestSupport.h"
#include "engine/FileTransferService.h"
#include "engine/PhoneService.h"
#include "engine/Scenario.h"
#include "engine/SimulatedNetwork.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace engine_test;

namespace {

namespace fs = std::filesystem;

const std::string dave = "dave@chat.lumiq.example";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every entry under the folder, hidden ones included, as paths relative to it.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class FileTransferTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        recorder = std::make_unique<EngineRecorder>(engine());
        root = fs::temp_directory_path() / ("lumiq-files-" + std::to_string(::getpid()));
        fs::remove_all(root);
        folder = root / "in";
        fs::create_directories(folder);
        startSession("alice", "wonderland");
    }
    void TearDown() override {
        recorder.reset();
        EngineTest::TearDown();
        fs::remove_all(root);
    }

public:
    SimulatedNetwork& network() const { return *Scenario().network(); }
    std::shared_ptr<FileTransferService> service() const {
        return engine().phoneService()->getFileTransferService();
    }
    std::shared_ptr<FileTransferRequest>
    offer(std::vector<std::pair<std::string, std::string>> files) {
        Scenario().fileTransferOfferedWithContents(dave, "Dave", std::move(files));
        settle();
        return recorder->lastTransfer;
    }
    // Runs the transfer until it has moved some but not all of its bytes.
    static void untilHalfWay(FileTransferRequest& request) {
        for (int i = 0; i < 200 && request.progress() < 0.3; ++i) {
            pass(0.05);
        }
        ASSERT_EQ(request.state(), FileTransferRequest::stateTransferring);
        ASSERT_GT(request.progress(), 0.0);
        ASSERT_LT(request.progress(), 1.0);
    }
    using EngineTest::pass;

protected:
    std::unique_ptr<EngineRecorder> recorder;
    fs::path root;
    fs::path folder;
};

// The files arrive under hidden temporary names and take their own names only once all of
// them are whole; a file of the same name already there is replaced then, not before.
TEST_F(FileTransferTest, ReceivedFilesTakeTheirNamesOnlyWhenComplete) {
    std::ofstream(folder / "report.txt") << "old report";
    const std::string big(100000, 'x');
    auto request = offer({{"report.txt", "new report"}, {"data.bin", big}, {"empty", ""}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->state(), FileTransferRequest::stateWaitingForUser);
    EXPECT_EQ(request->totalBytes(), 10u + big.size());

    request->accept(folder.string());
    settle();
    untilHalfWay(*request);
    EXPECT_EQ(readFile(folder / "report.txt"), "old report") << "not replaced while moving";
    EXPECT_FALSE(fs::exists(folder / "data.bin"));
    for (const auto& name : entries(folder)) {
        EXPECT_TRUE(name == "report.txt" || name.starts_with(".")) << name;
    }

    pass(3);
    ASSERT_EQ(request->state(), FileTransferRequest::stateCompleted);
    EXPECT_DOUBLE_EQ(request->progress(), 1.0);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"data.bin", "empty", "report.txt"}));
    EXPECT_EQ(readFile(folder / "report.txt"), "new report");
    EXPECT_EQ(readFile(folder / "data.bin"), big);
    EXPECT_EQ(fs::file_size(folder / "empty"), 0u);
}

// However a transfer ends before completion, the folder is left as it was.
TEST_F(FileTransferTest, ATransferThatDoesNotCompleteLeavesNothingBehind) {
    const struct {
        const char* name;
        std::function<void(FileTransferTest&, FileTransferRequest&)> end;
        int state;
    } cases[] = {
        {"cancelled by the user", [](FileTransferTest&, FileTransferRequest& r) { r.cancel(); },
         FileTransferRequest::stateCancelled},
        {"connection broke", [](FileTransferTest& t, FileTransferRequest&) { t.pass(3); },
         FileTransferRequest::stateFailed},
        {"session ended",
         [](FileTransferTest& t, FileTransferRequest&) { t.service()->cancelAll(); },
         FileTransferRequest::stateCancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder / "keep.txt") << "mine";
        if (c.state == FileTransferRequest::stateFailed) {
            Scenario().failNextFileTransfer();
        }
        auto request = offer({{"keep.txt", std::string(50000, 'k')}, {"b.bin", "bbbb"}});
        ASSERT_TRUE(request);
        request->accept(folder.string());
        settle();
        untilHalfWay(*request);
        c.end(*this, *request);
        settle();
        EXPECT_EQ(request->state(), c.state);
        EXPECT_EQ(entries(folder), std::vector<std::string>{"keep.txt"});
        EXPECT_EQ(readFile(folder / "keep.txt"), "mine");
    }
}

// Whatever name the other side offers, the file lands directly in the chosen folder; names
// that come down to the same file are kept apart.
TEST_F(FileTransferTest, OfferedNamesNeverReachOutsideTheFolder) {
    std::ofstream(root / "x") << "outside";
    const struct {
        const char* offered;
        const char* name;
    } cases[] = {
        {"../x", "x"},
        {"a/b", "b"},
        {"/etc/passwd", "passwd"},
        {"..", "file"},
        {"", "file (2)"},
        {"dir\\..\\evil.txt", "evil.txt"},
        {"sub/x", "x (2)"},
        {"notes.txt", "notes.txt"},
        {"c/notes.txt", "notes (2).txt"},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& c : cases) {
        files.emplace_back(c.offered, std::string("from ") + c.offered);
    }
    auto request = offer(files);
    ASSERT_TRUE(request);
    ASSERT_EQ(request->items().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(request->items()[i].name, cases[i].name) << cases[i].offered;
    }
    request->accept(folder.string());
    pass(3);
    ASSERT_EQ(request->state(), FileTransferRequest::stateCompleted);
    EXPECT_EQ(readFile(root / "x"), "outside");
    EXPECT_EQ(readFile(folder / "x"), "from ../x");
    EXPECT_EQ(readFile(folder / "x (2)"), "from sub/x");
    EXPECT_EQ(entries(root).size(), 2u + std::size(cases)) << "x, in/ and the files in it";
}

// Sent files are read from disk as they go; the other side gets exactly their bytes. A file
// that is missing or shrinks while it is read fails the transfer; an offer turned down is declined.
TEST_F(FileTransferTest, SentFilesAreReadFromDisk) {
    const auto first = root / "one.txt";
    const auto second = root / "two.bin";
    std::ofstream(first) << "first file";
    std::ofstream(second) << std::string(30000, 't');
    auto request =
        service()->newOutgoingFileTransfer(dave, "", "Dave", {first.string(), second.string()});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->state(), FileTransferRequest::stateWaitingForRemote);
    EXPECT_EQ(request->items()[1].name, "two.bin");
    pass(4);
    ASSERT_EQ(request->state(), FileTransferRequest::stateCompleted);
    const auto& delivered = network().deliveredFiles();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].address, dave);
    EXPECT_EQ(delivered[0].content, "first file");
    EXPECT_EQ(delivered[1].content, std::string(30000, 't'));

    auto shrunk = service()->newOutgoingFileTransfer(dave, "", "Dave", {second.string()});
    pass(1.1);
    untilHalfWay(*shrunk);
    fs::resize_file(second, 10);
    pass(2);
    EXPECT_EQ(shrunk->state(), FileTransferRequest::stateFailed) << "the file shrank under it";

    auto gone = service()->newOutgoingFileTransfer(dave, "", "Dave", {(root / "gone").string()});
    pass(2);
    EXPECT_EQ(gone->state(), FileTransferRequest::stateFailed) << "nothing to read";

    Scenario().fileOffersAccepted(false);
    auto refused = service()->newOutgoingFileTransfer(dave, "", "Dave", {first.string()});
    pass(2);
    EXPECT_EQ(refused->state(), FileTransferRequest::stateDeclined);
    EXPECT_EQ(network().deliveredFiles().size(), 2u) << "only the first transfer's files";
}

} // namespace

namespace {

// An offer whose later file cannot be placed (a folder has its name) changes nothing: the
// file it would have replaced keeps its content, and no new file stays.
TEST_F(FileTransferTest, AFileThatCannotBePlacedLeavesEveryOriginalAsItWas) {
    std::ofstream(folder / "report.txt") << "old report";
    fs::create_directories(folder / "photo.jpg");
    auto request = offer({{"report.txt", "new report"}, {"photo.jpg", "jpeg"}});
    ASSERT_TRUE(request);
    request->accept(folder.string());
    settle();
    pass(3);
    ASSERT_EQ(request->state(), FileTransferRequest::stateFailed);
    EXPECT_EQ(readFile(folder / "report.txt"), "old report");
    EXPECT_TRUE(fs::is_directory(folder / "photo.jpg"));
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"photo.jpg", "report.txt"}));
    EXPECT_NE(request->failureReason().find("photo.jpg"), std::string::npos)
        << request->failureReason();
}

// The longest name a file may have (255 bytes) is received under it, though the temporary
// name beside it carries marks of its own; names cut in a character's middle are not made.
TEST_F(FileTransferTest, NamesOfTheLongestLengthAreReceived) {
    const std::string longest = std::string(250, 'n') + ".txt";
    std::string wide;
    while (wide.size() + 2 <= 253)
        wide += "\xC3\xA9"; // "é"
    wide += ".z";
    auto request = offer({{longest, "long"}, {wide, "wide"}});
    ASSERT_TRUE(request);
    request->accept(folder.string());
    settle();
    pass(3);
    ASSERT_EQ(request->state(), FileTransferRequest::stateCompleted) << request->failureReason();
    EXPECT_EQ(readFile(folder / longest), "long");
    EXPECT_EQ(readFile(folder / wide), "wide");
    EXPECT_EQ(entries(folder).size(), 2u);
}

// Offered names become names safe to show and to save: nothing that shows as something
// else (controls, direction marks, zero-width characters, slashes of other widths), valid
// UTF-8, never hidden, never empty, no run of blanks before the real extension, never longer
// than the file system takes, cut at a character with the extension kept.
TEST_F(FileTransferTest, HostileNamesAreSavedUnderSafeOnes) {
    const std::string e = "\xC3\xA9"; // "é", two bytes
    std::string wide;
    for (int i = 0; i < 150; ++i)
        wide += e;
    std::string wideCut;
    for (int i = 0; i < 125; ++i)
        wideCut += e;
    // Two hundred of a character, each drawn as a blank though no space: the braille blank,
    // a null notehead (a symbol) and the Khitan filler (a mark).
    const auto twoHundred = [](const char* character) {
        std::string run;
        for (int i = 0; i < 200; ++i)
            run += character;
        return run;
    };
    const struct {
        std::string offered;
        std::string name;
    } cases[] = {
        {"invoice\u202Etxt.exe", "invoicetxt.exe"},
        {"\u2066report\u2069\u200E\u200F\u061C.pdf", "report.pdf"},
        {"zero\u200Bwidth\uFEFF\u2060.txt", "zerowidth.txt"},
        {"line\nbreak\ttab\x1B[31mred\x7F\xC2\x85.txt", "line_break_tab_[31mred__.txt"},
        {std::string("nul\0.exe.txt", 12), "nul_.exe.txt"},
        {"\xFF\xFEraw.txt", "\uFFFD\uFFFDraw.txt"},
        {"../../.bashrc", "bashrc"},
        {" . .profile", "profile"},
        {"\u200B.hidden", "hidden"},
        {"...", "file"},
        {"\u202E\u202C", "file (2)"},
        {std::string(300, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        {std::string(300, 'b'), std::string(255, 'b')},
        {wide + ".pdf", wideCut + ".pdf"},
        {std::string(280, 'a') + ".txt", std::string(247, 'a') + " (2).txt"},
        // Drawn as slashes, these would read as folders.
        {"fullwidth\uFF0Fslash.txt", "fullwidth_slash.txt"},
        {"..\uFF0F..\uFF0Fetc\u2215passwd\u2044x\uFF3Cy\u29F8z.txt", "_.._etc_passwd_x_y_z.txt"},
        // A run of spaces, of any width, would push the real extension out of sight.
        {"doc.pdf" + std::string(200, ' ') + ".exe", "doc.pdf.exe"},
        {"memo.pdf\u3000\u3000\u2003\u00A0 .exe", "memo.pdf.exe"},
        {"two   words\u00A0\u00A0here.txt", "two words here.txt"},
        // So would characters that are no spaces but are drawn as blanks.
        {"form.pdf" + twoHundred("\u2800") + ".exe", "form.pdf.exe"},
        {"tune.pdf" + twoHundred("\U0001D159") + ".exe", "tune.pdf.exe"},
        {"text.pdf" + twoHundred("\U00016FE4") + ".exe", "text.pdf.exe"},
        {"bill.pdf\u3164\u3164\u115F\u1160\uFFA0\u2800 \u2800.sh", "bill.pdf.sh"},
        {"glyph.pdf\U00013441\U00013442\U0001D159\U00016FE4.sh", "glyph.pdf.sh"},
        {"\u2800\u3164.secret\u2800", "secret"},
        {"a\u2800\u2800b\u3164c\U0001D159d\U00016FE4e.txt", "a b c d e.txt"},
        // Characters named for nothing that still draw it stay: the symbols for null and for
        // a blank, a gap filler.
        {"\u2400\u2422\uA8F9.txt", "\u2400\u2422\uA8F9.txt"},
    };
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& c : cases)
        files.emplace_back(c.offered, "content");
    auto request = offer(files);
    ASSERT_TRUE(request);
    ASSERT_EQ(request->items().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string& name = request->items()[i].name;
        EXPECT_EQ(name, cases[i].name) << i << ": " << cases[i].offered;
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(FileTransferRequest::safeFileName(name), name) << "a safe name stays as it is";
    }
    // A file system of shorter names (as encrypted home folders have) cuts them further.
    EXPECT_EQ(FileTransferRequest::safeFileName(std::string(300, 'a') + ".txt", 143),
              std::string(139, 'a') + ".txt");
    EXPECT_EQ(FileTransferRequest::nameLimitOf(folder), 255u);

    request->accept(folder.string());
    pass(3);
    ASSERT_EQ(request->state(), FileTransferRequest::stateCompleted) << request->failureReason();
    std::vector<std::string> expected;
    for (const auto& c : cases)
        expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(folder), expected);
}

// A receive cut off by a killed process leaves its temporary file; the next start removes
// those of processes that are gone, never another running one's nor the user's own files.
TEST_F(FileTransferTest, TemporaryFilesOfKilledReceivesAreRemoved) {
    const pid_t gone = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;
    }();
    const std::string deadPart = ".movie.mp4." + std::to_string(gone) + "-0.part";
    const std::string livePart = ".song.mp3." + std::to_string(::getppid()) + "-0.part";
    std::ofstream(folder / deadPart) << "half";
    std::ofstream(folder / livePart) << "half";
    std::ofstream(folder / "notes.part") << "the user's";
    std::ofstream(folder / ".hidden.1-2.txt") << "the user's";
    // A kept original whose file is in place again is only a second name of it.
    std::ofstream(folder / "cv.pdf") << "cv";
    const std::string kept = ".cv.pdf." + std::to_string(gone) + "-0.keep";
    fs::create_hard_link(folder / "cv.pdf", folder / kept);
    const std::string onlyCopy = ".letter.doc." + std::to_string(gone) + "-1.keep";
    std::ofstream(folder / onlyCopy) << "letter";

    const auto removed = FileTransferRequest::removeLeftovers(folder);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{".hidden.1-2.txt", onlyCopy, livePart,
                                                         "cv.pdf", "notes.part"}));
    EXPECT_EQ(readFile(folder / "cv.pdf"), "cv");
}

// A write that fails says why: the disk is full (or the file too large for it).
TEST_F(FileTransferTest, AFailedWriteSaysWhy) {
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    auto request = offer({{"big.iso", std::string(200000, 'i')}});
    ASSERT_TRUE(request);
    request->accept(folder.string());
    settle();
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 200 && request->isActive(); ++i)
        pass(0.05);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_EQ(request->state(), FileTransferRequest::stateFailed);
    EXPECT_NE(request->failureReason().find("too large for the disk"), std::string::npos)
        << request->failureReason();
    EXPECT_TRUE(entries(folder).empty());
}

} // namespace
