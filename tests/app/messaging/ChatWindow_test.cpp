#include "app/ThroughMenu.h"
#include "app/base/LogoView.h"
#include "app/messaging/ChatComposer.h"
#include "app/messaging/ChatFixture.h"
#include "app/messaging/ChatPaneDivider.h"
#include "app/messaging/ChatRoomListWindowController.h"
#include "app/messaging/ChatSmileys.h"
#include "app/messaging/DragTextView.h"
#include "app/messaging/IMArchiveWindowController.h"
#include "app/messaging/PresenceRequestWindowController.h"
#include "app/messaging/ScreenShareWindowController.h"
#include "engine/AccountService.h"
#include "engine/ArchiveService.h"
#include "engine/ChatInstances.h"
#include "engine/FeaturesService.h"
#include "engine/FileTransferService.h"
#include "platform/foundation/Bundle.h"
#include "platform/kit/Alert.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Panel.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/PopUpButtonCell.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/Workspace.h"
#include "platform/screen/HeadlessScreen.h"
#include "platform/web/WebPageRenderer.h"
#include "widgets/QXBackgroundView.h"
#include "widgets/QXBaseFrameView.h"
#include "widgets/QXBaseWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace app_test;
using namespace chat_test;

namespace {

constexpr const char* bob = "sip:bob@sip.lumiq.example";
constexpr const char* carol = "sip:carol@sip.lumiq.example";
constexpr const char* dave = "sip:dave@sip.lumiq.example";
constexpr const char* daveChat = "dave@chat.lumiq.example";

class ChatWindowTest : public ChatFixture {
protected:
    static void setting(std::string_view group, std::string_view name, bool on) {
        phone()
            ->getPreferenceSettings()
            ->sub("preferences")
            ->sub(group)
            ->sub(name)
            ->setBoolSetting(on, true);
    }
    static std::vector<platform::DOMElement> entries(IMWindowController& chat) {
        return chat.webView()->mainFrameDocument().getElementById("paras").children();
    }
    // Bob's invitation to the room, accepted: the room's chat window.
    IMWindowController* joinInvitedRoom(const std::string& room) {
        scenario->chatInvitation(room, "bob@chat.lumiq.example", "Bob");
        pass(0.1);
        ChatInvitationWindowController::openControllers().front()->accept(nullptr);
        pass(0.5);
        return chatWith(room);
    }
};

// The party's strip in the toolbar has the brand's ground; a room's window has no strip.
TEST_F(ChatWindowTest, ThePartysStripWearsTheBrandsGround) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    auto* strip = dynamic_cast<QXBackgroundView*>(chat->contactInfoView());
    ASSERT_TRUE(strip);
    ASSERT_TRUE(strip->viewGradient());
    EXPECT_EQ(strip->margin(), 1);
    chat->window()->display();
    const auto shot = chat->window()->snapshot();
    const platform::Rect frame = strip->convertRectToView(strip->bounds(), nullptr);
    const auto colour =
        shot->colorAt(static_cast<int>(frame.minX() + 60), static_cast<int>(frame.minY() + 4));
    EXPECT_GT(colour.blueComponent(), colour.redComponent() + 0.02)
        << "the strip's light blue-grey, not the transcript over it";
    // The transcript starts below the toolbar's strip.
    const platform::Rect transcript =
        chat->webView()->convertRectToView(chat->webView()->bounds(), nullptr);
    EXPECT_LE(transcript.maxY(), frame.minY() + 0.5);
}

TEST_F(ChatWindowTest, AMessageFromBobOpensBehindTheKeyChatWithOneBadgeAndShowsAsText) {
    setting("alerts", "enableSounds", true);
    auto* carolChat = openChat(carol);
    ASSERT_TRUE(carolChat);
    EXPECT_TRUE(carolChat->window()->isKeyWindow()) << "a chat the user opens comes forward";

    scenario->incomingMessage(bob, "Hello <b>there</b> & :-)", "Bob <i>Baker</i>");
    pass(0.1);
    auto* bobChat = chatWith(bob);
    ASSERT_TRUE(bobChat);
    EXPECT_TRUE(carolChat->window()->isKeyWindow()) << "the new chat does not take the focus";
    const auto ordered = platform::WindowServer::shared().orderedWindows();
    const auto at = [&](platform::Window* w) {
        return std::find(ordered.begin(), ordered.end(), w) - ordered.begin();
    };
    EXPECT_EQ(at(bobChat->window()), at(carolChat->window()) + 1) << "just behind the key chat";
    EXPECT_EQ(bobChat->window()->title(), "Chat with Bob <i>Baker</i>");

    scenario->incomingMessage(bob, "Still there?", "Bob <i>Baker</i>");
    pass(0.1);
    auto& dock = DockController::sharedDockController();
    EXPECT_EQ(dock.missedImBadge().count(), 1u) << "one badge however many messages";
    EXPECT_EQ(phone()->getTonePlayer()->playedTones().size(), 2u);

    const auto shown = entries(*bobChat);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].className(), "buddy");
    EXPECT_NE(shown[0].textContent().find("Hello <b>there</b> &"), std::string::npos)
        << "plain text stays text";
    auto& doc = bobChat->webView()->mainFrameDocument();
    EXPECT_EQ(doc.evaluateXPath("//div[@class='buddy']//img").size(), 1u) << "the smiley";
    EXPECT_TRUE(doc.getElementsByTagName("i").empty()) << "the sender's name is no markup";
    EXPECT_EQ(doc.evaluateXPath("//div[@class='username_buddy']").front().textContent(),
              "Bob <i>Baker</i> \xC2\xA0");
    EXPECT_EQ(bobChat->chatStateText().rfind("Last message received: ", 0), 0u);

    bobChat->window()->makeKeyAndOrderFront(nullptr);
    pass(0.6);
    EXPECT_FALSE(bobChat->isUnreadBadgeShown());
    EXPECT_EQ(dock.missedImBadge().count(), 0u);
}

TEST_F(ChatWindowTest, RichTextTypedIsSentAsPlainTextAndExactHTMLByTheEnterRule) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    auto session = chat->imSession();
    auto* input = chat->inputView();
    struct Case {
        bool enterSends;
        const char* command;
        bool sends;
    };
    const Case cases[] = {
        {true, "insertNewline:", true},
        {true, "insertLineBreak:", false},
        {false, "insertNewline:", false},
        {false, "insertLineBreak:", true},
    };
    for (const auto& c : cases) {
        setting("application", "enterAction", c.enterSends);
        const auto before = session->messages().size();
        input->insertText("x");
        input->doCommandBySelector(c.command);
        EXPECT_EQ(session->messages().size(), before + (c.sends ? 1 : 0)) << c.command;
        EXPECT_EQ(input->string(), c.sends ? "" : "x\n") << c.command;
        input->setString("");
        input->didChangeText();
    }

    setting("application", "enterAction", true);
    chat->setBold(true);
    input->insertText("Hi <you>");
    chat->setBold(false);
    input->insertText("\n& see www.example.com\n\n");
    EXPECT_TRUE(chat->isSendEnabled());
    input->doCommandBySelector("insertNewline:");
    ASSERT_FALSE(session->messages().empty());
    const auto& sent = session->messages().back();
    EXPECT_EQ(sent.text, "Hi <you>\n& see www.example.com");
    EXPECT_EQ(sent.html, R"(<span style=" color: #000000; font-weight:bold; font-size: 13px">)"
                         R"(<font face="Arial">Hi &lt;you&gt;</font></span>)"
                         R"(<span style=" color: #000000; font-size: 13px"><font face="Arial">)"
                         R"(<br/>&amp; see </font></span><a href='http://www.example.com'>)"
                         R"(<span style=" color: #000000; font-size: 13px"><font face="Arial">)"
                         R"(www.example.com</font></span></a>)");
    EXPECT_TRUE(input->string().empty());
    EXPECT_FALSE(chat->isSendEnabled());
    const auto shown = entries(*chat);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().className(), "user");

    // Blanks alone send nothing but are cleared.
    const auto count = session->messages().size();
    input->insertText(" \n ");
    chat->sendUserInput();
    EXPECT_EQ(session->messages().size(), count);
    EXPECT_TRUE(input->string().empty());
}

TEST_F(ChatWindowTest, TypingIsToldAndPausesAfterTenSeconds) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    auto state = chat->imSession()->chatState();
    ASSERT_TRUE(state);
    chat->inputView()->insertText("h");
    EXPECT_EQ(state->state(), ChatState::State::composing);
    pass(9.5);
    EXPECT_EQ(state->state(), ChatState::State::composing);
    pass(1);
    EXPECT_EQ(state->state(), ChatState::State::paused);
    chat->inputView()->selectAll(nullptr);
    chat->inputView()->insertText("");
    EXPECT_EQ(state->state(), ChatState::State::active);

    scenario->remoteTyping(carol, 1);
    settle();
    EXPECT_EQ(chat->chatStateText(), chat->remoteDisplayName() + " is typing");
}

