#pragma once

#include "platform/foundation/Value.h"
#include "platform/web/HTMLDocument.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class WebView;
}

// The transcript of a chat window: entries written as elements into the "paras" container of
// the page "imchat" shown by a web view, so the page's style sheet decides how they look.
// Entries that come before the page has loaded wait in queues and are written, in a fixed
// order, when it has. Markup from the other party is cleaned before it reaches the page, and
// names are written as text.
class ChatTranscript {
public:
    struct Options {
        bool showTimestamps = true;
        // The hosted service's chats show messages without name and time lines.
        bool bareMessages = false;
        // The address of the screen-share viewer's join page while received invitations to a
        // shared screen are shown as such; empty otherwise.
        std::string screenShareViewerURL;
        // The user as the viewer knows them ("name@domain").
        std::string localIdentity;
    };

    explicit ChatTranscript(platform::WebView& view);
    ~ChatTranscript();
    ChatTranscript(const ChatTranscript&) = delete;
    ChatTranscript& operator=(const ChatTranscript&) = delete;

    void setOptions(Options options) { options_ = std::move(options); }
    // Where the options are read at each entry (the settings may change while a chat is open).
    void setOptionsSource(std::function<Options()> source) { optionsSource_ = std::move(source); }
    Options options() const { return optionsSource_ ? optionsSource_() : options_; }
    // How times are written (a short time by default).
    void setTimeFormatter(std::function<std::string(platform::Date)> formatter) {
        timeFormatter_ = std::move(formatter);
    }
    std::string formattedTime(platform::Date date) const { return timeFormatter_(date); }

    // Starts loading the page.
    void loadPage();
    // The page has loaded: the archive, then the messages, alerts and warnings that waited.
    void pageLoaded();
    // Whether the container exists (entries are written at once).
    bool isReady() const;

    // A message: `html` is markup (the other party's is cleaned), `userName` text.
    void addMessage(const std::string& html, const std::string& userName, bool received,
                    platform::Date timeStamp);
    // An invitation to watch the other party's screen: their name, the words of the
    // invitation and a Join link to the viewer with the user's identity; what else the
    // message said follows below.
    void addScreenShareJoinMessage(const std::string& html, const std::string& remoteName);
    void addAlert(const std::string& html);
    void addWarning(const std::string& html);
    // The last archived transcript with the party, shown at the top once the page is there.
    void setArchive(std::string content, platform::Date date);
    // The offline notice below the entries: shown with its text, or hidden.
    void showStatus(const std::string& className, const std::string& text);
    void hideStatus();
    bool isStatusShown() const { return static_cast<bool>(statusElement_); }
    // While the other party is offline a new message leaves the offline notice where it is.
    void setPartyOffline(bool offline) { partyOffline_ = offline; }

    // The session has ended: drops the archive block and answers the transcript's HTML for
    // the archive when a message is in it, else nullopt.
    std::optional<std::string> htmlToArchive();
    // The transcript's HTML for the archive as it is now (the last chat's block and the
    // offline notice left out) once a message is in it, else nullopt. Messages of a long burst
    // still waiting to be written are written first.
    std::optional<std::string> currentHTMLToArchive();
    // Writes at once the messages of a long burst that wait for the next pass or for the
    // first paint.
    void writeBurstNow();
    // Called each time a message has been written into the page, so that the chat can be
    // archived as it grows.
    void setMessageWrittenHandler(std::function<void()> handler) {
        messageWritten_ = std::move(handler);
    }

    // Markup as a message shows it: cleaned, repaired, smileys in its text as pictures (as
    // many as kMessageElements leaves room for), pictures within kMessagePicturePixels.
    // `flattened`, when given, says whether content nested too deep, or elements beyond
    // kMessageElements, were made plain text.
    static std::string tidyupHTMLString(std::string_view html, bool* flattened = nullptr);

