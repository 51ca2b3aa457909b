#pragma once

#include "platform/graphics/AttributedString.h"

#include <string>

// The main window's message area, as the hub fills it.

// A text of the area: its small font, centred.
platform::AttributedString centredStatusText(platform::AttributedString message);

// While the desktop's opener works on `url`, the area says `text` at once; the notice goes when
// the opener has answered for that address, unless another message took its place meanwhile.
void showOpenerNotice(const std::string& url, const std::string& text);
void openerAnswered(const std::string& url);
