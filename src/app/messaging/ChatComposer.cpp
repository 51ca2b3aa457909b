/*
 * Builds and runs a chat message composer: a text view in a scroll view, a send button, a state
 * label, and a formatting row of bold, italic and underline toggles, with font size, font and
 * colour controls when fontControls is set, and a smiley pull-down. The text and the typing style
 * live in the _input model, which the view's delegate callbacks keep in step with the view;
 * restyle copies the model's styled runs back into the view. ChatInputModel::enterRule, together
 * with the enterAction setting, decides whether Enter sends, inserts a newline or is left to the
 * view. The owner hears of sends and edits only through its send and changed callbacks. Control
 * actions run through one static action table, and its font actions are refused when the font
 * controls are off.
 */
#include "app/messaging/ChatComposer.h"

#include "app/base/ActionTable.h"
#include "app/base/SettingPath.h"
#include "app/messaging/ChatMessageHTML.h"
#include "app/messaging/ChatSmileys.h"
#include "engine/StartupService.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Image.h"
#include "platform/kit/Button.h"
#include "platform/kit/ButtonCell.h"
#include "platform/kit/ClipView.h"
#include "platform/kit/Menu.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/PopUpButton.h"
#include "platform/kit/ScrollView.h"
#include "platform/kit/TextField.h"
#include "support/Localization.h"

#include <algorithm>
#include <cmath>

namespace {

// The font sizes the A- and A+ buttons can reach; a size outside this range is pulled into it on
// the next step.
constexpr double kSmallestFontSize = 8;
constexpr double kLargestFontSize = 36;
constexpr double kStateRow = 18;

// A control of the formatting row is at least as wide as its title needs ("Colour" with its
// arrow, "A+"), whatever the font and the translation.
void fitTitle(platform::Control& control) {
    // The cell's wanted width is rounded up, and the frame only grows: it never shrinks below the
    // width asked for.
    const double needed = std::ceil(control.cell()->cellSize().width);
    if (needed > control.frame().width()) {
        control.setFrameSize(platform::Size(needed, control.frame().height()));
    }
}

// Every formatting button is 22 points high; a toggling button flips on and off with each click,
// and the toggle actions read that state back as the new style.
std::shared_ptr<platform::Button> formattingButton(double width, std::string title,
                                                   std::string action,
                                                   platform::ActionTarget* target,
                                                   bool toggles = false) {
    auto b = platform::make<platform::Button>(platform::Rect(0, 0, width, 22));
    b->setTitle(std::move(title));
    if (toggles) {
        b->setButtonType(platform::PushOnPushOffButton);
    }
    b->setTarget(target);
    b->setAction(std::move(action));
    fitTitle(*b);
    return b;
}

// A pull-down's entry that sends the pull-down's action itself, with the entry as the sender:
// the choice reaches the target whichever way the menu was used.
void addPullDownEntry(platform::PopUpButton& button, std::string title) {
    // The target and action are copied from the pull-down when the entry is added, so the
    // pull-down's target and action must be set first, as pullDown does before buildControls adds
    // entries.
    button.addItemWithTitle(std::move(title));
    platform::MenuItem* item = button.lastItem();
    item->setTarget(button.target());
    item->setAction(button.action());
}

// A pull-down whose first item is its face; choosing an item sends `action`.
std::shared_ptr<platform::PopUpButton> pullDown(double width, std::string title,
                                                std::shared_ptr<platform::Image> image,
                                                std::string action,
                                                platform::ActionTarget* target) {
    // The true argument makes it a pull-down, whose item 0 is the face and never a choice; the
    // real entries start at index 1.
    auto b = platform::make<platform::PopUpButton>(platform::Rect(0, 0, width, 22), true);
    b->addItemWithTitle(std::move(title));
    b->itemAtIndex(0)->setImage(image);
    b->setTarget(target);
    b->setAction(std::move(action));
    // A pull-down shows only its face: room for the face's title or picture and the arrow.
    platform::ButtonCell face(b->itemAtIndex(0)->title());
    face.setFont(b->cell()->font());
    if (image) {
        face.setImage(image);
    }
    // The width adds 6 points on each side and 18 for the arrow: a face needing 30.2 points gives
    // 31 + 12 + 18 = 61, which fits the 64 asked for, and wider faces widen the control.
    const double needed = std::ceil(face.cellSize().width) + 2 * 6 + 18;
    if (needed > width) {
        b->setFrameSize(platform::Size(needed, b->frame().height()));
    }
    return b;
}

// Read at every key command, so a change of the setting takes effect at the next Enter.
bool enterSends() {
    return SettingPath<bool>("preferences/application/enterAction").read();
}

} // namespace

