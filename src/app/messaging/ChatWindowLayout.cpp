/*
 * Places a chat window's views and keeps the input pane's height in _bottomHeight, the one value
 * shared by the divider drag, fitInputPane and window resizing. layout reads the content size
 * below the toolbar's strip and clamps _bottomHeight so the transcript keeps minimumPaneLength. It
 * then places the panes, the formatting row, the input box, Send and the state line, and raises
 * the window's minimum content size. The constructor wires the divider's drag and, outside group
 * chats, a toolbar whose visibility changes trigger layout; the destructor undoes both hooks. The
 * settings load and save the frame size, the toolbar's visibility and the input font through user
 * defaults.
 */
#include "app/messaging/ChatWindowLayout.h"

#include "app/messaging/ChatComposer.h"
#include "app/messaging/ChatPaneDivider.h"
#include "app/messaging/ChatParticipantList.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kit/Button.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "platform/kit/ToolbarItem.h"
#include "platform/kit/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kInset = 7;
constexpr double kButtonRow = 26;
constexpr double kStateRow = 18;

} // namespace

ChatWindowLayout::ChatWindowLayout(const ChatContext& chat, Parts parts,
                                   platform::ActionTarget& target)
    : _chat(chat), _parts(std::move(parts)), _target(target) {
    auto* content = _chat.window->contentView();
    // Over the top of the input pane, so that it is found first under the pointer.
    _divider =
        platform::make<ChatPaneDivider>(platform::Rect(0, 0, 100, ChatPaneDivider::thickness));
    _divider->setDragHandler([this](double y) { dragDivider(y); });
    content->addSubview(_divider);
    // Group chats get no toolbar, so _toolbar stays null and every toolbar check elsewhere skips
    // it.
    if (!_chat.groupChat) {
        _toolbar = std::make_shared<platform::Toolbar>("IMWindowToolbar");
        _toolbar->setDelegate(this);
        _toolbar->setAllowsUserCustomization(true);
        _chat.window->setToolbar(_toolbar);
        _toolbar->insertItemWithItemIdentifier(callerInfoItemIdentifier, 0);
        // The strip lies over the panes: shown or hidden, they are placed again.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, platform::ToolbarDidChangeVisibilityNotification, _toolbar.get(),
            [this](const platform::Notification&) { layout(); });
    }
}

// Each hook set in the constructor captures this, so each is removed before the object goes.
ChatWindowLayout::~ChatWindowLayout() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    _divider->setDragHandler({});
    if (_toolbar) {
        _toolbar->setDelegate(nullptr);
    }
}

// With height 150, below 200, the answer is 75 whatever the position. With height 500, position
// 450 gives 400 and position 30 gives 100.
double ChatWindowLayout::clampedDivider(double position, double height) {
    if (height < 2 * minimumPaneLength) {
        return height / 2;
    }
    return std::clamp(position, minimumPaneLength, height - minimumPaneLength);
}

platform::Size ChatWindowLayout::paneArea() const {
    auto size = _chat.window->contentView()->bounds().size;
    // A hidden toolbar takes no room, and the height never drops below zero.
    if (_toolbar && _toolbar->isVisible()) {
        size.height = std::max(0.0, size.height - _toolbar->height());
    }
    return size;
}

void ChatWindowLayout::dragDivider(double y) {
    const double height = paneArea().height;
    // y counts from the bottom and clampedDivider from the top. With height 500 and y 450,
    // position 50 is clamped to 100, so the input pane gets 400.
    _bottomHeight = height - clampedDivider(height - y, height);
    layout();
}

double ChatWindowLayout::inputPaneChrome() const {
    // With the button row this is 26 + 4 + 18 + 4 = 52 points; text-message chats get 26.
    return (_chat.sms ? 0 : kButtonRow) + 4 + kStateRow + 4;
}

void ChatWindowLayout::fitInputPane() {
    const double wanted = _parts.composer->wantedInputHeight();
    // Comparing with the last fit lets a dragged divider stand while the text keeps its height,
    // and only a new wanted height overrides the drag. A wanted height of 40 gives _bottomHeight
    // 92 outside text-message chats.
    if (wanted == _fittedInput) {
        return;
    }
    _fittedInput = wanted;
    _bottomHeight = wanted + inputPaneChrome();
    layout();
}

