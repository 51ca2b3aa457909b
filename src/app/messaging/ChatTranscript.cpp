/*
 * Keeps a chat window's transcript as elements in the "paras" container of a web page, holding
 * entries in queues until the page has loaded and pageLoaded writes them in a fixed order. Every
 * message goes through boundedMarkup, which cuts, cleans and counts its markup and adds a note for
 * what was left out, before showBounded puts it into the page. A run of more than kWrittenAtOnce
 * messages in one pass is split: the newest are written on the next run-loop pass and the older
 * ones are inserted before them after kOlderMessagesDelay. The messageWritten_ handler is held
 * back while a batch is written and called once afterwards, and currentHTMLToArchive writes any
 * waiting burst first so the archived markup is whole.
 */
#include "app/messaging/ChatTranscript.h"

#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatSmileys.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/web/HTMLSanitizer.h"
#include "platform/web/WebView.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"
#include "support/ValueTransformers.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iterator>
#include <utility>

// The default formatter writes only a short time with localized AM/PM words; setTimeFormatter can
// replace it.
ChatTranscript::ChatTranscript(platform::WebView& view)
    : view_(view), timeFormatter_([](platform::Date date) {
          return stringFromDate(date, DateFormatterStyle::None, DateFormatterStyle::Short,
                                QXLS("msg.timestamp.am", "AM"), QXLS("msg.timestamp.pm", "PM"));
      }) {
    // From here on the view shows only the data pictures that showBounded counts, within the
    // budget set next, so every page write of party markup must go through showBounded.
    view_.setShowsCountedDataPicturesOnly(true);
    view_.setCarriedPictureBudget(kTranscriptPicturePixels);
}

ChatTranscript::~ChatTranscript() {
    // The scheduled lambdas capture this, so they are cancelled before the object goes.
    cancelTasks();
}

void ChatTranscript::cancelTasks() {
    if (passTask_) {
        platform::RunLoop::main().cancelTask(*passTask_);
        passTask_.reset();
    }
    if (olderTask_) {
        platform::RunLoop::main().cancelTask(*olderTask_);
        olderTask_.reset();
    }
}

platform::HTMLDocument& ChatTranscript::document() const {
    return view_.mainFrameDocument();
}

platform::DOMElement ChatTranscript::paras() const {
    return document().getElementById("paras");
}

bool ChatTranscript::isReady() const {
    return static_cast<bool>(paras());
}

// Burst and status state refer to the old page's elements and are dropped. The queues and the
// pending archive are kept, so pageLoaded writes them into the new page.
void ChatTranscript::loadPage() {
    cancelTasks();
    writtenThisPass_ = 0;
    burst_.clear();
    older_.clear();
    olderBefore_ = {};
    statusElement_ = {};
    archiveElement_ = {};
    messagesWritten_ = 0;
    view_.loadBundlePage("imchat");
}

namespace {

// Markup from a party within the transcript's bounds, one path for a message and an archived
// transcript (whose messages each get a message's bound on elements): cleaned, and a message
// also repaired with its smileys counted among its elements.
std::string withinTranscriptBounds(std::string_view html, ChatTranscript::Markup markup,
                                   platform::HTMLSanitizer::Report& report) {
    // Both kinds of markup get the same element and picture bounds. Only the archived path sets a
    // per-block bound, at level 2, while a message gets 0.
    platform::HTMLSanitizer::Bounds bounds;
    bounds.mostElements = ChatTranscript::kMessageElements;
    bounds.eachBlockAtLevel = markup == ChatTranscript::Markup::archived ? 2 : 0;
    bounds.mostPicturePixels = ChatTranscript::kMessagePicturePixels;
    bounds.withheldPictureText = [](long wide, long high) {
        if (wide <= 0 || high <= 0) {
            return QXLS("msg.imchat.picture.withheld.unknown", "[Picture: click to open it]");
        }
        return platform::formatString(
            QXLS("msg.imchat.picture.withheld", "[Picture of %@ x %@ pixels: click to open it]"),
            std::to_string(wide), std::to_string(high));
    };
    std::string clean = platform::HTMLSanitizer::sanitizeFragment(
        html, platform::HTMLSanitizer::Policy::Transcript, bounds, report);
    if (markup == ChatTranscript::Markup::archived) {
        return clean;
    }
    // Smileys may use only the elements the cleaning left over. Codes that find no room stay as
    // text and are reported as too many elements, so the note mentions them.
    ChatSmileys::PictureBound smileys{report.elementsLeft};
    clean = ChatSmileys::replaceInMarkup(platform::tidiedBodyXML(clean), smileys);
    report.tooManyElements = report.tooManyElements || smileys.codesLeftAsText;
    return clean;
}

} // namespace

