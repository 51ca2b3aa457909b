#include "app/messaging/ChatFixture.h"
#include "platform/kit/Application.h"

using namespace app_test;
using namespace chat_test;

namespace {

constexpr const char* bob = "sip:bob@sip.lumiq.example";

using ChatWindowActionsTest = ChatFixture;

// Every action of the chat window's table reaches the window's controller through the key
// window's responder chain, and is carried out there: none is answered and then dropped.
TEST_F(ChatWindowActionsTest, EveryActionOfTheTableReachesTheChatAndIsPerformed) {
    auto* chat = openChat(bob);
    ASSERT_TRUE(chat);
    chat->window()->makeKeyAndOrderFront(nullptr);
    settle();
    ASSERT_TRUE(chat->window()->isKeyWindow());
    auto& application = platform::Application::sharedApplication();
    const auto& rows = IMWindowController::actions().rows();
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        EXPECT_TRUE(chat->respondsToAction(row.name)) << row.name;
        EXPECT_EQ(application.targetForAction(row.name), chat) << row.name;
    }
    EXPECT_FALSE(chat->respondsToAction("noSuchAction:"));
    EXPECT_FALSE(chat->tryToPerform("noSuchAction:", nullptr));
    // Ending the chat comes last: the window does not outlive it.
    for (const auto& row : rows) {
        if (row.name == "endChat:") {
            continue;
        }
        EXPECT_TRUE(chat->tryToPerform(row.name, nullptr)) << row.name;
        settle();
        ASSERT_EQ(chatWith(bob), chat) << "the window outlives " << row.name;
    }
    ASSERT_TRUE(chat->respondsToAction("endChat:"));
    EXPECT_TRUE(chat->tryToPerform("endChat:", nullptr));
    settle();
}

} // namespace