void ChatWindowLayout::layout() {
    const auto size = paneArea();
    // The bottom pane keeps its height; the transcript takes the rest, at least the minimum
    // when there is room for it.
    const double most =
        size.height >= 2 * minimumPaneLength ? size.height - minimumPaneLength : size.height / 2;
    const double bottom = std::max(0.0, std::min(_bottomHeight, most));
    // divider is the transcript's height. Frames count from the bottom, so the transcript and
    // participant list start at y = bottom.
    const double divider = size.height - bottom;
    _parts.inputPane->setFrame(platform::Rect(0, 0, size.width, bottom));
    // Group chats: the participants at the left, the transcript beside them.
    double left = kInset;
    if (_parts.participants) {
        _parts.participants->layout(
            platform::Rect(kInset, bottom, ChatParticipantList::listWidth, divider));
        left = kInset + ChatParticipantList::listWidth + kInset;
    }
    _parts.transcript->setFrame(platform::Rect(
        left, bottom, std::max(0.0, size.width - left - kInset), std::max(0.0, divider)));
    auto& composer = *_parts.composer;
    const bool buttons = !_chat.sms;
    const double inputTop = bottom - (buttons ? kButtonRow : 0) - 4;
    const double inputBottom = kStateRow + 4;
    // The formatting row: toggles, size steps, then the font, colour and smiley pull-downs.
    double x = kInset;
    double formattingRowEnd = 0;
    // x moves past every control, hidden or not, while formattingRowEnd records only the right
    // edge of the last visible one, for the minimum width.
    for (const auto& view : composer.formattingControls()) {
        view->setFrameOrigin(platform::Point(x, bottom - kButtonRow));
        x += view->frame().width() + 2;
        if (!view->isHidden())
            formattingRowEnd = view->frame().maxX();
    }
    // The divider is centred on the boundary between the two panes.
    _divider->setFrame(platform::Rect(0, bottom - ChatPaneDivider::thickness / 2, size.width,
                                      ChatPaneDivider::thickness));
    // The 78 points leave room for Send, which is 70 wide at width - kInset - 70, plus an 8 point
    // gap; the box is at least 20 high.
    composer.inputScrollView()->setFrame(
        platform::Rect(kInset, inputBottom, std::max(0.0, size.width - 2 * kInset - 78),
                       std::max(20.0, inputTop - inputBottom)));
    // fitInput runs only after the box has its new frame.
    composer.fitInput();
    composer.sendButton()->setFrameOrigin(platform::Point(size.width - kInset - 70, inputBottom));
    composer.stateLabel()->setFrame(platform::Rect(kInset, 2, size.width - 2 * kInset, kStateRow));
    // The view is kept 15 points narrower than the window's whole frame, not its content.
    if (_parts.contactInfoView) {
        _parts.contactInfoView->setFrameSize(
            platform::Size(_chat.window->frame().size.width - 15, contactInfoHeight));
    }
    keepControlsWhole(formattingRowEnd);
}

void ChatWindowLayout::keepControlsWhole(double formattingRowEnd) {
    constexpr double leastInputWidth = 120;
    constexpr double leastInputHeight = 24;
    // A formatting row ending at 300 gives 307, above the 212 the input box and Send need. With
    // participants, the list, the transcript's 100 points and three insets must fit too.
    double width = std::max(formattingRowEnd + kInset, 2 * kInset + 78 + leastInputWidth);
    if (_parts.participants)
        width = std::max(width, kInset + ChatParticipantList::listWidth + kInset +
                                    minimumPaneLength + kInset);
    // Outside text-message chats 100 + 52 + 24 = 176, so 200 wins; the toolbar's height is added
    // while it shows.
    double height =
        std::max(2 * minimumPaneLength, minimumPaneLength + inputPaneChrome() + leastInputHeight);
    if (_toolbar && _toolbar->isVisible())
        height += _toolbar->height();
    const platform::Size least(std::ceil(width), std::ceil(height));
    // layout runs on every resize and drag, so an unchanged minimum is not set again.
    if (least == _chat.window->contentMinSize())
        return;
    _chat.window->setContentMinSize(least);
}