// Empty input answers empty markup with flattened false, without running the cleaning.
std::string ChatTranscript::tidyupHTMLString(std::string_view html, bool* flattened) {
    if (flattened) {
        *flattened = false;
    }
    if (html.empty()) {
        return {};
    }
    platform::HTMLSanitizer::Report report;
    std::string shown = withinTranscriptBounds(html, Markup::message, report);
    if (flattened) {
        *flattened = report.nestedTooDeep || report.tooManyElements;
    }
    return shown;
}

namespace {

// Where markup may be cut at most `limit` bytes in: at a whole character, and before a tag
// the limit falls inside.
std::size_t cutPlace(std::string_view html, std::size_t limit) {
    // Example: "ab<b>cd" with limit 4 has the UTF-8 prefix "ab<b", so cut is 4. The last '<' at 2
    // has its '>' at 4, which is not before the cut, so the cut moves to 2. With limit 5, the '>'
    // lies inside the prefix and 5 stays.
    if (html.size() <= limit) {
        return html.size();
    }
    std::size_t cut = platform::text_encoding::utf8Prefix(html, limit).size();
    // At cut 0 this looks only at position 0, and any '>' is at or past 0, so the result stays 0.
    const std::size_t open = html.rfind('<', cut > 0 ? cut - 1 : 0);
    if (open != std::string_view::npos && html.find('>', open) >= cut) {
        cut = open;
    }
    return cut;
}

std::string sizeText(std::size_t bytes) {
    return FileSizeTransformer().transformedValue(platform::Value(static_cast<long long>(bytes)))
        .stringValue();
}

} // namespace

void ChatTranscript::showBounded(platform::WebView& view, platform::DOMElement element,
                                 const Bounded& shown) {
    // The pictures are counted before the markup is set: the view shows only counted data
    // pictures, so setting the markup first would leave them as placeholders.
    for (const auto& picture : shown.pictures) {
        view.countDataPicture(picture);
    }
    element.setInnerHTML(shown.html);
}

// The note is already escaped text, joined in boundedMarkup, so it is set as markup.
void ChatTranscript::appendNote(platform::DOMElement parent, const Bounded& shown) {
    if (shown.note.empty()) {
        return;
    }
    auto note = parent.appendChild("p");
    note.setClassName("message_cut");
    note.setInnerHTML(shown.note);
}

ChatTranscript::Bounded ChatTranscript::boundedMarkup(std::string_view html, std::size_t limit,
                                                     Markup markup) {
    const std::size_t cut = cutPlace(html, limit);
    Bounded bounded;
    platform::HTMLSanitizer::Report report;
    // When nothing fits before the cut, the html stays empty and the report stays default, so only
    // the sentence about the cut is told.
    if (cut > 0) {
        bounded.html = withinTranscriptBounds(html.substr(0, cut), markup, report);
        bounded.pictures = std::move(report.countedPictures);
    }
    std::vector<std::string> told;
    // The first size is the limit asked for, not the cut, which may be a few bytes shorter after
    // moving back to a whole character or before a tag.
    if (cut < html.size()) {
        told.push_back(platform::formatString(
            QXLS("msg.imchat.cut.long", "What follows the first %@ (%@ more) is not shown."),
            sizeText(limit), sizeText(html.size() - cut)));
    }
    if (report.nestedTooDeep) {
        told.push_back(QXLS("msg.imchat.cut.nested",
                            "Tables or blocks nested too deep are shown as plain text."));
    }
    if (report.tooManyElements) {
        told.push_back(platform::formatString(
            QXLS("msg.imchat.cut.elements", "What follows the first %@ elements (formatting, "
                                            "links, pictures and smileys) is shown as plain text."),
            std::to_string(kMessageElements)));
    }
    if (report.picturesWithheld > 0) {
        told.push_back(QXLS("msg.imchat.cut.pictures",
                            "Pictures too large to show here are links: a click opens them in "
                            "the picture viewer."));
    }
    // Sentences are joined with single spaces and escaped, since appendNote sets the note as
    // markup.
    for (const auto& sentence : told) {
        bounded.note += (bounded.note.empty() ? "" : " ") + chat_html::escapeHtmlEntities(sentence);
    }
    return bounded;
}

