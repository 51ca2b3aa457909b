#include "app/core/EntryTestSupport.h"
#include "app/core/DeferredCommand.h"
#include "app/base/URLEntry.h"

#include <typeinfo>

using namespace entry_test;

namespace {

using Kind = URLCommand::Kind;

TEST(URLEntryParsing, SchemesCommandsAndTargetsAsTheyCome) {
    const struct {
        std::string url;
        Kind kind;
        std::string target;
    } accepted[] = {
        {"tel:5551234", Kind::audioCall, "5551234"},
        {"tel:+1 (555) 123-4567", Kind::audioCall, "+1 (555) 123-4567"},
        {"sip:alice@example.com", Kind::audioCall, "alice@example.com"},
        // Everything through the first "://" goes.
        {"sip://alice@example.com", Kind::audioCall, "alice@example.com"},
        {"callto:bob", Kind::audioCall, "bob"},
        {"callto://bob", Kind::audioCall, "bob"},
        // A "callto" link without any colon is kept whole.
        {"calltobob", Kind::audioCall, "calltobob"},
        // No decoding: escapes stay in the target.
        {"sip:%2B15551234", Kind::audioCall, "%2B15551234"},
        // Parameters and headers say how to reach the party, never whom: they are not dialled.
        {"sip:bob@example.com;transport=tcp", Kind::audioCall, "bob@example.com"},
        {"sip:bob@example.com?subject=hi&priority=urgent", Kind::audioCall, "bob@example.com"},
        {"sip:bob@example.com;maddr=10.0.0.1?Call-Info=evil", Kind::audioCall, "bob@example.com"},
        {"tel:+15551234;ext=99;phone-context=example.com", Kind::audioCall, "+15551234"},
        {"tel:123?via=http://example.com", Kind::audioCall, "123"},
        {"callto:bob@example.com;maddr=10.0.0.1?Call-Info=evil", Kind::audioCall,
         "bob@example.com"},
        // A scheme's case means nothing.
        {"SIP:alice@example.com", Kind::audioCall, "alice@example.com"},
        {"Tel:5551234", Kind::audioCall, "5551234"},
        {"kelvosip:call?to=5551234", Kind::audioCall, "5551234"},
        {"kelvosip:call?to=bob@example.com&name=Bob%20B", Kind::audioCall,
         "bob@example.com&name=Bob%20B"},
        // "videocall?to=" holds "call?to=": only a prefix test tells them apart.
        {"kelvosip:videocall?to=5551234", Kind::videoCall, "5551234"},
        {"kelvosip://call?to=bob@sip.lumiq.example", Kind::audioCall, "bob@sip.lumiq.example"},
        {"kelvosip://videocall?to=5551234", Kind::videoCall, "5551234"},
        {"kelvosip:sms?to=+15551234", Kind::sms, "+15551234"},
        {"kelvosip:sms?to=Zoë", Kind::sms, "Zoë"},
    };
    for (const auto& c : accepted) {
        const URLEntryResult result = commandForURL(c.url);
        ASSERT_TRUE(result.command) << c.url << ": " << result.refusal;
        EXPECT_EQ(*result.command, (URLCommand{c.kind, c.target})) << c.url;
        EXPECT_TRUE(result.refusal.empty()) << c.url;
    }
}

TEST(URLEntryParsing, EmptyMalformedAndForeignLinksAreRefusedWithAReason) {
    const struct {
        std::string url;
        std::string reason;
    } refused[] = {
        {"", "empty"},
        {"tel:", "no one"},
        {"sip://", "no one"},
        {"tel:   ", "no one"},
        {"kelvosip:call?to=", "no one"},
        {"kelvosip:videocall?to=", "no one"},
        {"tel:555\n1234", "control characters"},
        // Not cut at the bad byte: refused whole.
        {"tel:555\xA6"
         "1234",
         "not valid UTF-8 (byte 8)"},
        {"sip:bob\xC3", "not valid UTF-8"},
        // What the dial plan could never dial is refused while the sender can be told.
        {"tel:555%ZZ", "cannot be dialled"},
        {"sip:bob%0A@example.com", "control character"},
        // Parameters and headers hidden in escapes would come back once the target is decoded.
        {"sip:bob@example.com%3Bmaddr%3D10.0.0.1", "escapes"},
        {"sip:1555%3Bphone-context%3Devil.example", "escapes"},
        {"callto:bob@example.com%3Fsubject%3Dhi", "escapes"},
        // Decoded, the target is read as one address: one "@", nothing after the host.
        {"sip:bob%40evil.example%3Bmaddr%3D6.6.6.6@sip.lumiq.example", "more than one \"@\""},
        {"tel:bob%40evil.example%3Bmaddr%3D6.6.6.6@sip.lumiq.example", "no phone number"},
        {"kelvosip:call?to=bob%40evil.example%3Bmaddr%3D6.6.6.6@sip.lumiq.example",
         "more than one \"@\""},
        {"callto:bob%40evil.example@sip.lumiq.example", "more than one \"@\""},
        {"sip:bob%3Bmaddr%3Devil.example@sip.lumiq.example", "escapes"},
        {"sip:bob;maddr=evil.example@sip.lumiq.example", "before its \"@\""},
        {"sip:bob@example.com%23top", "fragment"},
        {"kelvosip:videocall?to=bob@example.com%23top", "fragment"},
        {"sip:bob\u202E@example.com", "bidirectional"},
        {"sip:bob%E2%80%AE@example.com", "bidirectional"},
        {"kelvosip:sms?to=\u2067bob", "bidirectional"},
        // Decoded once, a telephone link must name a phone number.
        {"tel:%252B15550100", "no phone number"},
        {std::string("tel:555\0001234", 12), "control characters"},
        {"kelvosip:", "nothing this program does"},
        {"kelvosip:chat?to=bob", "nothing this program does"},
        {"kelvosip://chat?to=bob", "nothing this program does"},
        {"kelvosip:xcall?to=5551234", "nothing this program does"},
        {"kelvosip:CALL?to=5551234", "nothing this program does"},
        {"sip:;transport=tcp", "no one"},
        {"tel:?subject=x", "no one"},
        {"sips:alice@example.com", "scheme"},
        {"http://example.com/call", "scheme"},
        {"mailto:bob@example.com", "scheme"},
        {"5551234", "scheme"},
    };
    for (const auto& c : refused) {
        const URLEntryResult result = commandForURL(c.url);
        EXPECT_FALSE(result.command) << c.url;
        EXPECT_NE(result.refusal.find(c.reason), std::string::npos)
            << c.url << ": " << result.refusal;
    }
}

// What a target hides: an "@" escaped within an escape (a later reader would take it for the
// host's), a character that cannot be seen, or one that reads as "@", written plainly or at
// any depth of escapes. Every refusal says what was found; the links and the page's links
// are read alike.
TEST(URLEntryParsing, TargetsHidingAnAtOrInvisibleCharactersAreRefused) {
    const struct {
        std::string url;
        std::string reason; // "" when the link is taken
    } cases[] = {
        {"sip:bob%2540evil.example@sip.lumiq.example", "an \"@\" in escapes within escapes"},
        {"sip:bob%252540evil.example@sip.lumiq.example", "an \"@\" in escapes within escapes"},
        {"kelvosip:call?to=bob%2540evil.example@sip.lumiq.example", "escapes within escapes"},
        {"callto:bob%2540evil.example", "escapes within escapes"},
        {"sip:bob%25252525252525252540x@sip.lumiq.example", "more than 8 deep"},
        {"sip:bob\uFF20evil.example@sip.lumiq.example", "reads as \"@\" (U+FF20)"},
        {"sip:bob%EF%BC%A0evil.example@sip.lumiq.example", "reads as \"@\" (U+FF20)"},
        {"sip:bob%25EF%25BC%25A0evil.example@sip.lumiq.example", "reads as \"@\" (U+FF20)"},
        {"sip:bob\uFE6Bevil.example@sip.lumiq.example", "reads as \"@\" (U+FE6B)"},
        {"sip:bob\u200B@sip.lumiq.example", "cannot be seen (U+200B)"},
        {"sip:bob%E2%80%8B@sip.lumiq.example", "cannot be seen (U+200B)"},
        {"sip:bob%25E2%2580%258B@sip.lumiq.example", "cannot be seen (U+200B)"},
        {"sip:b\u00ADob@sip.lumiq.example", "cannot be seen (U+00AD)"},
        {"sip:bob\u2060@sip.lumiq.example", "cannot be seen (U+2060)"},
        {"sip:bob%E2%81%A9@sip.lumiq.example", "bidirectional"},
        {"kelvosip:sms?to=bob\u200C", "cannot be seen (U+200C)"},
        // Taken: what shows is what is dialled.
        {"sip:j%C3%BCrgen@example.com", ""},
        {"sip:%2B15551234@sip.lumiq.example", ""},
        {"kelvosip:call?to=bob@example.com&name=Bob%20B", ""},
    };
    for (const auto& c : cases) {
        std::vector<URLEntryResult> results{commandForURL(c.url)};
        if (!c.url.starts_with("kelvosip:"))
            results.push_back(callForPageLink(c.url));
        for (const URLEntryResult& result : results) {
            EXPECT_EQ(result.command.has_value(), c.reason.empty())
                << c.url << ": " << result.refusal;
            EXPECT_NE(result.refusal.find(c.reason), std::string::npos)
                << c.url << ": " << result.refusal;
        }
    }
}

// Targets a user would read as another address: a full stop that domain names map to ".",
// letters of two scripts in one name, parameters escaped within escapes; and a link longer than
// a running instance takes, whichever road it comes by. Each is refused with its reason, from
// another program and from a page alike; the plain forms beside them are taken.
TEST(URLEntryParsing, TargetsThatReadAsAnotherAddressAndOverlongLinksAreRefused) {
    const std::string longUser(70 * 1024, 'a');
    const struct {
        std::string url;
        std::string reason; // "" when the link is taken
    } cases[] = {
        {"sip:bob@evil\uFF0Eexample", "reads as \".\" (U+FF0E)"},
        {"sip:bob@evil\u3002example", "reads as \".\" (U+3002)"},
        {"sip:bob@evil\uFF61example", "reads as \".\" (U+FF61)"},
        {"sip:bob@evil%EF%BC%8Eexample", "reads as \".\" (U+FF0E)"},
        {"sip:bob@evil%25E3%2580%2582example", "reads as \".\" (U+3002)"},
        {"callto:bob\u2024smith@example.com", "reads as \".\" (U+2024)"},
        {"sip:b\u043Eb@sip.lumiq.example", "different scripts in its user part"},
        {"sip:b%D0%BEb@sip.lumiq.example", "different scripts in its user part"},
        {"sip:bob@ex\u0430mple.com", "different scripts in its host"},
        {"kelvosip:call?to=\u0430lice@sip.lumiq.example", "different scripts"},
        {"sip:bob%253Bmaddr%253Devil@sip.lumiq.example", "parameters or headers in escapes"},
        {"sip:bob@sip.lumiq.example%253Bmaddr%253Devil", "parameters or headers in escapes"},
        {"callto:bob%253Fsubject%253Dx", "parameters or headers in escapes"},
        {"sip:" + longUser + "@sip.lumiq.example", "too long (71702 bytes, at most 65536)"},
        // Taken: one script to a name (Japanese mixes its own), plain full stops.
        {"sip:%D0%B8%D0%B2%D0%B0%D0%BD@sip.lumiq.example", ""},
        {"sip:\u5C71\u7530\u305F\u308D\u3046@sip.lumiq.example", ""},
        {"sip:bob.smith-2@sip.lumiq.example", ""},
        {"sip:" + std::string(60 * 1024, 'a') + "@sip.lumiq.example", ""},
    };
    for (const auto& c : cases) {
        std::vector<URLEntryResult> results{commandForURL(c.url)};
        if (!c.url.starts_with("kelvosip:"))
            results.push_back(callForPageLink(c.url));
        for (const URLEntryResult& result : results) {
            EXPECT_EQ(result.command.has_value(), c.reason.empty())
                << c.url.substr(0, 80) << ": " << result.refusal;
            EXPECT_NE(result.refusal.find(c.reason), std::string::npos)
                << c.url.substr(0, 80) << ": " << result.refusal;
        }
    }
}

// A web page's call links: the same rules, with "sips:" among the schemes.
TEST(URLEntryParsing, APagesCallLinksAreReadByTheSameRules) {
    const struct {
        std::string url;
        std::optional<std::string> target;
    } cases[] = {
        {"sips:alice@example.com;transport=tls", "alice@example.com"},
        {"SIPS://alice@example.com", "alice@example.com"},
        {"Tel:+1-555-0100;phone-context=evil.example", "tel:+1-555-0100"},
        {"tel:%252B15550100", std::nullopt},
        {"callto:bob?subject=hi", "bob"},
        {"sip:%2B15550100", "%2B15550100"},
        {"sip:bob@example.com%3Bmaddr%3Devil.example", std::nullopt},
        {"sips:bob%40evil.example%3Bmaddr%3D6.6.6.6@sip.lumiq.example", std::nullopt},
        {"sip:bob%E2%80%8E@example.com", std::nullopt},
        {"tel:1555%0Aevil", std::nullopt},
        {"tel:%", std::nullopt},
        {"kelvosip:call?to=5551234", std::nullopt},
        {"http://example.com/?sip:1", std::nullopt},
    };
    for (const auto& c : cases) {
        const URLEntryResult result = callForPageLink(c.url);
        EXPECT_EQ(result.command ? std::optional(result.command->target) : std::nullopt, c.target)
            << c.url << ": " << result.refusal;
        EXPECT_EQ(result.refusal.empty(), c.target.has_value()) << c.url;
    }
}

class URLEntryTest : public EntryTest {
protected:
    AppController controller;
};

TEST_F(URLEntryTest, ALinkBecomesTheDeferredCommandOfItsKind) {
    const struct {
        const char* url;
        const std::type_info& type;
        const char* target;
    } cases[] = {
        {"tel:5551234", typeid(DeferredAudioCall), "5551234"},
        {"kelvosip:videocall?to=bob", typeid(DeferredVideoCall), "bob"},
        {"kelvosip:sms?to=+15551234", typeid(DeferredSMS), "+15551234"},
    };
    for (const auto& c : cases) {
        controller.getUrl(c.url);
        const auto command = controller.deferredCommand();
        ASSERT_NE(command, nullptr) << c.url;
        const DeferredCommand& made = *command;
        EXPECT_EQ(typeid(made), c.type) << c.url;
        EXPECT_EQ(command->target(), c.target);
        EXPECT_TRUE(command->isWaiting()) << "the engine has not started";
    }
}

TEST_F(URLEntryTest, ALinkBeforeSignInIsCalledOnceTheEngineAllowsIt) {
    controller.getUrl("sip://alice@example.com");
    EXPECT_TRUE(logged("audio call to alice@example.com"));
    pass(3);
    EXPECT_TRUE(conversations().empty());

    startEngineAndAccounts();
    const auto placed = conversations();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.front()->participants().front()->address(), "sip:alice@example.com");
    EXPECT_EQ(placed.front()->entityID(), -1);
    EXPECT_FALSE(placed.front()->isVideo());
}