TEST_F(ChatWindowTest, TheEndOfASessionArchivesItsTranscriptOnlyWithAMessageInIt) {
    auto archive = phone()->getArchiveService();
    auto* quiet = openChat(carol);
    ASSERT_TRUE(quiet);
    quiet->imSession()->end();
    pass(0.1);
    EXPECT_EQ(quiet->imSession(), nullptr);
    EXPECT_TRUE(archive->itemsFor(carol).empty());
    EXPECT_FALSE(quiet->inputView()->isEditable());

    scenario->incomingMessage(bob, "Hi", "Bob");
    pass(0.1);
    auto* talk = chatWith(bob);
    ASSERT_TRUE(talk);
    talk->inputView()->insertText("Hello Bob");
    talk->sendUserInput();
    talk->imSession()->end();
    pass(0.1);
    const auto items = archive->itemsFor(bob);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0]->content().find("<font face=\"Arial\">Hello Bob</font>"), std::string::npos);
    EXPECT_EQ(entries(*talk).back().className(), "warning_message");

    // The next chat with the party shows it above its messages.
    scenario->incomingMessage(bob, "Me again", "Bob");
    pass(0.1);
    // The ended window has no session any more, so this is the new one.
    auto* next = chatWith(bob);
    ASSERT_TRUE(next);
    ASSERT_NE(next, talk);
    const auto shown = entries(*next);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].getAttribute("id"), "archive_div");
    EXPECT_NE(shown[0].textContent().find("Hello Bob"), std::string::npos);
}

TEST_F(ChatWindowTest, TheFormattingControlsStyleWhatIsTypedAndTheInputDrawsItsRuns) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    auto* input = chat->inputView();
    const auto choose = [&](platform::PopUpButton* pullDown, std::string_view title,
                            std::string_view action) {
        pullDown->selectItemWithTitle(title);
        EXPECT_TRUE(chat->tryToPerform(action, pullDown)) << title;
    };
    chat->tryToPerform("largerFont:", nullptr);
    chat->tryToPerform("largerFont:", nullptr);
    choose(chat->fontButton(), "Verdana", "chooseFont:");
    choose(chat->colorButton(), "Red", "chooseColor:");
    chat->setBold(true);
    input->insertText("big");
    for (int i = 0; i < 20; ++i)
        chat->tryToPerform("smallerFont:", nullptr);
    chat->setBold(false);
    input->insertText(" small");
    choose(chat->smileyButton(), "Winking", "insertSmiley:");
    EXPECT_EQ(input->string(), "big small;-)");
    EXPECT_EQ(
        chat->composedHTML(),
        R"(<span style=" color: #ff0000; font-weight:bold; font-size: 15px">)"
        R"(<font face="Verdana">big</font></span>)"
        R"(<span style=" color: #ff0000; font-size: 8px"><font face="Verdana"> small;-)</font>)"
        R"(</span>)");

    // The input shows the runs as they will be sent.
    const auto& drawn = input->textStorage();
    const auto first = drawn.attributesAtIndex(0);
    ASSERT_TRUE(first.font);
    EXPECT_TRUE(first.font->isBold());
    EXPECT_EQ(first.font->pointSize(), 15);
    EXPECT_EQ(first.foregroundColor, platform::Color::redColor());
    const auto last = drawn.attributesAtIndex(drawn.length() - 1);
    ASSERT_TRUE(last.font);
    EXPECT_FALSE(last.font->isBold());
    EXPECT_EQ(last.font->pointSize(), 8);

    // The smiley pull-down: its face, then every smiley with its picture.
    const auto smileys = chat->smileyButton()->itemArray();
    ASSERT_EQ(smileys.size(), ChatSmileys::all().size() + 1);
    EXPECT_TRUE(smileys[0]->title().empty());
    for (std::size_t i = 1; i < smileys.size(); ++i)
        EXPECT_TRUE(smileys[i]->image()) << smileys[i]->title();
}

// The formatting row used with the mouse on a (headless) screen.
class ChatWindowOnScreenTest : public ChatWindowTest {
protected:
    void SetUp() override {
        screen = &platform::HeadlessScreen::install();
        ChatWindowTest::SetUp();
    }
    void TearDown() override {
        platform::Menu::setTrackingHook({});
        ChatWindowTest::TearDown();
        platform::setScreenBackend(nullptr);
    }
    // Clicks the pull-down and chooses the entry of that title in its menu.
    void chooseByMouse(platform::PopUpButton& pullDown, const std::string& title) {
        platform::Menu::setTrackingHook([title](platform::Menu& menu) {
            const long at = menu.indexOfItemWithTitle(title);
            if (at >= 0)
                menu.finishTrackingWithItem(menu.itemAtIndex(at));
            else
                menu.cancelTracking();
        });
        screen->click(*pullDown.window(),
                      pullDown.convertPointToView(pullDown.bounds().center(), nullptr));
        platform::Menu::setTrackingHook({});
        settle();
    }
    platform::HeadlessScreen* screen = nullptr;
};

TEST_F(ChatWindowOnScreenTest, TheOptionMenuFilledAsItOpensOpensOnAClickAndActs) {
    auto* chat = openChat(dave);
    ASSERT_TRUE(chat && chat->contact());
    chat->window()->makeKeyAndOrderFront(nullptr);
    settle();
    // The pull-down at the right of the party's strip; its menu is empty until it opens.
    platform::PopUpButton* options = nullptr;
    for (const auto& view : chat->contactInfoView()->subviews())
        if (auto* pullDown = dynamic_cast<platform::PopUpButton*>(view.get()))
            options = pullDown;
    ASSERT_TRUE(options);
    // Every item the contact operations give shows; only the pull-down's empty title is
    // left out.
    std::vector<std::string> shown;
    platform::Menu::setTrackingHook([&shown](platform::Menu& menu) {
        for (const auto& item : menu.itemArray())
            if (platform::Menu::showsItem(*item) && !item->isSeparatorItem())
                shown.push_back(item->title());
        const long at = menu.indexOfItemWithTitle("View/Edit Profile");
        if (at >= 0)
            menu.finishTrackingWithItem(menu.itemAtIndex(at));
        else
            menu.cancelTracking();
    });
    screen->click(*options->window(),
                  options->convertPointToView(options->bounds().center(), nullptr));
    platform::Menu::setTrackingHook({});
    settle();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Call");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), ""), 0);
    ASSERT_EQ(ContactEditorController::openControllers().size(), 1u);
    EXPECT_TRUE(ContactEditorController::doesDisplay(chat->contact()));
}

// The party's strip at the top of a chat in its first size, and after the user made the window
// wider and narrower: Add Contact and the option pull-down keep to its right end, whole (the
// pull-down as wide as its bezel and arrow need), inside the strip and the window.
TEST_F(ChatWindowOnScreenTest, TheStripsButtonsShowWholeAtItsRightEndInAnySize) {
    auto* chat = openChat(dave);
    ASSERT_TRUE(chat);
    platform::Window& window = *chat->window();
    window.makeKeyAndOrderFront(nullptr);
    settle();
    platform::View& strip = *chat->contactInfoView();
    platform::PopUpButton* options = nullptr;
    for (const auto& view : strip.subviews())
        if (auto* pullDown = dynamic_cast<platform::PopUpButton*>(view.get()))
            options = pullDown;
    ASSERT_TRUE(options);
    platform::Button& add = *chat->addContactButton();
    const double width = window.frame().width();
    for (const double wanted : {width, width + 120, width - 60}) {
        SCOPED_TRACE(wanted);
        platform::Rect frame = window.frame();
        frame.size.width = wanted;
        window.setFrame(frame, true);
        settle();
        const platform::Rect inWindow = window.contentView()->convertRectToView(
            window.contentView()->bounds(), nullptr);
        const auto inside = [&](platform::View& view) {
            const platform::Rect own = view.convertRectToView(view.bounds(), nullptr);
            const platform::Rect inStrip = view.frame();
            return own.minX() >= inWindow.minX() - 0.01 && own.maxX() <= inWindow.maxX() + 0.01 &&
                   inStrip.minX() >= 0 && inStrip.maxX() <= strip.bounds().maxX() + 0.01;
        };
        EXPECT_TRUE(inside(*options)) << options->frame().maxX() << " in " << strip.bounds().maxX();
        EXPECT_TRUE(inside(add));
        EXPECT_GE(options->frame().width(),
                  options->popUpCell()->widthShowingItem(platform::MenuItem(), options->frame().height()));
        EXPECT_LE(add.frame().maxX(), options->frame().minX());
        EXPECT_NEAR(strip.bounds().maxX() - options->frame().maxX(), 2, 0.01)
            << "the pull-down at the strip's right end";
    }
}

