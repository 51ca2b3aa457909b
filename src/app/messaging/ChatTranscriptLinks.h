#pragma once

#include "platform/kit/Workspace.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ChatTranscript;

// What a chat's transcript does with links and its context menu: the page's own loading goes
// on; a clicked "View Message Archive" link opens the archive, a Join link of the screen-share
// viewer (while invitations to it are on) opens the program's viewer, any other link of a safe
// kind is handed to the desktop (the transcript says so when the desktop cannot open it); the
// view itself never navigates. The context menu offers nothing that opens, downloads or
// navigates.
class ChatTranscriptLinks : public platform::WebPolicyDelegate, public platform::WebUIDelegate {
public:
    // The screen-share viewer's join page: the engine's, else the hosted service's own.
    static constexpr const char* fallbackScreenShareURL = "https://share.corvane.example/join/";
    static std::string defaultScreenShareURL();
    static bool screenSharingViewerEnabled();
    // The default items of a transcript's context menu less those that open, download or
    // navigate (also for the archive's transcript).
    static std::vector<std::shared_ptr<platform::MenuItem>>
    transcriptMenuItems(std::vector<std::shared_ptr<platform::MenuItem>> items);

    // Opens a safe link of a transcript (the chat's and the archive's): a picture carried in
    // the message (a withheld picture's link) is checked and written to a file of the user's
    // own on a thread, and that file handed to the desktop's opener; any other link as it is.
    // `completion` hears the outcome on the main loop (why it could not be opened, empty when
    // it was).
    static void openTranscriptLink(const std::string& url,
                                   platform::Workspace::Completion completion);
    // A picture carried in a link, made ready to open: only bytes that decode whole as a
    // picture are written, named with the extension of the type they decode as.
    struct PictureFile {
        enum class Outcome { Written, NotAPicture, NotWritten };
        Outcome outcome = Outcome::NotWritten;
        std::string path;
    };
    static PictureFile pictureFileForLink(const std::string& url);

    ChatTranscriptLinks(ChatTranscript& transcript, std::function<void()> viewArchive);
    ~ChatTranscriptLinks() override;
    ChatTranscriptLinks(const ChatTranscriptLinks&) = delete;
    ChatTranscriptLinks& operator=(const ChatTranscriptLinks&) = delete;

    // Hands a link to the desktop's opener.
    void openLink(const std::string& url);

    platform::WebPolicyDecision
    webViewDecidePolicyForNavigationAction(platform::WebView& sender,
                                           const platform::WebNavigationAction& action) override;
    platform::WebPolicyDecision
    webViewDecidePolicyForNewWindowAction(platform::WebView& sender,
                                          const platform::WebNavigationAction& action,
                                          const std::string& frameName) override;
    std::vector<std::shared_ptr<platform::MenuItem>> webViewContextMenuItemsForElement(
        platform::WebView& sender, const platform::WebElementInfo& element,
        std::vector<std::shared_ptr<platform::MenuItem>> items) override;

private:
    ChatTranscript& _transcript;
    std::function<void()> _viewArchive;
    // Held by the links alone: the opener's answer holds it weakly.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
