/*
 * Decides what the chat transcript's web view does with each navigation and context menu, and
 * opens links outside the view. A clicked link that is neither the archive link nor a screen-share
 * Join link must pass isSafeTranscriptLink before it reaches openLink. openLink calls
 * openTranscriptLink, which hands ordinary links to the desktop. A data: link instead goes through
 * pictureFileForLink on a background job, and the decoded picture is written to a private file
 * before that file is opened. The outcome comes back to openLink's completion, which turns a
 * failure into a transcript warning only while the weak reference to _lifetime shows the object
 * still lives.
 */
#include "app/messaging/ChatTranscriptLinks.h"

#include "app/base/Features.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatTranscript.h"
#include "app/messaging/ScreenShareWindowController.h"
#include "engine/ScreenShareHelper.h"
#include "platform/foundation/BackgroundJob.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/PictureSize.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Workspace.h"
#include "platform/web/HTMLSanitizer.h"
#include "support/Localization.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <glib.h>

// Uses the engine's join page when it gives one; an empty answer falls back to the class constant,
// so the navigation check always has a non-empty prefix to look for.
std::string ChatTranscriptLinks::defaultScreenShareURL() {
    const std::string url = ScreenShareHelper::defaultViewerSessionJoinUrl();
    return url.empty() ? std::string(fallbackScreenShareURL) : url;
}

bool ChatTranscriptLinks::screenSharingViewerEnabled() {
    // Needs both a current phone and the feature switch; with either missing, Join links fall
    // through to the generic link path below.
    return currentPhone() && featureOn("screenSharingViewerEnabled");
}

// Takes the menu by value and returns it filtered, keeping the order of what stays; an item goes
// when its tag matches any entry of `removed`, the two bare numeric tags included as they stand.
std::vector<std::shared_ptr<platform::MenuItem>>
ChatTranscriptLinks::transcriptMenuItems(std::vector<std::shared_ptr<platform::MenuItem>> items) {
    // Opening links, images and frames in new windows, downloading them, going back and
    // forward, stopping, reloading, and the view's own extras.
    static constexpr long removed[] = {platform::WebMenuItemTagOpenLinkInNewWindow,
                                       platform::WebMenuItemTagDownloadLinkToDisk,
                                       platform::WebMenuItemTagOpenImageInNewWindow,
                                       platform::WebMenuItemTagDownloadImageToDisk,
                                       platform::WebMenuItemTagOpenFrameInNewWindow,
                                       platform::WebMenuItemTagGoBack,
                                       platform::WebMenuItemTagGoForward,
                                       platform::WebMenuItemTagStop,
                                       platform::WebMenuItemTagReload,
                                       19,
                                       2000};
    // Removes every match in one pass; each item's tag is read, so items must not be null.
    std::erase_if(items, [](const std::shared_ptr<platform::MenuItem>& item) {
        return std::find(std::begin(removed), std::end(removed), item->tag()) != std::end(removed);
    });
    return items;
}

ChatTranscriptLinks::ChatTranscriptLinks(ChatTranscript& transcript,
                                         std::function<void()> viewArchive)
    : _transcript(transcript), _viewArchive(std::move(viewArchive)) {}

ChatTranscriptLinks::~ChatTranscriptLinks() = default;

platform::WebPolicyDecision ChatTranscriptLinks::webViewDecidePolicyForNavigationAction(
    platform::WebView&, const platform::WebNavigationAction& action) {
    // Navigation the page starts itself (type Other) goes ahead; every other kind ends in Ignore
    // below, so the transcript page is never replaced.
    if (action.navigationType == platform::WebNavigationType::Other) {
        return platform::WebPolicyDecision::Use;
    }
    // Matches a substring anywhere in the address, and the archive check comes first, so it wins
    // when an address would also match the screen-share or generic cases.
    if (action.url.find("view_archive") != std::string::npos) {
        _viewArchive();
    } else if (screenSharingViewerEnabled() &&
               action.url.find(defaultScreenShareURL()) != std::string::npos) {
        // A Join link: the shared screen shows in the program's own viewer.
        ScreenShareWindowController::sharedScreenShareWindowController().loadURL(action.url, "");
    } else if (platform::HTMLSanitizer::isSafeTranscriptLink(action.url)) {
        // A link that fails the safety check is dropped without a word, and the view still ignores
        // the navigation.
        openLink(action.url);
    }
    return platform::WebPolicyDecision::Ignore;
}

platform::WebPolicyDecision ChatTranscriptLinks::webViewDecidePolicyForNewWindowAction(
    platform::WebView&, const platform::WebNavigationAction& action, const std::string&) {
    // A request for a new window gets only the generic link treatment, without the archive or
    // screen-share cases, and no window is ever created.
    if (platform::HTMLSanitizer::isSafeTranscriptLink(action.url)) {
        openLink(action.url);
    }
    return platform::WebPolicyDecision::Ignore;
}

std::vector<std::shared_ptr<platform::MenuItem>>
ChatTranscriptLinks::webViewContextMenuItemsForElement(
    platform::WebView&, const platform::WebElementInfo&,
    std::vector<std::shared_ptr<platform::MenuItem>> items) {
    // Every element gets the same filtered menu, whatever was clicked.
    return transcriptMenuItems(std::move(items));
}