TEST_F(ChatWindowOnScreenTest, ThePullDownsInsertAndStyleWhatIsChosenAndShowTheirWholeTitles) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    auto* input = chat->inputView();
    screen->click(*chat->window(), input->convertPointToView(input->bounds().center(), nullptr));
    screen->typeText("Hi ");
    chooseByMouse(*chat->smileyButton(), "Winking");
    EXPECT_EQ(input->string(), "Hi ;-)");
    chooseByMouse(*chat->colorButton(), "Red");
    chooseByMouse(*chat->fontButton(), "Verdana");
    input->insertText("!");
    EXPECT_NE(chat->composedHTML().find("color: #ff0000"), std::string::npos)
        << chat->composedHTML();
    EXPECT_NE(chat->composedHTML().find("Verdana"), std::string::npos) << chat->composedHTML();

    // No control of the row cuts its title ("Colour" with its arrow, "A+").
    for (const auto& view : chat->composer().formattingControls()) {
        auto* button = dynamic_cast<platform::Button*>(view.get());
        ASSERT_TRUE(button);
        auto* cell = dynamic_cast<platform::ButtonCell*>(button->cell());
        ASSERT_TRUE(cell);
        const double title = cell->attributedTitle().size().width;
        EXPECT_GE(cell->titleRectForBounds(button->bounds()).width() + 0.5, title)
            << cell->attributedTitle().string();
    }
}

// Priya answers each message in her own blue (bold, in a styled span).
class ChatColoursOnScreenTest : public ChatWindowOnScreenTest {
protected:
    void prepareScenario(Scenario& made) override {
        made.network()->setMessageReplies({"Noon works for me"});
    }
};

// A message sent in red from the Colour pull-down and the party's answer in her blue, as the
// transcript draws them after the page was shown: the sent words are inked red, and the answer
// is a line of blue ink of its own above the party's (blue) name, not the page's dark ink.
TEST_F(ChatColoursOnScreenTest, AMessageSentInRedAndAnAnswerInBlueAreDrawnInTheirColours) {
    const std::string priya = "sip:priya@sip.lumiq.example";
    auto* chat = openChat(priya);
    ASSERT_TRUE(chat);
    chat->window()->makeKeyAndOrderFront(nullptr);
    settle();
    auto* input = chat->inputView();
    screen->click(*chat->window(), input->convertPointToView(input->bounds().center(), nullptr));
    chooseByMouse(*chat->colorButton(), "Red");
    screen->typeText("Lunch at noon?");
    screen->key(U'\r');
    settle();
    const auto classes = [&] {
        std::vector<std::string> out;
        for (const auto& entry : entries(*chat))
            out.push_back(entry.getAttribute("class"));
        return out;
    };
    // The clock runs until the answer has come.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return classes() == std::vector<std::string>{"user", "buddy"}; }, 30))
        << "no answer";

    chat->window()->display();
    const auto shot = chat->window()->snapshot();
    ASSERT_TRUE(shot);
    auto* web = chat->webView();
    const platform::Rect shown = web->convertRectToView(web->visibleRect(), nullptr);
    // Right of the entries' coloured left borders.
    const int left = static_cast<int>(shown.minX()) + 14;
    const int right = static_cast<int>(shown.maxX()) - 2;
    long red = 0;
    std::vector<int> blueRows;
    for (int y = static_cast<int>(shown.minY()); y < static_cast<int>(shown.maxY()); ++y) {
        int blue = 0;
        for (int x = left; x < right; ++x) {
            const auto c = shot->colorAt(x, y);
            if (c.redComponent() > 0.7 && c.greenComponent() < 0.3 && c.blueComponent() < 0.3)
                ++red;
            if (c.blueComponent() > 0.45 && c.blueComponent() - c.redComponent() > 0.3)
                ++blue;
        }
        if (blue >= 2)
            blueRows.push_back(y);
    }
    EXPECT_GE(red, 20) << "the sent words inked red";
    // Rows of blue ink, in bands: the answer's line and the name's line below it.
    int bands = 0;
    for (std::size_t i = 0; i < blueRows.size(); ++i)
        if (i == 0 || blueRows[i] != blueRows[i - 1] + 1)
            ++bands;
    EXPECT_GE(bands, 2) << "the answer inked blue above the party's name";
}

// A message a party styled in several colours, appended to a transcript already shown, is drawn
// in each of them: red words, green words (a font's colour), bold orange words, and the party's
// name in its blue.
TEST_F(ChatWindowOnScreenTest, AnAppendedMessageIsDrawnInEveryColourItsMarkupGives) {
    scenario->incomingMessage(bob, "first", "Bob");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return chatWith(bob) != nullptr; }, 30))
        << "no chat opened by the first message";
    auto* chat = chatWith(bob);
    chat->window()->makeKeyAndOrderFront(nullptr);
    chat->window()->display();
    settle();
    scenario->incomingRichMessage(
        bob, "colours",
        "<span style=\" color: #ff0000; font-size: 14px\">redred redred</span> "
        "<font color=\"#00a000\" size=\"5\">greengreen</font> "
        "<span style=\" color: #ff8000; font-weight:bold; font-size: 14px\">orange orange</span>",
        "Bob");
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return entries(*chat).size() == 2u; }, 30))
        << "the coloured message never appended";
    chat->webView()->updateLayout();
    chat->window()->display();
    const auto shot = chat->window()->snapshot();
    ASSERT_TRUE(shot);
    auto* web = chat->webView();
    const platform::Rect shown = web->convertRectToView(web->visibleRect(), nullptr);
    struct Ink {
        const char* what;
        double red, green, blue;
        long count = 0;
    };
    Ink inks[] = {{"red", 1, 0, 0},
                  {"green", 0, 160 / 255.0, 0},
                  {"bold orange", 1, 128 / 255.0, 0},
                  {"the party's blue", 0x2f / 255.0, 0x5e / 255.0, 0xa8 / 255.0}};
    for (int y = static_cast<int>(shown.minY()); y < static_cast<int>(shown.maxY()); ++y)
        for (int x = static_cast<int>(shown.minX()); x < static_cast<int>(shown.maxX()); ++x) {
            const auto c = shot->colorAt(x, y);
            for (Ink& ink : inks)
                if (std::abs(c.redComponent() - ink.red) < 0.12 &&
                    std::abs(c.greenComponent() - ink.green) < 0.12 &&
                    std::abs(c.blueComponent() - ink.blue) < 0.12)
                    ++ink.count;
        }
    for (const Ink& ink : inks)
        EXPECT_GE(ink.count, 15) << ink.what << " words drawn in their colour";
}

TEST_F(ChatWindowOnScreenTest, TheInputWrapsAtItsWidthGrowsWithItsTextAndFollowsTheCaret) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    auto* input = chat->inputView();
    auto& scroll = *chat->composer().inputScrollView();
    EXPECT_NEAR(input->frame().width(), scroll.contentSize().width, 1);
    screen->click(*chat->window(), input->convertPointToView(input->bounds().center(), nullptr));
    // A few words stay on one line.
    screen->typeText("one two three four five");
    const double line = input->usedRect().height();
    // Many lines: the input grows past its box and the caret stays in sight.
    for (int i = 0; i < 12; ++i)
        screen->typeText(" and then some more words that fill the line to its end");
    settle();
    EXPECT_GT(input->usedRect().height(), 4 * line);
    EXPECT_GE(input->frame().height() + 1, input->usedRect().height());
    EXPECT_GT(input->frame().height(), scroll.contentSize().height);
    EXPECT_TRUE(scroll.documentVisibleRect().intersects(input->insertionPointRect()));
    // Back at the start, the view follows the caret up.
    input->doCommandBySelector("moveToBeginningOfDocument:");
    settle();
    EXPECT_TRUE(scroll.documentVisibleRect().intersects(input->insertionPointRect()));
}

