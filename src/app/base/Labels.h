#pragma once

#include "platform/graphics/Font.h"
#include "platform/kit/TextField.h"
#include "platform/kit/View.h"

#include <memory>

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
