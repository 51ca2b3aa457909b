#include "platform/web/HTMLSanitizer.h"

#include "platform/foundation/Format.h"
#include "platform/graphics/PictureSize.h"
#include "platform/web/HTMLDocument.h"
#include "platform/web/LocalResource.h"

#include <algorithm>
#include <cctype>
#include <glib.h>
#include <libxml/tree.h>
#include <limits>
#include <set>
#include <vector>

namespace platform {

namespace {

using Policy = HTMLSanitizer::Policy;

using Names = std::set<std::string, std::less<>>;

// Elements that go with everything inside them.
const Names& droppedElements() {
    static const Names names{
        "script",   "iframe",    "frame",   "frameset", "object",   "embed",  "applet",  "param",
        "noscript", "template",  "input",   "button",   "textarea", "select", "option",  "optgroup",
        "meta",     "link",      "base",    "svg",      "math",     "audio",  "video",   "source",
        "track",    "canvas",    "noembed", "noframes", "portal",   "dialog", "xml",     "isindex",
        "keygen",   "datalist",  "output",  "progress", "meter",    "slot",   "marquee", "bgsound",
        "xmp",      "plaintext", "listing"};
    return names;
}

// Elements kept as they are; any other is replaced by its content.
const Names& keptElements() {
    static const Names names{
        "html",    "body",     "p",       "div",        "span",       "br",     "hr",
        "h1",      "h2",       "h3",      "h4",         "h5",         "h6",     "b",
        "strong",  "i",        "em",      "u",          "s",          "strike", "del",
        "ins",     "sub",      "sup",     "small",      "big",        "tt",     "code",
        "kbd",     "samp",     "var",     "pre",        "blockquote", "q",      "cite",
        "abbr",    "acronym",  "address", "center",     "font",       "a",      "img",
        "ul",      "ol",       "li",      "dl",         "dt",         "dd",     "table",
        "caption", "thead",    "tbody",   "tfoot",      "tr",         "td",     "th",
        "col",     "colgroup", "section", "article",    "header",     "footer", "nav",
        "aside",   "main",     "figure",  "figcaption", "mark",       "wbr",    "details",
        "summary", "label",    "time",    "ruby",       "rt",         "rp",     "bdi",
        "bdo",     "style",    "title"};
    return names;
}

const Names& keptAttributes() {
    static const Names names{
        "id",          "class",    "style",  "title",   "lang",    "dir",    "align",
        "valign",      "width",    "height", "colspan", "rowspan", "border", "cellpadding",
        "cellspacing", "bgcolor",  "color",  "face",    "size",    "alt",    "href",
        "src",         "target",   "name",   "start",   "type",    "value",  "reversed",
        "summary",     "abbr",     "scope",  "headers", "nowrap",  "hspace", "vspace",
        "clear",       "datetime", "cite",   "span",    "noshade"};
    return names;
}

const Names& urlAttributes() {
    static const Names names{"href", "src", "cite"};
    return names;
}

std::string nameOf(const xmlNode* node) {
    return node->name ? lowercase(reinterpret_cast<const char*>(node->name)) : std::string();
}

std::string attributeValue(xmlNode* node, const xmlAttr* attribute) {
    xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
    if (!value)
        return {};
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

// The text as a style parser reads it: comments, escapes and blanks out, lower case.
std::string styleKey(std::string_view css) {
    std::string key;
    for (std::size_t i = 0; i < css.size(); ++i) {
        if (css.substr(i, 2) == "/*") {
            const std::size_t end = css.find("*/", i + 2);
            if (end == std::string_view::npos)
                break;
            i = end + 1;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(css[i]);
        if (std::isspace(c) || c == '\\' || c == '"' || c == '\'' || c < 0x20)
            continue;
        key += static_cast<char>(std::tolower(c));
    }
    return key;
}

// Whether a transcript may show the picture: one carried in the message, or one of the
// program's own (a smiley). Remote ones would tell the sender when the message was read, and
// local files (a relative address is one too, read from beside the page) are not the
// sender's to show: a device, a FIFO or a secret file among them.
bool transcriptPictureAllowed(std::string_view url) {
    // As the view reads it: "da\fta:" is no data: address there but a file beside the page.
    const std::string key = lowercase(addressAsRead(url));
    if (key.starts_with("data:"))
        return HTMLSanitizer::isSafeURL(url, true);
    // One of the program's own pictures by name: only a name the bundle has is kept, so that
    // no view searches the bundle for a name it does not have.
    if (const std::optional<std::string> name = ownResourceName(url))
        return ownResourceFile(*name).has_value();
    return (key.starts_with("file:") || key.starts_with("resource:")) && isOwnResourceURL(url);
}

// Whether a transcript's link may be followed: a scheme of its own that reaches no local file,
// or a place in the page.
bool transcriptLinkAllowed(std::string_view url) {
    std::string key;
    for (unsigned char c : url)
        if (c > 0x20 && c != 0x7f)
            key += static_cast<char>(std::tolower(c));
    if (key.starts_with("#"))
        return true;
    // A picture carried in the message (a withheld picture's link).
    if (key.starts_with("data:"))
        return HTMLSanitizer::isSafeURL(url, true);
    const std::size_t colon = key.find(':');
    const std::size_t firstDelimiter = key.find_first_of("/?#");
    if (colon == std::string::npos ||
        (firstDelimiter != std::string::npos && firstDelimiter < colon))
        return false; // relative: a file beside the page
    return !key.starts_with("file:") && HTMLSanitizer::isSafeURL(url);
}

// The bounds of a transcript's fragment as cleaning walks it, and what it did.
struct SanitizerWalk {
    const HTMLSanitizer::Bounds* bounds = nullptr;
    HTMLSanitizer::Report* report = nullptr;
    // Of the current block's element bound, and of the fragment's picture bound.
    std::size_t elementsLeft = 0;
    std::uint64_t pixelsLeft = 0;

    bool boundsPictures() const { return bounds && bounds->mostPicturePixels.has_value(); }

    // Whether the data: picture fits what is left of the picture bound (taken from it when it
    // does); its size, when its header gives one, in `size`.
    bool takePicture(std::string_view url, std::optional<std::pair<long, long>>& size) {
        size = HTMLSanitizer::dataPicturePixelSize(url);
        if (!size)
            return false;
        const auto pixels =
            static_cast<std::uint64_t>(size->first) * static_cast<std::uint64_t>(size->second);
        if (pixels > pixelsLeft)
            return false;
        pixelsLeft -= pixels;
        report->picturePixels += pixels;
        report->countedPictures.emplace_back(url);
        return true;
    }
};

// The addresses inside "url(...)" of a declaration as written (case kept), blanks and quotes
// around them left out.
std::vector<std::string> writtenStyleAddresses(std::string_view declaration) {
    std::vector<std::string> found;
    const std::string lower = lowercase(declaration);
    for (std::size_t at = lower.find("url("); at != std::string::npos;
         at = lower.find("url(", at + 4)) {
        std::size_t start = at + 4;
        while (start < declaration.size() &&
               (std::isspace(static_cast<unsigned char>(declaration[start])) ||
                declaration[start] == '"' || declaration[start] == '\''))
            ++start;
        std::size_t end = start;
        while (end < declaration.size() && declaration[end] != ')' && declaration[end] != '"' &&
               declaration[end] != '\'' &&
               !std::isspace(static_cast<unsigned char>(declaration[end])))
            ++end;
        found.emplace_back(declaration.substr(start, end - start));
    }
    return found;
}

// One declaration of a style: dropped when it could run something, and, in a transcript,
// when it would fetch something or show a picture past the fragment's picture bound.
bool keepDeclaration(std::string_view declaration, Policy policy, SanitizerWalk* walk = nullptr) {
    const std::string key = styleKey(declaration);
    static constexpr std::string_view active[] = {
        "expression", "javascript:", "vbscript:", "behavior", "-moz-binding", "@import", "binding"};
    for (std::string_view word : active)
        if (key.find(word) != std::string::npos)
            return false;
    for (std::size_t at = key.find("url("); at != std::string::npos;
         at = key.find("url(", at + 4)) {
        const std::size_t end = key.find(')', at);
        const std::string inside =
            key.substr(at + 4, end == std::string::npos ? end : end - at - 4);
        if (!HTMLSanitizer::isSafeURL(inside, true) ||
            (policy == Policy::Transcript && !transcriptPictureAllowed(inside)))
            return false;
    }
    if (!walk || !walk->boundsPictures() || key.find("url(data:") == std::string::npos)
        return true;
    // The pictures are read from the declaration as written: every address the style parser
    // would read as a data: picture must be found there, its header read and within the bound.
    std::size_t dataPictures = 0;
    for (std::size_t at = key.find("url(data:"); at != std::string::npos;
         at = key.find("url(data:", at + 4))
        ++dataPictures;
    std::vector<std::string> written = writtenStyleAddresses(declaration);
    std::erase_if(written,
                  [](const std::string& url) { return !lowercase(url).starts_with("data:"); });
    bool kept = written.size() == dataPictures;
    std::optional<std::pair<long, long>> size;
    for (const std::string& url : written)
        kept = kept && walk->takePicture(url, size);
    if (!kept)
        walk->report->picturesWithheld += std::max<std::size_t>(dataPictures, 1);
    return kept;
}

std::string cleanStyle(std::string_view style, Policy policy, SanitizerWalk* walk) {
    std::string result;
    std::size_t start = 0;
    while (start < style.size()) {
        // A declaration ends at a ';' outside quotes (a quoted data: address holds one).
        std::size_t end = start;
        for (char quote = 0; end < style.size() && (quote || style[end] != ';'); ++end) {
            if (quote ? style[end] == quote : style[end] == '"' || style[end] == '\'')
                quote = quote ? 0 : style[end];
        }
        const std::string_view declaration = style.substr(start, end - start);
        if (keepDeclaration(declaration, policy, walk) &&
            declaration.find_first_not_of(" \t\r\n") != std::string_view::npos) {
            if (!result.empty())
                result += ';';
            result += declaration;
        }
        start = end + 1;
    }
    return result;
}

void removeNode(xmlNode* node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Puts an element's children where it was and frees it.
void unwrap(xmlNode* node) {
    while (xmlNode* child = node->children) {
        xmlUnlinkNode(child);
        xmlAddPrevSibling(node, child);
    }
    removeNode(node);
}

using Schemes = std::vector<std::string>;

// Whether the address is in one of the schemes the viewer handles itself.
bool inSchemes(std::string_view url, const Schemes& schemes) {
    const std::string key = lowercase(std::string(url.substr(0, url.find(':'))));
    return url.find(':') != std::string_view::npos &&
           std::find(schemes.begin(), schemes.end(), key) != schemes.end();
}

void cleanAttributes(xmlNode* node, const std::string& tag, Policy policy,
                     const Schemes& linkSchemes, SanitizerWalk* walk = nullptr) {
    xmlAttr* attribute = node->properties;
    while (attribute) {
        xmlAttr* next = attribute->next;
        const std::string name =
            attribute->name ? lowercase(reinterpret_cast<const char*>(attribute->name)) : "";
        // Only a picture has a source; elsewhere it means nothing and carries an address along.
        bool keep = attribute->ns == nullptr && keptAttributes().contains(name) &&
                    (name != "src" || tag == "img") &&
                    // The transcript's page finds its own blocks by id and name.
                    !(policy == Policy::Transcript && (name == "id" || name == "name"));
        std::string value = keep ? attributeValue(node, attribute) : std::string();
        if (keep && urlAttributes().contains(name)) {
            // Checked, bounded and kept as the view will read it.
            if (std::string read = addressAsRead(value); read != value) {
                value = std::move(read);
                xmlSetProp(node, attribute->name,
                           reinterpret_cast<const xmlChar*>(value.c_str()));
            }
            const bool picture = tag == "img" && name == "src";
            keep = HTMLSanitizer::isSafeURL(value, picture) ||
                   // One of the program's own pictures (a smiley), by its short address.
                   (picture && policy == Policy::Transcript && ownResourceName(value)) ||
                   (!picture && policy == Policy::Page && inSchemes(value, linkSchemes)) ||
                   // A transcript's link to a picture the message carries.
                   (!picture && policy == Policy::Transcript && transcriptLinkAllowed(value));
            if (keep && policy == Policy::Transcript)
                keep = picture ? transcriptPictureAllowed(value) : transcriptLinkAllowed(value);
        }
        if (keep && name == "style") {
            const std::string cleaned = cleanStyle(value, policy, walk);
            if (cleaned.empty()) {
                keep = false;
            } else if (cleaned != value) {
                xmlSetProp(node, attribute->name,
                           reinterpret_cast<const xmlChar*>(cleaned.c_str()));
            }
        }
        if (!keep)
            xmlRemoveProp(attribute);
        attribute = next;
    }
}

// Whether laying an element out measures its content first (a table, or a box that shrinks
// to fit it): each such level multiplies the cost of what it holds.
bool measuresItsContent(xmlNode* node, const std::string& tag) {
    if (tag == "table")
        return true;
    xmlChar* style = xmlGetProp(node, reinterpret_cast<const xmlChar*>("style"));
    if (!style)
        return false;
    const std::string key = styleKey(reinterpret_cast<const char*>(style));
    xmlFree(style);
    for (std::string_view word :
         {"display:table", "display:inline-", "display:flex", "display:grid", "float:left",
          "float:right", "position:absolute", "position:fixed"})
        if (key.find(word) != std::string::npos)
            return true;
    return false;
}

// Elements whose edges part words when their content is read as text.
bool partsWords(const std::string& tag) {
    static const Names names{"br", "p",   "div", "td", "th", "tr", "li", "dt", "dd",
                             "h1", "h2",  "h3",  "h4", "h5", "h6", "blockquote", "pre",
                             "table", "caption", "hr", "address", "center", "section",
                             "article", "header", "footer", "figure", "figcaption", "img"};
    return names.contains(tag);
}

// Puts the text of an element (what a reader of it sees, without its structure) in its place.
// Walked without recursion: the element may nest as deep as the parser allows.
void flattenToText(xmlNode* node) {
    std::string text;
    const auto part = [&text] {
        if (!text.empty() && text.back() != ' ')
            text += ' ';
    };
    xmlNode* at = node->children;
    while (at && at != node) {
        bool descend = false;
        if (at->type == XML_TEXT_NODE && at->content) {
            text += reinterpret_cast<const char*>(at->content);
        } else if (at->type == XML_ELEMENT_NODE) {
            const std::string tag = nameOf(at);
            if (partsWords(tag))
                part();
            descend = tag != "style" && tag != "title" && !droppedElements().contains(tag);
        }
        if (descend && at->children) {
            at = at->children;
            continue;
        }
        while (at != node && !at->next) {
            at = at->parent;
            if (at != node && at->type == XML_ELEMENT_NODE && partsWords(nameOf(at)))
                part();
        }
        if (at != node)
            at = at->next;
    }
    part();
    xmlAddPrevSibling(node, xmlNewDocText(node->doc, reinterpret_cast<const xmlChar*>(text.c_str())));
    removeNode(node);
}

// How deep cleaning is in a transcript's fragment, and its bounds (none without a walk).
struct Nesting {
    int elements = 0;
    int tables = 0;
    SanitizerWalk* walk = nullptr;
};

// A picture not shown for the picture bound: a link to it in its place, saying so.
void withholdPicture(xmlNode* picture, const std::string& url,
                     const std::optional<std::pair<long, long>>& size, SanitizerWalk& walk) {
    ++walk.report->picturesWithheld;
    xmlNode* link =
        xmlNewDocNode(picture->doc, nullptr, reinterpret_cast<const xmlChar*>("a"), nullptr);
    xmlSetProp(link, reinterpret_cast<const xmlChar*>("href"),
               reinterpret_cast<const xmlChar*>(url.c_str()));
    xmlSetProp(link, reinterpret_cast<const xmlChar*>("class"),
               reinterpret_cast<const xmlChar*>(HTMLSanitizer::kWithheldPictureClass));
    const std::string text =
        walk.bounds->withheldPictureText
            ? walk.bounds->withheldPictureText(size ? size->first : 0, size ? size->second : 0)
            : std::string("[picture]");
    xmlAddChild(link, xmlNewDocText(picture->doc, reinterpret_cast<const xmlChar*>(text.c_str())));
    xmlAddPrevSibling(picture, link);
    removeNode(picture);
}

void clean(xmlNode* node, Policy policy, const Schemes& linkSchemes = {}, Nesting nesting = {}) {
    xmlNode* child = node->children;
    while (child) {
        xmlNode* next = child->next;
        switch (child->type) {
        case XML_TEXT_NODE:
            break;
        case XML_ELEMENT_NODE: {
            const std::string tag = nameOf(child);
            if (tag == "style") {
                // A page's style sheet stays unless it could run or fetch something.
                xmlChar* content = xmlNodeGetContent(child);
                const std::string css = content ? reinterpret_cast<const char*>(content) : "";
                xmlFree(content);
                if (policy == Policy::Transcript || !keepDeclaration(css, policy)) {
                    removeNode(child);
                    break;
                }
                cleanAttributes(child, tag, policy, linkSchemes);
                break;
            }
            if (droppedElements().contains(tag)) {
                removeNode(child);
                break;
            }
            Nesting inside = nesting;
            SanitizerWalk* walk = nesting.walk;
            if (policy == Policy::Transcript) {
                ++inside.elements;
                if (measuresItsContent(child, tag))
                    ++inside.tables;
                const bool bounded = walk && walk->bounds->mostElements;
                if (bounded && walk->bounds->eachBlockAtLevel == inside.elements)
                    walk->elementsLeft = *walk->bounds->mostElements;
                const bool tooMany = bounded && walk->elementsLeft == 0;
                if (bounded && !tooMany)
                    --walk->elementsLeft;
                const bool tooDeep = inside.elements > HTMLSanitizer::kTranscriptNesting ||
                                     inside.tables > HTMLSanitizer::kTranscriptTableNesting;
                if (tooMany || tooDeep) {
                    flattenToText(child);
                    if (walk)
                        (tooMany ? walk->report->tooManyElements : walk->report->nestedTooDeep) =
                            true;
                    break;
                }
            }
            if (tag == "head") {
                // Only the title and the style sheets of a head mean anything here; its own
                // attributes are cleaned as any element's (a handler or an address among them).
                clean(child, policy, linkSchemes, inside);
                cleanAttributes(child, tag, policy, linkSchemes, walk);
                break;
            }
            clean(child, policy, linkSchemes, inside);
            if (!keptElements().contains(tag)) {
                unwrap(child);
                break;
            }
            cleanAttributes(child, tag, policy, linkSchemes, walk);
            if (tag == "img" && walk && walk->boundsPictures()) {
                xmlChar* src = xmlGetProp(child, reinterpret_cast<const xmlChar*>("src"));
                const std::string url = src ? reinterpret_cast<const char*>(src) : "";
                xmlFree(src);
                std::optional<std::pair<long, long>> size;
                if (lowercase(url.substr(0, 5)) == "data:" && !walk->takePicture(url, size)) {
                    withholdPicture(child, url, size, *walk);
                    break;
                }
            }
            if (tag == "img" && !xmlHasProp(child, reinterpret_cast<const xmlChar*>("src"))) {
                // A picture that may not load leaves its description.
                xmlChar* alt = xmlGetProp(child, reinterpret_cast<const xmlChar*>("alt"));
                if (alt && *alt)
                    xmlAddPrevSibling(child, xmlNewDocText(child->doc, alt));
                xmlFree(alt);
                removeNode(child);
            }
            break;
        }
        default:
            // Comments (conditional ones included), processing instructions, CDATA.
            removeNode(child);
            break;
        }
        child = next;
    }
}

} // namespace

bool HTMLSanitizer::isSafeURL(std::string_view url, bool forPicture) {
    // Browsers skip blanks and control characters inside a scheme ("java\tscript:").
    std::string key;
    for (unsigned char c : url)
        if (c > 0x20 && c != 0x7f)
            key += static_cast<char>(std::tolower(c));
    const std::size_t colon = key.find(':');
    const std::size_t firstDelimiter = key.find_first_of("/?#");
    if (colon == std::string::npos ||
        (firstDelimiter != std::string::npos && firstDelimiter < colon))
        return true; // relative
    const std::string scheme = key.substr(0, colon);
    static const Names allowed{"http", "https", "ftp",  "mailto", "tel",  "callto", "sms",
                               "sip",  "sips",  "xmpp", "im",     "file", "cid"};
    if (allowed.contains(scheme))
        return true;
    if (forPicture && scheme == "data")
        return key.starts_with("data:image/") && !key.starts_with("data:image/svg");
    return false;
}

bool HTMLSanitizer::isSafeTranscriptLink(std::string_view url) {
    return transcriptLinkAllowed(url);
}

std::string HTMLSanitizer::sanitizeFragment(std::string_view html, Policy policy,
                                            bool* flattened,
                                            std::optional<std::size_t> mostElements) {
    Bounds bounds;
    bounds.mostElements = mostElements;
    Report report;
    std::string cleaned = sanitizeFragment(html, policy, bounds, report);
    if (flattened)
        *flattened = report.nestedTooDeep || report.tooManyElements;
    return cleaned;
}

std::string HTMLSanitizer::sanitizeFragment(std::string_view html, Policy policy,
                                            const Bounds& bounds, Report& report) {
    auto document = HTMLDocument::parse("<html><body>" + std::string(html) + "</body></html>");
    DOMElement body = document->body();
    report = {};
    SanitizerWalk walk{&bounds, &report, bounds.mostElements.value_or(0),
                       bounds.mostPicturePixels.value_or(0)};
    clean(body.node(), policy, {}, Nesting{0, 0, &walk});
    report.elementsLeft =
        bounds.mostElements ? walk.elementsLeft : std::numeric_limits<std::size_t>::max();
    return body.innerHTML();
}

std::optional<std::pair<long, long>> HTMLSanitizer::dataPicturePixelSize(std::string_view url) {
    std::string key;
    for (unsigned char c : url.substr(0, 64))
        if (c > 0x20 && c != 0x7f)
            key += static_cast<char>(std::tolower(c));
    const std::size_t comma = url.find(',');
    if (!key.starts_with("data:") || comma == std::string_view::npos ||
        lowercase(url.substr(0, comma)).find(";base64") == std::string::npos)
        return std::nullopt;
    // The payload without the blanks an attribute may carry.
    std::string encoded;
    encoded.reserve(url.size() - comma);
    for (char c : url.substr(comma + 1))
        if (!std::isspace(static_cast<unsigned char>(c)))
            encoded += c;
    gsize length = 0;
    guchar* bytes = g_base64_decode(encoded.c_str(), &length);
    const auto size = bytes ? bitmapPixelSize({bytes, length}) : std::nullopt;
    g_free(bytes);
    if (!size)
        return std::nullopt;
    return std::pair{size->wide, size->high};
}

std::string HTMLSanitizer::sanitizeDocument(std::string_view html, Policy policy,
                                            const std::vector<std::string>& linkSchemes) {
    auto document = HTMLDocument::parse(html);
    xmlNode* root = document->documentElement().node();
    // What lies outside the root element (comments, processing instructions) goes too.
    for (xmlNode* node = root->doc->children; node;) {
        xmlNode* next = node->next;
        if (node != root && node->type != XML_DTD_NODE)
            removeNode(node);
        node = next;
    }
    if (nameOf(root) != "html")
        return "<html><body></body></html>";
    cleanAttributes(root, "html", policy, linkSchemes);
    clean(root, policy, linkSchemes);
    return document->serialize();
}

} // namespace platform