void ChatTranscript::addMessage(const std::string& html, const std::string& userName, bool received,
                                platform::Date timeStamp) {
    // Before the page has loaded, only markup, name and time are kept, and pageLoaded writes these
    // queued messages as received.
    if (!paras()) {
        messages_.push_back({html, userName, timeStamp});
        return;
    }
    // A long burst (a chat opened on its backlog) is not written message by message before the
    // first paint: past the first messages of a pass, they wait for the next pass.
    if (!burst_.empty() || writtenThisPass_ >= kWrittenAtOnce) {
        burst_.push_back({html, userName, received, timeStamp});
        return;
    }
    ++writtenThisPass_;
    // The delay-0 task runs after the current pass: it resets the count for the next pass and
    // writes what waited. One task serves every message of the pass.
    if (!passTask_) {
        passTask_ = platform::RunLoop::main().performAfterDelay(0, [this] {
            passTask_.reset();
            writtenThisPass_ = 0;
            writeBurst();
        });
    }
    writePending({html, userName, received, timeStamp}, true);
}

platform::DOMElement ChatTranscript::writePending(const PendingMessage& message, bool scroll) {
    // Read at each message: the settings may have changed since the chat opened.
    const Options current = options();
    // The match ignores case, and only received messages are turned into invitations. A match
    // returns null because addScreenShareJoinMessage makes no message element.
    if (message.received && !current.screenShareViewerURL.empty() &&
        platform::lowercase(message.html)
                .find(platform::lowercase(current.screenShareViewerURL)) != std::string::npos) {
        addScreenShareJoinMessage(message.html, message.userName);
        return {};
    }
    return writeMessage(message.html, message.userName, message.received, message.timeStamp,
                        current, scroll);
}

// The burst's newest messages go into the page now, at its end, so the first paint shows them;
// the older ones go before them a moment later, once the page is on the screen.
void ChatTranscript::writeBurst() {
    if (burst_.empty() || !paras()) {
        return;
    }
    // Older messages of an earlier burst still waiting go first, where they belong.
    writeOlder();
    // Moved out and cleared first, so a message added while these are written starts a new burst
    // instead of changing the one being walked.
    auto burst = std::move(burst_);
    burst_.clear();
    // Example: a burst of 120 gives olderCount 70. Messages 70 to 119 are written now and only the
    // last one scrolls; messages 0 to 69 wait.
    const std::size_t olderCount = burst.size() > kWrittenAtOnce ? burst.size() - kWrittenAtOnce : 0;
    // The handler is held back so the whole batch calls it once, not once a message, after the
    // older ones when there are any.
    auto handler = std::move(messageWritten_);
    messageWritten_ = nullptr;
    for (std::size_t i = olderCount; i < burst.size(); ++i) {
        auto element = writePending(burst[i], i + 1 == burst.size());
        // The first element written here marks where the older messages go. An invitation gives a
        // null element and is skipped, so the next message is used.
        if (!olderBefore_ && element) {
            olderBefore_ = element;
        }
    }
    messageWritten_ = std::move(handler);
    if (olderCount > 0) {
        older_.assign(std::make_move_iterator(burst.begin()),
                      std::make_move_iterator(burst.begin() + static_cast<long>(olderCount)));
        // Writing the older ones later lets the newest messages paint first. writeOlder cancels
        // this task when it is called earlier through writeBurst or writeBurstNow.
        olderTask_ = platform::RunLoop::main().performAfterDelay(kOlderMessagesDelay, [this] {
            olderTask_.reset();
            writeOlder();
        });
        // The transcript is archived once it is whole, when the older messages are in.
        return;
    }
    if (messageWritten_) {
        messageWritten_();
    }
}

