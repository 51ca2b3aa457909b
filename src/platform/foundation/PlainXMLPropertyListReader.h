#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string_view>

namespace platform {

// Reads, without the general XML property-list reader, the plain lists this program ships and
// writes: an optional XML declaration and document type, then one dictionary or array made of
// dictionaries, arrays, keys, strings, decimal integers, decimal reals and booleans, with no
// comment, section, carriage return or NUL anywhere and no entity but the five named ones. Nullopt for any other text, which
// the general reader then reads (and whose errors it reports); what it answers is what the
// general reader would answer. Containers nested deeper than `maxDepth` are left to it too.
std::optional<Value> readPlainXMLPropertyList(std::string_view text, int maxDepth);

} // namespace platform