ChatComposer::ChatComposer(Options options, std::function<void()> send,
                           std::function<void()> changed)
    : _options(options), _send(std::move(send)), _changed(std::move(changed)) {
    // The formatting controls exist before the input view gets this composer as its delegate, so
    // selection callbacks, which set the toggle buttons, always find them.
    buildControls();
    _inputView = platform::make<DragTextView>(platform::Rect(0, 0, 100, 40));
    // The 4-point inset above and below the text, which fitInput counts twice when sizing the
    // view.
    _inputView->setTextContainerInset(platform::Size(0, 4));
    _inputView->setDelegate(this);
    _inputView->setFont(
        platform::Font::fontWithName(_input.style().fontName, _input.style().fontSize));
    _scrollView = platform::make<platform::ScrollView>(platform::Rect(0, 0, 100, 40));
    _scrollView->setHasVerticalScroller(true);
    _scrollView->setDocumentView(_inputView);
    _sendButton = platform::make<platform::Button>(platform::Rect(0, 0, 70, 24));
    // An SMS composer titles the button Send SMS; all others use Send.
    _sendButton->setTitle(_options.sms ? QXLS("msg.smschat.send", "Send SMS")
                                       : QXLS("msg.imchat.send", "Send"));
    _sendButton->setTarget(this);
    _sendButton->setAction("sendUserInput:");
    _stateLabel = platform::TextField::labelWithString("", platform::Rect(0, 0, 100, kStateRow),
                                                       platform::Font::systemFontOfSize(10));
}

ChatComposer::~ChatComposer() {
    // The view and the controls are shared pointers and may live on, so they are detached from the
    // composer: the delegate is cleared, along with the targets of the send button and of every
    // formatting control, pull-downs included.
    _inputView->setDelegate(nullptr);
    _sendButton->setTarget(nullptr);
    for (const auto& view : _formattingControls) {
        if (auto* control = dynamic_cast<platform::Control*>(view.get())) {
            control->setTarget(nullptr);
        }
    }
}

void ChatComposer::buildControls() {
    _boldButton = formattingButton(28, "B", "toggleBold:", this, true);
    _italicButton = formattingButton(28, "I", "toggleItalic:", this, true);
    _underlineButton = formattingButton(28, "U", "toggleUnderline:", this, true);
    _formattingControls = {_boldButton, _italicButton, _underlineButton};
    if (_options.fontControls) {
        _fontButton = pullDown(64, QXLS("msg.imchat.font", "Font"), nullptr, "chooseFont:", this);
        // Entries follow fontNames' order, so entry i+1 is fontNames()[i]; chooseFont: depends on
        // this, as chooseColor: does on colors' order.
        for (const auto& name : fontNames()) {
            addPullDownEntry(*_fontButton, name);
        }
        _colorButton =
            pullDown(64, QXLS("msg.imchat.color", "Colour"), nullptr, "chooseColor:", this);
        for (const auto& [name, color] : colors()) {
            addPullDownEntry(*_colorButton, name);
        }
        _formattingControls.push_back(formattingButton(28, "A-", "smallerFont:", this));
        _formattingControls.push_back(formattingButton(28, "A+", "largerFont:", this));
        _formattingControls.push_back(_fontButton);
        _formattingControls.push_back(_colorButton);
    }
    _smileyButton =
        pullDown(40, "", platform::Image::imageNamed("Emoticon"), "insertSmiley:", this);
    for (const auto& smiley : ChatSmileys::all()) {
        // Each smiley entry carries its code as a string, which insertSmiley: inserts; the face
        // item carries none.
        addPullDownEntry(*_smileyButton, QXLS(smiley.labelKey, smiley.label));
        auto* item = _smileyButton->lastItem();
        item->setImage(platform::Image::imageNamed(smiley.name));
        item->setRepresentedObject(platform::Value(std::string(smiley.code)));
    }
    _formattingControls.push_back(_smileyButton);
}

const std::vector<std::string>& ChatComposer::fontNames() {
    static const std::vector<std::string> names{"Arial",   "Times New Roman", "Courier New",
                                                "Verdana", "Georgia",         "Trebuchet MS"};
    return names;
}

