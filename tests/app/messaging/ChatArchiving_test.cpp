// A chat reaches the message archive as it goes: every message shown is archived at once, in
// one item for the chat, whether it came as plain text or with formatting, and the item holds
// the whole chat when its window closes.
#include "app/messaging/ChatFixture.h"
#include "engine/ArchiveService.h"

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

} // namespace
