#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Cleans HTML that came from the network before it reaches a DOM: formatting (text, blocks,
// lists, tables, fonts, colours, links, images) stays; whatever could run or reach out does
// not. Scripts, style sheets' active parts, frames, objects, embeds, forms, event-handler
// attributes, and addresses in javascript:, vbscript: or data: (other than pictures) are
// removed. Parsing uses the same forgiving parser as the DOM, so malformed and nested tags and
// entity tricks are read as the view would read them, never as the raw text suggests.
class HTMLSanitizer {
public:
    enum class Policy {
        // A web page: pictures and background images from the network may load.
        Page,
        // A chat transcript: nothing may be fetched either (remote pictures, backgrounds and
        // style sheets go), so a message cannot tell its sender when it was read; no local
        // file is shown but the program's own resources (smileys), and no link reaches a
        // local file; ids and names go, as the page finds its own blocks by them. Nesting is
        // bounded, as laying out nested tables costs a multiple of their content at each
        // level: a table (or a box that shrinks to fit its content) inside more than
        // kTranscriptTableNesting of them, or any element inside more than kTranscriptNesting
        // elements, is flattened to its text.
        Transcript,
    };
    static constexpr int kTranscriptTableNesting = 3;
    static constexpr int kTranscriptNesting = 24;

    // A fragment (a message, an element's content): the cleaned fragment. `flattened`, when
    // given, says whether content nested too deep was flattened to text. With `mostElements`
    // (a transcript's), the elements after that many are flattened to their text as well: a
    // page lays out each element, and many thousands of them cost a window many frames.
    static std::string sanitizeFragment(std::string_view html, Policy policy,
                                        bool* flattened = nullptr,
                                        std::optional<std::size_t> mostElements = std::nullopt);
    // A whole page: the cleaned page. Links (not pictures) may also use the schemes of
    // `linkSchemes` (lower case), which the page's viewer handles itself.
    static std::string sanitizeDocument(std::string_view html, Policy policy,
                                        const std::vector<std::string>& linkSchemes = {});
    // Whether an address may be followed or loaded from a page (no script schemes).
    static bool isSafeURL(std::string_view url, bool forPicture = false);
    // Whether a link of a transcript may be followed when clicked (the live chat and the
    // archive alike): no script schemes, no local files, nothing relative to the page.
    static bool isSafeTranscriptLink(std::string_view url);
};

} // namespace platform
