#include "app/messaging/ChatTranscriptLinks.h"

#include "app/base/Features.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatTranscript.h"
#include "app/messaging/ScreenShareWindowController.h"
#include "engine/ScreenShareHelper.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Workspace.h"
#include "platform/web/HTMLSanitizer.h"
#include "support/Localization.h"

#include <algorithm>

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

void ChatTranscriptLinks::openLink(const std::string& url) {
    // The desktop opens the link; when it cannot, the transcript says so and why.
    std::weak_ptr<int> alive = _lifetime;
    platform::Workspace::sharedWorkspace().openURL(
        url, [this, alive, url](const std::string& failure) {
            if (failure.empty() || !alive.lock()) {
                return;
            }
            platform::Logf("Chat: the link %@ could not be opened: %@", url, failure);
            _transcript.addWarning(chat_html::escapeHtmlEntities(platform::formatString(
                QXLS("msg.imchat.link.notopened", "The link %@ could not be opened: %@"), url,
                failure)));
        });
}