void ChatTranscript::writeOlder() {
    // Called directly as well as from the task, so any scheduled run is cancelled so that it does
    // not repeat the write.
    if (olderTask_) {
        platform::RunLoop::main().cancelTask(*olderTask_);
        olderTask_.reset();
    }
    if (older_.empty()) {
        return;
    }
    auto older = std::move(older_);
    older_.clear();
    // The anchor is taken even when the page is gone, so a stale element is never reused for a
    // later burst.
    auto before = std::exchange(olderBefore_, {});
    if (!paras()) {
        return;
    }
    auto handler = std::move(messageWritten_);
    messageWritten_ = nullptr;
    const Options current = options();
    for (const auto& m : older) {
        // Each older message goes before the same anchor in turn, so they keep their order and end
        // up just above the newest. They do not scroll, so the view stays on the newest.
        writeMessage(m.html, m.userName, m.received, m.timeStamp, current, false, before);
    }
    messageWritten_ = std::move(handler);
    if (messageWritten_) {
        messageWritten_();
    }
}

// writeBurst leaves its older messages scheduled, and writeOlder then writes them at once, so
// nothing of a burst is left waiting afterwards.
void ChatTranscript::writeBurstNow() {
    writeBurst();
    writeOlder();
}

void ChatTranscript::keepOrder() {
    if (!burst_.empty()) {
        writeBurst();
    }
}

platform::DOMElement ChatTranscript::writeMessage(const std::string& html,
                                                  const std::string& userName, bool received,
                                                  platform::Date timeStamp, const Options& current,
                                                  bool scroll, platform::DOMElement before) {
    // With partyOffline_ set, the offline notice stays shown.
    auto container = paras();
    // A message says the party is there after all, unless their presence still says not.
    if (!partyOffline_) {
        hideStatus();
    }
    auto& doc = document();
    auto message = doc.createElement("div");
    // The sender's markup is bounded to kMessageLimit bytes and cleaned as a message, whether it
    // was sent or received.
    const Bounded shown = boundedMarkup(html, kMessageLimit, Markup::message);
    showBounded(view_, message, shown);
    message.setClassName(received ? "buddy" : "user");
    appendNote(message, shown);
    // With bareMessages there is neither a name and time line nor a scroll to the message.
    if (!current.bareMessages) {
        auto line = message.appendChild("p");
        line.setClassName("spaceabove");
        if (!userName.empty()) {
            auto name = line.appendChild("div");
            name.setClassName(received ? "username_buddy" : "username");
            // The name is escaped so it shows as text, and the non-breaking space separates it
            // from the time.
            name.setInnerHTML(chat_html::escapeHtmlEntities(userName) + " &nbsp;");
        }
        if (current.showTimestamps) {
            auto time = line.appendChild("div");
            time.setClassName(received ? "timestamp_buddy" : "timestamp");
            time.setInnerText(timeFormatter_(timeStamp));
        }
    }
    // The anchor is used only while it is still in the container, else the message is appended at
    // the end.
    if (before && before.parentElement() == container) {
        container.insertBefore(message, before);
    } else {
        container.appendChild(message);
    }
    if (scroll && !current.bareMessages) {
        message.scrollIntoView(false);
    }
    // This count is what currentHTMLToArchive checks, so only written messages make a transcript
    // worth archiving.
    ++messagesWritten_;
    if (messageWritten_) {
        messageWritten_();
    }
    return message;
}

namespace {

// Where `needle` starts in `text`, ignoring the case of ASCII letters.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    return platform::lowercase(text).find(platform::lowercase(needle));
}

// Every occurrence of `needle` taken out of `text`.
void removeAll(std::string& text, std::string_view needle) {
    // An empty needle would be found again at the same place with nothing erased, forever.
    if (needle.empty()) {
        return;
    }
    // Searching again from the erase point also catches an occurrence that the erase has just
    // joined together.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
        text.erase(at, needle.size());
    }
}

// Whether markup shows any letter, digit or sign once its tags are left out.
bool showsText(const std::string& html) {
    // Anything between '<' and '>' is skipped, so tags alone or white space alone count as nothing
    // to show.
    bool inTag = false;
    for (const char c : html) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag && !std::isspace(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}

} // namespace

