/*
 * Exercises the scripting commands that dial a number and end a call, the application controller's
 * answers, and the parsing of command-line arguments into entry requests. The tests run against
 * the EntryTest fixture's simulated engine and network: startEngineAndAccounts brings them up,
 * pass and settle advance the engine, and conversations and calls show what was placed. dial and
 * endCall each build one command, run its default implementation and return both its result and
 * its script error, so a case can check everything a script would see. handleEntryRequest answers
 * request values with either a result or a refusal.
 */
#include "app/core/EntryTestSupport.h"
#include "app/core/EntryRequests.h"
#include "app/base/ScriptCommands.h"

using namespace entry_test;

namespace {

using platform::Value;

// Leaves callingWithKey out entirely when no value is given, so the command sees no argument
// rather than a zero.
Value arguments(std::optional<std::int64_t> callingWith) {
    Value result(Value::Dictionary{});
    if (callingWith) {
        result.setObject(callingWithKey, *callingWith);
    }
    return result;
}

// A command's answer and its script error.
struct Outcome {
    Value result;
    std::string error;
};

class ScriptCommandsTest : public EntryTest {
protected:
    // The error string is read after performDefaultImplementation, once the command has run; a
    // null Value number reaches the command unchanged.
    static Outcome dial(Value number, std::optional<std::int64_t> callingWith = std::nullopt) {
        DialNumberCommand command(std::move(number), arguments(callingWith));
        Value result = command.performDefaultImplementation();
        return {std::move(result), command.scriptErrorString()};
    }
    // End call takes no arguments, so it gets an empty dictionary.
    static Outcome endCall(Value identifier) {
        EndCallCommand command(std::move(identifier), Value(Value::Dictionary{}));
        Value result = command.performDefaultImplementation();
        return {std::move(result), command.scriptErrorString()};
    }
    static SimulatedNetwork& network() { return *Scenario().network(); }
};

TEST_F(ScriptCommandsTest, DialPlacesAVideoCallOnlyWhenAskedAndPossible) {
    startEngineAndAccounts();
    const struct {
        const char* name;
        std::optional<std::int64_t> callingWith;
        bool videoAllowed;
        bool expectVideo;
        const char* answer;
    } cases[] = {
        {"no argument", std::nullopt, true, false, "Calling 5551234"},
        {"'CTvi' asks for video", fourCharCode("CTvi"), true, true, "Video call to 5551234"},
        {"another code", fourCharCode("CTau"), true, false, "Calling 5551234"},
        {"video asked but not possible", fourCharCode("CTvi"), false, false,
         "Video is not possible now; calling 5551234"},
    };
    // Each case sets whether the network allows video and releases the shared video window first,
    // so the window check sees only what this case's dial opened.
    for (const auto& c : cases) {
        network().setConfiguration("allowVideo", c.videoAllowed);
        VideoWindow::sharedVideoWindowRelease();

        // Only the video code with video allowed gives a video call; when video is not possible an
        // audio call is still placed and the answer, not the error, says why.
        const Outcome outcome = dial("5551234", c.callingWith);
        EXPECT_EQ(outcome.result, Value(c.answer)) << c.name;
        EXPECT_EQ(outcome.error, "") << c.name;

        const auto placed = conversations();
        ASSERT_EQ(placed.size(), 1u) << c.name;
        EXPECT_EQ(placed.front()->isVideo(), c.expectVideo) << c.name;
        // A dialled number is tied to no entity, shown as -1.
        EXPECT_EQ(placed.front()->entityID(), -1) << c.name;
        EXPECT_EQ(VideoWindow::videoWindowExist() && VideoWindow::sharedVideoWindow().isVisible(),
                  c.expectVideo)
            << c.name;
        // Ending and settling every call keeps the next case's conversation count at 1.
        calls()->endAll();
        settle();
    }
}

TEST_F(ScriptCommandsTest, DialSaysWhyWhenItPlacesNoCall) {
    // Before the engine has started, the command acts at once and so does nothing.
    const Outcome early = dial("5551234");
    // The refusal is both returned as the script error and written to the log.
    EXPECT_TRUE(early.result.isNull());
    EXPECT_NE(early.error.find("no call can be placed now"), std::string::npos) << early.error;
    EXPECT_TRUE(logged("no call can be placed now"));

    startEngineAndAccounts();
    const struct {
        Value number;
        const char* reason;
    } cases[] = {
        {Value(), "no number"},
        {Value(""), "no number"},
        {Value("555%ZZ"), "cannot be dialled"},
        {Value("two words"), "cannot be dialled"},
    };
    // Null and empty numbers are refused as missing; a bad percent escape or a space makes a
    // number undialable, and none of them leaves a call behind after 2 seconds.
    for (const auto& c : cases) {
        const Outcome outcome = dial(c.number);
        EXPECT_TRUE(outcome.result.isNull()) << c.number.description();
        EXPECT_NE(outcome.error.find(c.reason), std::string::npos)
            << c.number.description() << ": " << outcome.error;
    }
    pass(2);
    EXPECT_TRUE(conversations().empty());

    // The number goes through the dial plan.
    EXPECT_EQ(dial("%2B1 (555) 010-0100").error, "");
    // The %2B escape becomes +, and the spaces, brackets and dash are dropped, so %2B1 (555)
    // 010-0100 reaches the network as +15550100100.
    ASSERT_EQ(conversations().size(), 1u);
    EXPECT_EQ(conversations().front()->participants().front()->address(), "+15550100100");
}

TEST_F(ScriptCommandsTest, EndCallEndsTheMatchingActiveCallOnly) {
    startEngineAndAccounts();
    const auto outgoing = calls()->audioConversation("5551234", -1);
    ASSERT_NE(outgoing, nullptr);
    // The remote side answers and 2 seconds let the call become connected, so the later end
    // applies to an active call.
    Scenario().remoteAnswers(outgoing->callIdentifier());
    pass(2);
    ASSERT_EQ(outgoing->connectionStatus(), Conversation::statusConnected);

    // Identifiers that match nothing, and no identifier at all, change nothing and say so.
    const Outcome unknown = endCall("call-that-never-was");
    EXPECT_TRUE(unknown.result.isNull());
    EXPECT_NE(unknown.error.find("no call has the identifier call-that-never-was"),
              std::string::npos)
        << unknown.error;
    // A second later the call is still up, so the unknown identifier ended nothing.
    pass(1);
    EXPECT_TRUE(outgoing->isLive());

    // Ending hangs up at once and the call is over after the hang-up's delay.
    const Outcome ended = endCall(outgoing->callIdentifier());
    EXPECT_EQ(ended.result, Value("Ended call " + outgoing->callIdentifier()));
    EXPECT_EQ(ended.error, "");
    // Right after the command and a settle the call is still live because the hang-up is delayed;
    // one more second ends it.
    settle();
    EXPECT_TRUE(outgoing->isLive());
    pass(1);
    EXPECT_FALSE(outgoing->isLive());
}

TEST_F(ScriptCommandsTest, EndCallDeclinesTheOnlyRingingCall) {
    startEngineAndAccounts();
    // An incoming call from the simulated network is still ringing after 1 second.
    Scenario().incomingCall("sip:carol@example.com", "Carol");
    pass(1);
    ASSERT_EQ(conversations().size(), 1u);
    const auto ringing = conversations().front();
    ASSERT_EQ(ringing->connectionStatus(), Conversation::statusRingingIncoming);

    // Declining ends the call on the engine's next pass; ending it would wait for the hang-up.
    EXPECT_EQ(endCall(ringing->callIdentifier()).result,
              Value("Declined call " + ringing->callIdentifier()));
    settle();
    EXPECT_FALSE(ringing->isLive());
    // Declining shows up on the network as a hangUp request naming that call's identifier.
    const auto& requests = network().requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "hangUp " + ringing->callIdentifier()),
              requests.end());
}