ChatTranscriptLinks::PictureFile ChatTranscriptLinks::pictureFileForLink(const std::string& url) {
    // Only an address whose part before the first comma contains ";base64", in any case, is
    // decoded: "data:image/png;BASE64,..." qualifies, while an address with no comma or no base64
    // marker gives NotAPicture.
    const std::size_t comma = url.find(',');
    if (comma == std::string::npos ||
        platform::lowercase(url.substr(0, comma)).find(";base64") == std::string::npos) {
        return {PictureFile::Outcome::NotAPicture, {}};
    }
    // The payload without the blanks an attribute may carry.
    std::string encoded;
    // Whitespace inside the payload, such as line breaks, is dropped before decoding.
    for (const char c : std::string_view(url).substr(comma + 1)) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            encoded += c;
        }
    }
    // A null result counts as zero bytes, which then fails the picture check and gives
    // NotAPicture.
    gsize length = 0;
    guchar* decoded = g_base64_decode(encoded.c_str(), &length);
    const std::string bytes(reinterpret_cast<const char*>(decoded), decoded ? length : 0);
    g_free(decoded);
    // Only a picture is handed on, under the type it decodes as: the desktop picks the program
    // that opens a file by its extension, and bytes that are no picture (a disk image, an
    // archive, a program) are never opened whatever the address claims.
    const auto type = platform::decodedPictureType(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    // The type comes from the bytes alone, never from the media type written in the address.
    if (!type) {
        return {PictureFile::Outcome::NotAPicture, {}};
    }
    // Named by its content, so that a picture opened again is the same file.
    const auto folder = platform::runtimeDirectory() / "pictures";
    // A failure here returns the default PictureFile, whose outcome is NotWritten.
    if (!platform::createPrivateFolder(folder)) {
        return {};
    }
    // Equal bytes give the same hash and so the same name, so the truncating write below replaces
    // the earlier copy instead of adding files.
    const auto file = folder / platform::formatString(
                                   "picture-%@.%@", std::to_string(std::hash<std::string>{}(bytes)),
                                   std::string(*type));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream state after close covers both a failed open and a failed write; either gives
    // NotWritten.
    if (!out) {
        return {};
    }
    // Permissions are narrowed after writing, before the path is handed back.
    platform::restrictToOwner(file);
    return {PictureFile::Outcome::Written, file.string()};
}

void ChatTranscriptLinks::openTranscriptLink(const std::string& url,
                                             platform::Workspace::Completion completion) {
    // An unsafe link ends here and the completion is never called, so the caller hears nothing
    // back.
    if (!platform::HTMLSanitizer::isSafeTranscriptLink(url)) {
        return;
    }
    // Compares the first five characters without regard to case; a shorter address fails the check
    // and is opened as it is.
    if (!platform::lowercase(url.substr(0, 5)).starts_with("data:")) {
        platform::Workspace::sharedWorkspace().openURL(url, std::move(completion));
        return;
    }
    // Checking the picture decodes all of it: done on a thread, so a large one never holds the
    // window. The job keeps itself until it has answered.
    auto job = std::make_shared<std::unique_ptr<platform::BackgroundJob>>();
    *job = std::make_unique<platform::BackgroundJob>(
        [url](const std::atomic<bool>&) { return pictureFileForLink(url); },
        [job, completion = std::move(completion)](const PictureFile& picture) mutable {
            // The shared holder owns the job, and the job's callback owns the holder. Moving the
            // job out here breaks that loop, and the job is destroyed when this callback returns.
            const std::unique_ptr<platform::BackgroundJob> done = std::move(*job);
            switch (picture.outcome) {
            case PictureFile::Outcome::Written:
                platform::Workspace::sharedWorkspace().openURL("file://" + picture.path,
                                                               std::move(completion));
                break;
            case PictureFile::Outcome::NotAPicture:
                // NotAPicture and NotWritten become non-empty failure texts, which openLink turns
                // into a transcript warning.
                completion(QXLS("msg.imchat.picture.notapicture",
                                "its bytes are no picture this program can read"));
                break;
            case PictureFile::Outcome::NotWritten:
                completion(
                    QXLS("msg.imchat.picture.notwritten", "the picture could not be written"));
                break;
            }
        });
}

void ChatTranscriptLinks::openLink(const std::string& url) {
    // The desktop opens the link; when it cannot, the transcript says so and why.
    std::weak_ptr<int> alive = _lifetime;
    // For a data: link only the header before the comma is logged or shown:
    // "data:image/png;base64,AAAA" becomes "data:image/png;base64". With no comma, find gives npos
    // and the whole address is kept.
    const std::string shownURL =
        platform::lowercase(url.substr(0, 5)) == "data:" ? url.substr(0, url.find(',')) : url;
    openTranscriptLink(
        url, [this, alive, url = shownURL](const std::string& failure) {
            // An empty failure means the link opened. An expired _lifetime means this object is
            // gone, so _transcript must not be touched.
            if (failure.empty() || !alive.lock()) {
                return;
            }
            platform::Logf("Chat: the link %@ could not be opened: %@", url, failure);
            // A picture carried in the message is named as such, not by its address.
            const bool picture = platform::lowercase(url.substr(0, 5)) == "data:";
            // The text is escaped because the warning goes into HTML and carries an address and a
            // failure text from outside.
            _transcript.addWarning(chat_html::escapeHtmlEntities(
                picture ? platform::formatString(QXLS("msg.imchat.picture.notshown",
                                                      "The picture cannot be shown: %@."),
                                                 failure)
                        : platform::formatString(QXLS("msg.imchat.link.notopened",
                                                      "The link %@ could not be opened: %@"),
                                                 url, failure)));
        });
}
