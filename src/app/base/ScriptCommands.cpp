/*
 * Carries out two script commands against the current phone's engine services. Dialling resolves
 * the direct parameter through the dial plan and places a video or audio call. Ending a call finds
 * conversations by call identifier and ends or declines them. Each failure path sets the script
 * error string and returns an empty value, which the script receives in place of an answer.
 */
#include "app/base/ScriptCommands.h"

#include "app/base/Features.h"
#include "app/base/Hub.h"
#include "engine/ConversationService.h"
#include "engine/DialPlanService.h"
#include "engine/StartupService.h"
#include "platform/foundation/Log.h"

#include <vector>

namespace {

constexpr long long bareAddress = -1;

// Looks the service up on the current phone on each call; EndCallCommand uses it twice, once to
// find the live call and once to act.
std::shared_ptr<ConversationService> conversationService() {
    return currentPhone()->getConversationService();
}

} // namespace

platform::Value DialNumberCommand::performDefaultImplementation() {
    const platform::Value& arguments = evaluatedArguments();
    const platform::Value& callingWith = arguments[callingWithKey];
    // Video is asked for only when callingWith is present and equals the code for 'CTvi'; any
    // other value means audio.
    const bool video = !callingWith.isNull() && callingWith.integerValue() == callingWithVideo;
    const std::string* number = directParameter().string();
    // An empty number would dial nobody; it counts as no number at all.
    if (!number || number->empty()) {
        platform::Log("Dial command without a number: nothing to call");
        setScriptErrorString("no number was given");
        return {};
    }
    const auto phone = currentPhone();
    // The dial plan turns the given text into the address actually called; a false resolution
    // carries the reason in whyNot, which is passed on to the script.
    const auto resolution = phone->getDialPlanService()->resolve(*number);
    if (!resolution) {
        platform::Logf("Dial command: \"%@\" cannot be dialled: %@", *number, resolution.whyNot);
        setScriptErrorString("\"" + *number + "\" cannot be dialled: " + resolution.whyNot);
        return {};
    }
    const std::string& address = resolution.address;
    const auto service = phone->getConversationService();
    // When video was asked for but is not possible, control falls through to the audio path below;
    // a failed video placement does not fall back to audio.
    if (video && service->canVideoConversation()) {
        platform::Logf("Dial command: placing a video call to %@", address);
        if (!service->videoConversation(address, bareAddress)) {
            setScriptErrorString("the call to " + address + " could not be placed");
            return {};
        }
        hub::showVideoWindow();
        return platform::Value("Video call to " + address);
    }
    if (!service->canAudioConversation()) {
        platform::Logf("Dial command: no call can be placed now, %@ is not called", *number);
        setScriptErrorString("no call can be placed now (signed out, unavailable or every line "
                             "busy); " +
                             *number + " is not called");
        return {};
    }
    platform::Logf("Dial command: placing an audio call to %@", address);
    if (!service->audioConversation(address, bareAddress)) {
        setScriptErrorString("the call to " + address + " could not be placed");
        return {};
    }
    // Example: callingWith 'CTvi' while canVideoConversation is false gives an audio call,
    // answered with "Video is not possible now; calling ADDRESS".
    return platform::Value(std::string(video ? "Video is not possible now; calling "
                                             : "Calling ") +
                           address);
}

platform::Value EndCallCommand::performDefaultImplementation() {
    const std::string* named = directParameter().string();
    std::string identifier = named ? *named : std::string();
    if (identifier.empty()) {
        // No call named: the one call up is meant; with several the user must say which.
        std::vector<std::string> up;
        for (const auto& conversation : conversationService()->getAllConversations()) {
            if (conversation->isLive()) {
                up.push_back(conversation->callIdentifier());
            }
        }
        // Example: two live calls a and b give the error "several calls are up, name one: a b"; no
        // live call gives "no call is up".
        if (up.size() != 1) {
            std::string why = up.empty() ? "no call is up" : "several calls are up, name one:";
            for (const auto& id : up) {
                why += " " + id;
            }
            platform::Logf("End-call command without a call identifier: %@", why);
            setScriptErrorString(why);
            return {};
        }
        identifier = up.front();
    }
    bool found = false;
    bool declined = false;
    // Every matching call is acted on, not only the first.
    for (const auto& conversation : conversationService()->getAllConversations()) {
        if (conversation->callIdentifier() != identifier) {
            continue;
        }
        found = true;
        // Matching scans all conversations, live or not. If any match was declined, the answer
        // says "Declined call", even when others were ended.
        if (conversation->connectionStatus() == Conversation::statusRingingIncoming) {
            platform::Logf("End-call command: declining call %@", identifier);
            conversation->decline();
            declined = true;
        } else {
            platform::Logf("End-call command: ending call %@", identifier);
            conversation->end();
        }
    }
    if (!found) {
        platform::Logf("End-call command: no call %@", identifier);
        setScriptErrorString("no call has the identifier " + identifier);
        return {};
    }
    return platform::Value((declined ? "Declined call " : "Ended call ") + identifier);
}
