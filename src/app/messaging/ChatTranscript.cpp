#include "app/messaging/ChatTranscript.h"

#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatSmileys.h"
#include "platform/web/HTMLSanitizer.h"
#include "platform/web/WebView.h"
#include "support/DateFormatting.h"
#include "support/Localization.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <ctime>
#include <iterator>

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
    // Older messages not written yet wait for the new page with the others.
    messages_.insert(messages_.begin(), older_.begin(), older_.end());
    older_.clear();
    olderBefore_ = {};
    olderTask_.reset();
    lastMessage_ = {};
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

platform::DOMElement ChatTranscript::messageElement(const std::string& html,
                                                   const std::string& userName, bool received,
                                                   platform::Date timeStamp) {
    auto message = document().createElement("div");
    message.setInnerHTML(tidyupHTMLString(html));
    message.setClassName(received ? "buddy" : "user");
    if (!options_.bareMessages) {
        auto line = message.appendChild("p");
        line.setClassName("spaceabove");
        if (!userName.empty()) {
            auto name = line.appendChild("div");
            name.setClassName(received ? "username_buddy" : "username");
            name.setInnerHTML(chat_html::escapeHtmlEntities(userName) + " &nbsp;");
        }
        if (options_.showTimestamps) {
            auto time = line.appendChild("div");
            time.setClassName(received ? "timestamp_buddy" : "timestamp");
            time.setInnerText(timeFormatter_(timeStamp));
        }
    }
    return message;
}

void ChatTranscript::addMessage(const std::string& html, const std::string& userName, bool received,
                                platform::Date timeStamp) {
    auto container = paras();
    if (!container) {
        messages_.push_back({html, userName, timeStamp});
        return;
    }
    writeOlderMessages();
    // A message says the party is there after all, unless their presence still says not.
    if (!partyOffline_) {
        hideStatus();
    }
    auto message = messageElement(html, userName, received, timeStamp);
    container.appendChild(message);
    if (!options_.bareMessages) {
        message.scrollIntoView(false);
    }
    lastMessage_ = message;
    ++messagesWritten_;
    if (messageWritten_) {
        messageWritten_();
    }
}

void ChatTranscript::writeOlderMessages() {
    if (older_.empty()) {
        return;
    }
    olderTask_.reset();
    auto older = std::move(older_);
    older_.clear();
    auto before = olderBefore_;
    olderBefore_ = {};
    auto container = paras();
    if (!container) {
        messages_.insert(messages_.begin(), older.begin(), older.end());
        return;
    }
    // Before the first of the newest, in their order; the page is built again once.
    for (const auto& queued : older) {
        auto message = messageElement(queued.html, queued.userName, true, queued.timeStamp);
        if (before && before.parentElement() == container) {
            container.insertBefore(message, before);
        } else {
            container.appendChild(message);
        }
        ++messagesWritten_;
    }
    // The view stays with the newest message.
    if (lastMessage_ && !options_.bareMessages) {
        lastMessage_.scrollIntoView(false);
    }
    if (messageWritten_) {
        messageWritten_();
    }
}

void ChatTranscript::addAlert(const std::string& html) {
    writeOlderMessages();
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
    writeOlderMessages();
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
    // The newest screenful is written now, the older messages a moment after the first
    // paint: a window opened on thousands of waiting messages shows at once.
    const std::size_t newest = std::min(messages.size(), kFirstScreenMessages);
    const std::size_t first = messages.size() - newest;
    auto handler = std::move(messageWritten_);
    messageWritten_ = nullptr;
    for (std::size_t i = first; i < messages.size(); ++i) {
        addMessage(messages[i].html, messages[i].userName, true, messages[i].timeStamp);
        if (i == first) {
            olderBefore_ = lastMessage_;
        }
    }
    messageWritten_ = std::move(handler);
    // Archived once for them all, not once a message.
    if (newest > 0 && messageWritten_) {
        messageWritten_();
    }
    if (first > 0) {
        older_.assign(std::make_move_iterator(messages.begin()),
                      std::make_move_iterator(messages.begin() + static_cast<long>(first)));
        olderTask_ = std::make_shared<char>();
        platform::RunLoop::main().performAfterDelay(
            kOlderMessagesDelay, [this, alive = std::weak_ptr<char>(olderTask_)] {
                if (alive.lock()) {
                    writeOlderMessages();
                }
            });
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
}

std::optional<std::string> ChatTranscript::currentHTMLToArchive() const {
    // Older messages waiting to be written belong to it: they are written first.
    const_cast<ChatTranscript*>(this)->writeOlderMessages();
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