const std::vector<std::pair<std::string, platform::Color>>& ChatComposer::colors() {
    static const std::vector<std::pair<std::string, platform::Color>> colors{
        {QXLS("msg.imchat.color.black", "Black"), platform::Color::blackColor()},
        {QXLS("msg.imchat.color.red", "Red"), platform::Color::redColor()},
        {QXLS("msg.imchat.color.green", "Green"), platform::Color(0, 0.5, 0, 1)},
        {QXLS("msg.imchat.color.blue", "Blue"), platform::Color::blueColor()},
        {QXLS("msg.imchat.color.orange", "Orange"), platform::Color::orangeColor()},
        {QXLS("msg.imchat.color.gray", "Gray"), platform::Color::grayColor()},
    };
    return colors;
}

std::string ChatComposer::charactersLeftText(int left) {
    return platform::formatString(
        QXLS("msg.smschat.messagestatus.remained", "Number of characters remaining: %i"), left);
}

// Counts UTF-8 characters by their lead bytes (any byte not of the form 10xxxxxx) and stops at the
// lead byte of character count+1, so no character is split. For example "héllo" with count 2 gives
// "hé" (3 bytes); count 0 gives an empty string, and a count at or past the length, or a negative
// one, gives the whole text.
std::string ChatComposer::firstCharacters(std::string_view text, int count) {
    std::size_t i = 0;
    for (int n = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == count) {
            break;
        }
    }
    return std::string(text.substr(0, i));
}

// The text.

const platform::AttributedString& ChatComposer::text() {
    // The model is brought up to the view's current string first, so the reference returned
    // matches what is shown.
    _input.synchronize(_inputView->string());
    return _input.text();
}

bool ChatComposer::hasText() const {
    // Reads the model without synchronizing, so it reflects the last synchronize or edit; text
    // that chat_html::trimmed leaves empty counts as none.
    return !chat_html::trimmed(_input.text()).string().empty();
}

void ChatComposer::setStringQuietly(const std::string& text) {
    // While this flag is set, textViewShouldChangeTextInRange does not replay the change into the
    // model; callers update the model themselves, as clear and limitText do.
    _changingInput = true;
    _inputView->setString(text);
    _changingInput = false;
    fitInput();
}

void ChatComposer::clear() {
    setStringQuietly("");
    // The view is emptied quietly, so the model has to be cleared separately.
    _input.clear();
}

void ChatComposer::setTypingStyle(const ChatInputModel::Style& style) {
    // Unlike changeStyle, no range is passed and no restyle follows; the view's font is set
    // directly.
    _input.setStyle(style);
    _inputView->setFont(platform::Font::fontWithName(style.fontName, style.fontSize));
}

void ChatComposer::setStateText(std::string text) {
    _stateLabel->setStringValue(std::move(text));
}

std::string ChatComposer::stateText() const {
    return _stateLabel->stringValue();
}

void ChatComposer::limitText(const std::function<int(std::string_view)>& textLeft, bool cut) {
    // textLeft gives the characters left for a text, so textLeft("") is the whole limit; with a
    // limit of 160 and 170 characters typed, a textLeft returning 0 cuts the text to its first 160
    // characters.
    const int left = textLeft(_inputView->string());
    // Cutting happens only when exactly 0 is reported and cut is asked for.
    if (left == 0 && cut) {
        const auto kept = firstCharacters(_inputView->string(), textLeft(""));
        // Sizes are compared in bytes, and the view is rewritten only when the cut is shorter.
        if (kept.size() < _inputView->string().size()) {
            setStringQuietly(kept);
            _input.synchronize(kept);
        }
    }
    // A negative count leaves the state label as it was.
    if (left >= 0) {
        setStateText(charactersLeftText(left));
    }
}

// Styles.

void ChatComposer::restyle() {
    _inputView->setStyledRuns(_input.text());
}

void ChatComposer::changeStyle(ChatInputModel::Style style) {
    // The style goes to the selected range in the model, then the view is restyled from the model.
    _input.setStyle(style, _inputView->selectedRange());
    restyle();
}

void ChatComposer::setToggle(bool ChatInputModel::Style::*toggle, platform::Button& button,
                             bool on) {
    auto style = _input.style();
    style.*toggle = on;
    button.setState(on ? platform::OnState : platform::OffState);
    changeStyle(std::move(style));
}

