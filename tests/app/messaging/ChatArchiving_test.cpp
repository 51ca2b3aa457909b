// A chat reaches the message archive as it goes: every message shown is archived at once, in
// one item for the chat, whether it came as plain text or with formatting, and the item holds
// the whole chat when its window closes.
#include "app/messaging/ChatFixture.h"
#include "engine/FullDisk.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "engine/ArchiveService.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/web/WebView.h"

using namespace app_test;
using namespace chat_test;

namespace {

constexpr const char* bob = "sip:bob@sip.lumiq.example";

class ChatArchivingTest : public ChatFixture {};

TEST_F(ChatArchivingTest, EveryMessageShownIsArchivedAtOnceInOneItemForTheChat) {
    auto archive = phone()->getArchiveService();
    scenario->incomingMessage(bob, "Are you there? 1", "Bob");
    pass(0.1);
    auto* chat = chatWith(bob);
    ASSERT_TRUE(chat);
    std::vector<std::string> said{"Are you there? 1"};
    const auto check = [&](const std::string& when) {
        const auto items = archive->itemsFor(bob);
        ASSERT_EQ(items.size(), 1u) << when;
        for (const auto& words : said)
            EXPECT_NE(items[0]->content().find(words), std::string::npos) << when << ": " << words;
        EXPECT_EQ(archive->search(said.back()).size(), 1u) << when;
    };
    check("after the first message");
    for (int i = 1; i <= 4; ++i) {
        // Plain text from the user, with no formatting at all.
        chat->imRemoteNotSupportHTML();
        const std::string mine = "plain answer " + std::to_string(i);
        chat->inputView()->insertText(mine);
        chat->sendUserInput();
        said.push_back(mine);
        check("after sending " + std::to_string(i));
        if (i < 4) {
            const std::string theirs = "Are you there? " + std::to_string(i + 1);
            scenario->incomingMessage(bob, theirs, "Bob");
            pass(0.1);
            said.push_back(theirs);
            check("after receiving " + std::to_string(i + 1));
        }
    }
    chat->window()->performClose(nullptr);
    pass(0.1);
    check("after the window closed");
    // The archive's list and its search find the chat.
    EXPECT_TRUE(archive->inArchive(bob));
    EXPECT_EQ(archive->search("plain answer").size(), 1u);
}

// Text that is no UTF-8 (a Latin-1 "é", a stray byte, a NUL) is repaired as it arrives: the
// transcript and the archive hold valid text, the rest of the message kept.
TEST_F(ChatArchivingTest, ReceivedTextThatIsNoUtf8IsRepairedOnArrival) {
    auto archive = phone()->getArchiveService();
    scenario->incomingMessage(bob, std::string("caf\xE9 au lait \xFF\xFE ok\0 end", 23), "Bob");
    pass(0.1);
    scenario->incomingRichMessage(bob, "rich", "<b>na\xEFve</b> rich", "Bob");
    pass(0.1);
    auto* chat = chatWith(bob);
    ASSERT_TRUE(chat);
    const std::string shown = chat->webView()->mainFrameDocument().body().textContent();
    EXPECT_TRUE(platform::text_encoding::isUtf8(shown)) << shown;
    EXPECT_NE(shown.find("au lait"), std::string::npos) << shown;
    EXPECT_NE(shown.find("rich"), std::string::npos) << shown;
    for (const auto& message : chat->imSession()->messages()) {
        EXPECT_TRUE(platform::text_encoding::isUtf8(message.text)) << message.text;
        EXPECT_TRUE(platform::text_encoding::isUtf8(message.html)) << message.html;
        EXPECT_EQ(message.text.find('\0'), std::string::npos);
    }
    const auto items = archive->itemsFor(bob);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(platform::text_encoding::isUtf8(items[0]->content()));
    EXPECT_EQ(archive->search("lait").size(), 1u);
}

// The archive window showing the chat follows it as it grows.
TEST_F(ChatArchivingTest, TheArchiveWindowShowsTheChatAsItGrows) {
    scenario->incomingMessage(bob, "Opening words", "Bob");
    pass(0.1);
    auto& window = IMArchiveWindowController::sharedIMArchiveWindowController();
    window.showWindow(nullptr);
    settle();
    window.showChatsForAddress(bob);
    settle();
    ASSERT_NE(window.shownTranscript().find("Opening words"), std::string::npos);
    scenario->incomingMessage(bob, "Later words", "Bob");
    pass(0.1);
    EXPECT_NE(window.shownTranscript().find("Later words"), std::string::npos)
        << window.shownTranscript();
    IMArchiveWindowController::close();
}

// The disk fills during a chat: the archive's refusal is said once in the transcript (not
// once a message), and the chat is archived whole again once there is room.
class ChatArchiveOnAFullDiskTest : public ChatFixture {
protected:
    // Made before the engine opens its store, so that it knows the store's connections.
    engine_test::FullDisk disk;
};

TEST_F(ChatArchiveOnAFullDiskTest, ARefusalIsSaidOnceAndTheChatIsKeptWhenThereIsRoomAgain) {
    scenario->incomingMessage(bob, "before the disk filled", "Bob");
    pass(0.1);
    auto* chat = chatWith(bob);
    ASSERT_TRUE(chat);
    const auto refusalsShown = [&] {
        int shown = 0;
        for (const auto& element :
             chat->webView()->mainFrameDocument().getElementsByTagName("div"))
            if (element.getAttribute("class") == "warning_message" &&
                element.textContent().find("could not be archived") != std::string::npos)
                ++shown;
        return shown;
    };
    disk.fill();
    for (int i = 0; i < 30; ++i) {
        scenario->incomingMessage(bob, "while full " + std::to_string(i) + " " +
                                           std::string(2000, 'x'), "Bob");
        pass(0.1);
    }
    EXPECT_EQ(refusalsShown(), 1) << "said once, in the chat it concerns";
    EXPECT_TRUE(logged("Archive: the transcript with bob@sip.lumiq.example cannot be saved"));

    disk.release();
    scenario->incomingMessage(bob, "after there was room", "Bob");
    pass(0.1);
    // What the next start reads: the store opened afresh.
    auto again = std::make_shared<ArchiveService>();
    ASSERT_FALSE(again->open(engine().store().file(), "alice"));
    const auto kept = again->latestFor(bob);
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->content().find("before the disk filled"), std::string::npos);
    EXPECT_NE(kept->content().find("while full 29"), std::string::npos);
    EXPECT_NE(kept->content().find("after there was room"), std::string::npos);

    // Filled again: said again, as the chat was archived in between.
    disk.fill();
    scenario->incomingMessage(bob, "full again " + std::string(20000, 'y'), "Bob");
    pass(0.1);
    EXPECT_EQ(refusalsShown(), 2);
}

} // namespace