// User settings.

void ChatWindowLayout::loadUserSettings(bool supportHtml) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    if (!_chat.sms) {
        if (_toolbar) {
            const auto& shown = defaults.objectForKey("imWindow.notSMS.Toolbar");
            // A missing key leaves the toolbar shown.
            _toolbar->setVisible(shown.isNull() || shown.boolValue());
        }
        if (const auto text = defaults.stringForKey("imWindow.notSMS.frameSize")) {
            const auto size = platform::sizeFromString(*text);
            // A stored size that does not parse, or has a zero side, leaves the frame alone.
            if (size.width > 0 && size.height > 0) {
                auto frame = _chat.window->frame();
                frame.size = size;
                _chat.window->setFrame(frame, false);
            }
        }
    }
    auto& composer = *_parts.composer;
    ChatInputModel::Style style = composer.input().style();
    const auto name = defaults.stringForKey("imWindow.input.fontName");
    const auto size = defaults.stringForKey("imWindow.input.fontSize");
    // The stored font is used only with HTML input and a positive size. Otherwise the font is
    // Arial 13, so a size string atof reads as 0 also falls back.
    if (supportHtml && name && !name->empty() && size && !size->empty() &&
        std::atof(size->c_str()) > 0) {
        style.fontName = *name;
        style.fontSize = std::atof(size->c_str());
    } else {
        style.fontName = "Arial";
        style.fontSize = 13;
    }
    composer.setTypingStyle(style);
}

void ChatWindowLayout::saveUserSettings() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    if (!_chat.sms) {
        defaults.setObject("imWindow.notSMS.frameSize",
                           platform::Value(platform::stringFromSize(_chat.window->frame().size)));
        if (_toolbar) {
            defaults.setBool("imWindow.notSMS.Toolbar", _toolbar->isVisible());
        }
    }
    char size[32];
    const auto& style = _parts.composer->input().style();
    // %f writes 13 as "13.000000", which loadUserSettings reads back with atof; the font is saved
    // even for text-message chats.
    std::snprintf(size, sizeof size, "%f", style.fontSize);
    defaults.setObject("imWindow.input.fontName", platform::Value(style.fontName));
    defaults.setObject("imWindow.input.fontSize", platform::Value(std::string(size)));
}

// Toolbar.

std::vector<std::string> ChatWindowLayout::toolbarDefaultItemIdentifiers(platform::Toolbar&) {
    return {callerInfoItemIdentifier};
}

// Besides the caller strip, the user may add only the customize item, spaces and separators.
std::vector<std::string> ChatWindowLayout::toolbarAllowedItemIdentifiers(platform::Toolbar&) {
    return {callerInfoItemIdentifier, "NSToolbarCustomizeToolbarItem",
            std::string(platform::ToolbarFlexibleSpaceItemIdentifier),
            std::string(platform::ToolbarSpaceItemIdentifier),
            std::string(platform::ToolbarSeparatorItemIdentifier)};
}

std::shared_ptr<platform::ToolbarItem>
ChatWindowLayout::toolbarItemForItemIdentifier(platform::Toolbar&, const std::string& identifier,
                                               bool) {
    // Returns no item for any other identifier, or when there is no contact view to show.
    if (identifier != callerInfoItemIdentifier || !_parts.contactInfoView) {
        return nullptr;
    }
    auto item = std::make_shared<platform::ToolbarItem>(identifier);
    item->setLabel("");
    item->setPaletteLabel("");
    item->setToolTip("");
    item->setView(_parts.contactInfoView);
    // Equal minimum and maximum sizes keep the item at the view's current size.
    item->setMinSize(_parts.contactInfoView->frame().size);
    item->setMaxSize(_parts.contactInfoView->frame().size);
    item->setTarget(&_target);
    // Clicking the item sends addContact: to the target given to the constructor.
    item->setAction("addContact:");
    return item;
}
