/*
 * Masks a password field in both of its drawing paths. While the field is idle, its cell draws a
 * bullet string of the same character count. While it is being edited, the window uses a
 * SecureFieldEditor, which keeps the real text but draws the bullets, selection and caret itself.
 * The editor also swallows copy and cut, from menus and shortcuts alike.
 */
#include "app/base/SecureTextField.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/kit/Event.h"
#include "platform/kit/MenuItem.h"
#include "platform/kit/Window.h"

#include <cmath>

using platform::Rect;

namespace {

constexpr std::string_view kBullet = "\u2022";

std::size_t characterCount(std::string_view text) {
    // Counts steps of platform::characterEnd rather than bytes, so bullets follow characters, not
    // UTF-8 bytes.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i = platform::characterEnd(text, i))
        ++count;
    return count;
}

} // namespace

SecureTextField::SecureTextField(const Rect& frame) : TextField(frame) {
    auto cell = std::make_shared<SecureTextFieldCell>();
    cell->setEditable(true);
    cell->setSelectable(true);
    cell->setBezeled(true);
    cell->setDrawsBackground(true);
    setCell(std::move(cell));
}

std::shared_ptr<platform::View> SecureTextField::makeOwnFieldEditor() const {
    return std::make_shared<SecureFieldEditor>();
}

std::string SecureTextField::bulletsFor(std::string_view text) {
    std::string bullets;
    const std::size_t count = characterCount(text);
    // Example: three characters give three bullets of three UTF-8 bytes each, so nine bytes are
    // reserved.
    bullets.reserve(count * kBullet.size());
    for (std::size_t i = 0; i < count; ++i)
        bullets += kBullet;
    return bullets;
}

std::shared_ptr<platform::Cell> SecureTextFieldCell::copy() const {
    return std::make_shared<SecureTextFieldCell>(*this);
}

void SecureTextFieldCell::drawInteriorWithFrame(const Rect& cellFrame,
                                                platform::View* controlView) {
    // Drawing goes through a plain TextFieldCell copy holding the bullets, so this cell's own
    // string value is left untouched.
    platform::TextFieldCell masked(*this);
    // The copy must not ask the field to redraw: it is drawing already.
    masked.setControlView(nullptr);
    masked.setStringValue(SecureTextField::bulletsFor(stringValue()));
    masked.drawInteriorWithFrame(cellFrame, controlView);
}

SecureFieldEditor::SecureFieldEditor() {
    setFieldEditor(true);
    setAllowsUndo(false);
}

void SecureFieldEditor::drawRect(const Rect& /*dirtyRect*/) {
    platform::GraphicsContext* context = platform::GraphicsContext::currentContext();
    if (!context)
        return;
    if (drawsBackground()) {
        context->setFillColor(backgroundColor());
        context->fillRect(bounds());
    }
    const std::string& text = string();
    const platform::TextAttributes attributes{.font = font(), .foregroundColor = textColor()};
    const platform::Size inset = textContainerInset();
    // Everything is laid out on one line starting at the inset, and positions come from measured
    // widths of bullet prefixes, never from the real text.
    const double lineHeight = std::ceil(font().defaultLineHeightForFont());
    // byteEnd is a byte offset into the real text, and the prefix is turned into bullets before
    // measuring, so widths match what is drawn. Example: text "abc" with a selection at 1 of
    // length 1 fills from the width of one bullet to that of two.
    auto widthOf = [&](std::size_t byteEnd) {
        return platform::sizeWithAttributes(SecureTextField::bulletsFor(text.substr(0, byteEnd)),
                                            attributes)
            .width;
    };

    const platform::TextRange selection = selectedRange();
    const bool focused = window() && window()->firstResponder() == this;
    if (selection.length > 0) {
        const double start = widthOf(selection.location);
        const double end = widthOf(selection.end());
        context->setFillColor(focused ? selectedTextBackgroundColor()
                                      : platform::Color::secondarySelectedControlColor());
        context->fillRect({inset.width + start, inset.height, end - start, lineHeight});
    }
    platform::drawAtPoint(SecureTextField::bulletsFor(text), {inset.width, inset.height},
                          attributes);
    // The 1-point caret is drawn only in a focused, editable editor with nothing selected.
    if (focused && selection.length == 0 && isEditable()) {
        context->setFillColor(insertionPointColor());
        context->fillRect({inset.width + widthOf(selection.location), inset.height, 1, lineHeight});
    }
}

void SecureFieldEditor::copy(platform::Object* /*sender*/) {}

void SecureFieldEditor::cut(platform::Object* /*sender*/) {}

bool SecureFieldEditor::performKeyEquivalent(const platform::Event& event) {
    // Copy and cut are swallowed here so that the standard shortcuts cannot reach the
    // pasteboard; the rest of the editing shortcuts work as in any field.
    const std::string key = event.charactersIgnoringModifiers();
    // The shortcut is claimed (true) only while this editor has focus; otherwise false is
    // returned, and the key is not passed to TextView either.
    if ((event.modifierFlags() & (platform::CommandKeyMask | platform::ControlKeyMask)) &&
        (key == "c" || key == "x"))
        return window() && window()->firstResponder() == this;
    return TextView::performKeyEquivalent(event);
}

std::optional<bool> SecureFieldEditor::validateMenuItem(platform::MenuItem& item) {
    // Disables the Copy and Cut menu items, in keeping with the empty copy and cut overrides.
    if (item.action() == "copy:" || item.action() == "cut:")
        return false;
    return TextView::validateMenuItem(item);
}
