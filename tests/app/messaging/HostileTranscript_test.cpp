// What another party sends cannot reach this computer's files or hold up the program: rich
// messages naming devices, FIFOs, secret files, huge files and relative paths show no local
// file, read none and leave the run loop free; an element passing for the transcript's own
// blocks touches none of them; links to local files are never handed to the desktop.
#include "BuildPaths.h"
#include "app/messaging/ChatFixture.h"
#include "app/messaging/ChatSmileys.h"
#include "app/messaging/ChatTranscript.h"
#include "app/messaging/ChatTranscriptLinks.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "engine/ArchiveService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TestSupport.h"
#include "platform/kit/Workspace.h"
#include "platform/screen/HeadlessScreen.h"
#include "platform/web/HTMLSanitizer.h"
#include "platform/web/LocalResource.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace app_test;
using namespace chat_test;

namespace {

namespace fs = std::filesystem;

constexpr const char* bob = "sip:bob@sip.lumiq.example";

std::string fixtureBytes(std::string_view name) {
    std::ifstream in(fs::path(build_paths::sourceDir()) / "tests/fixtures" / name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small PNG claiming 20,000 pixels square, in base64.
std::string hugePicture() {
    return foundation_test::base64(fixtureBytes("huge_20000x20000.png"));
}

// A fixture picture as the address a message carries it in.
std::string dataURL(std::string_view name, std::string_view type = "image/png") {
    return "data:" + std::string(type) + ";base64," + foundation_test::base64(fixtureBytes(name));
}

// A small JPEG whose frame header claims `wide` x `high` pixels.
std::string claimingJPEG(int wide, int high) {
    std::string bytes = fixtureBytes("red_blue_60x40.jpg");
    const std::size_t frame = bytes.find("\xFF\xC0");
    if (frame == std::string::npos || frame + 9 > bytes.size())
        return {};
    bytes[frame + 5] = static_cast<char>(high >> 8);
    bytes[frame + 6] = static_cast<char>(high & 0xFF);
    bytes[frame + 7] = static_cast<char>(wide >> 8);
    bytes[frame + 8] = static_cast<char>(wide & 0xFF);
    return "data:image/jpeg;base64," + foundation_test::base64(bytes);
}

class HostileTranscriptTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        if (HasFatalFailure())
            return;
        files = tmp / "files";
        fs::create_directories(files);
        fifo = files / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        secret = files / "secret.png";
        std::ofstream(secret) << "not for the sender";
        huge = files / "huge.png";
        // A sparse file far past any picture's size.
        std::ofstream(huge).close();
        fs::resize_file(huge, std::uintmax_t{1} << 32);
    }

    // Bob's archived transcript checked where it shows: laid out and drawn in the archive
    // window, then in the chat a new message from him opens, as its last transcript.
    void checkWhereverShown(
        const std::function<void(platform::WebView&, std::string_view)>& check) {
        auto& window = IMArchiveWindowController::sharedIMArchiveWindowController();
        window.showWindow(nullptr);
        settle();
        window.showChatsForAddress(bob);
        settle();
        window.chatWebView().updateLayout();
        window.window()->display();
        settle();
        check(window.chatWebView(), "the archive window");
        IMArchiveWindowController::close();

        scenario->incomingMessage(bob, "hello again", "Bob");
        pass(0.1);
        auto* chat = chatWith(bob);
        ASSERT_TRUE(chat);
        chat->webView()->updateLayout();
        chat->window()->display();
        settle();
        check(*chat->webView(), "the chat's last transcript");
    }

    // Whether some process holds the FIFO open for reading (or waits to).
    bool fifoHasReader() const {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        return errno != ENXIO;
    }

    // Every address the page could load: pictures, backgrounds and style addresses.
    static std::vector<std::string> loadable(platform::HTMLDocument& document) {
        std::vector<std::string> found;
        for (const auto& element : document.getElementsByTagName("*")) {
            for (const char* name : {"src", "background", "style"})
                if (element.hasAttribute(name))
                    found.push_back(element.getAttribute(name));
        }
        return found;
    }

    fs::path files, fifo, secret, huge;
};

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// How many tables hold the most deeply nested table of the page, itself included.
int deepestTableNesting(platform::HTMLDocument& document) {
    int deepest = 0;
    for (const auto& table : document.getElementsByTagName("table")) {
        int depth = 0;
        for (auto at = table; at; at = at.parentElement())
            depth += at.tagName() == "table" ? 1 : 0;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

// The notes of the page that say what of a message or transcript is not shown as sent.
std::string cutNotes(platform::HTMLDocument& document) {
    std::string notes;
    for (const auto& note : document.getElementsByTagName("p"))
        if (note.getAttribute("class") == "message_cut")
            notes += note.textContent() + "\n";
    return notes;
}

TEST_F(HostileTranscriptTest, LocalFilesDevicesAndFifosInAMessageAreNeverRead) {
    const std::string smiley = ChatSmileys::imageURL("Happy");
    ASSERT_FALSE(smiley.empty());
    const std::string f = "file://";
    // Where an older transcript names the picture.
    const auto found = platform::Bundle::mainBundle().pathForResource("Happy", "svg");
    ASSERT_TRUE(found);
    const std::string smileyFile = std::filesystem::absolute(*found).lexically_normal().string();
    struct Row {
        std::string what;
        std::string html;
    };
    const Row rows[] = {
        {"a device", "<img src=\"file:///dev/zero\">"},
        {"a device by path", "<img src=\"/dev/zero\">"},
        {"a device by another host name", "<img src=\"file://localhost/dev/urandom\">"},
        {"a device escaped", "<img src=\"FiLe:%2F%2F%2Fdev%2Fzero\">"},
        {"a FIFO", "<img src=\"" + f + fifo.string() + "\">"},
        {"a FIFO by path", "<img src=\"" + fifo.string() + "\">"},
        {"a relative path", "<img src=\"../../../../../../../../dev/zero\">"},
        {"a relative FIFO", "<img src=\"fifo\">"},
        {"a secret file", "<img src=\"" + f + secret.string() + "\">"},
        {"a huge file", "<img src=\"" + f + huge.string() + "\">"},
        {"out of the resources", "<img src=\"" + smiley + "/../../../../../../dev/zero\">"},
        {"out of the resources by file",
         "<img src=\"" + f + smileyFile + "/../../../../../../dev/zero\">"},
        {"a background", "<div style=\"background:url(file:///dev/zero)\">b</div>"},
        {"a table background", "<table background=\"" + f + fifo.string() +
                                   "\"><tr><td>t"
                                   "</td></tr></table>"},
        {"a style sheet", "<style>p{background:url(file:///dev/zero)}</style><p>s</p>"},
        {"a huge picture", "<img src=\"data:image/png;base64," + hugePicture() + "\">"},
    };
    int n = 0;
    for (const auto& row : rows) {
        // The row's name first: a message longer than a transcript shows is cut at its end.
        scenario->incomingRichMessage(bob, "look",
                                      "row " + std::to_string(++n) + " " + row.html + " :-)");
        pass(0.1);
        auto* chat = chatWith(bob);
        ASSERT_TRUE(chat) << row.what;
        auto* view = chat->webView();
        // Laid out and drawn as the window shows it; the run loop runs on.
        view->updateLayout();
        chat->window()->display();
        settle();
        auto& document = view->mainFrameDocument();
        const std::string shown = view->renderedText();
        EXPECT_NE(shown.find("row " + std::to_string(n)), std::string::npos) << row.what;
        for (const auto& address : loadable(document)) {
            const std::string shown = address.substr(0, 80);
            EXPECT_EQ(address.find("dev/"), std::string::npos) << row.what << ": " << shown;
            EXPECT_EQ(address.find(files.string()), std::string::npos) << row.what << ": " << shown;
            EXPECT_EQ(address.find("fifo"), std::string::npos) << row.what << ": " << shown;
        }
        // The program's own smiley still shows.
        bool smileyShown = false;
        for (const auto& image : document.getElementsByTagName("img")) {
            const std::string source = image.getAttribute("src");
            EXPECT_TRUE(source.starts_with("data:image/") || platform::isOwnResourceURL(source))
                << row.what << ": " << source.substr(0, 80);
            smileyShown = smileyShown || source == smiley;
        }
        EXPECT_TRUE(smileyShown) << row.what;
        EXPECT_FALSE(fifoHasReader()) << row.what;
    }
}

TEST_F(HostileTranscriptTest, AnElementPassingForTheArchiveBlockTouchesNothingOfTheTranscript) {
    auto archive = phone()->getArchiveService();
    archive->save(bob, "<div id=\"paras\"><div class=\"buddy\"><font>Last week</font></div></div>",
                  platform::Date::fromUnixTime(1'700'000'000));
    scenario->incomingRichMessage(
        bob, "first", "<div id=\"archive_div\">first <span id=\"paras\">inside</span></div>");
    pass(0.1);
    auto* chat = chatWith(bob);
    ASSERT_TRUE(chat);
    scenario->incomingRichMessage(bob, "second", "<p id=\"archive_div\">second</p>");
    pass(0.1);
    auto& document = chat->webView()->mainFrameDocument();
    const auto paras = document.getElementById("paras");
    ASSERT_TRUE(paras);
    EXPECT_EQ(paras.parentElement(), document.body()) << "the page's own container is found";
    const auto shown = paras.children();
    ASSERT_EQ(shown.size(), 3u) << paras.innerHTML();
    EXPECT_EQ(shown[0].getAttribute("id"), "archive_div");
    EXPECT_NE(shown[0].textContent().find("Last week"), std::string::npos);
    EXPECT_NE(shown[1].textContent().find("first"), std::string::npos);
    EXPECT_NE(shown[2].textContent().find("second"), std::string::npos);
    for (std::size_t i = 1; i < shown.size(); ++i)
        for (const auto& element : shown[i].children())
            EXPECT_FALSE(element.hasAttribute("id")) << element.outerHTML();

    chat->imSession()->end();
    pass(0.1);
    const auto items = archive->itemsFor(bob);
    ASSERT_EQ(items.size(), 2u);
    const std::string& kept = items.back()->content();
    EXPECT_NE(kept.find("first"), std::string::npos) << kept;
    EXPECT_NE(kept.find("second"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("Last week"), std::string::npos) << "the last chat is not archived again";
}

TEST_F(HostileTranscriptTest, TheArchiveWindowCleansWhatItShowsAndFollowsNoLinkToALocalFile) {
    auto archive = phone()->getArchiveService();
    // An archive written by an older version, or edited: markup that was never cleaned.
    archive->save(bob,
                  "<div id=\"paras\"><div class=\"buddy\"><font>hi</font>"
                  "<img src=\"file:///dev/zero\"><img src=\"" +
                      fifo.string() +
                      "\"><script>steal()</script><a href=\"file:///etc/passwd\">f</a>"
                      "<a href=\"https://example.com/\">w</a></div></div>",
                  platform::Date::fromUnixTime(1'700'000'000));
    auto& window = IMArchiveWindowController::sharedIMArchiveWindowController();
    window.showWindow(nullptr);
    settle();
    window.showChatsForAddress(bob);
    settle();
    const std::string shown = window.shownTranscript();
    ASSERT_NE(shown.find("hi"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("dev/zero"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(fifo.string()), std::string::npos) << shown;
    EXPECT_EQ(shown.find("script"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("file:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("https://example.com/"), std::string::npos) << shown;
    window.chatWebView().updateLayout();
    settle();
    EXPECT_FALSE(fifoHasReader());

    // Clicked links: the live chat's rule. The opener records what it is handed.
    const fs::path opened = tmp / "opened.txt";
    const fs::path opener = tmp / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    platform::Workspace::sharedWorkspace().setOpenerProgram(opener.string());
    scenario->incomingMessage(bob, "hello", "Bob");
    pass(0.1);
    auto* chat = chatWith(bob);
    ASSERT_TRUE(chat);
    platform::WebNavigationAction click;
    click.navigationType = platform::WebNavigationType::LinkClicked;
    for (const char* url :
         {"file:///etc/passwd", "FILE:/etc/passwd", "/etc/passwd", "javascript:alert(1)"}) {
        click.url = url;
        window.webViewDecidePolicyForNavigationAction(window.chatWebView(), click);
        window.webViewDecidePolicyForNewWindowAction(window.chatWebView(), click, "_blank");
        chat->webViewDecidePolicyForNavigationAction(*chat->webView(), click);
        chat->webViewDecidePolicyForNewWindowAction(*chat->webView(), click, "_blank");
    }
    click.url = "https://example.com/archive";
    window.webViewDecidePolicyForNavigationAction(window.chatWebView(), click);
    click.url = "https://example.com/live";
    chat->webViewDecidePolicyForNavigationAction(*chat->webView(), click);
    std::string log;
    for (int i = 0; i < 2000 && (log.find("archive") == std::string::npos ||
                                 log.find("live") == std::string::npos);
         ++i) {
        platform::RunLoop::main().runFor(0.01);
        std::ifstream in(opened);
        log.assign(std::istreambuf_iterator<char>(in), {});
        if (log.find("live") == std::string::npos)
            ::usleep(5000);
    }
    EXPECT_NE(log.find("https://example.com/archive"), std::string::npos) << log;
    EXPECT_NE(log.find("https://example.com/live"), std::string::npos) << log;
    EXPECT_EQ(log.find("passwd"), std::string::npos) << log;
    EXPECT_EQ(log.find("javascript"), std::string::npos) << log;
    platform::Workspace::sharedWorkspace().setOpenerProgram({});
    IMArchiveWindowController::close();
}

// What any party can send costs a bounded layout: tables and blocks nested past the limit, and
// elements past a message's number, are flattened to their text, a message past the size limit
// is cut, and the transcript says what it did below the message. A message within the limits is
// shown as it came, with no note.
TEST_F(HostileTranscriptTest, AMessageNestedTooDeepOrTooLongIsBoundedAndSaysSo) {
    const std::string nested = "nested too deep";
    const std::string many = "elements (formatting, links, pictures and smileys)";
    const std::string cut = "is not shown";
    struct Row {
        std::string what;
        std::string html; // empty: `plain` comes as plain text
        std::string plain;
        std::string told;  // what the note says, empty for no note
        std::string shown; // text that is still shown
    };
    const Row rows[] = {
        {"tables 20 deep", repeated("<table><tr><td>", 20) + "deep inside", "", nested,
         "deep inside"},
        {"boxes that shrink to fit, 20 deep",
         repeated("<div style=\"display: inline-block\">", 20) + "boxed", "", nested, "boxed"},
        {"floats 20 deep", repeated("<span style=\"float:left\">", 20) + "afloat", "", nested,
         "afloat"},
        {"blocks 100 deep", repeated("<div>", 100) + "at the bottom", "", nested, "at the bottom"},
        {"a megabyte of line breaks", "first line" + repeated("<br>", 250'000), "", cut,
         "first line"},
        {"a megabyte of links",
         "links: " + repeated("<a href=\"https://x.example/\">l</a> ", 30'000), "", cut, "links:"},
        {"a megabyte of plain text", "", "start " + std::string(1 << 20, 'z'), cut, "start"},
        {"small tables by the thousand, within the size",
         "tables: " + repeated("<table><tr><td>a</td></tr></table>", 900), "", many, "tables:"},
        {"tables 3 deep, a little text", repeated("<table><tr><td>", 3) + "fine", "", "", "fine"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.html.empty())
            scenario->incomingMessage(bob, row.plain, "Bob");
        else
            scenario->incomingRichMessage(bob, "rich", row.html, "Bob");
        pass(0.1);
        auto* chat = chatWith(bob);
        ASSERT_TRUE(chat);
        auto* view = chat->webView();
        view->updateLayout();
        chat->window()->display();
        settle();
        auto& document = view->mainFrameDocument();
        const auto messages = document.getElementById("paras").children();
        ASSERT_FALSE(messages.empty());
        const auto& message = messages.back();
        EXPECT_NE(message.textContent().find(row.shown), std::string::npos);
        EXPECT_LE(message.innerHTML().size(), 2 * ChatTranscript::kMessageLimit);
        // Each element kept opens a tag and most close one; the note and the sender's line
        // add a few.
        const std::string inner = message.innerHTML();
        EXPECT_LE(std::count(inner.begin(), inner.end(), '<'),
                  static_cast<std::ptrdiff_t>(2 * ChatTranscript::kMessageElements + 40));
        EXPECT_LE(deepestTableNesting(document),
                  platform::HTMLSanitizer::kTranscriptTableNesting);
        std::string note;
        for (const auto& part : message.children())
            if (part.getAttribute("class") == "message_cut")
                note += part.textContent();
        if (row.told.empty())
            EXPECT_EQ(note, "");
        else
            EXPECT_NE(note.find(row.told), std::string::npos) << note;
    }
}

// The archive shows what was kept before (by an older version, or a file edited by hand) with
// the same bounds: in the chat's last-transcript block and in the archive window alike.
TEST_F(HostileTranscriptTest, AnArchivedTranscriptIsBoundedWhereverItIsShown) {
    auto archive = phone()->getArchiveService();
    archive->save(bob,
                  "<div id=\"paras\"><div class=\"buddy\">" +
                      repeated("<table><tr><td>", 20) + "old and deep</div><div class=\"buddy\">" +
                      "long ago" + repeated("<br>", 400'000) + "</div></div>",
                  platform::Date::fromUnixTime(1'700'000'000));
    const auto check = [](platform::HTMLDocument& document, std::string_view where) {
        EXPECT_NE(document.body().textContent().find("old and deep"), std::string::npos) << where;
        EXPECT_LE(deepestTableNesting(document), platform::HTMLSanitizer::kTranscriptTableNesting)
            << where;
        const std::string notes = cutNotes(document);
        EXPECT_NE(notes.find("nested too deep"), std::string::npos) << where << ": " << notes;
        EXPECT_NE(notes.find("is not shown"), std::string::npos) << where << ": " << notes;
        EXPECT_LE(document.body().innerHTML().size(), 2 * ChatTranscript::kArchiveLimit) << where;
    };

    checkWhereverShown([&check](platform::WebView& view, std::string_view where) {
        check(view.mainFrameDocument(), where);
    });
}

// The notes say what was done, each in its own words.
const std::string kTooDeep = "nested too deep";
const std::string kTooMany = "elements (formatting, links, pictures and smileys)";
const std::string kTooLong = "is not shown";
const std::string kPictures = "Pictures too large to show here";

// The pictures of a message: those shown (their data: addresses) and the links left for those
// withheld.
struct MessagePictures {
    std::size_t shownData = 0;
    std::size_t shownAll = 0;
    std::size_t withheld = 0;
};

// Waits until the pictures the view decodes on a thread have arrived (on the wall clock: the
// thread answers whatever the run loop's clock says).
bool picturesArrived(platform::WebView& view) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (view.isLoadingImages() && std::chrono::steady_clock::now() < deadline) {
        platform::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    platform::RunLoop::main().runUntilIdle();
    return !view.isLoadingImages();
}

MessagePictures picturesOf(const platform::DOMElement& message) {
    MessagePictures found;
    std::vector<platform::DOMElement> elements;
    for (std::vector<platform::DOMElement> next = message.children(); !next.empty();) {
        const platform::DOMElement element = next.back();
        next.pop_back();
        elements.push_back(element);
        for (const auto& child : element.children())
            next.push_back(child);
    }
    for (const auto& element : elements) {
        if (element.tagName() == "img") {
            ++found.shownAll;
            found.shownData += element.getAttribute("src").starts_with("data:") ? 1 : 0;
        }
        if (element.tagName() == "a" &&
            element.getAttribute("class") == platform::HTMLSanitizer::kWithheldPictureClass)
            ++found.withheld;
    }
    return found;
}

// Pictures past a message's bound (one huge, or several that add up past it, or a
// background), smileys by the thousand, elements by the thousand and deep nesting, received
// from a party: each message costs a bounded layout, decodes no more than its bound of
// pixels, and the note below it says in its own words what was done. A picture withheld is
// a link that says its size.
TEST_F(HostileTranscriptTest, PicturesSmileysAndElementsPastTheBoundsAreHeldToThemAndSaySo) {
    const std::string big = dataURL("bilevel_8000x8000.png");
    const std::string grey = dataURL("grey_4400x4400.png");
    const std::string megapixel = dataURL("bilevel_1000x1000.png");
    ASSERT_GT(big.size(), 1000u);
    ASSERT_LT(grey.size(), ChatTranscript::kMessageLimit);
    struct Row {
        std::string what;
        std::string html;
        std::vector<std::string> told; // the notes' parts, each once; no other
        std::size_t withheld = 0;      // links left for pictures not shown
        std::size_t shownData = 0;     // pictures of the message shown
        std::string shown;             // text that is shown
    };
    const Row rows[] = {
        {"a one-bit picture of 8000 x 8000",
         "eight <img src=\"" + big + "\">",
         {kPictures},
         1,
         0,
         "8000 x 8000"},
        {"a one-bit picture of 8000 x 8000 after a tab",
         "tab <img src=\"&#9;" + big + "\">",
         {kPictures},
         1,
         0,
         "8000 x 8000"},
        {"a one-bit picture of 8000 x 8000 after blanks and a line break",
         "blank <img src=\"  \n" + big + "\">",
         {kPictures},
         1,
         0,
         "8000 x 8000"},
        {"a one-bit picture of 8000 x 8000 with a tab in its scheme",
         "inside <img src=\"da&#9;ta" + big.substr(4) + "\">",
         {kPictures},
         1,
         0,
         "8000 x 8000"},
        {"a grey picture of 4400 x 4400",
         "grey <img src=\"" + grey + "\">",
         {kPictures},
         1,
         0,
         "4400 x 4400"},
        {"a JPEG claiming 8000 x 8000",
         "jpeg <img src=\"" + claimingJPEG(8000, 8000) + "\">",
         {kPictures},
         1,
         0,
         "8000 x 8000"},
        {"three pictures of a megapixel, over the bound together",
         "three " + repeated("<img src=\"" + megapixel + "\"> ", 3),
         {kPictures},
         1,
         2,
         "1000 x 1000"},
        {"a background of 8000 x 8000",
         "<div style=\"color: red; background-image: url('" + big + "')\">backed</div>",
         {kPictures},
         0,
         0,
         "backed"},
        {"16,000 smileys", "smile " + repeated(":D", 15'990), {kTooMany}, 0, 0, ":D:D"},
        {"2,000 bold words", "bold " + repeated("<b>w</b> ", 2'000), {kTooMany}, 0, 0, "w w"},
        {"blocks 100 deep",
         repeated("<div>", 100) + "at the bottom",
         {kTooDeep},
         0,
         0,
         "at the bottom"},
        {"a megabyte of text", "start " + std::string(1 << 20, 'z'), {kTooLong}, 0, 0, "start"},
        {"a picture of a megapixel and a few smileys",
         "fine <img src=\"" + megapixel + "\"> :-) :D",
         {},
         0,
         1,
         "fine"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* before = chatWith(bob);
        const std::uint64_t heldBefore = before ? before->webView()->picturePixelsHeld() : 0;
        scenario->incomingRichMessage(bob, "rich", row.html, "Bob");
        pass(0.1);
        auto* chat = chatWith(bob);
        ASSERT_TRUE(chat);
        auto* view = chat->webView();
        view->updateLayout();
        chat->window()->display();
        // Pictures within the bound are decoded on a thread: the page is whole when they are.
        EXPECT_TRUE(picturesArrived(*view));
        settle();
        view->updateLayout();
        chat->window()->display();
        EXPECT_LE(view->picturePixelsHeld() - heldBefore, ChatTranscript::kMessagePicturePixels);

        auto& document = view->mainFrameDocument();
        const auto messages = document.getElementById("paras").children();
        ASSERT_FALSE(messages.empty());
        const auto& message = messages.back();
        EXPECT_NE(message.textContent().find(row.shown), std::string::npos);
        const MessagePictures pictures = picturesOf(message);
        EXPECT_EQ(pictures.withheld, row.withheld);
        EXPECT_EQ(pictures.shownData, row.shownData);
        EXPECT_LE(pictures.shownAll, ChatTranscript::kMessageElements);
        const std::string inner = message.innerHTML();
        EXPECT_LE(std::count(inner.begin(), inner.end(), '<'),
                  static_cast<std::ptrdiff_t>(2 * ChatTranscript::kMessageElements + 40));
        EXPECT_LE(inner.size(), 2 * ChatTranscript::kMessageLimit);
        std::string note;
        for (const auto& part : message.children())
            if (part.getAttribute("class") == "message_cut")
                note += part.textContent();
        for (const auto& words : {kTooDeep, kTooMany, kTooLong, kPictures}) {
            const bool told = std::find(row.told.begin(), row.told.end(), words) != row.told.end();
            EXPECT_EQ(note.find(words) != std::string::npos, told) << words << " in: " << note;
        }
    }
}

// The archive shows a party's pictures, smileys and elements as the live chat did: an
// archive written by an older version (or edited) holds each message to a message's bounds,
// in the archive window and in the chat's last-transcript block alike.
TEST_F(HostileTranscriptTest, AnArchivedTranscriptHoldsEachMessageToAMessagesBounds) {
    const std::string smiley = ChatSmileys::imageURL("BigGrin");
    ASSERT_FALSE(smiley.empty());
    auto archive = phone()->getArchiveService();
    archive->save(bob,
                  "<div id=\"paras\"><div class=\"buddy\">pictured <img src=\"" +
                      dataURL("bilevel_8000x8000.png") + "\"></div><div class=\"buddy\">smiling " +
                      repeated("<img src=\"" + smiley + "\" />", 2'000) +
                      "</div><div class=\"buddy\">" + repeated("<b>w</b> ", 400) +
                      "</div><div class=\"buddy\">" + repeated("<i>v</i> ", 400) + "</div></div>",
                  platform::Date::fromUnixTime(1'700'000'000));
    const auto check = [](platform::WebView& view, std::string_view where) {
        EXPECT_TRUE(picturesArrived(view));
        EXPECT_LE(view.picturePixelsHeld(), ChatTranscript::kMessagePicturePixels) << where;
        auto& document = view.mainFrameDocument();
        const std::string notes = cutNotes(document);
        EXPECT_NE(notes.find(kPictures), std::string::npos) << where << ": " << notes;
        EXPECT_NE(notes.find(kTooMany), std::string::npos) << where << ": " << notes;
        EXPECT_EQ(notes.find(kTooDeep), std::string::npos) << where << ": " << notes;
        const MessagePictures pictures = picturesOf(document.body());
        EXPECT_EQ(pictures.withheld, 1u) << where;
        EXPECT_EQ(pictures.shownData, 0u) << where;
        EXPECT_LE(pictures.shownAll, ChatTranscript::kMessageElements) << where;
        // Two messages of 400 elements each are within a message's bound: every one is kept.
        EXPECT_EQ(document.getElementsByTagName("b").size(), 400u) << where;
        EXPECT_EQ(document.getElementsByTagName("i").size(), 400u) << where;
    };

    checkWhereverShown(check);
}

// A withheld picture's link opens only bytes that decode whole as a picture, written under
// the type they decode as, whatever type the address claims; anything else is written nowhere.
TEST_F(HostileTranscriptTest, AWithheldPictureIsWrittenOnlyAsThePictureItsBytesDecodeAs) {
    const foundation_test::SocketFolder runtimeFolder;
    const foundation_test::ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeFolder.path().string());
    using Outcome = ChatTranscriptLinks::PictureFile::Outcome;
    const std::string png = fixtureBytes("bilevel_1000x1000.png");
    const std::string jpeg = fixtureBytes("red_blue_60x40.jpg");
    std::string damaged = png;
    damaged[damaged.find("IDAT") + 8] ^= 0x55; // the data no longer matches its check sum
    const auto carried = [](std::string_view type, const std::string& bytes) {
        return "data:" + std::string(type) + ";base64," + foundation_test::base64(bytes);
    };
    struct Row {
        std::string what;
        std::string url;
        Outcome outcome;
        std::string extension;
    };
    const Row rows[] = {
        {"a PNG", carried("image/png", png), Outcome::Written, ".png"},
        {"a JPEG", carried("image/jpeg", jpeg), Outcome::Written, ".jpg"},
        {"a PNG said to be a JPEG", carried("image/jpeg", png), Outcome::Written, ".png"},
        {"a JPEG said to be anything", carried("image/x-anything", jpeg), Outcome::Written,
         ".jpg"},
        {"a disk image said to be a picture",
         carried("image/png", std::string(32768, '\0') + "\x01" "CD001" "\x01" + std::string(2000, 'x')),
         Outcome::NotAPicture, ""},
        {"a program said to be a picture", carried("image/x-anything", "MZ\x90\0\x03 program"),
         Outcome::NotAPicture, ""},
        {"a GIF", carried("image/gif", "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff;"),
         Outcome::NotAPicture, ""},
        {"a PNG cut off", carried("image/png", png.substr(0, png.size() / 2)),
         Outcome::NotAPicture, ""},
        {"a PNG whose data is damaged", carried("image/png", damaged), Outcome::NotAPicture, ""},
        {"a JPEG cut off", carried("image/jpeg", jpeg.substr(0, jpeg.size() / 2)),
         Outcome::NotAPicture, ""},
        {"a JPEG claiming more pixels than it holds", claimingJPEG(8000, 8000),
         Outcome::NotAPicture, ""},
        {"no picture at all", "data:image/png;base64,", Outcome::NotAPicture, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto picture = ChatTranscriptLinks::pictureFileForLink(row.url);
        EXPECT_EQ(picture.outcome, row.outcome);
        if (row.outcome != Outcome::Written) {
            EXPECT_TRUE(picture.path.empty());
            continue;
        }
        const fs::path file = picture.path;
        EXPECT_EQ(file.extension(), row.extension);
        std::ifstream in(file, std::ios::binary);
        const std::size_t comma = row.url.find(',');
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  row.extension == ".png" ? png : jpeg)
            << row.url.substr(0, comma);
    }
    // Only the two pictures were written.
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(platform::runtimeDirectory() / "pictures"))
        written.push_back(entry.path().extension().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{".jpg", ".png"}));
}

class HostileTranscriptOnScreenTest : public HostileTranscriptTest {
protected:
    void SetUp() override {
        screen = &platform::HeadlessScreen::install();
        HostileTranscriptTest::SetUp();
    }
    void TearDown() override {
        HostileTranscriptTest::TearDown();
        platform::setScreenBackend(nullptr);
    }
    platform::HeadlessScreen* screen = nullptr;
};

// A picture withheld from the transcript is the user's to open: a click on its link writes it
// to a file of the user's own and hands that to the desktop's picture viewer, in the chat and
// in the archive window alike; the transcript never decodes it.
TEST_F(HostileTranscriptOnScreenTest, AWithheldPictureOpensInTheViewerWhenItsLinkIsClicked) {
    const fs::path opened = tmp / "opened.txt";
    const fs::path opener = tmp / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    platform::Workspace::sharedWorkspace().setOpenerProgram(opener.string());
    const std::string picture = fixtureBytes("bilevel_8000x8000.png");
    // Pictures are written to the runtime folder: this test's own.
    const foundation_test::SocketFolder runtimeFolder;
    const foundation_test::ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeFolder.path().string());
    scenario->incomingRichMessage(
        bob, "look", "look <img src=\"" + dataURL("bilevel_8000x8000.png") + "\">", "Bob");
    pass(0.1);
    auto* chat = chatWith(bob);
    ASSERT_TRUE(chat);
    const auto openedFiles = [&] {
        std::ifstream in(opened);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    // The opener runs on its own: wait (on the wall clock) until it has answered.
    const auto waitForOpened = [&](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (openedFiles().size() < count && std::chrono::steady_clock::now() < deadline) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return openedFiles().size() >= count;
    };
    const auto clickWithheld = [&](platform::WebView& view, platform::Window& window) {
        view.updateLayout();
        for (const auto& area : view.linkAreas()) {
            if (area.url.starts_with("data:image/png") && !area.rects.empty()) {
                screen->click(window,
                              view.convertPointToView(area.rects.front().center(), nullptr));
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(clickWithheld(*chat->webView(), *chat->window()));
    ASSERT_TRUE(waitForOpened(1));
    const auto checkOpened = [&](const std::string& url) {
        ASSERT_TRUE(url.starts_with("file://")) << url;
        const fs::path file = url.substr(7);
        EXPECT_EQ(file.parent_path().parent_path(), platform::runtimeDirectory());
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), picture);
        EXPECT_EQ(file.extension(), ".png");
        EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
    };
    checkOpened(openedFiles().front());
    EXPECT_LT(chat->webView()->picturePixelsHeld(), ChatTranscript::kMessagePicturePixels);

    // Archived as shown, the link opens from the archive window too.
    chat->imSession()->end();
    pass(0.1);
    auto& window = IMArchiveWindowController::sharedIMArchiveWindowController();
    window.showWindow(nullptr);
    settle();
    window.showChatsForAddress(bob);
    settle();
    window.window()->display();
    ASSERT_TRUE(clickWithheld(window.chatWebView(), *window.window()))
        << window.shownTranscript().substr(0, 400);
    ASSERT_TRUE(waitForOpened(2));
    checkOpened(openedFiles().back());
    EXPECT_LT(window.chatWebView().picturePixelsHeld(), ChatTranscript::kMessagePicturePixels);
    platform::Workspace::sharedWorkspace().setOpenerProgram({});
    IMArchiveWindowController::close();
}

// A withheld "picture" whose bytes are no picture is never handed to the desktop: a click on
// its link says in the transcript that it cannot be shown, and why.
TEST_F(HostileTranscriptOnScreenTest, AWithheldLinkToBytesThatAreNoPictureOpensNothingAndSaysSo) {
    const fs::path opened = tmp / "opened.txt";
    const fs::path opener = tmp / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    platform::Workspace::sharedWorkspace().setOpenerProgram(opener.string());
    const foundation_test::SocketFolder runtimeFolder;
    const foundation_test::ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeFolder.path().string());
    // Within a message's length: the start of a disk image's volume descriptor.
    const std::string disk = std::string(8192, '\0') + "\x01" "CD001" "\x01" + std::string(2000, 'x');
    scenario->incomingRichMessage(bob, "look",
                                  "look <img src=\"data:image/x-anything;base64," +
                                      foundation_test::base64(disk) + "\">",
                                  "Bob");
    pass(0.1);
    auto* chat = chatWith(bob);
    ASSERT_TRUE(chat);
    auto* view = chat->webView();
    view->updateLayout();
    const auto areas = view->linkAreas();
    const auto link = std::find_if(areas.begin(), areas.end(), [](const auto& area) {
        return area.url.starts_with("data:image/x-anything") && !area.rects.empty();
    });
    ASSERT_NE(link, areas.end());
    EXPECT_NE(view->renderedText().find("[Picture: click to open it]"), std::string::npos);
    screen->click(*chat->window(), view->convertPointToView(link->rects.front().center(), nullptr));
    // The check runs on a thread: wait (on the wall clock) for the transcript to answer.
    const auto said = [&] {
        for (const auto& entry : view->mainFrameDocument().getElementById("paras").children())
            if (entry.getAttribute("class") == "warning_message" &&
                entry.textContent() == "The picture cannot be shown: its bytes are no picture "
                                       "this program can read.")
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!said() && std::chrono::steady_clock::now() < deadline) {
        settle();
        view->updateLayout();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(said()) << view->renderedText();
    EXPECT_FALSE(fs::exists(opened)) << "the opener never ran";
    EXPECT_FALSE(fs::exists(platform::runtimeDirectory() / "pictures") &&
                 !fs::is_empty(platform::runtimeDirectory() / "pictures"));
    platform::Workspace::sharedWorkspace().setOpenerProgram({});
}

} // namespace