// A line typed in a right-to-left script, or mixing scripts and numbers, reads the same in the
// sent bubble as it did in the input while typed: the words stand in the same order from left
// to right in both.
TEST_F(ChatWindowOnScreenTest, AMessageMixingScriptsReadsInItsBubbleAsItDidInTheInput) {
    setting("application", "enterAction", true);
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    auto* input = chat->inputView();
    const std::string marhaba = "\u0645\u0631\u062D\u0628\u0627";
    const std::string bik = "\u0628\u0643";
    const std::string lines[] = {
        marhaba + " " + bik,
        marhaba + " Bob Smith 123 " + bik,
        "Hello " + marhaba + " " + bik + " 42 ok",
    };
    for (const std::string& text : lines) {
        std::vector<std::string> typed;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            typed.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        screen->click(*chat->window(),
                      input->convertPointToView(input->bounds().center(), nullptr));
        screen->typeText(text);
        settle();
        ASSERT_EQ(input->string(), text);
        // The input's order: where the caret stands inside each word.
        std::vector<std::pair<double, std::string>> inInput;
        std::size_t at = 0;
        for (const std::string& word : typed) {
            at = text.find(word, at);
            input->setSelectedRange({platform::characterEnd(text, at), 0});
            inInput.emplace_back(input->insertionPointRect().minX(), word);
            at += word.size();
        }
        input->setSelectedRange({text.size(), 0});
        screen->key('\r');
        settle();
        ASSERT_TRUE(input->string().empty()) << "sent";

        // The bubble's words, as the transcript's page lays them out at the view's width: the
        // last run of its words that spells the line.
        platform::WebPageRenderer page;
        page.setHTML(chat->webView()->mainFrameDocument().serialize());
        page.layout(chat->webView()->bounds().width());
        const auto& runs = page.textRuns();
        std::vector<platform::WebTextRun> words;
        for (const auto& run : runs)
            if (!run.blank)
                words.push_back(run);
        std::vector<std::pair<double, std::string>> inBubble;
        for (std::size_t i = words.size(); i-- > 0 && inBubble.empty();) {
            if (i + typed.size() > words.size())
                continue;
            bool spells = true;
            for (std::size_t k = 0; k < typed.size() && spells; ++k)
                spells = words[i + k].text == typed[k];
            for (std::size_t k = 0; spells && k < typed.size(); ++k)
                inBubble.emplace_back(words[i + k].rect.minX(), typed[k]);
        }
        ASSERT_EQ(inBubble.size(), typed.size()) << text << ": " << chat->webView()->renderedText();
        std::sort(inInput.begin(), inInput.end());
        std::sort(inBubble.begin(), inBubble.end());
        std::vector<std::string> inputOrder, bubbleOrder;
        for (const auto& [x, word] : inInput)
            inputOrder.push_back(word);
        for (const auto& [x, word] : inBubble)
            bubbleOrder.push_back(word);
        EXPECT_EQ(bubbleOrder, inputOrder) << text;
    }
}

TEST_F(ChatWindowOnScreenTest, ALinkClickedInTheTranscriptOpensOnTheDesktopOrSaysWhyNot) {
    const auto opened = tmp / "opened.txt";
    const auto opener = tmp / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    platform::Workspace::sharedWorkspace().setOpenerProgram(opener.string());
    scenario->incomingRichMessage(carol, "the page",
                                  R"(<a href="https://example.org/page">the page</a>)");
    pass(0.1);
    auto* chat = chatWith(carol);
    ASSERT_TRUE(chat);
    const auto clickLink = [&] {
        auto* web = chat->webView();
        for (const auto& area : web->linkAreas()) {
            if (area.url == "https://example.org/page" && !area.rects.empty()) {
                screen->click(*chat->window(),
                              web->convertPointToView(area.rects.front().center(), nullptr));
                return true;
            }
        }
        return false;
    };
    // The opener runs on its own: wait (on the wall clock) until it has answered.
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        settle();
        return done();
    };
    ASSERT_TRUE(clickLink());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(opened); }));
    EXPECT_TRUE(waitFor([&] {
        std::ifstream in(opened);
        return std::string(std::istreambuf_iterator<char>(in), {}) == "https://example.org/page";
    }));

    // No opener on this desktop: the transcript says why the link did not open.
    platform::Workspace::sharedWorkspace().setOpenerProgram("/nonexistent/opener");
    const auto before = entries(*chat).size();
    ASSERT_TRUE(clickLink());
    EXPECT_TRUE(waitFor([&] { return entries(*chat).size() > before; }));
    const auto notice = entries(*chat).back();
    EXPECT_EQ(notice.className(), "warning_message");
    EXPECT_NE(notice.textContent().find("The link https://example.org/page could not be opened"),
              std::string::npos)
        << notice.textContent();
    platform::Workspace::sharedWorkspace().setOpenerProgram({});
}

// An invitation to watch a shared screen shows as one, with a Join link to the program's own
// viewer; the time line follows the setting message by message.
TEST_F(ChatWindowOnScreenTest, AScreenShareInvitationJoinsInTheViewerAndTimesFollowTheSetting) {
    StartupService::instance().featuresService()->setFeatureAvailable("screenSharingViewerEnabled",
                                                                      true);
    const std::string viewer = IMWindowController::defaultScreenShareURL();
    ASSERT_EQ(viewer, "https://share.lumiq.example/join/") << "the engine's address comes first";
    setting("application", "imShowTimestamps", true);
    scenario->incomingRichMessage(carol, "hello", "<span>hello</span>");
    pass(0.1);
    auto* chat = chatWith(carol);
    ASSERT_TRUE(chat);
    const auto timeLines = [&] {
        const auto divs = chat->webView()->mainFrameDocument().getElementsByTagName("div");
        return std::count_if(divs.begin(), divs.end(), [](const platform::DOMElement& div) {
            return div.className() == "timestamp_buddy";
        });
    };
    EXPECT_EQ(timeLines(), 1);
    setting("application", "imShowTimestamps", false);
    scenario->incomingRichMessage(carol, "again", "<span>again</span>");
    pass(0.1);
    EXPECT_EQ(timeLines(), 1) << "turned off while the chat is open: no time on the next";
    setting("application", "imShowTimestamps", true);

    // The session's address is the viewer's and 17 characters after it; the party's name is
    // text; what else the message says shows below.
    const std::string session = "ABCDEFGHIJKLMNOPQ";
    scenario->incomingRichMessage(carol, "share",
                                  "<span>I would like to share my screen with you " + viewer +
                                      session + "XYZ <b>see you there</b></span>");
    pass(0.1);
    const auto invitation = entries(*chat).back();
    const auto parts = invitation.children();
    ASSERT_EQ(parts.size(), 2u) << invitation.outerHTML();
    EXPECT_EQ(parts[0].className(), "statusmessage_screenshare");
    // The name the party's messages go by.
    std::string name = entries(*chat)[0].children().back().children()[0].textContent();
    name = name.substr(0, name.find(" \xC2\xA0"));
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(parts[0].textContent(), name + " wants to share their screen with you Join")
        << parts[0].outerHTML();
    EXPECT_EQ(parts[1].className(), "statusmessage_screenshare_remote");
    EXPECT_EQ(parts[1].textContent(), " XYZ see you there") << parts[1].outerHTML();
    const std::string identity = "alice@sip.lumiq.example";
    const std::string join =
        viewer + session + "?identifier=" + identity + "&displayName=" + identity;
    auto* web = chat->webView();
    const auto links = web->linkAreas();
    const auto found = std::find_if(links.begin(), links.end(), [&](const auto& area) {
        return area.url == join && !area.rects.empty();
    });
    ASSERT_NE(found, links.end()) << "the Join link";

    // Join opens the viewer on that address; nothing goes to the desktop.
    screen->click(*chat->window(), web->convertPointToView(found->rects.front().center(), nullptr));
    settle();
    auto& viewerWindow = ScreenShareWindowController::sharedScreenShareWindowController();
    ASSERT_TRUE(viewerWindow.lastURL());
    EXPECT_EQ(*viewerWindow.lastURL(), join);
    EXPECT_TRUE(viewerWindow.window()->isVisible());
    ScreenShareWindowController::releaseSharedController();

    // With the viewer turned off, the same words are an ordinary message.
    StartupService::instance().featuresService()->setFeatureAvailable("screenSharingViewerEnabled",
                                                                      false);
    scenario->incomingRichMessage(carol, "share", "<span>" + viewer + session + "</span>");
    pass(0.1);
    EXPECT_EQ(entries(*chat).back().className(), "buddy");
}

// The demo's parties answer, and now and again do more of their own.
class ChatWithTheDemoTest : public ChatWindowTest {
protected:
    void prepareScenario(Scenario& made) override { made.network()->setMessageReplies({"Sure."}); }
    void say(IMWindowController& chat, const std::string& text) {
        chat.inputView()->insertText(text);
        chat.sendUserInput();
        pass(6);
    }
};

