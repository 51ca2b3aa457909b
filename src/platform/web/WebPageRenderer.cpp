/*
 * Puts a stable class in front of the page layout module, which is loaded once on first use. Each
 * method forwards to the PageLayout the module made. When the module could not load, page_ stays
 * null and every query answers empty, zero or nullopt. Calls that return references use
 * function-local static empties. The hooks table given to the module is a namespace-scope
 * constant, so it outlives every page as the module's entry expects.
 */
#include "platform/web/WebPageRenderer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PictureDrawing.h"
#include "platform/graphics/PangoBridge.h"


namespace platform {

namespace {

const PageLayoutHooks kHooks{
    [] { return detail::pangoContext(); },
    [](std::string_view family) { return Font::substitutedFamily(family); },
    [](const Image& image) { return image.size(); },
    [](const Image& image, double wide, double high, int& pixelsWide, int& pixelsHigh) {
        return picturePixelsFor(image, wide, high, pixelsWide, pixelsHigh);
    },
};

// The module's entry, loaded once.
PageLayoutMake pageLayoutEntry(std::string* why) {
    // The static slot holds the lookup's outcome, so later pages and available() reuse it. A
    // failure's text goes to the log through the callback.
    static ModuleEntrySlot slot;
    return reinterpret_cast<PageLayoutMake>(
        moduleEntry(slot, kPageLayoutModuleName, kPageLayoutMakeSymbol,
                    "the page layout module", why, [](const std::string& failure) {
                        Logf("Web pages cannot be shown: %@", failure);
                    }));
}

// A reference to this static stays valid after the call, as links() and textRuns() need.
const std::vector<WebTextRun>& noRuns() {
    static const std::vector<WebTextRun> none;
    return none;
}

const std::vector<WebPageLink>& noLinks() {
    static const std::vector<WebPageLink> none;
    return none;
}

} // namespace

WebPageRenderer::WebPageRenderer() {
    // No reason is asked for here; a failure leaves page_ null.
    if (PageLayoutMake make = pageLayoutEntry(nullptr))
        page_.reset(make(&kHooks));
}

WebPageRenderer::~WebPageRenderer() = default;

bool WebPageRenderer::available(std::string* why) {
    return pageLayoutEntry(why) != nullptr;
}

void WebPageRenderer::setImageSource(ImageSource source) {
    if (!page_)
        return;
    // The page sees only pictures it can draw.
    page_->setImageSource([source = std::move(source)](const std::string& url) {
        std::shared_ptr<Image> found = source ? source(url) : nullptr;
        return found && found->isValid() ? found : nullptr;
    });
}

void WebPageRenderer::setURLResolver(URLResolver resolver) {
    if (page_)
        page_->setURLResolver(std::move(resolver));
}

void WebPageRenderer::setHTML(std::string_view html) {
    if (page_)
        page_->setHTML(html);
}

void WebPageRenderer::layout(double width) {
    if (page_)
        page_->layout(width);
}

bool WebPageRenderer::needsLayout() const {
    return page_ && page_->needsLayout();
}

void WebPageRenderer::setNeedsLayout() {
    if (page_)
        page_->setNeedsLayout();
}

double WebPageRenderer::width() const {
    return page_ ? page_->width() : 0;
}

double WebPageRenderer::height() const {
    return page_ ? page_->height() : 0;
}

WebPageRenderer::Appended WebPageRenderer::appendHTML(const DOMElementPath& parentPath,
                                                      std::string_view html) {
    // Without a page, the default has found set to false, so a caller treats the append as not
    // matching the page.
    return page_ ? page_->appendHTML(parentPath, html) : Appended{};
}

void WebPageRenderer::draw(void* cairoContext, const Rect& clip) const {
    if (page_)
        page_->draw(cairoContext, clip);
}

std::optional<std::size_t> WebPageRenderer::linkAt(Point point) const {
    return page_ ? page_->linkAt(point) : std::nullopt;
}

const std::vector<WebPageLink>& WebPageRenderer::links() const {
    return page_ ? page_->links() : noLinks();
}

std::vector<WebPageLink> WebPageRenderer::linksIn(const Rect& area) const {
    return page_ ? page_->linksIn(area) : std::vector<WebPageLink>();
}

const std::vector<WebTextRun>& WebPageRenderer::textRuns() const {
    return page_ ? page_->textRuns() : noRuns();
}

std::string WebPageRenderer::renderedText() const {
    return page_ ? page_->renderedText() : std::string();
}

std::string WebPageRenderer::textOfRuns(std::size_t first, std::size_t end) const {
    return page_ ? page_->textOfRuns(first, end) : std::string();
}

std::optional<Rect> WebPageRenderer::rectOfElement(const DOMElementPath& path) const {
    return page_ ? page_->rectOfElement(path) : std::nullopt;
}

std::size_t WebPageRenderer::shapedTextBytes() const {
    return page_ ? page_->shapedTextBytes() : 0;
}

// Static, so the empty title returned by reference outlives the call.
const std::string& WebPageRenderer::title() const {
    static const std::string none;
    return page_ ? page_->title() : none;
}

} // namespace platform
