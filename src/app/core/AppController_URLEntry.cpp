/*
 * Turns requests from another start of the program, and links handed to it, into work for the
 * running instance. getUrl parses a link with commandForURL and, for an audio call, video call or
 * SMS, queues a deferred command for the link's target. handleEntryRequest picks a branch by the
 * request's "event" or "command" field: the state report, the demo network, link entry or a script
 * command. Every branch answers with a one-entry object keyed "result" or "refused".
 * demoNetworkEvent feeds a simulated incoming call or message to the engine's scenario.
 */
#include "app/core/AppController.h"
#include "app/core/DeferredCommand.h"
#include "app/core/EntryRequests.h"
#include "app/base/ScriptCommands.h"
#include "app/core/StateReport.h"
#include "app/base/URLEntry.h"
#include "engine/Scenario.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

namespace {

// Builds the one-entry reply that every answer here uses: answer("refused", "unknown command")
// gives an object whose only key, "refused", holds that text.
platform::Value answer(std::string_view key, std::string_view text) {
    platform::Value reply;
    reply.setObject(key, text);
    return reply;
}

// The command's answer, or its script error as the refusal the sender reports.
platform::Value scriptAnswer(ScriptCommand& command) {
    // The command runs first and its error string is read afterwards, so a non-empty error
    // replaces whatever result it produced.
    const platform::Value result = command.performDefaultImplementation();
    if (!command.scriptErrorString().empty()) {
        return answer("refused", command.scriptErrorString());
    }
    return answer("result", result.stringValue());
}

// Maps the parsed link's kind to the matching deferred command aimed at the link's target; a kind
// value outside the three cases falls through to null.
std::shared_ptr<DeferredCommand> makeCommand(const URLCommand& command) {
    switch (command.kind) {
    case URLCommand::Kind::audioCall:
        return DeferredCommand::initWithTarget<DeferredAudioCall>(command.target);
    case URLCommand::Kind::videoCall:
        return DeferredCommand::initWithTarget<DeferredVideoCall>(command.target);
    case URLCommand::Kind::sms:
        return DeferredCommand::initWithTarget<DeferredSMS>(command.target);
    }
    return nullptr;
}

} // namespace

URLEntryResult AppController::getUrl(std::string_view url) {
    URLEntryResult result = commandForURL(url);
    // A result without a command is a refusal: it is logged with the link as shownLink renders it
    // and handed back unchanged.
    if (!result.command) {
        platform::Logf("Link \"%@\" refused: %@", shownLink(url), result.refusal);
        return result;
    }
    platform::Logf("Link \"%@\": %@ to %@ once the engine allows it", shownLink(url),
                   std::string(describeURLCommandKind(result.command->kind)),
                   shownLink(result.command->target));
    // An older command still waiting keeps its own timer and runs when it can.
    setDeferredCommand(makeCommand(*result.command));
    return result;
}

platform::Value AppController::handleEntryRequest(const platform::Value& request) {
    // A missing or non-text "event" leaves event null; every comparison below checks for that, so
    // such a request falls through to the "command" field.
    const std::string* event = request["event"].string();
    // State reports and demo network events are answered before showRunningInstance, so they never
    // bring this instance forward; every later branch does, unknown commands included.
    if (event && *event == entry::reportStateEvent) {
        platform::Value reply;
        reply.setObject("result", state_report::currentState());
        return reply;
    }
    if (event && *event == entry::demoNetworkEvent) {
        return demoNetworkEvent(request);
    }
    showRunningInstance();
    if (event && *event == entry::showEvent) {
        platform::Log("Another start of the program asked for this one: shown");
        return answer("result", "shown");
    }
    if (event && *event == entry::getURLEvent) {
        const std::string* url = request["url"].string();
        // A request without a text "url" is passed on as an empty link rather than refused here.
        const URLEntryResult result = getUrl(url ? *url : std::string_view{});
        if (!result.command)
            return answer("refused", result.refusal);
        // What the link does, for whoever handed it over to print.
        return answer("result", platform::formatString(
                                    "Link accepted: %@ to %@",
                                    std::string(describeURLCommandKind(result.command->kind)),
                                    result.command->target));
    }
    const std::string* name = request["command"].string();
    if (!name) {
        platform::Log("A request from another start of the program asked for nothing known");
        return answer("refused", "unknown request");
    }
    const platform::Value& arguments = request["arguments"];
    if (*name == entry::dialNumberCommand) {
        DialNumberCommand command(request["directParameter"], arguments);
        return scriptAnswer(command);
    }
    if (*name == entry::endCallCommand) {
        EndCallCommand command(request["directParameter"], arguments);
        return scriptAnswer(command);
    }
    if (*name == entry::testCommand) {
        // The test command answers with handleTestScriptCommand's "got it", given no command
        // object.
        return answer("result", handleTestScriptCommand(nullptr).stringValue());
    }
    platform::Logf("A request from another start of the program named the unknown command %@",
                   *name);
    return answer("refused", "unknown command");
}

platform::Value AppController::demoNetworkEvent(const platform::Value& request) {
    const std::string* operation = request["operation"].string();
    const std::string* address = request["address"].string();
    const std::string* text = request["text"].string();
    // A call needs only an address, but a message also needs a text "text" field. An
    // incomingMessage without one is refused like an unknown operation, and so is a missing or
    // empty address.
    const bool call = operation && *operation == "incomingCall";
    const bool message = operation && *operation == "incomingMessage" && text;
    if ((!call && !message) || !address || address->empty()) {
        return answer("refused", "unknown demo network event");
    }
    Scenario scenario;
    // Without a network the event is refused, and nothing is delivered.
    if (!scenario.network()) {
        return answer("refused", "the engine does not run on the demo network");
    }
    // The display name is optional; a missing one reaches either delivery as an empty string.
    const std::string* name = request["displayName"].string();
    if (message) {
        platform::Logf("The demo network brings a message from %@", *address);
        scenario.incomingMessage(*address, *text, name ? *name : std::string());
        return answer("result", "delivered");
    }
    platform::Logf("The demo network rings this phone from %@", *address);
    scenario.incomingCall(*address, name ? *name : std::string());
    return answer("result", "ringing");
}

platform::Value AppController::handleTestScriptCommand(ScriptCommand* /*command*/) {
    return platform::Value("got it");
}

bool AppController::applicationDelegateHandlesKey(platform::Application& /*sender*/,
                                                  std::string_view /*key*/) {
    return true;
}

bool AppController::applicationShouldOpenUntitledFile(platform::Application& /*sender*/) {
    return true;
}
