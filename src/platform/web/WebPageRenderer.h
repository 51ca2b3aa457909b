#pragma once

#include "platform/graphics/Geometry.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/PageLayout.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Image;

// Lays out and paints HTML with CSS (block and inline layout, tables, lists, borders,
// backgrounds, images) with litehtml, measuring and drawing text through Pango and Cairo. It
// knows nothing of loading: addresses go through the resolver and images come from the image
// source. Coordinates are page points, y downwards, the origin at the page's top left.
// The layout itself is the page layout module's (PageLayout.h), loaded with the first page;
// when it cannot be loaded (said once in the log) every page is empty.
class WebPageRenderer {
public:
    // The image an address names, or nullptr when it is not (yet) there.
    using ImageSource = PageLayout::ImageSource;
    using URLResolver = PageLayout::URLResolver;

    WebPageRenderer();
    ~WebPageRenderer();
    WebPageRenderer(const WebPageRenderer&) = delete;
    WebPageRenderer& operator=(const WebPageRenderer&) = delete;

    // Whether the page layout module could be loaded; `why` says why not.
    static bool available(std::string* why = nullptr);

    void setImageSource(ImageSource source);
    void setURLResolver(URLResolver resolver);

    // Replaces the page with this HTML; it is laid out on the next layout().
    void setHTML(std::string_view html);
    // Lays the whole page out for a view `width` points wide.
    void layout(double width);
    bool needsLayout() const;
    void setNeedsLayout();
    double width() const;
    // The page's height as laid out.
    double height() const;

    // How an append went: whether the element was found (when it was not, the page no
    // longer matches its DOM), and the area that changed when only the new content was laid
    // out (nullopt: the whole page needs layout).
    using Appended = PageLayout::Appended;
    // Appends the HTML fragment to the element at `parentPath`, laying out only the new
    // content when the element is a plain block whose flow it ends.
    Appended appendHTML(const DOMElementPath& parentPath, std::string_view html);

    // Paints the part of the page inside `clip` into Cairo's context, the page's origin at
    // the context's origin, y downwards.
    void draw(void* cairoContext, const Rect& clip) const;

    // The link under a point, as an index into links().
    std::optional<std::size_t> linkAt(Point point) const;
    const std::vector<WebPageLink>& links() const;
    // The links with text in an area, reading only the blocks there when the whole page's
    // links have not been gathered.
    std::vector<WebPageLink> linksIn(const Rect& area) const;
    // Words and blanks in document order.
    const std::vector<WebTextRun>& textRuns() const;
    // The text as a reader sees it: lines joined by line breaks, list items with their bullet.
    std::string renderedText() const;
    // The text of the runs [first, end) read the same way.
    std::string textOfRuns(std::size_t first, std::size_t end) const;
    // The border box of the element at `path`, if it is laid out.
    std::optional<Rect> rectOfElement(const DOMElementPath& path) const;

    // The page's title (the title element's text).
    const std::string& title() const;
    // What the page keeps of its shaped words (each shaped once to measure and draw it), in
    // estimated bytes; never much past PageLayout::kMostShapedTextBytes.
    std::size_t shapedTextBytes() const;

private:
    std::unique_ptr<PageLayout> page_;
};

} // namespace platform
