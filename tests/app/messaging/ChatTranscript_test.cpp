/*
 * Tests ChatTranscript against a real WebView page. The fixture puts the main run loop on a manual
 * clock, points the main bundle at the built resources, and builds a 400x300 view whose transcript
 * formats every time as "3:14 AM". load() asks for the page, drains the loop, and calls pageLoaded
 * only once isReady holds. The tests cover entries queued before the page exists, bursts whose
 * older messages are written later by a timer, remote markup kept from becoming code, smiley
 * replacement, and when a transcript yields HTML to archive.
 */
#include "BuildPaths.h"
#include "app/messaging/ChatSmileys.h"
#include "app/messaging/ChatTranscript.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

namespace {

class ChatTranscriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a ManualClock starting at 100.0, timers fire only when a test runs the loop, so
        // runUntilIdle and runFor decide when deferred writes happen.
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
        platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
        view = platform::make<platform::WebView>(platform::Rect{0, 0, 400, 300});
        // The transcript is built on the view, and TearDown resets it before the view.
        transcript = std::make_unique<ChatTranscript>(*view);
        // A fixed formatter makes the timestamp div's text exact in the outerHTML comparisons.
        transcript->setTimeFormatter([](platform::Date) { return std::string("3:14 AM"); });
    }
    void TearDown() override {
        transcript.reset();
        view.reset();
        platform::RunLoop::resetMain();
    }
    void load() {
        transcript->loadPage();
        // The page finishes loading on the main loop, so the loop is drained before isReady is
        // checked; a failing ASSERT here only returns from load, not from the test.
        platform::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(transcript->isReady());
        transcript->pageLoaded();
    }
    // "paras" is the page element each transcript entry is appended to.
    platform::DOMElement paras() const { return view->mainFrameDocument().getElementById("paras"); }
    std::string parasHTML() const { return paras().innerHTML(); }

    std::shared_ptr<platform::WebView> view;
    std::unique_ptr<ChatTranscript> transcript;
};

TEST_F(ChatTranscriptTest, AMessageBeforeThePageIsShownAfterItAsReceivedWithNameAndTime) {
    transcript->addMessage("<b>hi</b>", "Bob", true, platform::Date{});
    transcript->addAlert("joined");
    transcript->addWarning("");
    transcript->setArchive("<font>old</font>", platform::Date::fromUnixTime(0));
    // Of the four calls, only the message counts as queued.
    EXPECT_EQ(transcript->queuedMessageCount(), 1u);
    load();
    EXPECT_EQ(transcript->queuedMessageCount(), 0u);
    const auto entries = paras().children();
    // Archive, message, alert: the empty warning added no entry.
    ASSERT_EQ(entries.size(), 3u) << parasHTML();
    EXPECT_EQ(entries[0].getAttribute("id"), "archive_div") << "the archive comes first";
    // A received message is class "buddy"; the name ends in a space and a UTF-8 no-break space (C2
    // A0).
    EXPECT_EQ(entries[1].outerHTML(), "<div class=\"buddy\"><b>hi</b><p class=\"spaceabove\">"
                                      "<div class=\"username_buddy\">Bob \xC2\xA0</div>"
                                      "<div class=\"timestamp_buddy\">3:14 AM</div></p></div>");
    EXPECT_EQ(entries[2].className(), "statusmessagegroupchat_ready");

    // Written directly now; an empty notice adds nothing; sent messages are "user".
    transcript->addWarning("");
    transcript->addMessage("mine", "Me", false, platform::Date{});
    const auto after = paras().children();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[3].className(), "user");
    EXPECT_NE(after[3].outerHTML().find("<div class=\"username\">Me \xC2\xA0</div>"),
              std::string::npos)
        << after[3].outerHTML();

    // An archive that comes late still goes above every message.
    transcript->setArchive("<font>older</font>", platform::Date::fromUnixTime(0));
    // The late archive is still the first child, above all four entries.
    EXPECT_EQ(paras().firstElementChild().getAttribute("id"), "archive_div");
    EXPECT_EQ(view->mainFrameDocument().getElementsByTagName("div").size() > 0, true);
}