void ChatComposer::setBold(bool flag) {
    setToggle(&ChatInputModel::Style::bold, *_boldButton, flag);
}

void ChatComposer::setItalic(bool flag) {
    setToggle(&ChatInputModel::Style::italic, *_italicButton, flag);
}

void ChatComposer::setUnderline(bool flag) {
    setToggle(&ChatInputModel::Style::underline, *_underlineButton, flag);
}

void ChatComposer::changeFontSize(int steps) {
    auto style = _input.style();
    // The size is rounded before stepping and then clamped: 12.4 with +1 gives 13, 36 with +1
    // stays 36, and 7.6 with -1 gives 8.
    style.fontSize =
        std::clamp(std::round(style.fontSize) + steps, kSmallestFontSize, kLargestFontSize);
    changeStyle(std::move(style));
}

void ChatComposer::setFontName(const std::string& name) {
    auto style = _input.style();
    style.fontName = name;
    changeStyle(std::move(style));
}

void ChatComposer::setTextColor(std::optional<platform::Color> color) {
    auto style = _input.style();
    // An empty colour is stored as it is, not replaced by a default.
    style.color = color;
    changeStyle(std::move(style));
}

void ChatComposer::insertSmiley(std::string_view code) {
    _inputView->insertText(code);
}

// The input view.

bool ChatComposer::textViewDoCommandBySelector(platform::TextView& textView,
                                               std::string_view selector) {
    // Only the composer's own input view is handled; commands from any other text view are left to
    // that view.
    if (&textView != _inputView.get()) {
        return false;
    }
    // Returning true tells the view the command was handled; the standard case returns false so
    // the view does its default.
    switch (ChatInputModel::enterRule(selector, enterSends())) {
    case ChatInputModel::Command::send:
        _send();
        return true;
    case ChatInputModel::Command::newline:
        _inputView->insertText("\n");
        return true;
    case ChatInputModel::Command::standard:
        break;
    }
    return false;
}

bool ChatComposer::textViewShouldChangeTextInRange(platform::TextView& textView,
                                                   platform::TextRange range,
                                                   std::string_view replacement) {
    if (&textView == _inputView.get() && !_changingInput) {
        // Each edit is mirrored into the model before the view applies it, except while a quiet
        // change is in progress; every change is allowed.
        _input.replace(range, replacement);
    }
    return true;
}

void ChatComposer::textDidChange(const platform::Notification&) {
    // Synchronize, restyle and fit come first, so the owner's changed callback sees the model and
    // the view in step.
    _input.synchronize(_inputView->string());
    restyle();
    fitInput();
    _changed();
}

void ChatComposer::fitInput() {
    const platform::Size visible = _scrollView->contentSize();
    // Without a visible width there is nothing to fit to.
    if (visible.width <= 0) {
        return;
    }
    if (_inputView->frame().width() != visible.width) {
        _inputView->setFrameSize(platform::Size(visible.width, _inputView->frame().height()));
    }
    // The text's used height plus the inset above and below, rounded up: a used height of 50.3
    // with inset 4 gives 59. The view is never made shorter than the visible area.
    const double textHeight =
        std::ceil(_inputView->usedRect().height() + 2 * _inputView->textContainerInset().height);
    const double height = std::max(visible.height, textHeight);
    if (_inputView->frame().height() != height) {
        _inputView->setFrameSize(platform::Size(visible.width, height));
    }
    // The caret is scrolled into view after any size change.
    platform::scrollRectToVisible(*_inputView, _inputView->insertionPointRect());
}

double ChatComposer::wantedInputHeight() const {
    const double text = std::ceil(_inputView->usedRect().height());
    // The used text height, rounded up and clamped between minimumInputHeight and
    // maximumInputHeight, plus inputMargin, is the height asked for the input area; text taller
    // than that scrolls.
    return std::clamp(text, minimumInputHeight, maximumInputHeight) + inputMargin;
}