TEST_F(ScriptCommandsTest, TheApplicationsOwnAnswers) {
    // The controller answers the test command, claims any key and allows an untitled file without
    // the engine being started.
    AppController controller;
    EXPECT_EQ(controller.handleTestScriptCommand(nullptr), Value("got it"));
    EXPECT_TRUE(controller.applicationDelegateHandlesKey(platform::Application::sharedApplication(),
                                                         "anyKey"));
    EXPECT_TRUE(
        controller.applicationShouldOpenUntitledFile(platform::Application::sharedApplication()));
}

TEST_F(ScriptCommandsTest, RequestsFromTheCommandLine) {
    // --video may come before or after --dial and --end-call may omit its identifier, while a lone
    // --dial or --video, two positional arguments, an unknown flag and bytes that are not UTF-8
    // are all refused.
    const struct {
        std::vector<std::string> arguments;
        std::optional<Value> request;
        bool error;
    } cases[] = {
        {{}, std::nullopt, false},
        {{"sip:bob@example.com"}, entry::requestForURL("sip:bob@example.com"), false},
        {{"--dial", "5551234"}, entry::requestForDial("5551234", false), false},
        {{"--dial", "5551234", "--video"}, entry::requestForDial("5551234", true), false},
        {{"--video", "--dial", "5551234"}, entry::requestForDial("5551234", true), false},
        {{"--end-call", "call-1"}, entry::requestForEndCall("call-1"), false},
        {{"--end-call"}, entry::requestForEndCall(std::nullopt), false},
        {{"--dial"}, std::nullopt, true},
        {{"--video"}, std::nullopt, true},
        {{"--dial", "1", "tel:2"}, std::nullopt, true},
        {{"tel:1", "tel:2"}, std::nullopt, true},
        {{"--frobnicate"}, std::nullopt, true},
        // Requests travel as property lists of text: bytes that are not UTF-8 are refused,
        // not cut short.
        {{"tel:555\xA6"
          "1234"},
         std::nullopt,
         true},
        {{"--dial", "555\xA6"
                    "1234"},
         std::nullopt,
         true},
        {{"--end-call", "call-\xFF"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const auto parsed = entry::requestFromArguments(c.arguments);
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
        // An error must appear exactly when expected, and a failed parse must give no request; an
        // empty argument list gives neither.
        EXPECT_EQ(!parsed.error.empty(), c.error) << name << ": " << parsed.error;
        EXPECT_EQ(parsed.request, c.request) << name;
    }
    // The video choice travels as an integer under callingWithKey, the same key the dial command
    // reads.
    EXPECT_EQ(entry::requestForDial("1", true)["arguments"][callingWithKey].integerValue(),
              0x43547669);
}

TEST_F(ScriptCommandsTest, HandedOverRequestsReachTheCommandsAndAnswer) {
    startEngineAndAccounts();
    AppController controller;
    // Answers are dictionaries: a command that acted puts its text under result, and one that did
    // nothing puts its reason under refused.
    EXPECT_EQ(controller.handleEntryRequest(entry::requestForDial("5551234", false))["result"],
              Value("Calling 5551234"));
    EXPECT_EQ(conversations().size(), 1u);
    // The identifier of the call just placed is used to end it through the same request path.
    const auto id = conversations().front()->callIdentifier();
    EXPECT_EQ(controller.handleEntryRequest(entry::requestForEndCall(id))["result"],
              Value("Ended call " + id));
    // A command that did nothing is refused with its reason, which the sender reports.
    const Value notEnded = controller.handleEntryRequest(entry::requestForEndCall("call-99"));
    EXPECT_TRUE(notEnded["result"].isNull());
    EXPECT_NE(notEnded["refused"].stringValue().find("call-99"), std::string::npos);
    EXPECT_NE(controller.handleEntryRequest(entry::requestForDial("", false))["refused"]
                  .stringValue()
                  .find("no number"),
              std::string::npos);
    // A tel link is accepted as an audio call, while an empty tel link is refused with some
    // reason.
    EXPECT_EQ(controller.handleEntryRequest(entry::requestForURL("tel:5550000"))["result"],
              Value("Link accepted: audio call to 5550000"));
    EXPECT_NE(controller.handleEntryRequest(entry::requestForURL("tel:"))["refused"].stringValue(),
              "");
    // Requests are routed by their command entry: the test command answers like the scripting one,
    // an unrecognised name is refused as unknown command, and a dictionary without a command as
    // unknown request.
    Value test;
    test.setObject("command", entry::testCommand);
    EXPECT_EQ(controller.handleEntryRequest(test)["result"], Value("got it"));
    Value unknown;
    unknown.setObject("command", "FormatDiskCommand");
    EXPECT_EQ(controller.handleEntryRequest(unknown)["refused"], Value("unknown command"));
    EXPECT_EQ(controller.handleEntryRequest(Value(Value::Dictionary{}))["refused"],
              Value("unknown request"));
}

// Without an identifier the one call up is ended; with none or several up the user is told
// which calls there are, and nothing is ended.
TEST_F(ScriptCommandsTest, EndCallWithoutAnIdentifierEndsTheOnlyCall) {
    startEngineAndAccounts();
    const Outcome none = endCall(Value());
    EXPECT_TRUE(none.result.isNull());
    // With no call up the error must match exactly, not just contain a phrase.
    EXPECT_EQ(none.error, "no call is up");

    const auto first = calls()->audioConversation("5551234", -1);
    Scenario().remoteAnswers(first->callIdentifier());
    pass(2);
    // The second call is placed but not answered, so both calls are live when the command runs.
    const auto second = calls()->audioConversation("5559876", -1);
    pass(2);
    // An empty string counts as no identifier; the error lists the identifiers in the order the
    // calls were placed, separated by single spaces.
    const Outcome several = endCall(Value(""));
    EXPECT_TRUE(several.result.isNull());
    EXPECT_EQ(several.error, "several calls are up, name one: " + first->callIdentifier() + " " +
                                 second->callIdentifier());
    EXPECT_TRUE(first->isLive());
    EXPECT_TRUE(second->isLive());

    // Once the second call ends the first is the only one up, so a null identifier ends it, and it
    // is over a second later.
    second->end();
    pass(1);
    EXPECT_EQ(endCall(Value()).result, Value("Ended call " + first->callIdentifier()));
    pass(1);
    EXPECT_FALSE(first->isLive());
}

} // namespace
