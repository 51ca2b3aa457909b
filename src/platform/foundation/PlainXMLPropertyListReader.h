#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string_view>

namespace platform {

// Reads, without the general XML property-list reader, the plain lists this program ships and
// writes: an optional XML declaration and document type, then one dictionary or array made of
// dictionaries, arrays, keys, strings, decimal integers, decimal reals, booleans and dates in
// the form propertyListDateText writes, with no
// comment, section, carriage return or NUL anywhere and no entity but the five named ones. Nullopt for any other text, which
// the general reader then reads (and whose errors it reports); what it answers is what the
// general reader would answer. Containers nested deeper than `maxDepth` are left to it too.
std::optional<Value> readPlainXMLPropertyList(std::string_view text, int maxDepth);

// A date as an XML property list holds it: "2001-01-01T00:00:00Z" in universal time, with the
// fraction of a second when there is one ("...:00.25Z") and years outside 0000 to 9999 signed
// ("+12000-...", "-0044-..."). The text says the date exactly: read back, it is the same
// number of seconds. Nullopt for a date more than about 73 billion years away (or not a
// number), which no calendar text here holds.
std::optional<std::string> propertyListDateText(double secondsSinceReferenceDate);
// The seconds since the reference date of such a text; nullopt for any other text.
std::optional<double> readPropertyListDate(std::string_view text);

} // namespace platform
