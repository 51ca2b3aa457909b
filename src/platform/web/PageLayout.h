#pragma once

// The page layout between the web view and its module. litehtml (and gumbo under it) is a C++
// library with thousands of relocations, so it lives in a module of its own
// (liblumiq_page_layout.so, src/plugins/web/), loaded when the first web view is made: a
// start that shows no web view never loads it. The module borrows the few things it needs of
// the program (the shared Pango context, the font table, the pictures' pixels) through a table
// of hooks, so that it links nothing of the program.

#include "platform/graphics/Geometry.h"
#include "platform/web/HTMLDocument.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoContext PangoContext;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image;

// A piece of text as laid out: one word or one run of blanks, in page coordinates.
struct WebTextRun {
    std::string text;
    Rect rect;
    bool blank = false;
    // Whether it is the first word of a line (a blank never is).
    bool startsLine = false;
    // The index of the link it belongs to in links(), or -1.
    int link = -1;
};

// A link as laid out: its address as written, its target frame and the rectangles of its
// text in page coordinates, one a line.
struct WebPageLink {
    std::string href;
    std::string targetName;
    std::vector<Rect> rects;
};

// What the module uses of the program.
struct PageLayoutHooks {
    PangoContext* (*pangoContext)();
    // The family the program's font table puts in the place of one; empty when none.
    std::string (*substitutedFamily)(std::string_view family);
    Size (*imageSize)(const Image& image);
    // The picture's pixels to fill `wide` x `high` device pixels with (nullptr when it has
    // none: a copy at that size when it is drawn much smaller) and their number across and down.
    cairo_surface_t* (*imageSurface)(const Image& image, double wide, double high, int& pixelsWide,
                                     int& pixelsHigh);
};

// One page laid out by the module; WebPageRenderer describes each operation.
class PageLayout {
public:
    using ImageSource = std::function<std::shared_ptr<Image>(const std::string& url)>;
    using URLResolver = std::function<std::string(const std::string& reference)>;
    struct Appended {
        bool found = false;
        std::optional<Rect> changed;
    };

    virtual ~PageLayout() = default;
    virtual void setImageSource(ImageSource source) = 0;
    virtual void setURLResolver(URLResolver resolver) = 0;
    virtual void setHTML(std::string_view html) = 0;
    virtual void layout(double width) = 0;
    virtual bool needsLayout() const = 0;
    virtual void setNeedsLayout() = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual Appended appendHTML(const DOMElementPath& parentPath, std::string_view html) = 0;
    virtual void draw(void* cairoContext, const Rect& clip) const = 0;
    virtual std::optional<std::size_t> linkAt(Point point) const = 0;
    virtual const std::vector<WebPageLink>& links() const = 0;
    virtual std::vector<WebPageLink> linksIn(const Rect& area) const = 0;
    virtual const std::vector<WebTextRun>& textRuns() const = 0;
    virtual std::string renderedText() const = 0;
    virtual std::string textOfRuns(std::size_t first, std::size_t end) const = 0;
    virtual std::optional<Rect> rectOfElement(const DOMElementPath& path) const = 0;
    virtual const std::string& title() const = 0;
    virtual std::size_t shapedTextBytes() const = 0;

    // The most a page keeps of its shaped words, estimated in bytes.
    static constexpr std::size_t kMostShapedTextBytes = std::size_t{8} << 20;
    // How deep any page is laid out, as its elements are built. A table measures its cells'
    // content before it shares out their widths, and so does a box that shrinks to fit (an
    // inline block, a float, a positioned box): each such level multiplies the cost of all it
    // holds. Such a box inside kMostMeasuringNesting others, or any element more than
    // kMostElementNesting levels deep (the root is the first), is not laid out as such: the
    // nearest element above it that may hold text (not a table, row or column) shows its whole
    // content as its text.
    static constexpr int kMostMeasuringNesting = 6;
    static constexpr int kMostElementNesting = 96;
};

// The module's entry: a new empty page, its hooks kept for the life of the process.
using PageLayoutMake = PageLayout* (*)(const PageLayoutHooks* hooks);
inline constexpr const char* kPageLayoutMakeSymbol = "lumiq_page_layout_make";
inline constexpr const char* kPageLayoutModuleName = "liblumiq_page_layout.so";

} // namespace platform