TEST_F(ChatWithTheDemoTest, APartyOffersAFileBringsSomeoneNewAndInvitesToARoom) {
    auto* chat = openChat(bob);
    ASSERT_TRUE(chat);
    const auto transfers = phone()->getFileTransferService();
    const auto offers = [&] {
        return std::count_if(transfers->requests().begin(), transfers->requests().end(),
                             [](const auto& r) { return r->isIncoming(); });
    };
    // Asked for, each comes at once.
    say(*chat, "Could you send me that file?");
    EXPECT_EQ(offers(), 1);
    say(*chat, "Is there a room for this?");
    EXPECT_EQ(ChatInvitationWindowController::openControllers().size(), 1u);
    say(*chat, "Has a friend of yours asked about me?");
    ASSERT_TRUE(PresenceRequestWindowController::sharedPresenceRequestWindowControllerExists());
    const auto& request =
        PresenceRequestWindowController::sharedPresenceRequestWindowController().request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->displayName(), "Gina Green");

    // Unasked: one thing after every fourth answer of the same party, in turn.
    ChatInvitationWindowController::closeAll();
    for (int i = 0; i < 4; ++i)
        say(*chat, "Talk " + std::to_string(i));
    EXPECT_EQ(offers(), 2) << "the fourth answer brought a file";
}

TEST_F(ChatWindowTest, DropsOnTheInputInsertTextAndOfferFilesOnlyToAnOnlinePartyOverXMPP) {
    foundation_test::TempDir tmp;
    const auto file = (tmp / "notes.txt").string();
    std::ofstream(file) << "notes";
    const auto folder = tmp.path().string();

    // A smiley's picture dragged out of a transcript comes back as its code.
    auto* sip = openChat(dave);
    ASSERT_TRUE(sip);
    auto* input = dynamic_cast<DragTextView*>(sip->inputView());
    ASSERT_TRUE(input);
    // By its address, or by the file URL an older transcript names it with.
    const std::string picture = ChatSmileys::imageURL("Cool");
    ASSERT_TRUE(picture.starts_with("resource:")) << picture;
    sip->dropText("RESOURCE:" + picture.substr(9));
    const auto coolFile = platform::Bundle::mainBundle().pathForResource("Cool", "svg");
    ASSERT_TRUE(coolFile);
    sip->dropText("FILE://" + std::filesystem::absolute(*coolFile).lexically_normal().string());
    sip->dropText(" plain text");
    EXPECT_EQ(input->string(), "8-)8-) plain text");
    EXPECT_FALSE(sip->dropFiles({file})) << "not over XMPP";

    auto transfers = phone()->getFileTransferService();
    auto* xmpp = openChat(daveChat, true);
    ASSERT_TRUE(xmpp);
    ASSERT_NE(xmpp, sip);
    const auto before = transfers->requests().size();
    EXPECT_FALSE(xmpp->dropFiles({folder, file + ".missing"})) << "nothing left to send";
    EXPECT_TRUE(xmpp->dropFiles({folder, file, file + ".missing"}));
    ASSERT_EQ(transfers->requests().size(), before + 1);
    ASSERT_EQ(transfers->requests().back()->items().size(), 1u);
    EXPECT_EQ(transfers->requests().back()->items()[0].source, file);

    // The files go to the instance Dave's chat presence comes from, once the network names it.
    const auto contacts = phone()->getContactManager()->lookup("", daveChat, "");
    ASSERT_FALSE(contacts.empty());
    const auto& contact = *contacts.front();
    EXPECT_EQ(remoteInstanceOf(*transfers->requests().back()), presenceResourceOf(contact));
    scenario->presenceChange(std::string(daveChat) + "/desk", OVPresenceStatus::statusAvailable);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return presenceResourceOf(contact) == "desk"; }, 5));
    EXPECT_TRUE(xmpp->dropFiles({file}));
    EXPECT_EQ(transfers->requests().back()->remoteAddress(), daveChat);
    EXPECT_EQ(remoteInstanceOf(*transfers->requests().back()), "desk");

    scenario->presenceChange(daveChat, OVPresenceStatus::statusOffline);
    pass(0.1);
    EXPECT_FALSE(xmpp->dropFiles({file})) << "Dave is offline";
    EXPECT_EQ(presenceResourceOf(contact), "") << "no instance while offline";
}

TEST_F(ChatWindowTest, AnOfflinePartyIsNotedBelowTheTranscriptUntilTheyAreBack) {
    scenario->presenceChange(dave, OVPresenceStatus::statusOffline);
    pass(0.1);
    auto* chat = openChat(dave);
    ASSERT_TRUE(chat);
    pass(0.1);
    ASSERT_TRUE(chat->isRemotePartyOffline());
    auto shown = entries(*chat);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().className(), "statusmessage_offline");
    EXPECT_EQ(shown.back().textContent().rfind("Dave Dunn appears to be offline ", 0), 0u)
        << shown.back().textContent();

    // A message while they still look offline leaves the notice.
    scenario->incomingMessage(dave, "Are you there?", "Dave Dunn");
    pass(0.1);
    shown = entries(*chat);
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const auto& e) { return e.className() == "statusmessage_offline"; }),
              1);
}

TEST_F(ChatWindowTest, TheDividerKeepsBothPanesTheirLeastHeight) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    // The panes share what the toolbar's strip leaves of the window.
    const auto toolbar = chat->window()->toolbar();
    ASSERT_TRUE(toolbar && toolbar->isVisible());
    const double height = chat->window()->contentView()->bounds().size.height - toolbar->height();
    ASSERT_GT(height, 2 * IMWindowController::minimumPaneLength);
    struct Case {
        double dragTo;
        double inputPane;
    };
    const Case cases[] = {
        {150, 150},
        {20, IMWindowController::minimumPaneLength},
        {height - 10, height - IMWindowController::minimumPaneLength},
    };
    for (const auto& c : cases) {
        chat->dragDivider(c.dragTo);
        EXPECT_EQ(chat->inputPaneHeight(), c.inputPane) << c.dragTo;
        EXPECT_EQ(chat->divider()->frame().midY(), c.inputPane) << c.dragTo;
        EXPECT_EQ(chat->webView()->frame().minY(), c.inputPane) << c.dragTo;
    }
    // Resizing keeps the input pane's height.
    chat->dragDivider(150);
    auto frame = chat->window()->frame();
    frame.size.height += 80;
    chat->window()->setFrame(frame, false);
    EXPECT_EQ(chat->inputPaneHeight(), 150);
}

// The input's box takes the height of its text, from one line up to its most, and the pane
// grows and shrinks round it; a divider the user dragged stays while the text keeps its height.
TEST_F(ChatWindowTest, TheInputPaneGrowsAndShrinksWithItsText) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    auto& composer = chat->composer();
    const auto& box = composer.inputScrollView();
    const double least = ChatComposer::minimumInputHeight + ChatComposer::inputMargin;
    const double most = ChatComposer::maximumInputHeight + ChatComposer::inputMargin;
    ASSERT_EQ(box->frame().height(), least) << "an empty input: one line, within the least";
    // Below the box: the formatting row and the state line, whatever the box's height.
    const double chrome = chat->inputPaneHeight() - least;
    const auto lines = [](int count) {
        std::string text = "line";
        for (int i = 1; i < count; ++i)
            text += "\nline";
        return text;
    };
    double previous = least;
    for (const int count : {1, 3, 4, 5}) {
        composer.inputView()->setSelectedRange({0, composer.inputView()->string().size()});
        composer.inputView()->insertText(lines(count));
        settle();
        const double height = box->frame().height();
        if (count == 1)
            EXPECT_EQ(height, least) << count;
        else
            EXPECT_GT(height, previous) << count << " lines: taller than " << count - 1;
        EXPECT_LE(height, most) << count;
        EXPECT_EQ(chat->inputPaneHeight(), height + chrome) << count;
        EXPECT_EQ(chat->webView()->frame().minY(), chat->inputPaneHeight()) << count;
        previous = height;
    }
    composer.inputView()->insertText("\n" + lines(30));
    settle();
    EXPECT_EQ(box->frame().height(), most) << "a long text scrolls in the box";

    // Dragged, the divider stays while the text keeps its height, and gives way when the text
    // needs another.
    chat->dragDivider(200);
    composer.inputView()->insertText("more");
    settle();
    EXPECT_EQ(chat->inputPaneHeight(), 200);
    composer.inputView()->setSelectedRange({0, composer.inputView()->string().size()});
    composer.inputView()->insertText("x");
    settle();
    EXPECT_EQ(box->frame().height(), least);
    EXPECT_EQ(chat->inputPaneHeight(), least + chrome);
}

