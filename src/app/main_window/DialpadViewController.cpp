/*
 * Builds the twelve-key pad and links it to the engine's dialpad model. Each key is a button made
 * in the order of kCodes, styled and labelled from the brand's "Dialpad" section, then placed in a
 * 3 x 4 grid centred in a container view. A press or release reaches the model as the character
 * code found from the button's index in _buttons. The model's property change then picks the one
 * key to highlight. The model is created only after the keys exist, and on destruction every
 * delegate link back to this controller is cut first.
 */
#include "app/main_window/DialpadViewController.h"

#include "app/base/Hub.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/kit/View.h"
#include "support/BrandText.h"

#include <algorithm>

namespace {

// The order of _buttons: the key at index i has the code kCodes[i], and keyFor and keyCodeOf
// translate between the two through this string, so '0' is the button at index 10.
constexpr std::string_view kCodes = "123456789*0#";
// The most room between two keys, in points.
constexpr double kMostButtonSpace = 200;
// Corner keys carry the shapes of their corner: 1 top-left, 2 top-right, 3 bottom-right,
// 4 bottom-left.
int tagOf(char code) {
    // The result is both the button's tag and the index into the constructor's shape names. For
    // example, '#' gives 3, which selects "bottomRightButtonShape", and every key that is not a
    // corner gives 0, the middle shape.
    switch (code) {
    case '1':
        return 1;
    case '3':
        return 2;
    case '#':
        return 3;
    case '*':
        return 4;
    default:
        return 0;
    }
}

// Both the constructor and layoutKeys read the brand's "Dialpad" section again through this call
// on each use.
const platform::Value& brandSection() {
    static const platform::Value empty;
    return hub::brand()["Dialpad"];
}

} // namespace

DialpadViewController::DialpadViewController() {
    // The pad starts at 240 x 190, only its width follows the window, and layoutKeys may enlarge
    // it to fit the grid.
    _view = std::make_shared<platform::View>(platform::Rect(0, 0, 240, 190));
    _view->setAutoresizingMask(platform::ViewWidthSizable);
    // This frame is only a starting value; layoutKeys replaces it with the size and centred
    // position of the grid.
    _keys = std::make_shared<platform::View>(platform::Rect(0, 0, 200, 180));
    // The grid stays in the middle however wide the window makes the pad.
    _keys->setAutoresizingMask(platform::ViewMinXMargin | platform::ViewMaxXMargin);
    _view->addSubview(_keys);
    const platform::Value& brand = brandSection();
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        const char code = kCodes[i];
        // Every key is made 60 x 40, and layoutKeys takes the size of the '0' key as the size of
        // all twelve.
        auto button = platform::make<QXImageButton>(platform::Rect(0, 0, 60, 40));
        button->setTitle(std::string(1, code));
        button->setTag(tagOf(code));
        // 1. The brand's look, then the shape of the key's place.
        for (const char* key : {"buttonGeometry", "buttonGradients", "buttonBorderColors"})
            if (const auto* text = brand[key].string())
                button->setProperties(*text);
        static constexpr const char* shapes[] = {"middleButtonShape", "topLeftButtonShape",
                                                 "topRightButtonShape", "bottomRightButtonShape",
                                                 "bottomLeftButtonShape"};
        if (const platform::Value& shape = brand[shapes[tagOf(code)]]; shape.isArray())
            button->setShape(shape);
        // The key springs back when released instead of staying down like a toggle.
        button->setButtonToggles(false);
        button->setDelegate(this);
        // 2. The brand's label for the key's title.
        if (const auto* label = brand["labels"][std::string(1, code)].string())
            button->setAttributedTitle(labelFromBrandText(*label));
        _keys->addSubview(button);
        // The button is stored at the same index its code has in kCodes.
        _buttons[i] = button;
    }
    // The layout reads and moves all twelve buttons, so it has to run after the loop has made
    // every one of them.
    layoutKeys();
    // 4. The model, once the keys are in place.
    _model = OVDialpadModel::create();
    _model->setDelegate(this);
}

DialpadViewController::~DialpadViewController() {
    // The model and the keys must stop calling back before the controller goes away.
    _model->removeDelegate(this);
    for (const auto& button : _buttons)
        button->setDelegate(nullptr);
}