TEST_F(URLEntryTest, TheDialPlanDecodesALinksTargetWhenItIsCalled) {
    const struct {
        const char* url;
        const char* target;
        const char* address;
    } cases[] = {
        {"tel:%2B15550100", "%2B15550100", "+15550100"},
        // Headers and parameters are no part of whom to call: the link's target lacks them.
        {"sip:bob@example.com?subject=hi", "bob@example.com", "sip:bob@example.com"},
        {"sip:bob@example.com;transport=tcp", "bob@example.com", "sip:bob@example.com"},
        {"tel:+1-416-555-0100;ext=7", "+1-416-555-0100", "+14165550100"},
    };
    startEngineAndAccounts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(controller.getUrl(c.url).command);
        EXPECT_EQ(controller.deferredCommand()->target(), c.target) << "handed on undecoded";
        pass(DeferredCommand::retryInterval * 2);
        const auto placed = conversations();
        ASSERT_FALSE(placed.empty());
        EXPECT_EQ(placed.back()->participants().front()->address(), c.address);
        calls()->endAll();
        settle();
    }
}

TEST_F(URLEntryTest, RefusedLinksAreLoggedAndNeverDialled) {
    startEngineAndAccounts();
    for (const char* url :
         {"", "tel:", "kelvosip:call?to=", "kelvosip:chat?to=bob", "http://example.com", "sip://",
          "tel:555\xA6"
          "1234",
          "tel:5%"}) {
        log.clear();
        const URLEntryResult result = controller.getUrl(url);
        EXPECT_FALSE(result.command) << url;
        EXPECT_TRUE(logged("refused: " + result.refusal)) << url;
        EXPECT_EQ(controller.deferredCommand(), nullptr) << url;
    }
    pass(2);
    EXPECT_TRUE(conversations().empty());
}

TEST_F(URLEntryTest, ANewerLinkDoesNotCancelAnOlderOneStillWaiting) {
    controller.getUrl("tel:111");
    controller.getUrl("kelvosip:call?to=222");
    EXPECT_EQ(controller.deferredCommand()->target(), "222");

    startEngineAndAccounts();
    std::vector<std::string> addresses;
    for (const auto& conversation : conversations()) {
        addresses.push_back(conversation->participants().front()->address());
    }
    std::sort(addresses.begin(), addresses.end());
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_NE(addresses[0].find("111"), std::string::npos);
    EXPECT_NE(addresses[1].find("222"), std::string::npos);
}

} // namespace