TEST_F(ChatWindowTest, ShowOrHideToolbarActsOnTheChatInFrontAndItsPanesFollowAtOnce) {
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    chat->window()->makeKeyAndOrderFront(nullptr);
    settle();
    const auto toolbar = chat->window()->toolbar();
    ASSERT_TRUE(toolbar && toolbar->isVisible());
    const bool mainToolbarShown = window->toolbarVisible();
    const double content = chat->window()->contentView()->bounds().size.height;
    const double input = chat->inputPaneHeight();
    auto& application = platform::Application::sharedApplication();
    // The View menu's item goes along the responder chain from the key window.
    for (const bool shown : {false, true}) {
        ASSERT_TRUE(application.sendAction("toggleToolbarShown:", nullptr, nullptr));
        settle();
        EXPECT_EQ(toolbar->isVisible(), shown);
        EXPECT_EQ(window->toolbarVisible(), mainToolbarShown) << "the main window's toolbar";
        // The transcript reaches up to the strip, or to the top once it has gone; the input
        // pane keeps its height.
        EXPECT_EQ(chat->webView()->frame().maxY(), shown ? content - toolbar->height() : content);
        EXPECT_EQ(chat->inputPaneHeight(), input);
    }
}

TEST_F(ChatWindowTest, TheTranscriptOffersNoBrowsingAndItsArchiveLinkOpensThisPartysArchive) {
    auto archive = StartupService::instance().phoneService()->getArchiveService();
    const auto when = platform::Date::fromUnixTime(1'700'000'000);
    archive->save("sip:aaron@sip.lumiq.example", "<font>Hi</font>", when);
    archive->save(carol, "<font>Earlier with Carol</font>", when);
    auto* chat = openChat(carol);
    ASSERT_TRUE(chat);
    std::vector<std::shared_ptr<platform::MenuItem>> offered;
    std::vector<long> tags;
    for (long tag = platform::WebMenuItemTagOpenLinkInNewWindow;
         tag <= platform::WebMenuItemTagReload; ++tag)
        tags.push_back(tag);
    // And the view's own extras.
    tags.push_back(19);
    tags.push_back(2000);
    for (const long tag : tags) {
        offered.push_back(std::make_shared<platform::MenuItem>("item", "webMenuItem:", ""));
        offered.back()->setTag(tag);
    }
    std::vector<long> kept;
    for (const auto& item : chat->webViewContextMenuItemsForElement(*chat->webView(), {}, offered))
        kept.push_back(item->tag());
    EXPECT_EQ(kept, (std::vector<long>{platform::WebMenuItemTagCopyLinkToClipboard,
                                       platform::WebMenuItemTagCopyImageToClipboard,
                                       platform::WebMenuItemTagCopy}));

    chat->webView()->followLink("view_archive", "");
    settle();
    ASSERT_TRUE(IMArchiveWindowController::sharedIMArchiveWindowControllerExists());
    auto& window = IMArchiveWindowController::sharedIMArchiveWindowController();
    EXPECT_TRUE(window.window()->isVisible());
    const long row = window.contactsTableView().selectedRow();
    ASSERT_TRUE(row >= 0 && row < static_cast<long>(window.contacts().size()));
    EXPECT_EQ(window.contacts()[static_cast<std::size_t>(row)]->address(),
              "carol@sip.lumiq.example");
    EXPECT_NE(window.shownTranscript().find("Earlier with Carol"), std::string::npos);
    IMArchiveWindowController::close();
}

constexpr const char* room = "room@conference.chat.lumiq.example";

TEST_F(ChatWindowTest, AGroupChatShowsWhoComesWritesAndLeavesWithItsTitleCountingThem) {
    scenario->chatInvitation(room, "bob@chat.lumiq.example", "Bob <b>Baker</b>", "Join us");
    pass(0.1);
    ASSERT_EQ(ChatInvitationWindowController::openControllers().size(), 1u);
    auto invitation = ChatInvitationWindowController::openControllers().front();
    EXPECT_EQ(invitation->captionText(),
              "Bob <b>Baker</b> would like to invite you to a Group Chat. If declining enter a "
              "reason:");
    EXPECT_EQ(invitation->inviteMessageText(), "Join us");
    invitation->acceptButton()->performClick(nullptr);
    invitation.reset();
    pass(0.1);
    EXPECT_TRUE(ChatInvitationWindowController::openControllers().empty());
    IMWindowController* chat = nullptr;
    for (const auto& object : controller->imWindowControllers())
        if (auto* c = dynamic_cast<IMWindowController*>(object.get());
            c && c->imSession() && c->imSession()->isGroupChat())
            chat = c;
    ASSERT_TRUE(chat);
    // Titled by its room, so that two group chats can be told apart.
    EXPECT_EQ(chat->window()->title(), "room - 1 participant");
    EXPECT_FALSE(chat->window()->toolbar());

    // The demo room: ready, Dave and Erin come in and write, Erin leaves.
    pass(8);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& entry : entries(*chat))
        shown.emplace_back(entry.className(), entry.textContent());
    const auto has = [&](const std::string& className, const std::string& start) {
        return std::any_of(shown.begin(), shown.end(), [&](const auto& e) {
            return e.first == className && e.second.rfind(start, 0) == 0;
        });
    };
    EXPECT_TRUE(has("statusmessagegroupchat_ready", "Group Chat ready!"));
    EXPECT_TRUE(has("statusmessagegroupchat_ready", "Dave Dunn has joined the Group Chat"));
    EXPECT_TRUE(has("statusmessagegroupchat_ready", "Erin Evans has joined the Group Chat"));
    EXPECT_TRUE(has("buddy", "Hello everyone!Dave Dunn"));
    EXPECT_TRUE(has("buddy", "Hi all, I can only stay a minute.Erin Evans"));
    EXPECT_TRUE(has("statusmessagegroupchat_ready", "Erin Evans has left the Group Chat"));
    EXPECT_EQ(chat->window()->title(), "room - 2 participants");
    EXPECT_EQ(chat->participantTable()->numberOfRows(), 2);
    // The members by name: the contact's name where the user keeps one, else the user part.
    EXPECT_EQ(chat->tableViewObjectValueForTableColumn(*chat->participantTable(), nullptr, 1)
                  .stringValue(),
              "Dave Dunn");
    scenario->roomJoined(room, "zed@chat.lumiq.example", "");
    pass(0.1);
    EXPECT_EQ(chat->tableViewObjectValueForTableColumn(*chat->participantTable(), nullptr, 2)
                  .stringValue(),
              "zed");
    EXPECT_EQ(entries(*chat).back().textContent(), "zed has joined the Group Chat");
    scenario->roomLeft(room, "zed@chat.lumiq.example");
    pass(0.1);

    // What the user writes comes back from the room once, as the user's.
    const auto before = entries(*chat).size();
    chat->inputView()->insertText("Hi both");
    chat->sendUserInput();
    pass(0.5);
    const auto after = entries(*chat);
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().className(), "user");

    // The participants' menu: a private chat with another, nothing for the user's own row.
    EXPECT_TRUE(chat->participantMenuItems(0).empty());
    const auto items = chat->participantMenuItems(1);
    ASSERT_EQ(items.size(), 1u) << "not the host: no removing";
    EXPECT_EQ(items[0]->title(), "Start Private Conversation");

    // Someone's name is text in the notices, never markup.
    scenario->roomJoined(room, "mallory@chat.lumiq.example", "<img src=x>");
    pass(0.1);
    EXPECT_EQ(entries(*chat).back().textContent(), "<img src=x> has joined the Group Chat");
}

TEST_F(ChatWindowTest, TheRoomsStatusCodesShowAsNoticesOrAskOrCloseTheWindow) {
    auto* chat = joinInvitedRoom(room);
    ASSERT_TRUE(chat);
    struct Case {
        int code;
        const char* info;
        const char* notice; // nullptr: none
    };
    const Case cases[] = {
        {0, "", "Group Chat ready!"},
        {1, "Carol", "Can't invite Carol, already a participant."},
        {2, "Carol", "You have invited Carol to the Group Chat"},
        {3, "Carol", "Carol has declined invitation: too busy"},
        {12, "Lunch", "Subject changed"},
        {12, "Anything and Everything", nullptr},
        {13, "", nullptr},
        {14, "", "Error encountered"},
        {15, "", "Group Chat has been closed"},
        {16, "", nullptr},
    };
    for (const auto& c : cases) {
        const auto before = entries(*chat).size();
        scenario->roomStatus(room, c.code, c.info, "too busy");
        pass(0.1);
        const auto now = entries(*chat);
        if (!c.notice) {
            EXPECT_EQ(now.size(), before) << c.code;
            continue;
        }
        ASSERT_EQ(now.size(), before + 1) << c.code;
        EXPECT_EQ(now.back().textContent(), c.notice) << c.code;
    }

    // A refused join asks for a nickname and password; Cancel closes the window.
    scenario->roomStatus(room, 4);
    pass(0.1);
    auto* sheet = chat->window()->attachedSheet();
    ASSERT_TRUE(sheet);
    platform::WindowServer::shared().endSheet(*sheet, 1001);
    pass(0.1);
    EXPECT_FALSE(chatWith(room)) << "closed";

    // A room that cannot be joined says why, then closes.
    phone()->getIMService()->openGroupSession("other@conference.chat.lumiq.example");
    pass(0.1);
    auto* other = chatWith("other@conference.chat.lumiq.example");
    ASSERT_TRUE(other);
    scenario->roomStatus("other@conference.chat.lumiq.example", 6);
    pass(0.1);
    sheet = other->window()->attachedSheet();
    ASSERT_TRUE(sheet);
    platform::WindowServer::shared().endSheet(*sheet, 1000);
    pass(0.1);
    EXPECT_FALSE(chatWith("other@conference.chat.lumiq.example"));
}