void ChatComposer::textViewDidChangeSelection(const platform::Notification&) {
    platform::scrollRectToVisible(*_inputView, _inputView->insertionPointRect());
    // Without styleFollowsCaret, or with no text, the typing style is left as it is.
    if (!_options.styleFollowsCaret || _input.text().empty()) {
        return;
    }
    const auto selection = _inputView->selectedRange();
    // The character before the caret gives the style: a caret at 5 takes the style of index 4, and
    // a caret at 0 that of index 0.
    const std::size_t index = selection.location > 0 ? selection.location - 1 : 0;
    const auto style = _input.styleAt(index);
    // Only bold, italic and underline follow the caret; font, size and colour stay as chosen.
    auto current = _input.style();
    current.bold = style.bold;
    current.italic = style.italic;
    current.underline = style.underline;
    _input.setStyle(current);
    _boldButton->setState(style.bold ? platform::OnState : platform::OffState);
    _italicButton->setState(style.italic ? platform::OnState : platform::OffState);
    _underlineButton->setState(style.underline ? platform::OnState : platform::OffState);
}

// Actions of the controls.

namespace {

// The pull-downs' chosen item (the first is the pull-down's face): the entry itself when it
// sent the action, else the pull-down's selected item; -1 for another sender.
long chosenIndex(platform::Object* sender) {
    auto* pullDown = dynamic_cast<platform::PopUpButton*>(sender);
    platform::MenuItem* entry = dynamic_cast<platform::MenuItem*>(sender);
    if (!entry && pullDown) {
        entry = pullDown->selectedItem();
    }
    // An entry outside any menu falls back to the pull-down's selected index, and to -1 when there
    // is no pull-down.
    return entry && entry->menu() ? entry->menu()->indexOfItem(entry)
           : pullDown             ? pullDown->indexOfSelectedItem()
                                  : -1;
}

bool isFontAction(std::string_view action) {
    return action == "smallerFont:" || action == "largerFont:" || action == "chooseFont:" ||
           action == "chooseColor:";
}

} // namespace

const ActionTable<ChatComposer>& ChatComposer::actions() {
    static const ActionTable<ChatComposer> table{
        {"sendUserInput:", [](ChatComposer& c) { c._send(); }},
        {"toggleBold:",
         [](ChatComposer& c) { c.setBold(c._boldButton->state() == platform::OnState); }},
        {"toggleItalic:",
         [](ChatComposer& c) { c.setItalic(c._italicButton->state() == platform::OnState); }},
        {"toggleUnderline:",
         [](ChatComposer& c) { c.setUnderline(c._underlineButton->state() == platform::OnState); }},
        {"smallerFont:", [](ChatComposer& c) { c.changeFontSize(-1); }},
        {"largerFont:", [](ChatComposer& c) { c.changeFontSize(1); }},
        {"chooseFont:",
         [](ChatComposer& c, platform::Object* sender) {
             const long chosen = chosenIndex(sender);
             // Index 0 is the face, so entries 1 to 6 map to fontNames()[0] to [5]; entry 2 is
             // Times New Roman. The face, or a sender of any other kind, changes nothing.
             if (chosen >= 1 && chosen <= static_cast<long>(fontNames().size())) {
                 c.setFontName(fontNames()[static_cast<std::size_t>(chosen - 1)]);
             }
         }},
        {"chooseColor:",
         [](ChatComposer& c, platform::Object* sender) {
             const long chosen = chosenIndex(sender);
             // The same mapping holds for colours: entry 1 is Black.
             if (chosen >= 1 && chosen <= static_cast<long>(colors().size())) {
                 c.setTextColor(colors()[static_cast<std::size_t>(chosen - 1)].second);
             }
         }},
        {"insertSmiley:",
         [](ChatComposer& c, platform::Object* sender) {
             platform::MenuItem* entry = dynamic_cast<platform::MenuItem*>(sender);
             if (auto* pullDown = dynamic_cast<platform::PopUpButton*>(sender); !entry && pullDown)
                 entry = pullDown->selectedItem();
             // Only entries that carry a code string insert anything, so choosing the face does
             // nothing.
             if (entry && entry->representedObject().isString())
                 c.insertSmiley(*entry->representedObject().string());
         }},
    };
    return table;
}

// The font actions are answered only where the composer shows its font controls.
bool ChatComposer::respondsToAction(std::string_view action) const {
    return actions().responds(action) && (_options.fontControls || !isFontAction(action));
}

bool ChatComposer::tryToPerform(std::string_view action, platform::Object* sender) {
    // The check runs before the table, so a font action sent while the font controls are off is
    // refused even though the table holds a row for it.
    return respondsToAction(action) && actions().perform(*this, action, sender);
}