    // Markup the transcript did not make as the page may show it: its first `limit` bytes
    // (cut at a whole character, never inside a tag), cleaned (a message also tidied as
    // tidyupHTMLString does; an archived transcript was), and the note that says what was
    // left out or flattened (empty when nothing was), so that no message or transcript holds
    // the window longer than a frame.
    struct Bounded {
        std::string html;
        std::string note;
        // The pictures the markup carries within its picture bound (their data: addresses).
        std::vector<std::string> pictures;
    };
    enum class Markup { message, archived };
    static Bounded boundedMarkup(std::string_view html, std::size_t limit, Markup markup);
    // Makes bounded markup the content of `element` in `view`'s page, the view told first of
    // the pictures it may show (a transcript's view shows no other carried picture).
    static void showBounded(platform::WebView& view, platform::DOMElement element,
                            const Bounded& shown);
    // Appends the bounded markup's note to `parent`, when it has one.
    static void appendNote(platform::DOMElement parent, const Bounded& shown);
    // The most of a message the transcript shows, as chat servers bound a message, and the
    // most elements of its markup kept as such: within both, laying a message out and drawing
    // it fits a frame's budget (the rest is said in a note).
    static constexpr std::size_t kMessageLimit = 32'000;
    static constexpr std::size_t kMessageElements = 500;
    // The most pixels a message's pictures may decode to together (8 MB of bitmap: a full-HD
    // picture), read from their headers before any is decoded; a picture past it is a link
    // that opens it outside the transcript. An archived transcript's pictures share one bound.
    static constexpr std::uint64_t kMessagePicturePixels = 2u << 20;
    // The most pixels a transcript's view holds decoded for the pictures of all its messages
    // together (32 MB of bitmap, four messages at their bound): past it, the pictures drawn
    // longest ago go back to their placeholder and are decoded again when scrolled to. The
    // archive window's view has the same budget.
    static constexpr std::uint64_t kTranscriptPicturePixels = 4 * kMessagePicturePixels;
    // The most of an archived transcript shown (the last chat's block, the archive window).
    static constexpr std::size_t kArchiveLimit = 1'000'000;
    // The date as the archive block writes it ("2026-12-11 03:14:36 AM").
    static std::string archiveDateText(platform::Date date);

    std::size_t queuedMessageCount() const { return messages_.size(); }
    // Messages received in a long burst and not yet written into the page.
    std::size_t burstMessageCount() const { return burst_.size() + older_.size(); }
    // How many messages of one run-loop pass are written as they come; of a longer burst the
    // newest as many are written on the next pass and the older ones after the first paint.
    static constexpr std::size_t kWrittenAtOnce = 50;
    // Seconds after the newest messages of a burst that the older ones are written.
    static constexpr double kOlderMessagesDelay = 0.25;

private:
    struct QueuedMessage {
        std::string html;
        std::string userName;
        platform::Date timeStamp;
    };
    struct QueuedScreenShare {
        std::string html;
        std::string remoteName;
    };
    struct PendingMessage {
        std::string html;
        std::string userName;
        bool received = true;
        platform::Date timeStamp;
    };
    // Writes the message before `before` (appended when null); scrolls to it when asked.
    platform::DOMElement writeMessage(const std::string& html, const std::string& userName,
                                      bool received, platform::Date timeStamp,
                                      const Options& options, bool scroll = true,
                                      platform::DOMElement before = {});
    // A message in its place at the end (an invitation to a shared screen as such); the
    // message's element, or null for an invitation.
    platform::DOMElement writePending(const PendingMessage& message, bool scroll);
    void writeBurst();
    void writeOlder();
    // Before an entry other than a message is appended: the burst's messages go first.
    void keepOrder();
    void cancelTasks();
    platform::HTMLDocument& document() const;
    platform::DOMElement paras() const;
    void writeArchive();

    platform::WebView& view_;
    Options options_;
    std::function<Options()> optionsSource_;
    std::function<std::string(platform::Date)> timeFormatter_;
    std::deque<QueuedMessage> messages_;
    std::deque<std::string> alerts_;
    std::deque<std::string> warnings_;
    std::deque<QueuedScreenShare> screenShares_;
    std::optional<std::pair<std::string, platform::Date>> archive_;
    platform::DOMElement statusElement_;
    // The last chat's block: found by this handle, never by an id a party could send too.
    platform::DOMElement archiveElement_;
    std::size_t messagesWritten_ = 0;
    std::function<void()> messageWritten_;
    bool partyOffline_ = false;
    // A long burst: messages written in this pass, those waiting for the next pass, and the
    // older ones of a burst written on the next pass, with the newest's first element they go
    // before.
    std::size_t writtenThisPass_ = 0;
    std::vector<PendingMessage> burst_;
    std::vector<PendingMessage> older_;
    platform::DOMElement olderBefore_;
    std::optional<std::uint64_t> passTask_;
    std::optional<std::uint64_t> olderTask_;
};