TEST_F(ChatWindowTest, AGroupChatIsTitledByTheNameItsServerListsItUnder) {
    // The demo server lists lobby@rooms.chat.lumiq.example as "Lobby"; an unlisted room goes
    // by its address's user part.
    struct Case {
        const char* room;
        const char* title;
    } cases[] = {{"lobby@rooms.chat.lumiq.example", "Lobby - 1 participant"},
                 {"LOBBY@rooms.chat.lumiq.example", "Lobby - 1 participant"},
                 {"attic@conference.chat.lumiq.example", "attic - 1 participant"}};
    for (const auto& c : cases) {
        scenario->chatInvitation(c.room, "bob@chat.lumiq.example", "Bob", "Come in");
        pass(0.1);
        ASSERT_EQ(ChatInvitationWindowController::openControllers().size(), 1u) << c.room;
        ChatInvitationWindowController::openControllers().front()->acceptButton()->performClick(
            nullptr);
        pass(0.1);
        auto* chat = chatWith(c.room);
        ASSERT_TRUE(chat) << c.room;
        EXPECT_EQ(chat->window()->title(), c.title) << c.room;
        chat->window()->close();
        pass(0.1);
    }
}

TEST_F(ChatWindowTest, AnInvitationDeclinedOrTerminatedAnswersOnceAndFreesItsWindow) {
    scenario->chatInvitation(room, "bob@chat.lumiq.example", "Bob");
    scenario->chatInvitation("r2@conference.other.example", "carol@other.example", "Carol");
    scenario->chatInvitation("r3@conference.chat.lumiq.example", "dave@chat.lumiq.example", "Dave");
    pass(0.1);
    auto open = ChatInvitationWindowController::openControllers();
    ASSERT_EQ(open.size(), 3u);
    std::weak_ptr<ChatInvitationWindowController> declined = open[0];
    auto bobs = open[0]->invitation();
    auto carols = open[1]->invitation();
    auto daves = open[2]->invitation();

    // Skinned as the video window, without a resize handle, with the brand's logo.
    for (const auto& controller : open) {
        auto* skinned = dynamic_cast<QXBaseWindow*>(controller->window());
        ASSERT_TRUE(skinned);
        EXPECT_FALSE(skinned->frameView()->isResizeShown());
        ASSERT_NE(controller->logoView(), nullptr);
        EXPECT_EQ(controller->logoView()->superview(), skinned->frameView());
    }
    open[0]->window()->display();
    const auto ground = open[0]->window()->snapshot()->colorAt(190, 4);
    EXPECT_LT(ground.redComponent() + ground.greenComponent() + ground.blueComponent(), 1.0)
        << "the video window's dark ground";

    // Declined with the reason typed (an empty one too).
    open[0]->declineField()->setStringValue("");
    open[0]->declineButton()->performClick(nullptr);
    EXPECT_TRUE(bobs->isAnswered());
    EXPECT_EQ(bobs->declineReason(), "");

    // The chat account goes: Dave's invitation came through its server, Carol's did not.
    scenario->accountRemoved("Alice (Chat)");
    pass(0.1);
    EXPECT_TRUE(open[2]->isTerminated());
    EXPECT_EQ(open[2]->captionText(), "Group chat invitation from Dave was terminated");
    EXPECT_TRUE(open[2]->acceptButton()->isHidden());
    EXPECT_FALSE(open[2]->closeButton()->isHidden());
    EXPECT_FALSE(open[1]->isTerminated());
    open[2]->window()->performClose(nullptr);
    EXPECT_FALSE(daves->isAnswered()) << "a terminated invitation is not answered";

    // Closing the window with its own control declines with the text there.
    open[1]->declineField()->setStringValue("Not now");
    open[1]->window()->performClose(nullptr);
    EXPECT_EQ(carols->declineReason(), "Not now");

    const std::weak_ptr<ChatInvitationWindowController> gone = open[1];
    open.clear();
    pass(0.1);
    EXPECT_TRUE(ChatInvitationWindowController::openControllers().empty());
    EXPECT_FALSE(declined.lock()) << "freed";
    EXPECT_FALSE(gone.lock()) << "freed";
}

} // namespace

namespace {

// The button or text fields of a sheet's view tree.
void collectControls(platform::View& view, std::vector<platform::TextField*>& fields,
                     std::vector<platform::Button*>& buttons) {
    if (auto* field = dynamic_cast<platform::TextField*>(&view); field && field->isEditable())
        fields.push_back(field);
    if (auto* button = dynamic_cast<platform::Button*>(&view))
        buttons.push_back(button);
    for (const auto& child : view.subviews())
        collectControls(*child, fields, buttons);
}

// A member's row in a group chat's list, -1 when they are not in it ("" is the user's own).
long memberRow(const IMWindowController& chat, const std::string& who) {
    const auto list = chat.imSession()->chatParticipants();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (who.empty() ? list[i]->isSelf() : list[i]->address() == who)
            return static_cast<long>(i);
    return -1;
}

// Right-clicks the member's row; answers the menu's titles, "|" between them ("no menu" when
// none came up), choosing `choose` when it is there.
std::string memberMenu(platform::HeadlessScreen& screen, IMWindowController& chat,
                            const std::string& who, const std::string& choose = {}) {
    const long row = memberRow(chat, who);
    EXPECT_GE(row, 0) << "no row for " << who;
    auto& table = *chat.participantTable();
    const auto at = table.convertPointToView(table.rectOfRow(row).center(), nullptr);
    return throughMenu(
        [&] {
            screen.moveMouse(*chat.window(), at);
            screen.rightClick(*chat.window(), at);
        },
        choose);
}

// Selects the member's row with a click; answers whether Remove is enabled then.
bool removableWhenSelected(platform::HeadlessScreen& screen, IMWindowController& chat,
                       const std::string& who) {
    auto& table = *chat.participantTable();
    screen.click(*chat.window(),
                 table.convertPointToView(table.rectOfRow(memberRow(chat, who)).center(), nullptr));
    platform::RunLoop::main().runUntilIdle();
    return chat.removeParticipantButton()->isEnabled();
}

// The transcript's last notice, as text.
std::string lastTranscriptEntry(IMWindowController& chat) {
    const auto paras = chat.webView()->mainFrameDocument().getElementById("paras").children();
    return paras.empty() ? std::string() : paras.back().textContent();
}

bool waitForChatState(const std::function<bool()>& done, double seconds = 10) {
    const bool reached = platform::RunLoop::main().runUntil(done, seconds);
    platform::RunLoop::main().runUntilIdle();
    return reached;
}

constexpr const char* erinInRoom = "erin@chat.lumiq.example";

} // namespace

// In a room the user was invited to, a member's menu offers a private chat only, the user's
// own row none, and Remove stays grey; the private chat opens.
TEST_F(ChatWindowOnScreenTest, InARoomTheUserWasInvitedToAMembersMenuOffersAPrivateChatOnly) {
    auto* chat = joinInvitedRoom(room);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitForChatState([&] { return memberRow(*chat, daveChat) >= 0; })) << "Dave comes in";
    chat->window()->makeKeyAndOrderFront(nullptr);
    settle();
    EXPECT_EQ(memberMenu(*screen, *chat, daveChat), "Start Private Conversation");
    EXPECT_EQ(memberMenu(*screen, *chat, ""), "no menu");
    EXPECT_FALSE(removableWhenSelected(*screen, *chat, daveChat));

    ASSERT_FALSE(chatWith(daveChat));
    memberMenu(*screen, *chat, daveChat, "Start Private Conversation");
    ASSERT_TRUE(waitForChatState([&] { return chatWith(daveChat) != nullptr; }));
    auto* privateChat = chatWith(daveChat);
    EXPECT_TRUE(privateChat->imSession()->isXMPP());
    EXPECT_FALSE(privateChat->imSession()->isGroupChat());
}

