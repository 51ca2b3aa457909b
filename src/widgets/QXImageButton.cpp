/*
 * Builds a mouse-tracked image button whose look comes from a lowercased property string, parsed
 * into the cell's margins, border, and per-state colours, image fractions and gradients.
 * setProperties finds each key by text search; getParameters cuts the text up to the next "]" at
 * commas, and numbersOf turns each part into a float. A press installs a temporary tracking area,
 * so dragging out and back in toggles the highlight and tells the delegate. mouseUp removes that
 * area and, for a release inside an enabled button, advances the state and sends the action. A
 * button with a menu and no action pops the menu up instead.
 */
#include "widgets/QXImageButton.h"

#include "platform/foundation/Format.h"
#include "platform/kit/Control.h"
#include "platform/kit/Menu.h"
#include "platform/kit/View.h"
#include "platform/kit/Window.h"
#include "support/BrandText.h"
#include "support/ConvertObjectIntoSubclass.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <utility>

using platform::Color;
using platform::Rect;

namespace {

// Lowercases byte by byte, going through unsigned char so that bytes above 127 never reach tolower
// as negative values.
std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The numbers of a numeric item, or nothing when the item is missing, has no "]", holds
// another count of values, or a value beyond the float range (which no frame, colour or
// width can use).
std::optional<std::vector<float>> numbersOf(const std::string& text, std::string_view key,
                                            std::size_t count) {
    // Only the first occurrence is read, and the parameters start right after the key's "[".
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    // For "size[40,30]inset[…" the key is found at 0, so parsing starts at "40,30]…" and yields
    // {"40", "30"}.
    const auto parts = QXImageButton::getParameters(std::string_view(text).substr(at + key.size()));
    if (!parts || parts->size() != count)
        return std::nullopt;
    std::vector<float> values;
    for (const std::string& part : *parts) {
        // A number no frame, width or colour can take refuses the whole item.
        const double value = platform::leadingDouble(part);
        // isfinite is needed as well as the bound, because NaN compares false against
        // kMostBrandNumber and would otherwise pass.
        if (!std::isfinite(value) || std::abs(value) > kMostBrandNumber)
            return std::nullopt;
        values.push_back(static_cast<float>(value));
    }
    return values;
}

std::optional<std::string> gradientTextOf(const std::string& text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    // Not split at commas, since a gradient text holds commas of its own; it ends at the first
    // "]".
    return QXImageButton::getParamString(std::string_view(text).substr(at + key.size()));
}

// Red, green, blue and alpha in that order; every caller passes exactly four values.
Color colorOf(const std::vector<float>& v) {
    return Color::colorWithCalibratedRed(v[0], v[1], v[2], v[3]);
}

} // namespace

QXImageButton::QXImageButton(const Rect& frame) : Button(frame) {
    // The cell is already of the image type, so initialize finds nothing to convert.
    setCell(platform::make<QXImageButtonCell>());
    QXImageButton::initialize();
}

std::shared_ptr<QXImageButton>
QXImageButton::initWithCoder(const Rect& frame, std::shared_ptr<platform::Cell> decodedCell) {
    auto button = std::make_shared<QXImageButton>(frame);
    // A decoded cell replaces the constructor's one. initialize then runs a second time so that a
    // plain decoded cell gets converted.
    if (decodedCell)
        button->setCell(std::move(decodedCell));
    button->initialize();
    return button;
}

void QXImageButton::initialize() {
    Button::initialize();
    if (!imageCell()) {
        // The key equivalent is read before the conversion and set on the converted cell, so it
        // carries over.
        const std::string key = cell()->keyEquivalent();
        if (auto converted = ConvertCellOfControl<QXImageButtonCell, platform::ButtonCell>(*this))
            converted->setKeyEquivalent(key);
    }
    setBordered(true);
    setBezelStyle(platform::BezelStyle::RegularSquare);
    _buttonToggles = true;
    // Drops any press area left over from an earlier initialize.
    removePressTracking();
    _delegate = nullptr;
}

QXImageButtonCell* QXImageButton::imageCell() const {
    return dynamic_cast<QXImageButtonCell*>(cell());
}