// A chat opened on a long backlog: the first paint shows the newest messages, the older ones
// come a moment later in their places, and nothing is lost or reordered, whether the rest
// is written by its timer, by a notice that follows, or for the archive.
TEST_F(ChatTranscriptTest, ALongBurstShowsItsNewestMessagesFirstAndKeepsEveryOneInOrder) {
    load();
    int archived = 0;
    transcript->setMessageWrittenHandler([&] { ++archived; });
    const auto numbers = [&] {
        std::vector<int> seen;
        for (const auto& entry : paras().children())
            if (entry.className() == "buddy")
                seen.push_back(std::stoi(entry.firstElementChild().innerHTML()));
        return seen;
    };
    const auto burst = [&](int from, int count) {
        for (int i = from; i < from + count; ++i)
            transcript->addMessage("<i>" + std::to_string(i) + "</i>", "Bob", true,
                                   platform::Date{});
    };
    const auto upTo = [](int count) {
        std::vector<int> all(count);
        for (int i = 0; i < count; ++i)
            all[i] = i;
        return all;
    };
    // The number of a burst's messages written the moment they arrive.
    constexpr int kAtOnce = static_cast<int>(ChatTranscript::kWrittenAtOnce);

    burst(0, 300);
    EXPECT_EQ(numbers(), upTo(kAtOnce)) << "the first of a pass are written as they come";
    // Of the 300 sent, 250 are still waiting at this point.
    EXPECT_EQ(transcript->burstMessageCount(), 250u);
    platform::RunLoop::main().runUntilIdle();
    const auto shown = numbers();
    // Call kWrittenAtOnce k. The first paint holds 0..k-1, then the newest k, 300-k..299, so 2k
    // entries in all.
    ASSERT_EQ(shown.size(), 2u * kAtOnce);
    EXPECT_EQ(shown.back(), 299) << "the newest are in the page for the first paint";
    EXPECT_EQ(shown[kAtOnce], 300 - kAtOnce);
    const int archivedBefore = archived;
    // Twice the delay lets the older-messages timer fire. After that every number from 0 to 299 is
    // in order and nothing waits.
    platform::RunLoop::main().runFor(ChatTranscript::kOlderMessagesDelay * 2);
    EXPECT_EQ(numbers(), upTo(300));
    EXPECT_EQ(transcript->burstMessageCount(), 0u);
    EXPECT_EQ(archived, archivedBefore + 1) << "archived once the transcript is whole";

    // A notice after a burst comes after every message of it.
    burst(300, 200);
    // The warning first writes the waiting part of the 300..499 burst, so 499 sits just above it.
    transcript->addWarning("gone");
    auto entries = paras().children();
    EXPECT_EQ(entries.back().className(), "warning_message");
    EXPECT_EQ(entries[entries.size() - 2].firstElementChild().innerHTML(), "499");

    // The archive's markup holds every message, the waiting ones written first.
    platform::RunLoop::main().runFor(1.0);
    burst(500, 300);
    platform::RunLoop::main().runUntilIdle();
    // Some messages must still be waiting, so the next call is seen to write them first.
    ASSERT_GT(transcript->burstMessageCount(), 0u);
    const auto html = transcript->currentHTMLToArchive();
    ASSERT_TRUE(html);
    EXPECT_EQ(transcript->burstMessageCount(), 0u);
    EXPECT_EQ(numbers(), upTo(800));
    // 650 lies in the middle of the 500..799 burst, among those that were still waiting.
    EXPECT_NE(html->find("<i>650</i>"), std::string::npos);
}

TEST_F(ChatTranscriptTest, TheOtherPartysNameAndMarkupCannotReachThePageAsCode) {
    load();
    // Markup with a script, an event handler and an iframe. Only the <i> should survive, and the
    // name should stay text.
    transcript->addMessage("<img src=x onerror=alert(1)><script>steal()</script>"
                           "<iframe src='http://evil.example'></iframe><i>fine</i>",
                           "<b onclick=x>Eve</b>", true, platform::Date{});
    auto& doc = view->mainFrameDocument();
    EXPECT_TRUE(doc.getElementsByTagName("script").empty());
    EXPECT_TRUE(doc.getElementsByTagName("iframe").empty());
    EXPECT_TRUE(doc.getElementsByTagName("b").empty()) << "the name is text";
    EXPECT_EQ(doc.getElementsByTagName("i").size(), 1u);
    for (const auto& element : doc.getElementsByTagName("*")) {
        EXPECT_FALSE(element.hasAttribute("onerror"));
        EXPECT_FALSE(element.hasAttribute("onclick"));
    }
    // The entry's last child holds the name div as its first child.
    const auto name = paras().children()[0].children().back().children()[0];
    EXPECT_EQ(name.textContent(), "<b onclick=x>Eve</b> \xC2\xA0");
}

TEST_F(ChatTranscriptTest, SmileysBecomePicturesInTextOnly) {
    const auto laughing = ChatSmileys::imageURL("Laughing");
    const auto happy = ChatSmileys::imageURL("Happy");
    const auto tongue = ChatSmileys::imageURL("TongueOut");
    ASSERT_FALSE(laughing.empty());
    struct Case {
        const char* html;
        std::string tidied;
    };
    const auto img = [](const std::string& url) { return "<img src=\"" + url + "\" />"; };
    // Bare text comes back as a paragraph, repaired as the page's parser repairs it.
    const Case cases[] = {
        {"ha :-)) ok", "<p>ha " + img(laughing) + " ok</p>"},
        {":-) and :)", "<p>" + img(happy) + " and " + img(happy) + "</p>"},
        {"plain words, nothing to replace", "<p>plain words, nothing to replace</p>"},
        {"<a href=\"http://x.example/:P\" title=\"8)\">link :P</a>",
         "<a href=\"http://x.example/:P\" title=\"8)\">link " + img(tongue) + "</a>"},
        {"see http://x.example/:P/8) now", "<p>see http://x.example/:P/8) now</p>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatTranscript::tidyupHTMLString(c.html), c.tidied) << c.html;
    }
}

TEST_F(ChatTranscriptTest, OnlyATranscriptWithAMessageIsArchived) {
    load();
    transcript->setArchive("<font>last time</font>", platform::Date::fromUnixTime(0));
    transcript->addAlert("Session started");
    // Neither the archive block nor an alert is a message. After the call, the page has no
    // archive_div.
    EXPECT_EQ(transcript->htmlToArchive(), std::nullopt)
        << "the archive block does not count as a message";
    EXPECT_FALSE(view->mainFrameDocument().getElementById("archive_div"));

    transcript->showStatus("statusmessage_offline", "Bob appears to be offline");
    transcript->addMessage("<span><font face=\"Arial\">hello</font></span>", "Bob", true,
                           platform::Date{});
    // The offline status is shown both before and after the message, yet the archived HTML has
    // none of its text.
    transcript->showStatus("statusmessage_offline", "Bob appears to be offline");
    const auto html = transcript->htmlToArchive();
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<font face=\"Arial\">hello</font>"), std::string::npos);
    EXPECT_EQ(html->find("offline"), std::string::npos) << "the status block is hidden first";
}

} // namespace