// A group chat the user starts is theirs: a member is removed from the menu or with Remove,
// leaves as the room says and says nothing more there. A room the server keeps, joined from
// the room list, has no member menu and never enables Remove.
TEST_F(ChatWindowOnScreenTest, TheUsersOwnRoomLetsThemRemoveMembersAndAKeptRoomLetsNobodyGo) {
    // What the contact list's group-chat sheet starts on OK (that road is the contact list's
    // own test).
    ASSERT_TRUE(phone()->getIMService()->newGroupChatSession({daveChat}, "Join us"));
    settle();
    IMWindowController* chat = nullptr;
    ASSERT_TRUE(waitForChatState([&] {
        for (const auto& object : controller->imWindowControllers())
            if (auto* c = dynamic_cast<IMWindowController*>(object.get());
                c && c->imSession() && c->imSession()->isGroupChat())
                chat = c;
        return chat != nullptr;
    }));
    // The demo's room: Dave (also invited) and Erin come in.
    ASSERT_TRUE(waitForChatState([&] { return memberRow(*chat, erinInRoom) >= 0; }));
    chat->window()->makeKeyAndOrderFront(nullptr);
    settle();
    const std::string both = "Start Private Conversation|Remove Participant";
    EXPECT_EQ(memberMenu(*screen, *chat, daveChat), both);
    EXPECT_EQ(memberMenu(*screen, *chat, ""), "no menu");
    EXPECT_FALSE(removableWhenSelected(*screen, *chat, ""));

    memberMenu(*screen, *chat, erinInRoom, "Remove Participant");
    ASSERT_TRUE(waitForChatState([&] { return memberRow(*chat, erinInRoom) < 0; }));
    EXPECT_EQ(lastTranscriptEntry(*chat), "Erin Evans has left the Group Chat");
    EXPECT_EQ(chat->participantTable()->numberOfRows(), 2);
    EXPECT_EQ(chat->window()->title().substr(chat->window()->title().find(" - ")),
              " - 2 participants");

    // Remove, with Dave selected.
    ASSERT_TRUE(removableWhenSelected(*screen, *chat, daveChat));
    auto& remove = *chat->removeParticipantButton();
    screen->click(*chat->window(), remove.convertPointToView(remove.bounds().center(), nullptr));
    ASSERT_TRUE(waitForChatState([&] { return memberRow(*chat, daveChat) < 0; }));
    EXPECT_EQ(lastTranscriptEntry(*chat), "Dave Dunn has left the Group Chat");
    EXPECT_EQ(chat->window()->title().substr(chat->window()->title().find(" - ")),
              " - 1 participant");
    // Whatever they were to say in the room, the removed say nothing.
    pass(10);
    for (const auto& entry : entries(*chat))
        EXPECT_NE(entry.className(), "buddy") << entry.textContent();

    // A kept room from the room list.
    std::shared_ptr<OVAccount> account;
    for (const auto& a : phone()->getAccountService()->accounts())
        if (a->protocol() == OVAccount::XMPPprotocol)
            account = a;
    ASSERT_TRUE(account);
    auto& rooms = ChatRoomListWindowController::sharedChatRoomListWindowController();
    rooms.setAccount(account);
    settle();
    long lobbyRow = -1;
    for (std::size_t i = 0; i < rooms.rooms().size(); ++i)
        if (rooms.rooms()[i]->roomID() == "lobby@rooms.chat.lumiq.example")
            lobbyRow = static_cast<long>(i);
    ASSERT_GE(lobbyRow, 0);
    auto& roomTable = rooms.itemsTableView();
    screen->click(*rooms.window(),
                  roomTable.convertPointToView(roomTable.rectOfRow(lobbyRow).center(), nullptr));
    auto& join = rooms.joinChatRoomButton();
    screen->click(*rooms.window(), join.convertPointToView(join.bounds().center(), nullptr));
    settle();
    auto* lobby = chatWith("lobby@rooms.chat.lumiq.example");
    ASSERT_TRUE(lobby);
    ASSERT_TRUE(waitForChatState([&] { return memberRow(*lobby, daveChat) >= 0; }));
    lobby->window()->makeKeyAndOrderFront(nullptr);
    settle();
    EXPECT_EQ(memberMenu(*screen, *lobby, daveChat), "no menu");
    EXPECT_EQ(memberMenu(*screen, *lobby, ""), "no menu");
    EXPECT_FALSE(removableWhenSelected(*screen, *lobby, daveChat));
    ChatRoomListWindowController::releaseSharedChatRoomListWindowController();
}

// Leaving a room is asked on the room's own window and nowhere else: Ctrl+W brings "Exit
// Group Chat?" as the room's sheet, which stays with the room when another chat comes
// forward; Escape answers No and the room stays; Yes leaves it. A one-to-one chat just closes.
TEST_F(ChatWindowOnScreenTest, CtrlWAsksToLeaveARoomInItsOwnSheetThatEscapeAnswersNo) {
    auto* bobChat = openChat(bob);
    ASSERT_TRUE(bobChat);
    auto* chat = joinInvitedRoom(room);
    ASSERT_TRUE(chat);
    const auto session = chat->imSession();
    // What Ctrl+W (the Window menu's Close Window) and the title bar's close button do.
    const auto closeKey = [&](IMWindowController& which) {
        which.window()->makeKeyAndOrderFront(nullptr);
        settle();
        which.window()->performClose(nullptr);
        settle();
        return which.window()->attachedSheet();
    };
    auto* sheet = closeKey(*chat);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->sheetParent(), chat->window());
    EXPECT_TRUE(sheet->isVisible());
    std::vector<platform::TextField*> fields;
    std::vector<platform::Button*> buttons;
    collectControls(*sheet->contentView(), fields, buttons);
    std::vector<std::string> texts;
    for (const auto& child : sheet->contentView()->subviews())
        if (auto* label = dynamic_cast<platform::TextField*>(child.get()))
            texts.push_back(label->stringValue());
    EXPECT_EQ(texts, (std::vector<std::string>{"Warning", "Exit Group Chat?"}));
    std::vector<std::string> titles;
    for (auto* button : buttons)
        titles.push_back(button->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Yes", "No"}));

    // Escape answers No: the room stays.
    screen->key(U'\x1b');
    settle();
    EXPECT_FALSE(chat->window()->attachedSheet());
    EXPECT_EQ(chatWith(room), chat);
    EXPECT_FALSE(session->isEnded());

    // Asked again; another chat coming forward is asked nothing and the question stays on
    // the room; Yes leaves the room.
    sheet = closeKey(*chat);
    ASSERT_TRUE(sheet);
    bobChat->window()->makeKeyAndOrderFront(nullptr);
    settle();
    EXPECT_TRUE(bobChat->window()->isKeyWindow());
    EXPECT_FALSE(bobChat->window()->attachedSheet());
    EXPECT_EQ(chat->window()->attachedSheet(), sheet);
    buttons.clear();
    collectControls(*sheet->contentView(), fields, buttons);
    ASSERT_FALSE(buttons.empty());
    screen->click(*sheet, buttons[0]->convertPointToView(buttons[0]->bounds().center(), nullptr));
    pass(0.1);
    EXPECT_FALSE(chatWith(room));
    EXPECT_TRUE(session->isEnded());

    // A one-to-one chat closes at once.
    bobChat->window()->performClose(nullptr);
    pass(0.1);
    EXPECT_FALSE(chatWith(bob));
}

// A name the room turns away comes back in the join sheet as the user typed it, to be
// changed; the session's own name is offered only the first time.
TEST_F(ChatWindowOnScreenTest, AfterANameConflictTheJoinSheetKeepsTheNameTyped) {
    phone()->getIMService()->openGroupSession(room);
    pass(0.1);
    auto* chat = chatWith(room);
    ASSERT_TRUE(chat);
    const std::string offered = chat->imSession()->localDisplayName();
    ASSERT_FALSE(offered.empty());
    std::string expected = offered;
    for (const char* typed : {"alice-2", "alice-3"}) {
        scenario->roomStatus(room, 10);
        pass(0.1);
        auto* sheet = chat->window()->attachedSheet();
        ASSERT_TRUE(sheet) << typed;
        std::vector<platform::TextField*> fields;
        std::vector<platform::Button*> buttons;
        collectControls(*sheet->contentView(), fields, buttons);
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0]->stringValue(), expected) << typed;
        fields[0]->setStringValue("");
        screen->click(*sheet, fields[0]->convertPointToView(fields[0]->bounds().center(), nullptr));
        screen->typeText(typed);
        const auto join = std::find_if(buttons.begin(), buttons.end(),
                                       [](auto* b) { return b->title() == "Join"; });
        ASSERT_NE(join, buttons.end());
        screen->click(*sheet, (*join)->convertPointToView((*join)->bounds().center(), nullptr));
        pass(0.1);
        EXPECT_FALSE(chat->window()->attachedSheet()) << typed;
        EXPECT_EQ(chatWith(room), chat) << "the window stays";
        expected = typed;
    }
}
