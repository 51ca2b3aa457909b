/*
 * Turns command-line arguments into property-list requests, sends them to an instance already
 * running over the instance channel, and serves such requests in the running one. A request is a
 * dictionary: either an "event" (with a "url" for links) or a "command" with "directParameter" and
 * "arguments". Replies carry "refused" or "result". handOverToRunningInstance gives nullopt when
 * no instance answers, the case in which listenForRequests serves later starts, each request going
 * through handle to the application controller.
 */
#include "app/core/EntryRequests.h"

#include "app/core/AppController.h"
#include "app/base/InstanceChannel.h"
#include "app/base/ScriptCommands.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"

#include <cstdio>

namespace entry {

namespace {

// Until the application controller exists the reply is a refusal, which the sending start logs and
// turns into exit status 1.
platform::Value handle(const platform::Value& request) {
    if (AppController* controller = AppController::sharedAppController()) {
        return controller->handleEntryRequest(request);
    }
    platform::Value reply;
    reply.setObject("refused", "the program is not ready");
    return reply;
}

} // namespace

platform::Value requestForURL(std::string_view url) {
    platform::Value request;
    request.setObject("event", getURLEvent);
    request.setObject("url", url);
    return request;
}

platform::Value requestToShow() {
    platform::Value request;
    request.setObject("event", showEvent);
    return request;
}

platform::Value requestForDial(std::string_view number, bool video) {
    platform::Value request;
    request.setObject("command", dialNumberCommand);
    request.setObject("directParameter", number);
    // The arguments dictionary is always present, empty unless video is asked for.
    platform::Value arguments(platform::Value::Dictionary{});
    if (video) {
        arguments.setObject(callingWithKey, callingWithVideo);
    }
    request.setObject("arguments", std::move(arguments));
    return request;
}

platform::Value requestForEndCall(std::optional<std::string> callIdentifier) {
    platform::Value request;
    request.setObject("command", endCallCommand);
    // Without an identifier the request has no directParameter key.
    if (callIdentifier) {
        request.setObject("directParameter", std::move(*callIdentifier));
    }
    return request;
}

Arguments requestFromArguments(const std::vector<std::string>& arguments) {
    Arguments result;
    std::optional<std::string> dial;
    bool video = false;
    bool endCall = false;
    std::optional<std::string> callIdentifier;
    std::optional<std::string> link;
    // Arguments are read left to right; only the first argument not starting with "-" becomes the
    // link, so a second one, like any unknown flag, ends the parse with an error.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--dial") {
            if (i + 1 >= arguments.size()) {
                result.error = "--dial needs a number";
                return result;
            }
            dial = arguments[++i];
        } else if (argument == "--video") {
            video = true;
        } else if (argument == "--end-call") {
            endCall = true;
            // The identifier is optional: {"--end-call", "42"} takes "42", but {"--end-call",
            // "--video"} takes none and reads --video as the next flag.
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
                callIdentifier = arguments[++i];
            }
        } else if (!argument.starts_with("-") && !link) {
            link = argument;
        } else {
            result.error = "Unknown argument " + argument;
            return result;
        }
    }
    // At most one of dial, end-call and link, so "--dial 5 sip:x" is refused here.
    if ((dial ? 1 : 0) + (endCall ? 1 : 0) + (link ? 1 : 0) > 1) {
        result.error = "Give one link or one command at a time";
        return result;
    }
    if (video && !dial) {
        result.error = "--video goes with --dial";
        return result;
    }
    // Requests travel as property lists, which hold text only: bytes that are not UTF-8 would
    // arrive cut short, and a shorter number is someone else's.
    for (const auto& [what, text] : {std::pair{"The link", link}, std::pair{"The number", dial},
                                     std::pair{"The call identifier", callIdentifier}}) {
        // The message adds 1 to the offset firstInvalidUtf8 gives, so an offset of 3 reads as byte
        // 4.
        if (const auto bad =
                text ? platform::text_encoding::firstInvalidUtf8(*text) : std::nullopt) {
            result.error = std::string(what) + " is not valid UTF-8 (byte " +
                           std::to_string(*bad + 1) + "): refused";
            return result;
        }
    }
    // With no arguments nothing is set, leaving neither request nor error.
    if (dial) {
        result.request = requestForDial(*dial, video);
    } else if (endCall) {
        result.request = requestForEndCall(std::move(callIdentifier));
    } else if (link) {
        result.request = requestForURL(*link);
    }
    // A running instance reads no larger request; this start, which may become the running
    // one, takes none either.
    if (result.request) {
        // Measured as a binary property list, against the channel's limit.
        const std::size_t size =
            result.request->toPropertyList(platform::PropertyListFormat::Binary).size();
        if (size > InstanceChannel::maximumMessageSize) {
            result.error = std::string(link ? "The link" : "The request") + " is too long (" +
                           std::to_string(size) + " bytes, at most " +
                           std::to_string(InstanceChannel::maximumMessageSize) + "): refused";
            // Dropped so the caller sees only the error, not a request to send.
            result.request.reset();
        }
    }
    return result;
}

std::optional<int> handOverToRunningInstance(const platform::Value& request) {
    auto sent = InstanceChannel::sendToRunningInstance(request);
    switch (sent.status) {
    // No running instance: this start should carry on and become the running one.
    case InstanceChannel::SendStatus::noInstance:
        return std::nullopt;
    case InstanceChannel::SendStatus::failed:
        platform::Logf("The running instance was not reached: %@", sent.error);
        return 1;
    case InstanceChannel::SendStatus::delivered:
        break;
    }
    // A delivered exchange still fails with status 1 when the reply holds a "refused" text.
    if (const std::string* refusal = sent.reply["refused"].string()) {
        platform::Logf("The running instance refused the request: %@", *refusal);
        return 1;
    }
    // A script command's or a link's answer goes to whoever ran it, as a script would get it
    // back: what it did.
    const std::string* answer = sent.reply["result"].string();
    const std::string* event = request["event"].string();
    // A show event's answer is not printed, only a command's or a link's.
    if (answer && (!request["command"].isNull() || (event && *event == getURLEvent))) {
        std::printf("%s\n", answer->c_str());
        std::fflush(stdout);
    }
    return 0;
}

std::unique_ptr<InstanceChannel> listenForRequests(std::optional<platform::Value> pending) {
    auto channel = std::make_unique<InstanceChannel>();
    // Requests arriving before the application controller exists get handle's refusal.
    channel->listen(handle);
    if (pending) {
        // Tasks posted before the run loop starts run after the launch has finished.
        platform::RunLoop::main().performAfterDelay(
            0, [request = std::move(*pending)] { handle(request); });
    }
    return channel;
}

} // namespace entry
