#pragma once

#include "app/messaging/ChatContext.h"
#include "platform/kit/Toolbar.h"

#include <memory>
#include <string>
#include <vector>

class ChatComposer;
class ChatPaneDivider;
class ChatParticipantList;

namespace platform {
class ActionTarget;
class View;
} // namespace platform

// Where a chat window's parts go, and what of it the user's settings keep. The toolbar (not
// in group chats) shows the other party's strip as its one item, kept 15 points narrower than
// the window; the panes lie below its strip, shown or not: the transcript above (beside the
// participant list in a group chat), the input pane below, which keeps its height when the
// window is resized. The input pane grows and shrinks with its text (fitInputPane), and the
// user sets it by dragging the divider, the transcript keeping at least minimumPaneLength and
// a dragged input pane too. The settings keep the window's size and the toolbar's visibility (not
// for text-message chats) and the input's font.
class ChatWindowLayout : public platform::ToolbarDelegate {
public:
    static constexpr const char* callerInfoItemIdentifier = "CallerInfoItemIdentifier";
    static constexpr double minimumPaneLength = 100;
    static constexpr double contactInfoHeight = 40;

    struct Parts {
        platform::View* transcript = nullptr;
        platform::View* inputPane = nullptr;
        ChatComposer* composer = nullptr;
        std::shared_ptr<platform::View> contactInfoView;
        ChatParticipantList* participants = nullptr;
    };

    // The toolbar item sends its action to `target`.
    ChatWindowLayout(const ChatContext& chat, Parts parts, platform::ActionTarget& target);
    ~ChatWindowLayout() override;
    ChatWindowLayout(const ChatWindowLayout&) = delete;
    ChatWindowLayout& operator=(const ChatWindowLayout&) = delete;

    // The bottom pane's height for a divider dragged to `position` (from the top) in a content
    // of `height`, each pane keeping its minimum.
    static double clampedDivider(double position, double height);

    void layout();
    // The divider dragged to `y` above the bottom of the content.
    void dragDivider(double y);
    // Gives the input's box the height its text asks for (ChatComposer::wantedInputHeight),
    // the pane growing or shrinking round it; only when that height changed since the last
    // fit, so that a dragged divider stays until the text needs another height.
    void fitInputPane();
    double inputPaneHeight() const { return _bottomHeight; }
    ChatPaneDivider* divider() const { return _divider.get(); }
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return _toolbar; }

    void loadUserSettings(bool supportHtml);
    void saveUserSettings();

    std::vector<std::string> toolbarDefaultItemIdentifiers(platform::Toolbar& toolbar) override;
    std::vector<std::string> toolbarAllowedItemIdentifiers(platform::Toolbar& toolbar) override;
    std::shared_ptr<platform::ToolbarItem>
    toolbarItemForItemIdentifier(platform::Toolbar& toolbar, const std::string& identifier,
                                 bool willBeInserted) override;

private:
    // The content's size below the toolbar's strip.
    platform::Size paneArea() const;
    // The window is not made smaller than its controls need: the formatting row, the input's
    // box beside Send, the participants beside the transcript, and both panes at their least.
    void keepControlsWhole(double formattingRowEnd);

    const ChatContext& _chat;
    Parts _parts;
    platform::ActionTarget& _target;
    std::shared_ptr<platform::Toolbar> _toolbar;
    std::shared_ptr<ChatPaneDivider> _divider;
    // The pane's height below the input's box: the formatting row (not in text-message
    // chats), the state line and their gaps.
    double inputPaneChrome() const;

    double _bottomHeight = 110;
    // The input box's height the last fit gave, 0 before the first.
    double _fittedInput = 0;
};
