#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <functional>
#include <string_view>

// The brand dictionary as the windows may read it. The brand file comes with the program but
// can be edited by anyone who repackages it; a value no window could use is set right once,
// when the file is read, with a log line, so that no window pays for it:
// - each text is at most kMostBrandTextBytes bytes, cut at a whole character (a label, a
//   gradient or an address longer than that is a mistake, and a label of unbounded length
//   would take unbounded time to lay out);
// - each top-level section that the windows read as a dictionary but is of another type falls
//   back whole to its default, which `defaultSection` answers (an empty dictionary where it
//   answers null).
namespace brand_checks {

constexpr std::size_t kMostBrandTextBytes = 1024;
// Cut texts are logged one by one up to this many, then counted in one line.
constexpr std::size_t kMostCutsLogged = 20;

using SectionDefault = std::function<platform::Value(std::string_view section)>;

void makeUsable(platform::Value& brand, const SectionDefault& defaultSection);

} // namespace brand_checks
