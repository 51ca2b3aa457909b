#pragma once

#include <cstddef>
#include <string_view>

// Small steps of reading HTML source without parsing it: for code that cuts, strips or
// highlights markup as text.
namespace platform::markup {

// Whether `text` holds `lowerWord` at `at`, ASCII case ignored (`lowerWord` in lower case).
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view lowerWord);

// The '>' that ends the tag opened by the '<' at `open`, quoted attribute values passed over
// (a smiley's ">:(" in a title); npos when the source ends first.
std::size_t tagEnd(std::string_view html, std::size_t open);

// "script" or "style" when the tag at `open` starts such an element, whose text is no markup;
// empty otherwise.
std::string_view rawTextElement(std::string_view html, std::size_t open);

// Where the end tag of the raw-text element `element` (see rawTextElement) starts, looking
// from `from`; npos when there is none.
std::size_t rawTextEnd(std::string_view html, std::size_t from, std::string_view element);

} // namespace platform::markup
