#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/kit/Button.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"

#include <memory>
#include <string>

// A label of a window built in code: no text yet, the system font of `size`, bold or not,
// resizing with its superview as `mask` says.
inline std::shared_ptr<platform::TextField>
plainLabel(const platform::Rect& frame, double size = 11, bool bold = false,
          platform::AutoresizingMask mask = platform::ViewNotSizable) {
    auto field = platform::TextField::labelWithString(
        {}, frame,
        bold ? platform::Font::boldSystemFontOfSize(size) : platform::Font::systemFontOfSize(size));
    if (mask != platform::ViewNotSizable)
        field->setAutoresizingMask(mask);
    return field;
}

// The red "REC" label a call's panel shows while the call is recorded.
inline std::shared_ptr<platform::TextField> recordingLabel(const platform::Rect& frame) {
    auto field = plainLabel(frame, 9, true);
    field->setStringValue("REC");
    field->setTextColor(platform::Color(0.8, 0.1, 0.1, 1));
    return field;
}

// A text field of a window built in code: editable (selectable, bezeled, on its background) or
// plain text that cannot be changed.
inline std::shared_ptr<platform::TextField> textField(const platform::Rect& frame, bool editable) {
    auto field = platform::make<platform::TextField>(frame);
    field->setEditable(editable);
    field->setSelectable(editable);
    field->setBezeled(editable);
    field->setDrawsBackground(editable);
    return field;
}

// A push button of a window built in code, sending `action` to `target`.
inline std::shared_ptr<platform::Button> pushButton(const platform::Rect& frame, std::string title,
                                                   std::string action,
                                                   platform::ActionTarget* target) {
    return platform::Button::buttonWithTitle(std::move(title), target, std::move(action), frame);
}
