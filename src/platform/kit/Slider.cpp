/*
 * A horizontal slider: a value held between the minimum and maximum, a round knob whose place
 * along the bounds shows it, and presses or drags that set the value from the pointer's x and send
 * the action. knobRect maps value to position, and trackTo maps position back to value.
 */
#include "platform/kit/Slider.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/kit/Event.h"

#include <algorithm>

namespace platform {

Slider::Slider(const Rect& frame) : Control(frame) {
    setContinuous(true);
}

void Slider::setMinValue(double value) {
    minValue_ = value;
    setObjectValue(Value(value_));
}

void Slider::setMaxValue(double value) {
    maxValue_ = value;
    setObjectValue(Value(value_));
}

// A non-number resets to the minimum. The range is taken in either order, so min 10 and max 0
// still clamp to 0...10. An unchanged value asks for no redraw.
void Slider::setObjectValue(Value value) {
    const double wanted = value.isNumber() ? value.doubleValue() : minValue_;
    const double clamped =
        std::clamp(wanted, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
    if (clamped == value_)
        return;
    value_ = clamped;
    setNeedsDisplay(true);
}

// The knob is a square at most 12 points high, centred vertically; its left edge slides over the
// width less one knob. For bounds 112 wide, range 0...100 and value 25: side 12, x = minX + 0.25 ×
// 100 = minX + 25.
Rect Slider::knobRect() const {
    const Rect b = bounds();
    const double side = std::min(b.height(), 12.0);
    const double span = maxValue_ > minValue_ ? (value_ - minValue_) / (maxValue_ - minValue_) : 0;
    const double x = b.minX() + span * std::max(0.0, b.width() - side);
    return Rect(x, b.midY() - side / 2, side, side);
}

void Slider::drawRect(const Rect& /*dirtyRect*/) {
    const Rect b = bounds();
    const Rect knob = knobRect();
    // The track is inset half a knob at each end, so the knob's centre runs exactly along it and
    // the filled part ends at that centre.
    const Rect track(b.minX() + knob.width() / 2, b.midY() - 1.5, b.width() - knob.width(), 3);
    Color::colorWithCalibratedWhite(0.55, 1).setFill();
    BezierPath::bezierPathWithRoundedRect(track, 1.5, 1.5).fill();
    const Rect filled(track.minX(), track.minY(), knob.midX() - track.minX(), track.height());
    (isEnabled() ? Color::colorWithCalibratedRed(0.25, 0.45, 0.80, 1)
                 : Color::colorWithCalibratedWhite(0.70, 1))
        .setFill();
    BezierPath::bezierPathWithRoundedRect(filled, 1.5, 1.5).fill();
    BezierPath knobPath = BezierPath::bezierPathWithOvalInRect(knob.insetBy(0.5, 0.5));
    Color::colorWithCalibratedWhite(isEnabled() ? 0.98 : 0.85, 1).setFill();
    knobPath.fill();
    Color::colorWithCalibratedWhite(0.45, 1).setStroke();
    knobPath.stroke();
}

// The inverse of knobRect: pointer x 56 in bounds 112 wide gives (56 − 6) / 100 = 0.5, which is
// value 50 for 0...100. The one-point floor on the travel keeps a slider no wider than its knob
// from dividing by zero.
void Slider::trackTo(const Event& event) {
    const Point point = convertPointFromView(event.locationInWindow(), nullptr);
    const Rect b = bounds();
    const double side = knobRect().width();
    const double usable = std::max(1.0, b.width() - side);
    const double share = std::clamp((point.x - b.minX() - side / 2) / usable, 0.0, 1.0);
    setObjectValue(Value(minValue_ + share * (maxValue_ - minValue_)));
    sendAction(action(), target());
}

void Slider::mouseDown(const Event& event) {
    if (isEnabled())
        trackTo(event);
}

void Slider::mouseDragged(const Event& event) {
    if (isEnabled())
        trackTo(event);
}

// Nothing is left to finish: each press and drag already set the value and sent the action.
void Slider::mouseUp(const Event& /*event*/) {}

} // namespace platform