void ChatTranscript::addScreenShareJoinMessage(const std::string& html,
                                               const std::string& remoteName) {
    auto container = paras();
    if (!container) {
        screenShares_.push_back({html, remoteName});
        return;
    }
    // Burst messages still waiting are written first so the invitation is not shown above them.
    keepOrder();
    const Options current = options();
    const std::string& viewer = current.screenShareViewerURL;
    // The options may have changed since writePending matched the address, so an invitation
    // without the viewer's address is written as a plain received message stamped now.
    const std::size_t at = viewer.empty() ? std::string::npos : findIgnoringCase(html, viewer);
    if (at == std::string::npos) {
        // Nothing to join: the message as it came.
        writeMessage(html, remoteName, true, platform::Date::now(), current);
        return;
    }
    // The viewer's address and the session's 17 characters after it, cut at a whole
    // character.
    const std::string link(
        platform::text_encoding::utf8Prefix(std::string_view(html).substr(at), viewer.size() + 17));
    // The user's identity is sent as both the identifier and the display name.
    const std::string join =
        link + "?identifier=" + current.localIdentity + "&displayName=" + current.localIdentity;
    auto& doc = document();
    auto block = doc.createElement("div");
    auto invitation = block.appendChild("div");
    invitation.setClassName("statusmessage_screenshare");
    // The name and the address come from the other party: written as text, never as markup.
    invitation.setInnerHTML(
        chat_html::escapeHtmlEntities(remoteName) + " " +
        chat_html::escapeHtmlEntities(
            QXLS("msg.screenshare.invite.invitee", "wants to share their screen with you")) +
        " <a class='button_screenshare' href='" + chat_html::escapeHtmlEntities(join) + "'>" +
        chat_html::escapeHtmlEntities(QXLS("msg.screenshare.join.label", "Join")) + "</a>");
    // What is left once the link and the stock invitation sentence are removed is shown below only
    // when it still has visible text, bounded like any message.
    std::string rest = html;
    removeAll(rest, link);
    removeAll(rest,
              QXLS("msg.screenshare.invite.general", "I would like to share my screen with you"));
    if (showsText(rest)) {
        auto remote = block.appendChild("div");
        remote.setClassName("statusmessage_screenshare_remote");
        const Bounded shown = boundedMarkup(rest, kMessageLimit, Markup::message);
        showBounded(view_, remote, shown);
        appendNote(remote, shown);
    }
    // Invitations neither count as written messages nor call the handler, so a transcript of
    // invitations alone answers nullopt for the archive.
    container.appendChild(block);
    block.scrollIntoView(true);
}

void ChatTranscript::addAlert(const std::string& html) {
    auto container = paras();
    if (!container) {
        alerts_.push_back(html);
        return;
    }
    keepOrder();
    // Empty markup still writes out a waiting burst but adds no block. The markup is set as it
    // comes, with no cleaning.
    if (html.empty()) {
        return;
    }
    auto block = document().createElement("div");
    block.setClassName("statusmessagegroupchat_ready");
    block.setInnerHTML(html);
    container.appendChild(block);
    block.scrollIntoView(false);
}

void ChatTranscript::addWarning(const std::string& html) {
    auto container = paras();
    if (!container) {
        warnings_.push_back(html);
        return;
    }
    keepOrder();
    // As with alerts: empty markup only keeps the order, and the rest is set as markup unchanged.
    if (html.empty()) {
        return;
    }
    auto block = document().createElement("div");
    block.setClassName("warning_message");
    block.setInnerHTML(html);
    container.appendChild(block);
    block.scrollIntoView(false);
}

void ChatTranscript::setArchive(std::string content, platform::Date date) {
    // Empty content leaves any archive already set in place. Otherwise the newest wins and is
    // written now or when the page has loaded.
    if (content.empty()) {
        return;
    }
    archive_ = std::pair{std::move(content), date};
    if (isReady()) {
        writeArchive();
    }
}

std::string ChatTranscript::archiveDateText(platform::Date date) {
    const std::time_t seconds = static_cast<std::time_t>(date.unixTime());
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %I:%M:%S ", &local);
    return std::string(buffer) +
           (local.tm_hour < 12 ? QXLS("msg.timestamp.am", "AM") : QXLS("msg.timestamp.pm", "PM"));
}

