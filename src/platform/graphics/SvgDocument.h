#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

struct _cairo;

namespace platform::detail {

// A parsed vector document, drawn with Cairo. Documents of the plain kind the bundle's icons
// are written in (shapes, paths without arcs, flat colours and linear gradients, group
// opacity: see SvgDocument.cpp) are drawn by our own code; any other is handed to the SVG
// library, which is opened only then, so that a start whose windows show only plain icons
// never loads it. Immutable once made, so images share one.
class SvgDocument {
public:
    virtual ~SvgDocument() = default;

    // The document, or nullptr with `error` (when given) saying why it cannot be read.
    static std::shared_ptr<const SvgDocument> parse(std::span<const std::uint8_t> bytes,
                                                    std::string* error = nullptr);
    // Only the plain kind; nullptr for anything else (tests compare the two renderers).
    static std::shared_ptr<const SvgDocument> parsePlain(std::span<const std::uint8_t> bytes);
    // Only through the SVG library; nullptr when it cannot read the bytes or is missing.
    static std::shared_ptr<const SvgDocument> parseWithLibrary(std::span<const std::uint8_t> bytes,
                                                               std::string* error = nullptr);

    // The size the document states (its width and height, else its view box), if any.
    virtual std::optional<Size> intrinsicSize() const = 0;
    // Draws the whole document into the rectangle (0, 0, width, height) of `cr`'s user space,
    // its view box fitted in and centred, and nothing outside that rectangle.
    virtual void render(_cairo* cr, double width, double height) const = 0;
    // True for the plain kind, drawn without the SVG library.
    virtual bool isPlain() const = 0;
};

} // namespace platform::detail
