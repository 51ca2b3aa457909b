#include "app/messaging/ChatTranscriptLinks.h"

#include "app/base/Features.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatTranscript.h"
#include "app/messaging/ScreenShareWindowController.h"
#include "engine/ScreenShareHelper.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Workspace.h"
#include "platform/web/HTMLSanitizer.h"
#include "support/Localization.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <glib.h>

std::string ChatTranscriptLinks::defaultScreenShareURL() {
    const std::string url = ScreenShareHelper::defaultViewerSessionJoinUrl();
    return url.empty() ? std::string(fallbackScreenShareURL) : url;
}

bool ChatTranscriptLinks::screenSharingViewerEnabled() {
    return currentPhone() && featureOn("screenSharingViewerEnabled");
}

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
    if (action.navigationType == platform::WebNavigationType::Other) {
        return platform::WebPolicyDecision::Use;
    }
    if (action.url.find("view_archive") != std::string::npos) {
        _viewArchive();
    } else if (screenSharingViewerEnabled() &&
               action.url.find(defaultScreenShareURL()) != std::string::npos) {
        // A Join link: the shared screen shows in the program's own viewer.
        ScreenShareWindowController::sharedScreenShareWindowController().loadURL(action.url, "");
    } else if (platform::HTMLSanitizer::isSafeTranscriptLink(action.url)) {
        openLink(action.url);
    }
    return platform::WebPolicyDecision::Ignore;
}

platform::WebPolicyDecision ChatTranscriptLinks::webViewDecidePolicyForNewWindowAction(
    platform::WebView&, const platform::WebNavigationAction& action, const std::string&) {
    if (platform::HTMLSanitizer::isSafeTranscriptLink(action.url)) {
        openLink(action.url);
    }
    return platform::WebPolicyDecision::Ignore;
}

std::vector<std::shared_ptr<platform::MenuItem>>
ChatTranscriptLinks::webViewContextMenuItemsForElement(
    platform::WebView&, const platform::WebElementInfo&,
    std::vector<std::shared_ptr<platform::MenuItem>> items) {
    return transcriptMenuItems(std::move(items));
}

std::string ChatTranscriptLinks::pictureFileForLink(const std::string& url) {
    const std::size_t comma = url.find(',');
    if (comma == std::string::npos ||
        platform::lowercase(url.substr(0, comma)).find(";base64") == std::string::npos) {
        return {};
    }
    gsize length = 0;
    guchar* decoded = g_base64_decode(url.substr(comma + 1).c_str(), &length);
    const std::string bytes(reinterpret_cast<const char*>(decoded), decoded ? length : 0);
    g_free(decoded);
    if (bytes.empty()) {
        return {};
    }
    // Named by its content, so that a picture opened again is the same file; the type the
    // viewer goes by is what the bytes are.
    const std::string_view type = bytes.starts_with("\x89PNG")    ? "png"
                                  : bytes.starts_with("\xFF\xD8") ? "jpg"
                                  : bytes.starts_with("GIF8")     ? "gif"
                                                                  : "img";
    const auto folder = platform::runtimeDirectory() / "pictures";
    if (!platform::createPrivateFolder(folder)) {
        return {};
    }
    const auto file = folder / platform::formatString(
                                   "picture-%@.%@", std::to_string(std::hash<std::string>{}(bytes)),
                                   std::string(type));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        return {};
    }
    platform::restrictToOwner(file);
    return file.string();
}

void ChatTranscriptLinks::openTranscriptLink(const std::string& url,
                                             platform::Workspace::Completion completion) {
    if (!platform::HTMLSanitizer::isSafeTranscriptLink(url)) {
        return;
    }
    if (!platform::lowercase(url.substr(0, 5)).starts_with("data:")) {
        platform::Workspace::sharedWorkspace().openURL(url, std::move(completion));
        return;
    }
    const std::string file = pictureFileForLink(url);
    if (file.empty()) {
        completion(QXLS("msg.imchat.picture.notwritten", "the picture could not be written"));
        return;
    }
    platform::Workspace::sharedWorkspace().openURL("file://" + file, std::move(completion));
}

void ChatTranscriptLinks::openLink(const std::string& url) {
    // The desktop opens the link; when it cannot, the transcript says so and why.
    std::weak_ptr<int> alive = _lifetime;
    const std::string shownURL =
        platform::lowercase(url.substr(0, 5)) == "data:" ? url.substr(0, url.find(',')) : url;
    openTranscriptLink(
        url, [this, alive, url = shownURL](const std::string& failure) {
            if (failure.empty() || !alive.lock()) {
                return;
            }
            platform::Logf("Chat: the link %@ could not be opened: %@", url, failure);
            _transcript.addWarning(chat_html::escapeHtmlEntities(platform::formatString(
                QXLS("msg.imchat.link.notopened", "The link %@ could not be opened: %@"), url,
                failure)));
        });
}