std::optional<std::string> QXImageButton::getParamString(std::string_view text) {
    // "40,30]inset[" gives "40,30"; text with no "]" gives nothing.
    const std::size_t end = text.find(']');
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(0, end));
}

std::optional<std::vector<std::string>> QXImageButton::getParameters(std::string_view text) {
    const auto param = getParamString(text);
    if (!param)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string_view rest = *param;
    // Empty text still yields one empty part. "1,,2" yields three parts with an empty middle one,
    // and a trailing comma yields a trailing empty part, so "size[]" fails the count of two.
    for (;;) {
        const std::size_t comma = rest.find(',');
        parts.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return parts;
}

void QXImageButton::setProperties(std::string_view properties) {
    // Keys match in any case; gradient texts are lowercased along with them.
    const std::string text = lowercased(properties);
    QXImageButtonCell* c = imageCell();

    // Each key in this order, at its first occurrence only.
    if (auto v = numbersOf(text, "size[", 2); v && (*v)[0] >= 0 && (*v)[1] >= 0)
        setFrameSize(platform::Size((*v)[0], (*v)[1]));
    // Without an image cell only the size applies, and a negative width or height refuses the size
    // item.
    if (c) {
        if (auto v = numbersOf(text, "inset[", 4))
            c->setMargins(QXMargin{(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
        if (auto v = numbersOf(text, "border[", 1))
            c->setBorderWidth((*v)[0]);

        using ColorSetter = void (QXImageButtonCell::*)(const Color&);
        // Each state's key is looked up on its own, so a missing one keeps that state's earlier
        // colour.
        const std::pair<std::string_view, ColorSetter> borderColors[] = {
            {"disabledbordercolor[", &QXImageButtonCell::setDsBorderColor},
            {"onstatebordercolor[", &QXImageButtonCell::setOsBorderColor},
            {"offstatebordercolor[", &QXImageButtonCell::setFsBorderColor},
            {"pressedstatebordercolor[", &QXImageButtonCell::setPsBorderColor},
            {"hoverstatebordercolor[", &QXImageButtonCell::setHsBorderColor},
        };
        for (const auto& [key, setter] : borderColors)
            if (auto v = numbersOf(text, key, 4))
                (c->*setter)(colorOf(*v));

        using FractionSetter = void (QXImageButtonCell::*)(float);
        const std::pair<std::string_view, FractionSetter> fractions[] = {
            {"disabledimagefraction[", &QXImageButtonCell::setDsFraction},
            {"onstateimagefraction[", &QXImageButtonCell::setOsFraction},
            {"offstateimagefraction[", &QXImageButtonCell::setFsFraction},
            {"pressedstateimagefraction[", &QXImageButtonCell::setPsFraction},
            {"hoverstateimagefraction[", &QXImageButtonCell::setHsFraction},
        };
        for (const auto& [key, setter] : fractions)
            if (auto v = numbersOf(text, key, 1))
                (c->*setter)((*v)[0]);

        using GradientSetter = void (QXImageButtonCell::*)(std::shared_ptr<QXGradient>);
        // Gradient texts are handed to gradientFromString unparsed.
        const std::pair<std::string_view, GradientSetter> gradients[] = {
            {"disabledgradient[", &QXImageButtonCell::setDsGradient},
            {"onstategradient[", &QXImageButtonCell::setOsGradient},
            {"offstategradient[", &QXImageButtonCell::setFsGradient},
            {"pressedstategradient[", &QXImageButtonCell::setPsGradient},
            {"hoverstategradient[", &QXImageButtonCell::setHsGradient},
        };
        // A text that is no gradient leaves that state's face unfilled.
        for (const auto& [key, setter] : gradients)
            if (auto g = gradientTextOf(text, key))
                (c->*setter)(QXGradient::gradientFromString(std::string_view(*g)));

        if (auto v = numbersOf(text, "badgecolor[", 4))
            c->setBadgeColor(colorOf(*v));
    }
    // Redraws even when no item matched.
    setNeedsDisplay(true);
}

void QXImageButton::setShape(const platform::Value& commands) {
    if (QXImageButtonCell* c = imageCell())
        c->setShape(std::make_shared<QXOutlinePath>(QXOutlinePath::initFromArray(commands)));
    setNeedsDisplay(true);
}

void QXImageButton::setBadgeShape(const platform::Value& commands) {
    if (QXImageButtonCell* c = imageCell())
        c->setBadgeShape(std::make_shared<QXOutlinePath>(QXOutlinePath::initFromArray(commands)));
    setNeedsDisplay(true);
}

void QXImageButton::setBadgeText(platform::AttributedString text) {
    // The same text returns without a redraw. Without an image cell the text is dropped, but a
    // redraw is still asked for.
    if (QXImageButtonCell* c = imageCell(); c && c->badgeText() == text)
        return;
    if (QXImageButtonCell* c = imageCell())
        c->setBadgeText(std::move(text));
    setNeedsDisplay(true);
}

void QXImageButton::removePressTracking() {
    // Removed from the view before the pointer is released, so no stale area keeps sending enter
    // and exit events.
    if (_tracking) {
        removeTrackingArea(_tracking.get());
        _tracking.reset();
    }
}

void QXImageButton::mouseDown(const platform::Event& /*event*/) {
    // A disabled button ignores the press entirely and sends no delegate message.
    if (!isEnabled())
        return;
    auto keep = weak_from_this().lock();
    // A button with a menu and no action of its own drops the menu below it, pressed while
    // the menu is up.
    if (const std::shared_ptr<platform::Menu> dropped = menu();
        dropped && action().empty() && !(window() && window()->attachedSheet())) {
        highlight(true);
        const Rect b = bounds();
        // For this class isFlipped answers true, so the point is the bottom-left corner: bounds of
        // 40 by 30 give (0, 30).
        dropped->popUpMenuPositioningItem(nullptr, {b.minX(), isFlipped() ? b.maxY() : b.minY()},
                                          this);
        highlight(false);
        return;
    }
    highlight(true);
    removePressTracking();
    // Local coordinates. AssumeInside makes the first drag outward report an exit, and
    // EnabledDuringMouseDrag delivers enter and exit while the button is held.
    _tracking = std::make_shared<platform::TrackingArea>(
        Rect(0, 0, frame().width(), frame().height()),
        platform::TrackingMouseEnteredAndExited | platform::TrackingActiveAlways |
            platform::TrackingEnabledDuringMouseDrag | platform::TrackingAssumeInside,
        this);
    addTrackingArea(_tracking);
    if (_delegate)
        _delegate->buttonWasPressed(*this);
}

void QXImageButton::mouseEntered(const platform::Event& event) {
    // Events from other tracking areas keep the plain button's handling.
    if (!_tracking || event.trackingArea() != _tracking.get()) {
        Button::mouseEntered(event);
        return;
    }
    // Dragging back in highlights again and reports another press, so one click can give the
    // delegate several presses.
    highlight(true);
    if (_delegate)
        _delegate->buttonWasPressed(*this);
}

void QXImageButton::mouseExited(const platform::Event& event) {
    if (!_tracking || event.trackingArea() != _tracking.get()) {
        Button::mouseExited(event);
        return;
    }
    // Leaving the button reports a release that sent nothing.
    highlight(false);
    if (_delegate)
        _delegate->buttonWasReleased(*this, false);
}

void QXImageButton::mouseUp(const platform::Event& event) {
    auto keep = weak_from_this().lock();
    highlight(false);
    removePressTracking();
    // A half-open test: with a width of 40, x = 39.5 is inside and x = 40 is outside.
    const platform::Point p = platform::pointInView(event, *this);
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < frame().width() && p.y < frame().height();
    bool sent = false;
    if (inside && isEnabled()) {
        // Toggling goes off, on (and mixed when allowed) whatever the platform button type.
        if (_buttonToggles)
            setState(cell()->platform::Cell::nextState());
        // To the target alone: without one nothing is delivered, yet the action counts as sent.
        if (target())
            sendAction(action(), target());
        sent = true;
    }
    // Called on every release, so dragging out and releasing outside gives the delegate
    // buttonWasReleased twice, both times with false.
    if (_delegate)
        _delegate->buttonWasReleased(*this, sent);
}
