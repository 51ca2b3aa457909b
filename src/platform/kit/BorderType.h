#pragma once

namespace platform {

// The border a box or a scroll view draws around its content; the numbers are fixed, since
// callers store them.
enum class BorderType : int { NoBorder = 0, LineBorder = 1, BezelBorder = 2, GrooveBorder = 3 };

} // namespace platform