// The label is built in two passes: the escapes are read first, then the braces pick the style of
// each character. For example, "2{ABC}" becomes "2" in black Verdana 17 followed by "ABC" in grey
// Verdana 11. Braces do not nest, so any "}" returns to the large style, and an unmatched "{"
// makes the rest of the label small.
platform::AttributedString DialpadViewController::labelFromBrandText(const std::string& text) {
    std::string unescaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash followed by anything other than t or n, or a backslash at the very end, is
        // kept as it is.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'n')) {
            unescaped += text[i + 1] == 't' ? '\t' : '\n';
            ++i;
        } else {
            unescaped += text[i];
        }
    }
    platform::TextAttributes large;
    large.font = platform::Font::fontWithName("Verdana", 17);
    large.foregroundColor = platform::Color(0, 0, 0, 1);
    platform::TextAttributes small;
    small.font = platform::Font::fontWithName("Verdana", 11);
    small.foregroundColor = platform::Color(0.33, 0.33, 0.33, 1);
    platform::AttributedString label;
    bool inBraces = false;
    for (char c : unescaped) {
        if (c == '{') {
            inBraces = true;
            continue;
        }
        if (c == '}') {
            inBraces = false;
            continue;
        }
        // Each character becomes its own run in the current style, and the braces themselves are
        // never appended.
        label.appendAttributedString(
            platform::AttributedString(std::string(1, c), inBraces ? small : large));
    }
    return label;
}

void DialpadViewController::layoutKeys() {
    const platform::Value& brand = brandSection();
    // These are the horizontal and vertical gaps between keys read from the brand. For example,
    // with 60 x 40 keys, h = 10 and v = 5, the grid is 3*60 + 2*10 = 200 wide and 4*40 + 3*5 = 175
    // high. Inside the 240 x 190 pad it is then placed at (20, 7.5).
    const double h = brandNumber(brand, "horizontalButtonSpace", 0, 0, kMostButtonSpace);
    const double v = brandNumber(brand, "verticalButtonSpace", 0, 0, kMostButtonSpace);
    const auto size = _buttons[kCodes.find('0')]->frame().size;
    const double w = 3 * size.width + 2 * h;
    const double ht = 4 * size.height + 3 * v;
    // The container's superview keeps its origin and grows to hold the grid; the grid is
    // centred in it.
    auto frame = _view->frame();
    frame.size.width = std::max(frame.size.width, w);
    frame.size.height = std::max(frame.size.height, ht);
    _view->setFrame(frame);
    _keys->setFrame(
        platform::Rect((frame.size.width - w) / 2, (frame.size.height - ht) / 2, w, ht));
    // Rows from the bottom: "*0#", "789", "456", "123".
    static constexpr std::string_view rows[] = {"*0#", "789", "456", "123"};
    // With the same numbers, the '5' key is in row 2, column 1, at (1*70, 2*45) = (70, 90) inside
    // the grid.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column) {
            auto* key = keyFor(rows[row][static_cast<std::size_t>(column)]);
            key->setFrame(platform::Rect(column * (size.width + h), row * (size.height + v),
                                         size.width, size.height));
        }
}

QXImageButton* DialpadViewController::keyFor(char code) const {
    const auto at = kCodes.find(code);
    // A code that is not on the pad gives nullptr.
    return at == std::string_view::npos ? nullptr : _buttons[at].get();
}

int DialpadViewController::keyCodeOf(const QXImageButton& button) const {
    // This is a linear search over the twelve buttons. The 0 it returns for a foreign button is
    // what the press and release handlers treat as "not a key".
    for (std::size_t i = 0; i < _buttons.size(); ++i)
        if (_buttons[i].get() == &button)
            return kCodes[i];
    return 0;
}

void DialpadViewController::buttonWasPressed(QXImageButton& button) {
    if (const int code = keyCodeOf(button)) {
        // The flag is set on press, so a key that is pressed counts as typing even if it is never
        // released.
        _typedLast = true;
        _model->keyIsPressed(code);
    }
}

void DialpadViewController::buttonWasReleased(QXImageButton& button, bool /*sendAction*/) {
    if (const int code = keyCodeOf(button))
        _model->keyIsReleased(code);
}

// The property name is ignored. Any change clears all twelve highlights and re-reads the pressed
// key, so at most one key is lit. A value outside 1..255, such as 0, leaves all of them off.
void DialpadViewController::ovmdDialpadPropertyChanged(const std::string& /*propertyName*/) {
    const int pressed = _model->getPressedKey();
    for (const auto& button : _buttons)
        button->highlight(false);
    if (pressed > 0 && pressed < 256)
        if (auto* key = keyFor(static_cast<char>(pressed)))
            key->highlight(true);
}