void ChatTranscript::writeArchive() {
    auto container = paras();
    if (!container || !archive_) {
        return;
    }
    // Taken out of archive_ so that a later call writes nothing until setArchive gives new
    // content.
    auto [content, date] = std::move(*archive_);
    archive_.reset();
    // Only one archive block is ever shown: the previous one is removed before the new one is
    // made.
    if (archiveElement_) {
        archiveElement_.remove();
        archiveElement_ = {};
    }
    auto& doc = document();
    auto block = doc.createElement("div");
    // The id is for the page's style sheet only: party markup loses its ids when cleaned, and
    // the transcript finds its block by its handle.
    block.setAttribute("id", "archive_div");
    auto link = block.appendChild("div");
    link.setAttribute("style", "clear:both; padding:5px;");
    link.setInnerHTML(
        "<a class='archive_view_link' href='view_archive'>" +
        chat_html::escapeHtmlEntities(QXLS("msg.viewarchive.label", "View Message Archive")) +
        "</a>");
    auto body = block.appendChild("div");
    // What was archived was shown before; it is cleaned and bounded again all the same, as the
    // store is a file anyone with the account can edit.
    const Bounded shown = boundedMarkup(content, kArchiveLimit, Markup::archived);
    showBounded(view_, body, shown);
    appendNote(block, shown);
    auto divider = block.appendChild("div");
    divider.setAttribute("style", "clear:both; padding:5px;");
    divider.setInnerHTML("<hr class='archive_divider'> " +
                         chat_html::escapeHtmlEntities(archiveDateText(date)));
    // Inserted as the container's first child so the archived chat stays above every entry written
    // so far.
    container.insertBefore(block, container.firstElementChild());
    archiveElement_ = block;
    block.scrollIntoView(false);
}

void ChatTranscript::showStatus(const std::string& className, const std::string& text) {
    auto container = paras();
    if (!container) {
        return;
    }
    keepOrder();
    // One notice element is made lazily at the end and reused. Later calls change only its class
    // and text, not its place.
    if (!statusElement_) {
        statusElement_ = document().createElement("div");
        container.appendChild(statusElement_);
    }
    statusElement_.setClassName(className);
    statusElement_.setInnerText(text);
    statusElement_.scrollIntoView(false);
}

void ChatTranscript::hideStatus() {
    if (statusElement_) {
        auto element = statusElement_;
        statusElement_ = {};
        element.remove();
    }
}

void ChatTranscript::pageLoaded() {
    if (!isReady()) {
        return;
    }
    // The order is archive, queued messages, alerts, warnings, then invitations. An entry of one
    // kind therefore never shows before an earlier-queued entry of a kind written ahead of it.
    writeArchive();
    auto messages = std::move(messages_);
    messages_.clear();
    // The transcript is archived once for the messages that waited, not once a message (each
    // archiving writes out the whole transcript).
    auto handler = std::move(messageWritten_);
    messageWritten_ = nullptr;
    for (const auto& message : messages) {
        // More than kWrittenAtOnce queued messages go through the burst path like any others.
        addMessage(message.html, message.userName, true, message.timeStamp);
    }
    messageWritten_ = std::move(handler);
    if (!messages.empty() && messageWritten_) {
        messageWritten_();
    }
    auto alerts = std::move(alerts_);
    alerts_.clear();
    for (const auto& alert : alerts) {
        addAlert(alert);
    }
    auto warnings = std::move(warnings_);
    warnings_.clear();
    for (const auto& warning : warnings) {
        addWarning(warning);
    }
    auto screenShares = std::move(screenShares_);
    screenShares_.clear();
    for (const auto& invitation : screenShares) {
        addScreenShareJoinMessage(invitation.html, invitation.remoteName);
    }
}

std::optional<std::string> ChatTranscript::currentHTMLToArchive() {
    // Waiting burst messages are written first, so the archived markup holds every message
    // received.
    writeBurstNow();
    auto container = paras();
    // Nothing is archived when no message has been written since loadPage.
    if (!container || messagesWritten_ == 0) {
        return std::nullopt;
    }
    // As the body's markup read then: the container with every entry but the transcript's
    // own blocks.
    std::string html = "<div id=\"paras\">";
    for (const auto& entry : container.children()) {
        if (entry != archiveElement_ && entry != statusElement_) {
            html += entry.outerHTML();
        }
    }
    html += "</div>";
    return html;
}

std::optional<std::string> ChatTranscript::htmlToArchive() {
    // The last chat's block is removed before the markup is read. The notice is hidden only when
    // markup is returned, so with no message it stays.
    if (archiveElement_) {
        archiveElement_.remove();
        archiveElement_ = {};
    }
    auto html = currentHTMLToArchive();
    if (html) {
        hideStatus();
    }
    return html;
}
