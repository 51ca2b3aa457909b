/*
 * Draws a horizontal level bar: a light track, a green fill from the left sized by the value's
 * share of the range, and a grey outline. Setting the minimum or maximum clamps the stored value
 * again. A redraw is requested only when the clamped value actually changes.
 */
#include "app/base/Indicators.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>

using platform::Color;
using platform::Rect;

void LevelIndicator::setMinValue(double value) {
    _minValue = value;
    // Runs the current value through the clamp again so that it falls inside the new range.
    setDoubleValue(_value);
}

void LevelIndicator::setMaxValue(double value) {
    _maxValue = value;
    setDoubleValue(_value);
}

void LevelIndicator::setDoubleValue(double value) {
    // The upper bound max(min, max) keeps std::clamp's bounds in order when the maximum is set
    // below the minimum; the value then pins to the minimum. Example: range 0 to 1 with 1.5 stores
    // 1.
    const double clamped = std::clamp(value, _minValue, std::max(_minValue, _maxValue));
    if (clamped == _value)
        return;
    _value = clamped;
    setNeedsDisplay(true);
}

double LevelIndicator::fraction() const {
    const double range = _maxValue - _minValue;
    // A zero or negative range gives 0 instead of a division by zero. Example: range 0 to 10 with
    // value 2.5 gives 0.25.
    return range > 0 ? (_value - _minValue) / range : 0.0;
}

void LevelIndicator::drawRect(const Rect& /*dirtyRect*/) {
    platform::GraphicsContext* context = platform::GraphicsContext::currentContext();
    if (!context)
        return;
    const Rect track = bounds().insetBy(0.5, 0.5);
    context->setFillColor(Color(0.92, 0.92, 0.92, 1));
    context->fillRect(track);
    Rect filled = track;
    // The fill width is the track width times the fraction. Example: a 99-wide track at 0.25 fills
    // 24.75.
    filled.size.width = track.width() * fraction();
    context->setFillColor(Color(0.30, 0.62, 0.27, 1));
    context->fillRect(filled);
    context->setStrokeColor(Color(0.55, 0.55, 0.55, 1));
    platform::BezierPath::strokeRect(track);
}
