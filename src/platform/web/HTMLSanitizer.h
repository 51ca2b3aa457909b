#pragma once

#include <cstdint>
#include <functional>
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
    // What a transcript's fragment may cost, beyond its nesting.
    struct Bounds {
        // The most elements kept as such; the elements after that many become their text (a
        // page lays out each element, and many thousands of them cost a window many frames).
        std::optional<std::size_t> mostElements;
        // When not 0, the element bound applies anew to each element this many levels down
        // (2: each child of the fragment's container, an archived transcript's messages);
        // elements above that level share the first.
        int eachBlockAtLevel = 0;
        // The most pixels the fragment's pictures (data: addresses, of pictures and styles) may
        // decode to together, read from their headers before anything is decoded; an address
        // is read as the view reads it (addressAsRead), the cleaned fragment holding it so. A picture
        // past it, or whose header gives no size, is not shown: a picture element becomes a
        // link to it (class kWithheldPictureClass) whose text is `withheldPictureText(wide,
        // high)` (0, 0 for a size not known); a style that names one loses that declaration.
        std::optional<std::uint64_t> mostPicturePixels;
        std::function<std::string(long wide, long high)> withheldPictureText;
    };
    // What cleaning within the bounds did.
    struct Report {
        // Content inside too many levels became its text.
        bool nestedTooDeep = false;
        // Elements past the element bound became their text.
        bool tooManyElements = false;
        // Pictures not shown for the picture bound, and the pixels of those kept.
        std::size_t picturesWithheld = 0;
        std::uint64_t picturePixels = 0;
        // The data: pictures kept within the picture bound, by their addresses as the view
        // reads them (a view that shows only counted pictures admits these).
        std::vector<std::string> countedPictures;
        // How many more elements the last block could have kept (what is added to the
        // cleaned fragment counts against it: a message's smileys).
        std::size_t elementsLeft = 0;
    };
    static constexpr const char* kWithheldPictureClass = "withheld_picture";
    static std::string sanitizeFragment(std::string_view html, Policy policy, const Bounds& bounds,
                                        Report& report);
    // The pixels across and down a data: address's picture says it has, read from its header
    // (nothing decoded); nullopt when it is no such address or its header gives none.
    static std::optional<std::pair<long, long>> dataPicturePixelSize(std::string_view url);
    // A whole page: the cleaned page. Links (not pictures) may also use the schemes of
    // `linkSchemes` (lower case), which the page's viewer handles itself.
    static std::string sanitizeDocument(std::string_view html, Policy policy,
                                        const std::vector<std::string>& linkSchemes = {});
    // Whether an address may be followed or loaded from a page (no script schemes).
    static bool isSafeURL(std::string_view url, bool forPicture = false);
    // Whether a link of a transcript may be followed when clicked (the live chat and the
    // archive alike): no script schemes, no local files, nothing relative to the page. A
    // link may lead to a picture carried in the message (a data: address of a picture, as a
    // withheld picture's link does): the viewer opens that itself, never handing the address
    // on.
    static bool isSafeTranscriptLink(std::string_view url);
};

} // namespace platform
