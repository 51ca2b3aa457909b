#pragma once

#include "platform/kit/TextField.h"

// Whether `view` is a label: a text field that can be neither edited nor selected. A call's
// panel and the second call's strip stand for their labels: the clicks that land on a label
// (a right-click that opens the menu) are theirs.
inline bool isPlainLabel(const platform::View* view) {
    const auto* field = dynamic_cast<const platform::TextField*>(view);
    return field && !field->isEditable() && !field->isSelectable();
}
