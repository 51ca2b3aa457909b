#include "app/messaging/ChatTranscript.h"

#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatSmileys.h"
#include "platform/foundation/Format.h"
#include "platform/web/HTMLSanitizer.h"
#include "platform/web/WebView.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"

#include <algorithm>
#include <cctype>
#include <ctime>

ChatTranscript::ChatTranscript(platform::WebView& view)
    : view_(view), timeFormatter_([](platform::Date date) {
          return stringFromDate(date, DateFormatterStyle::None, DateFormatterStyle::Short,
                                QXLS("msg.timestamp.am", "AM"), QXLS("msg.timestamp.pm", "PM"));
      }) {}

platform::HTMLDocument& ChatTranscript::document() const {
    return view_.mainFrameDocument();
}

platform::DOMElement ChatTranscript::paras() const {
    return document().getElementById("paras");
}

bool ChatTranscript::isReady() const {
    return static_cast<bool>(paras());
}

void ChatTranscript::loadPage() {
    statusElement_ = {};
    archiveElement_ = {};
    messagesWritten_ = 0;
    view_.loadBundlePage("imchat");
}

std::string ChatTranscript::tidyupHTMLString(std::string_view html) {
    if (html.empty()) {
        return {};
    }
    const std::string clean = platform::HTMLSanitizer::sanitizeFragment(
        html, platform::HTMLSanitizer::Policy::Transcript);
    return ChatSmileys::replaceInMarkup(platform::tidiedBodyXML(clean));
}

void ChatTranscript::addMessage(const std::string& html, const std::string& userName, bool received,
                                platform::Date timeStamp) {
    if (!paras()) {
        messages_.push_back({html, userName, timeStamp});
        return;
    }
    // Read at each message: the settings may have changed since the chat opened.
    const Options current = options();
    if (received && !current.screenShareViewerURL.empty() &&
        platform::lowercase(html).find(platform::lowercase(current.screenShareViewerURL)) !=
            std::string::npos) {
        addScreenShareJoinMessage(html, userName);
        return;
    }
    writeMessage(html, userName, received, timeStamp, current);
}

void ChatTranscript::writeMessage(const std::string& html, const std::string& userName,
                                  bool received, platform::Date timeStamp, const Options& current) {
    auto container = paras();
    // A message says the party is there after all, unless their presence still says not.
    if (!partyOffline_) {
        hideStatus();
    }
    auto& doc = document();
    auto message = doc.createElement("div");
    message.setInnerHTML(tidyupHTMLString(html));
    message.setClassName(received ? "buddy" : "user");
    if (!current.bareMessages) {
        auto line = message.appendChild("p");
        line.setClassName("spaceabove");
        if (!userName.empty()) {
            auto name = line.appendChild("div");
            name.setClassName(received ? "username_buddy" : "username");
            name.setInnerHTML(chat_html::escapeHtmlEntities(userName) + " &nbsp;");
        }
        if (current.showTimestamps) {
            auto time = line.appendChild("div");
            time.setClassName(received ? "timestamp_buddy" : "timestamp");
            time.setInnerText(timeFormatter_(timeStamp));
        }
    }
    container.appendChild(message);
    if (!current.bareMessages) {
        message.scrollIntoView(false);
    }
    ++messagesWritten_;
    if (messageWritten_) {
        messageWritten_();
    }
}

namespace {

// Where `needle` starts in `text`, ignoring the case of ASCII letters.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    return platform::lowercase(text).find(platform::lowercase(needle));
}

// Every occurrence of `needle` taken out of `text`.
void removeAll(std::string& text, std::string_view needle) {
    if (needle.empty()) {
        return;
    }
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
        text.erase(at, needle.size());
    }
}

// Whether markup shows any letter, digit or sign once its tags are left out.
bool showsText(const std::string& html) {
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
    const Options current = options();
    const std::string& viewer = current.screenShareViewerURL;
    const std::size_t at = viewer.empty() ? std::string::npos : findIgnoringCase(html, viewer);
    if (at == std::string::npos) {
        // Nothing to join: the message as it came.
        writeMessage(html, remoteName, true, platform::Date::now(), current);
        return;
    }
    // The viewer's address and the session's 17 characters after it, cut at a whole
    // character.
    std::size_t end = std::min(html.size(), at + viewer.size() + 17);
    while (end < html.size() && (static_cast<unsigned char>(html[end]) & 0xC0) == 0x80) {
        --end;
    }
    const std::string link = html.substr(at, end - at);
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
    std::string rest = html;
    removeAll(rest, link);
    removeAll(rest,
              QXLS("msg.screenshare.invite.general", "I would like to share my screen with you"));
    if (showsText(rest)) {
        auto remote = block.appendChild("div");
        remote.setClassName("statusmessage_screenshare_remote");
        remote.setInnerHTML(tidyupHTMLString(rest));
    }
    container.appendChild(block);
    block.scrollIntoView(true);
}

void ChatTranscript::addAlert(const std::string& html) {
    auto container = paras();
    if (!container) {
        alerts_.push_back(html);
        return;
    }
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
    auto [content, date] = std::move(*archive_);
    archive_.reset();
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
    // What was archived was shown before; it is cleaned again all the same, as the store is a
    // file anyone with the account can edit.
    body.setInnerHTML(platform::HTMLSanitizer::sanitizeFragment(
        content, platform::HTMLSanitizer::Policy::Transcript));
    auto divider = block.appendChild("div");
    divider.setAttribute("style", "clear:both; padding:5px;");
    divider.setInnerHTML("<hr class='archive_divider'> " +
                         chat_html::escapeHtmlEntities(archiveDateText(date)));
    container.insertBefore(block, container.firstElementChild());
    archiveElement_ = block;
    block.scrollIntoView(false);
}

void ChatTranscript::showStatus(const std::string& className, const std::string& text) {
    auto container = paras();
    if (!container) {
        return;
    }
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
    writeArchive();
    auto messages = std::move(messages_);
    messages_.clear();
    // The transcript is archived once for the messages that waited, not once a message (each
    // archiving writes out the whole transcript).
    auto handler = std::move(messageWritten_);
    messageWritten_ = nullptr;
    for (const auto& message : messages) {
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

std::optional<std::string> ChatTranscript::currentHTMLToArchive() const {
    auto container = paras();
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
