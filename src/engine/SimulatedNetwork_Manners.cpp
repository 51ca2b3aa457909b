/*
 * Plays the remote parties' "manners" from the demo data: holds, video requests, conference
 * guests, voicemail, typing, replies and leaving a chat, along with network outages and account
 * news. mannerOf finds a party's entry by address. Delayed news goes through tellLater on the main
 * run loop, which drops the event if the network is gone, has no tell_, or the named call is no
 * longer placed. News tied to a session captures a watch value, and the event is dropped once
 * callerWatch_ has moved on. The line's new-voicemail count lives in lineVoiceMails_ and is also
 * stored in voiceMails_ under the session user and the line's box.
 */
#include "engine/EngineEvents.h"
#include "engine/OVAutoCompleteItem.h"
#include "engine/SimulatedNetwork.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cctype>

namespace {

// An address as the manners name a party: without its scheme, in lower case.
std::string mannerKey(std::string_view address) {
    // Both sides of every comparison go through this key, so addresses that differ only in letter
    // case or scheme still match.
    std::string key = OVSpaceItem::addressWithoutScheme(address);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Plain text made safe to stand inside HTML.
std::string escapedForHTML(std::string_view text) {
    // Only &, <, > and " are replaced: "a<b & c" becomes "a&lt;b &amp; c".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

const platform::Value* SimulatedNetwork::mannerOf(std::string_view address) const {
    const auto* parties = demo_["manners"].array();
    // An empty address never matches, even against an entry that lists an empty address.
    if (!parties || address.empty()) {
        return nullptr;
    }
    const std::string key = mannerKey(address);
    // The first party that lists the address wins; parties with no "addresses" array are skipped.
    for (const auto& party : *parties) {
        if (const auto* addresses = party["addresses"].array()) {
            for (const auto& each : *addresses) {
                if (mannerKey(each.stringValue()) == key) {
                    return &party;
                }
            }
        }
    }
    return nullptr;
}

void SimulatedNetwork::tellLater(double seconds, std::function<void(EngineEvents&)> event,
                                 const std::string& whileCall) {
    // With no listener, nothing is scheduled at all.
    if (!tell_) {
        return;
    }
    // The block keeps only a weak reference to alive_, so it can check that this network still
    // exists before it touches this.
    std::weak_ptr<bool> alive = alive_;
    // Negative delays are clamped to zero before pacing. The listed modes let the block also fire
    // while a modal panel is up or events are being tracked.
    platform::RunLoop::main().performAfterDelay(
        paced(std::max(0.0, seconds)),
        [this, alive, whileCall, event = std::move(event)] {
            if (!alive.lock() || !tell_) {
                return;
            }
            // When whileCall is named, the event is dropped once that call has left placed_, so
            // hanging up cancels news still pending for it.
            if (!whileCall.empty() && !placed_.count(whileCall)) {
                return;
            }
            tell_(event);
        },
        {platform::DefaultRunLoopMode, platform::ModalPanelRunLoopMode,
         platform::EventTrackingRunLoopMode});
}

void SimulatedNetwork::callMannersAfterAnswer(const std::string& callIdentifier,
                                              const std::string& address, bool video) {
    // A call to the conference focus address plays the guests and returns; no other handling
    // applies to it.
    if (const auto bridge = configuration("conferenceFocusAddress").stringValue();
        !bridge.empty() && mannerKey(bridge) == mannerKey(address)) {
        if (const auto* guests = demo_["conferenceGuests"].array()) {
            for (const auto& guest : *guests) {
                const std::string who = guest["address"].stringValue();
                const std::string name = guest["name"].stringValue();
                const double joins = guest["joinsAfter"].doubleValue();
                // Called by the bridge first, on the line a moment later.
                tellLater(
                    joins,
                    [callIdentifier, who, name](EngineEvents& e) {
                        e.conferencePartyJoined(callIdentifier, who, name, false);
                    },
                    callIdentifier);
                // With joinsAfter 3, the first report (false) comes at 3 s and the second (true)
                // at 4 s, before pacing.
                tellLater(
                    joins + 1,
                    [callIdentifier, who, name](EngineEvents& e) {
                        e.conferencePartyJoined(callIdentifier, who, name, true);
                    },
                    callIdentifier);
                // Leaving is scheduled only when it falls after the join. With joinsAfter 3 and
                // leavesAfter 10 the guest leaves at 10 s; a value of 0, or one not later than the
                // join, keeps the guest on the call.
                if (const double leaves = guest["leavesAfter"].doubleValue(); leaves > joins) {
                    tellLater(
                        leaves,
                        [callIdentifier, who](EngineEvents& e) {
                            e.conferencePartyLeft(callIdentifier, who);
                        },
                        callIdentifier);
                }
            }
        }
        return;
    }
    // voiceMailBoxAt gives the account ID whose voicemail URI is this address, or 0 for none, so
    // calling one of the session user's boxes takes this branch.
    if (const int box = voiceMailBoxAt(address)) {
        // The box reads its messages out; heard to the end, none is new any more.
        tellLater(
            configuration("voiceMailListen").doubleValue(),
            [this, box](EngineEvents& e) {
                // The kept count is cleared only when the box is the line's own, that is, the
                // first account with a voicemail URI. Either way the box is reported with no new
                // messages.
                if (box == voiceMailBoxAt(lineVoiceMailBox())) {
                    keepLineVoiceMails(0);
                }
                e.accountVoiceMailReported(box, 0);
            },
            callIdentifier);
        return;
    }
    const auto* manner = mannerOf(address);
    if (!manner) {
        return;
    }
    // With holdsCallAfter 5 and holdsFor 0, the call is held at 5 s and resumed at 6 s, because a
    // hold lasts at least one second.
    if (const double after = (*manner)["holdsCallAfter"].doubleValue(); after > 0) {
        tellLater(
            after,
            [callIdentifier](EngineEvents& e) {
                e.remoteCallEvent(callIdentifier, RemoteCallEvent::heldByRemote);
            },
            callIdentifier);
        tellLater(
            after + std::max(1.0, (*manner)["holdsFor"].doubleValue()),
            [callIdentifier](EngineEvents& e) {
                e.remoteCallEvent(callIdentifier, RemoteCallEvent::resumedByRemote);
            },
            callIdentifier);
    }
    // Video is asked for only on a call that is not already video.
    if (const double after = (*manner)["addsVideoAfter"].doubleValue(); after > 0 && !video) {
        tellLater(
            after, [callIdentifier](EngineEvents& e) { e.remoteVideoRequested(callIdentifier); },
            callIdentifier);
    }
}

void SimulatedNetwork::awaitReply(const std::string& address,
                                  std::function<void(int typingState)> typing,
                                  std::function<void(const std::string& reply)> reply) {
    const auto* texts = demo_["messageReplies"].array();
    // With no configured replies, neither typing nor a reply is scheduled.
    if (!texts || texts->empty()) {
        return;
    }
    // nextReply_ is shared by all parties: with three texts, the fourth call gets the first text
    // again.
    const std::string text = (*texts)[nextReply_++ % texts->size()].stringValue();
    logRequest("awaitReply " + address);
    // The party's typing is news the network brings unasked, where an engine listens.
    later("messageTyping", [this, address, typing = std::move(typing)] {
        if (tell_) {
            tell_([address](EngineEvents& e) { e.remoteTypingChanged(address, 1); });
        } else {
            typing(1);
        }
    });
    const auto* manner = mannerOf(address);
    const std::string rich = manner ? (*manner)["writesRichText"].stringValue() : std::string();
    // Only the first "%@" is replaced, and the reply text is escaped first: template "<b>%@</b>"
    // with text "a<b" gives "<b>a&lt;b</b>". Without the marker or without a listener, the plain
    // text goes to the reply callback instead.
    if (const auto at = rich.find("%@"); at != std::string::npos && tell_) {
        // The answer comes as rich text, as any message of theirs would.
        std::string html = rich;
        html.replace(at, 2, escapedForHTML(text));
        later("messageReply", [this, address, text, html] {
            if (tell_) {
                tell_([address, text, html](EngineEvents& e) {
                    e.richMessageReceived(address, "", text, html);
                });
            }
        });
    } else {
        later("messageReply", [text, reply = std::move(reply)] { reply(text); });
    }
    if (const double leaves = manner ? (*manner)["leavesChatAfter"].doubleValue() : 0; leaves > 0) {
        // The leave is scheduled when this block runs, and then waits leavesChatAfter seconds
        // more. It is not tied to any call.
        later("messageReply", [this, address, leaves] {
            tellLater(leaves, [address](EngineEvents& e) { e.chatEndedByRemote(address); });
        });
    }
}

void SimulatedNetwork::tellIfPlainTextOnly(const std::string& address) {
    if (const auto* manner = mannerOf(address); manner && (*manner)["plainTextOnly"].boolValue()) {
        tellLater(0, [address](EngineEvents& e) { e.remotePlainTextOnly(address); });
    }
}

void SimulatedNetwork::networkOutageLater(unsigned watch, double seconds, double lasts,
                                          double every) {
    std::weak_ptr<bool> alive = alive_;
    // report does nothing when the network is gone, the session watch is stale or there is no
    // listener. It sets outageDown_ before sending the event.
    const auto report = [this, alive, watch](bool up) {
        if (alive.lock() && watch == callerWatch_ && tell_) {
            outageDown_ = !up;
            logRequest(up ? "network up" : "network down");
            tell_([up](EngineEvents& e) { e.networkChanged(up); });
        }
    };
    auto& loop = platform::RunLoop::main();
    loop.performAfterDelay(paced(seconds), [report] { report(false); },
                           {platform::DefaultRunLoopMode, platform::ModalPanelRunLoopMode,
                            platform::EventTrackingRunLoopMode});
    // Example: seconds 10, lasts 5, every 30 gives down at 10 and up at 15, then recurses with 25,
    // so down at 40 and up at 45, and so on. If every is not greater than lasts, there is a single
    // outage.
    loop.performAfterDelay(paced(seconds + lasts),
                           [this, alive, report, watch, lasts, every] {
                               report(true);
                               if (every > lasts && alive.lock() && watch == callerWatch_) {
                                   networkOutageLater(watch, every - lasts, lasts, every);
                               }
                           },
                           {platform::DefaultRunLoopMode, platform::ModalPanelRunLoopMode,
                            platform::EventTrackingRunLoopMode});
}

void SimulatedNetwork::tellInSession(unsigned watch, double seconds,
                                     std::function<void(EngineEvents&)> event) {
    // The watch is compared when the event is delivered, not when it is scheduled, so a session
    // that ended in between drops the event.
    tellLater(seconds, [this, watch, event = std::move(event)](EngineEvents& e) {
        if (watch == callerWatch_) {
            event(e);
        }
    });
}

void SimulatedNetwork::accountNewsLater(unsigned watch, const platform::Value& user) {
    const auto* accounts = user["accounts"].array();
    if (!accounts) {
        return;
    }
    for (const auto& account : *accounts) {
        const int id = account["accountID"].intValue();
        // On recovery the ID goes into recovered_ and is reported as registered with no failure
        // cause.
        if (const double after = account["failure"]["recoversAfter"].doubleValue(); after > 0) {
            tellInSession(watch, after, [this, id](EngineEvents& e) {
                logRequest("account back " + std::to_string(id));
                recovered_.insert(id);
                e.accountStatusReported(id, AccountAnswer{true, OVAccountFailureCause::failureNone,
                                                          0});
            });
        }
        if (const double after = account["withdrawnAfter"].doubleValue(); after > 0) {
            tellInSession(watch, after, [this, id](EngineEvents& e) {
                logRequest("account withdrawn " + std::to_string(id));
                e.accountWithdrawn(id);
            });
        }
    }
}

std::string SimulatedNetwork::lineVoiceMailBox() const {
    // This is the first voicemail URI among the session user's accounts, or "" when none has one.
    for (const auto& account : accountsFor(sessionUser_)) {
        if (!account.voicemailUri.empty()) {
            return account.voicemailUri;
        }
    }
    return {};
}

void SimulatedNetwork::keepLineVoiceMails(int count) {
    lineVoiceMails_ = count;
    // Without a box, only the in-memory count changes.
    if (const std::string box = lineVoiceMailBox(); !box.empty())
        voiceMails_.setNewMessages(sessionUser_, box, count);
}

void SimulatedNetwork::keepStoresIn(const std::optional<std::filesystem::path>& file) {
    // open returns an error text when the file cannot be used; the boxes then live only for this
    // run, and a log line says so.
    if (auto error = voiceMails_.open(file))
        platform::Log("Demo network: the voicemail boxes are kept for this run only: " + *error);
}

std::optional<int> SimulatedNetwork::newVoiceMails() const {
    // nullopt means the line has no box, which is different from having zero new messages.
    if (lineVoiceMailBox().empty())
        return std::nullopt;
    return lineVoiceMails_;
}

int SimulatedNetwork::voiceMailBoxAt(std::string_view address) const {
    if (address.empty()) {
        return 0;
    }
    const std::string key = mannerKey(address);
    // The result is the matching account's ID; 0 stands for no box.
    for (const auto& account : accountsFor(sessionUser_)) {
        if (!account.voicemailUri.empty() && mannerKey(account.voicemailUri) == key) {
            return account.accountID;
        }
    }
    return 0;
}

void SimulatedNetwork::callerGaveUp(const std::string& address) {
    const auto* caller = listedParty("callers", address);
    // Only listed callers marked leavesVoiceMail leave a message, and only when the line has a
    // box.
    if (!caller || !(*caller)["leavesVoiceMail"].boolValue() || lineVoiceMailBox().empty()) {
        return;
    }
    logRequest("voicemail from " + address);
    // The count is raised and stored at once, and it is reported 2 s later to the session current
    // at this moment.
    const int count = lineVoiceMails_ + 1;
    keepLineVoiceMails(count);
    // The message is on the box a moment after the caller gave up.
    tellInSession(callerWatch_, 2, [count](EngineEvents& e) { e.voiceMailCountReported(count); });
}
