/*
 * Implements HTMLDocument and DOMElement on top of libxml2's forgiving HTML parser. A DOMElement
 * is a bare node pointer, and each node finds its HTMLDocument through the libxml2 document's
 * _private field, which parse and parseSource set. Every edit made through a handle goes through
 * changed or notify, and these call the change handler only for nodes inside the tree. Freeing
 * edits bump the removal counter through nodesFreed. A document from parseWhenRead keeps only its
 * source until doc() first runs, so serializeBeginning can parse growing prefixes of that source
 * instead of the whole page.
 */
#include "platform/web/HTMLDocument.h"

#include "platform/foundation/MarkupScan.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xpath.h>

namespace platform {

namespace {

// Recover repairs broken markup instead of failing, the two NO flags keep parse errors and
// warnings from being reported, and NONET stops the parser from fetching anything over the
// network.
constexpr int kParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

// The pointer lives only as long as `text`, so callers pass a named std::string or a temporary
// used within the same full expression.
const xmlChar* xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

// Takes ownership of a string libxml2 allocated.
std::string take(xmlChar* text) {
    // A null from libxml2, such as a missing attribute or a URI that cannot be built, becomes an
    // empty string.
    if (!text)
        return {};
    std::string result(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return result;
}

// Text, comment and other node kinds count as not elements, and so does a null node.
bool isElement(const xmlNode* node) {
    return node && node->type == XML_ELEMENT_NODE;
}

// Compares byte by byte with ASCII-style tolower, so both the lengths and every byte must match; a
// null name never matches.
bool equalsIgnoringCase(std::string_view a, const xmlChar* b) {
    const char* text = reinterpret_cast<const char*>(b);
    if (!text || std::strlen(text) != a.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Depth-first, pre-order walk over `node`, its following siblings and all their element
// descendants; it stops as soon as `visit` answers true and reports whether that happened.
template <class Visit> bool walkElements(xmlNode* node, Visit&& visit) {
    for (; node; node = node->next) {
        if (!isElement(node))
            continue;
        if (visit(node))
            return true;
        if (walkElements(node->children, visit))
            return true;
    }
    return false;
}

// Declared ahead so that removeChildren can reach the document that owns a node.
HTMLDocument* owningDocument(const xmlNode* node);

// Unlinks each child before freeing it, taking `next` first because the freed child can no longer
// be read.
void removeChildren(xmlNode* node) {
    // The removal counter only moves when something is actually freed, so clearing an element that
    // has no children leaves existing handles counted as good.
    if (HTMLDocument* document = owningDocument(node); document && node->children)
        document->nodesFreed();
    xmlNode* child = node->children;
    while (child) {
        xmlNode* next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
}

// The node as HTML, exactly as it is: no line breaks or indentation added, which would be
// text the DOM does not have.
std::string dumpNode(xmlDoc* doc, xmlNode* node) {
    // A null encoder gives a buffer that stores the bytes as they are; the UTF-8 encoding is named
    // in the dump call itself.
    xmlOutputBuffer* out = xmlAllocOutputBuffer(nullptr);
    if (!out)
        return {};
    // Format 0 keeps the output free of added line breaks and indentation.
    htmlNodeDumpFormatOutput(out, doc, node, "UTF-8", 0);
    xmlOutputBufferFlush(out);
    std::string result(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out)),
                       xmlOutputBufferGetSize(out));
    xmlOutputBufferClose(out);
    return result;
}

// Empty input gives a null document here, which parse treats the same as a page with no root
// element.
htmlDocPtr parseHTML(std::string_view html, const std::string& baseURL) {
    if (html.empty())
        return nullptr;
    return htmlReadMemory(html.data(), static_cast<int>(html.size()),
                          baseURL.empty() ? nullptr : baseURL.c_str(), "UTF-8", kParseOptions);
}

// Only documents made by parse or parseSource have _private pointing at an HTMLDocument; a node
// without a document gives null.
HTMLDocument* owningDocument(const xmlNode* node) {
    return node && node->doc ? static_cast<HTMLDocument*>(node->doc->_private) : nullptr;
}

// Installed as the XPath context's error callback, so an invalid expression fails quietly and
// yields no node set.
void ignoreXPathError(void*, xmlError*) {}

} // namespace

// Frees the whole tree, but not elements made by createElement that were never inserted; the
// destructor frees those.
void HTMLDocument::DocDeleter::operator()(_xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

// The body runs before doc_ is destroyed, so the nodes freed here still belong to a live document.
// Entries that have a parent are skipped, because they are freed with the tree they hang in.
HTMLDocument::~HTMLDocument() {
    for (xmlNode* node : detached_)
        if (!node->parent)
            xmlFreeNode(node);
}

// The node carries this document's doc pointer but has no parent, so isAttached is false and its
// edits are not announced until it is inserted.
DOMElement HTMLDocument::createElement(std::string_view tagName) {
    xmlNode* node = xmlNewDocNode(doc(), nullptr, xml(std::string(tagName)), nullptr);
    if (!node)
        return {};
    detached_.push_back(node);
    return DOMElement(node);
}

// Only a parentless node still listed in detached_ qualifies, so an element that is already
// placed, or that belongs to another document, is refused.
bool HTMLDocument::replaceDocumentElement(DOMElement element) {
    xmlNode* node = element.node();
    if (!node || node->doc != doc() || node->parent ||
        std::find(detached_.begin(), detached_.end(), node) == detached_.end())
        return false;
    // The node is dropped from detached_ first, so the destructor does not free it a second time
    // now that the tree owns it.
    forgetDetached(node);
    // xmlDocSetRootElement hands back the previous root, which is unlinked and freed along with
    // all its descendants. nodesFreed then marks handles into it as stale.
    xmlNode* old = xmlDocSetRootElement(doc(), node);
    if (old) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
        nodesFreed();
    }
    notify(Change::Kind::Modified, node);
    return true;
}

// Removes every entry equal to `node`; a node that is not listed leaves the vector as it was.
void HTMLDocument::forgetDetached(xmlNode* node) {
    std::erase(detached_, node);
}

// Edits to parentless elements, or to elements inside them, are filtered out here, so the handler
// only hears about changes that can be shown.
void HTMLDocument::notify(Change::Kind kind, xmlNode* node) {
    if (changeHandler_ && DOMElement(node).isAttached())
        changeHandler_(Change{kind, DOMElement(node)});
}

// Falls back to parsing a minimal html/body page when the input is empty or the parser built no
// root element. This is why doc_ always holds a document with a root.
std::unique_ptr<HTMLDocument> HTMLDocument::parse(std::string_view html, std::string baseURL) {
    auto document = std::make_unique<HTMLDocument>(ConstructionTag{});
    document->baseURL_ = std::move(baseURL);
    htmlDocPtr doc = parseHTML(html, document->baseURL_);
    if (!doc || !xmlDocGetRootElement(doc)) {
        if (doc)
            xmlFreeDoc(doc);
        static constexpr std::string_view empty = "<html><body></body></html>";
        doc = parseHTML(empty, document->baseURL_);
    }
    // Links the libxml2 document back to its owner, so that owningDocument can find it from any
    // node.
    doc->_private = document.get();
    document->doc_.reset(doc);
    return document;
}

// Nothing is parsed here: doc_ stays null until doc() calls parseSource.
std::unique_ptr<HTMLDocument> HTMLDocument::parseWhenRead(std::string html, std::string baseURL) {
    auto document = std::make_unique<HTMLDocument>(ConstructionTag{});
    document->baseURL_ = std::move(baseURL);
    document->source_ = std::move(html);
    return document;
}

// Is const because doc() is const and both doc_ and source_ are mutable.
void HTMLDocument::parseSource() const {
    if (!source_)
        return;
    // The source is moved out and source_ reset before parsing, so isParsed answers true from here
    // on.
    const std::string source = std::move(*source_);
    source_.reset();
    std::unique_ptr<HTMLDocument> parsed = parse(source, baseURL_);
    // The temporary document built by parse is destroyed at the end of this function, so only its
    // libxml2 document is taken over.
    doc_ = std::move(parsed->doc_);
    // Points _private back at this object; otherwise it would keep pointing at the temporary that
    // is about to be destroyed.
    doc_->_private = const_cast<HTMLDocument*>(this);
}

DOMElement HTMLDocument::documentElement() const {
    return DOMElement(xmlDocGetRootElement(doc()));
}

// Finds the first element named body in document order, at any depth, ignoring case.
DOMElement HTMLDocument::body() const {
    xmlNode* found = nullptr;
    walkElements(xmlDocGetRootElement(doc()), [&](xmlNode* node) {
        if (equalsIgnoringCase("body", node->name)) {
            found = node;
            return true;
        }
        return false;
    });
    // When the parser produced no body (for example a frameset page), the html element stands in
    // for it.
    return found ? DOMElement(found) : documentElement();
}

// Reads each element's id through xmlGetProp, which returns a copy that is freed on every visit
// whether or not it matched.
DOMElement HTMLDocument::getElementById(std::string_view id) const {
    xmlNode* found = nullptr;
    const std::string key(id);
    walkElements(xmlDocGetRootElement(doc()), [&](xmlNode* node) {
        xmlChar* value = xmlGetProp(node, BAD_CAST "id");
        const bool match = value && key == reinterpret_cast<const char*>(value);
        xmlFree(value);
        if (match)
            found = node;
        return match;
    });
    return DOMElement(found);
}

// Compares case-insensitively, so "DIV" and "div" both find div elements; "*" collects every
// element.
std::vector<DOMElement> HTMLDocument::getElementsByTagName(std::string_view tagName) const {
    std::vector<DOMElement> result;
    walkElements(xmlDocGetRootElement(doc()), [&](xmlNode* node) {
        if (tagName == "*" || equalsIgnoringCase(tagName, node->name))
            result.push_back(DOMElement(node));
        return false;
    });
    return result;
}

std::vector<DOMElement> HTMLDocument::evaluateXPath(std::string_view expression) const {
    std::vector<DOMElement> result;
    xmlXPathContext* context = xmlXPathNewContext(doc());
    if (!context)
        return result;
    // Without this callback libxml2 would report XPath syntax errors through its generic error
    // handler.
    context->error = ignoreXPathError;
    const std::string text(expression);
    xmlXPathObject* object = xmlXPathEvalExpression(xml(text), context);
    // Results that are not node sets, such as numbers or strings, give an empty list.
    if (object && object->type == XPATH_NODESET && object->nodesetval) {
        for (int i = 0; i < object->nodesetval->nodeNr; ++i)
            if (isElement(object->nodesetval->nodeTab[i]))
                result.push_back(DOMElement(object->nodesetval->nodeTab[i]));
    }
    xmlXPathFreeObject(object);
    xmlXPathFreeContext(context);
    return result;
}

// Uses only the first title element. Runs of whitespace become one space, leading blanks are
// dropped because nothing has been collected yet, and one trailing space is trimmed: "\n  My
// Page \n" becomes "My Page".
std::string HTMLDocument::title() const {
    const std::vector<DOMElement> titles = getElementsByTagName("title");
    if (titles.empty())
        return {};
    std::string collapsed;
    for (char c : titles.front().textContent()) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!collapsed.empty() && collapsed.back() != ' ')
                collapsed += ' ';
        } else {
            collapsed += c;
        }
    }
    if (!collapsed.empty() && collapsed.back() == ' ')
        collapsed.pop_back();
    return collapsed;
}

// Format 0 keeps serialize in step with dumpNode, which also adds no whitespace.
std::string HTMLDocument::serialize() const {
    xmlChar* memory = nullptr;
    int size = 0;
    htmlDocDumpMemoryFormat(doc(), &memory, &size, 0);
    if (!memory)
        return {};
    std::string result(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
    xmlFree(memory);
    return result;
}

namespace {

// A copy of `node` holding its children until about `budget` bytes of them are in; the last
// child that does not fit whole is cut the same way.
xmlNode* copyBeginning(xmlDoc* doc, xmlNode* node, std::size_t& budget, bool& complete) {
    // Mode 2 copies the element with its attributes but no children, so the loop below decides
    // which children go in.
    xmlNode* shell = xmlDocCopyNode(node, doc, 2);
    if (!shell)
        return nullptr;
    for (xmlNode* child = node->children; child; child = child->next) {
        if (budget == 0) {
            complete = false;
            break;
        }
        const std::size_t size = dumpNode(doc, child).size();
        // A child that fits is copied deeply. A larger element is cut recursively. A text node,
        // comment or other non-element is copied whole even when it overruns the budget.
        xmlNode* copy = size <= budget || !isElement(child)
                            ? xmlDocCopyNode(child, doc, 1)
                            : copyBeginning(doc, child, budget, complete);
        // For example, with a budget of 100 and children of 40, 50 and 30 bytes, the first two are
        // copied whole, leaving 10. The third is cut with 10 bytes to spend, and the budget drops
        // to 0, so any further child ends the loop with complete set false.
        budget = size <= budget ? budget - size : 0;
        if (copy)
            xmlAddChild(shell, copy);
    }
    return shell;
}

} // namespace

namespace {

// Where the source may be cut for a beginning of at least `bytes`: at the first '<' from there
// on that starts a tag outside a tag, a comment, a script and a style (so that the beginning
// reads as the whole does as far as it goes); nullopt when there is no such place before the
// end.
std::optional<std::size_t> beginningCut(std::string_view html, std::size_t bytes) {
    // A requested length that reaches the end means the whole source is wanted, so there is no
    // cut.
    if (bytes >= html.size())
        return std::nullopt;
    // A '<' counts as a tag start only when a letter, '/', '!' or '?' follows, so "a < b" in text
    // is passed over.
    const auto startsTag = [&](std::size_t at) {
        if (at + 1 >= html.size())
            return false;
        const auto next = static_cast<unsigned char>(html[at + 1]);
        return std::isalpha(next) || next == '/' || next == '!' || next == '?';
    };
    std::size_t i = 0;
    while (i < html.size()) {
        i = html.find('<', i);
        if (i == std::string_view::npos)
            return std::nullopt;
        if (!startsTag(i)) {
            ++i;
            continue;
        }
        // The check comes before any skipping, so the cut always falls on a tag start outside
        // comments and raw text. For example, with bytes 10, a tag at 4 is stepped over and the
        // next tag start at 12 is the cut.
        if (i >= bytes)
            return i;
        // Comments are skipped as a whole, so a '<' inside one is never taken as a cut; an
        // unclosed comment leaves no safe place to cut.
        if (html.compare(i, 4, "<!--") == 0) {
            const std::size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos)
                return std::nullopt;
            i = end + 3;
            continue;
        }
        // An unterminated tag also leaves no safe place to cut.
        const std::size_t end = markup::tagEnd(html, i);
        if (end == std::string_view::npos)
            return std::nullopt;
        // Script and style text can contain '<' that is not markup, so the scan jumps to the
        // element's end tag.
        const std::string_view raw = markup::rawTextElement(html, i);
        i = end + 1;
        if (!raw.empty()) {
            // Its text is no markup: on to its end tag.
            i = markup::rawTextEnd(html, i, raw);
            if (i == std::string_view::npos)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

// The first try is twice the budget plus 1024 bytes of source, and each retry doubles it: with a
// budget of 1000, prefixes of 3024, 6048 and so on are tried.
std::string HTMLDocument::serializeBeginning(std::size_t budget, bool& complete) const {
    // A source not yet parsed: a beginning of it is parsed alone, longer while what it holds
    // falls short of the budget.
    for (std::size_t bytes = 2 * budget + 1024; source_; bytes *= 2) {
        // No cut means the prefix would be the whole source, so the loop stops and the full parse
        // below takes over.
        const std::optional<std::size_t> cut = beginningCut(*source_, bytes);
        if (!cut)
            break;
        // The prefix is parsed as a separate document, and its own call takes the parsed branch,
        // since it has no source_.
        std::unique_ptr<HTMLDocument> beginning =
            parse(std::string_view(*source_).substr(0, *cut), baseURL_);
        std::string result = beginning->serializeBeginning(budget, complete);
        // An incomplete result means the prefix held more than the budget, which is enough; a
        // complete one may simply mean the prefix was too short, so a longer prefix is tried.
        if (!complete)
            return result;
    }
    // Reached for a parsed document, or after doc() below parses the whole waiting source.
    complete = true;
    xmlNode* root = xmlDocGetRootElement(doc());
    const xmlNode* bodyNode = body().node();
    // When there is no separate body under the root, there is nothing to cut, and the whole
    // document is returned as complete.
    if (!root || !bodyNode || bodyNode == root)
        return serialize();
    // The root is copied without children, then every child except the body is copied deeply, so
    // head content such as styles and the title stays whole.
    xmlNode* shell = xmlDocCopyNode(root, doc(), 2);
    for (xmlNode* child = root->children; shell && child; child = child->next) {
        xmlNode* copy = child == bodyNode ? copyBeginning(doc(), child, budget, complete)
                                          : xmlDocCopyNode(child, doc(), 1);
        if (copy)
            xmlAddChild(shell, copy);
    }
    // The shell is a detached copy that nothing else owns, so it is freed here after being dumped.
    std::string result = shell ? dumpNode(doc(), shell) : serialize();
    xmlFreeNode(shell);
    return result;
}

// A waiting source answers by its raw byte length, which avoids any parse but is measured on a
// different text than the serialised body.
bool HTMLDocument::longerThan(std::size_t budget) const {
    if (source_)
        return source_->size() > budget;
    bool complete = true;
    serializeBeginning(budget, complete);
    return !complete;
}

// If xmlBuildURI fails it returns null, which take turns into an empty string, so the unresolved
// reference comes back unchanged.
std::string HTMLDocument::resolveURL(std::string_view reference) const {
    const std::string ref(reference);
    if (baseURL_.empty())
        return ref;
    std::string resolved = take(xmlBuildURI(xml(ref), xml(baseURL_)));
    return resolved.empty() ? ref : resolved;
}

// Lowercases byte by byte, so "DIV" from a created element becomes "div"; libxml2's HTML parser
// already gives lowercase names for parsed markup.
std::string DOMElement::tagName() const {
    if (!node_ || !node_->name)
        return {};
    std::string name(reinterpret_cast<const char*>(node_->name));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

bool DOMElement::hasAttribute(std::string_view name) const {
    return node_ && xmlHasProp(node_, xml(std::string(name))) != nullptr;
}

std::string DOMElement::getAttribute(std::string_view name) const {
    if (!node_)
        return {};
    return take(xmlGetProp(node_, xml(std::string(name))));
}

void DOMElement::setAttribute(std::string_view name, std::string_view value) {
    if (!node_)
        return;
    xmlSetProp(node_, xml(std::string(name)), xml(std::string(value)));
    changed();
}

void DOMElement::removeAttribute(std::string_view name) {
    if (!node_)
        return;
    if (xmlAttr* attribute = xmlHasProp(node_, xml(std::string(name)))) {
        xmlRemoveProp(attribute);
        changed();
    }
}

std::string DOMElement::textContent() const {
    return node_ ? take(xmlNodeGetContent(node_)) : std::string();
}

// removeChildren bumps the removal counter, so handles to the old children count as stale.
void DOMElement::setInnerText(std::string_view text) {
    if (!node_)
        return;
    removeChildren(node_);
    // A text node keeps the characters as they are; xmlNodeSetContent would read entities.
    const std::string content(text);
    if (!content.empty())
        xmlAddChild(node_,
                    xmlNewDocTextLen(node_->doc, xml(content), static_cast<int>(content.size())));
    changed();
}

std::string DOMElement::innerHTML() const {
    std::string result;
    if (!node_)
        return result;
    for (xmlNode* child = node_->children; child; child = child->next)
        result += dumpNode(node_->doc, child);
    return result;
}

void DOMElement::setInnerHTML(std::string_view html) {
    if (!node_)
        return;
    removeChildren(node_);
    // The fragment is parsed as a document of its own and its body's nodes copied over, which
    // repairs a broken fragment the way the parser repairs a page.
    const std::string page = "<html><body>" + std::string(html) + "</body></html>";
    // The wrapper guarantees a root element, and `fragment` with its whole tree is freed when this
    // function returns, after its nodes have been copied.
    std::unique_ptr<HTMLDocument> fragment = HTMLDocument::parse(page);
    xmlNode* fragmentBody = fragment->body().node();
    for (xmlNode* child = fragmentBody ? fragmentBody->children : nullptr; child;
         child = child->next) {
        if (xmlNode* copy = xmlDocCopyNode(child, node_->doc, 1))
            xmlAddChild(node_, copy);
    }
    changed();
}

std::string DOMElement::outerHTML() const {
    return node_ ? dumpNode(node_->doc, node_) : std::string();
}

DOMElement DOMElement::parentElement() const {
    return node_ && isElement(node_->parent) ? DOMElement(node_->parent) : DOMElement();
}

std::vector<DOMElement> DOMElement::children() const {
    std::vector<DOMElement> result;
    if (!node_)
        return result;
    for (xmlNode* child = node_->children; child; child = child->next)
        if (isElement(child))
            result.push_back(DOMElement(child));
    return result;
}

DOMElement DOMElement::appendChild(std::string_view tagName) {
    if (!node_)
        return {};
    xmlNode* child = xmlNewDocNode(node_->doc, nullptr, xml(std::string(tagName)), nullptr);
    if (!child)
        return {};
    xmlAddChild(node_, child);
    if (HTMLDocument* document = owningDocument(node_))
        document->notify(HTMLDocument::Change::Kind::Appended, child);
    return DOMElement(child);
}

void DOMElement::appendText(std::string_view text) {
    if (!node_ || text.empty())
        return;
    const std::string content(text);
    // xmlAddChild merges adjacent text nodes, freeing the new one: nothing to keep.
    xmlAddChild(node_,
                xmlNewDocTextLen(node_->doc, xml(content), static_cast<int>(content.size())));
    changed();
}

// The parent and attachment are read before xmlUnlinkNode, because unlinking clears the parent and
// makes isAttached false.
void DOMElement::remove() {
    if (!node_)
        return;
    HTMLDocument* document = owningDocument(node_);
    xmlNode* parent = node_->parent;
    // A node that was already outside the tree produces no change notice.
    const bool shown = isAttached();
    xmlUnlinkNode(node_);
    if (document) {
        document->forgetDetached(node_);
        document->nodesFreed();
    }
    xmlFreeNode(node_);
    node_ = nullptr;
    if (document && shown && isElement(parent))
        document->notify(HTMLDocument::Change::Kind::Modified, parent);
}

// `child` is taken by reference so that remove can set its handle to empty, keeping the caller
// from holding a freed pointer.
bool DOMElement::removeChild(DOMElement& child) {
    if (!node_ || !child.node_ || child.node_->parent != node_)
        return false;
    child.remove();
    return true;
}

void DOMElement::changed() const {
    if (HTMLDocument* document = owningDocument(node_))
        document->notify(HTMLDocument::Change::Kind::Modified, node_);
}

DOMElement DOMElement::firstElementChild() const {
    for (xmlNode* child = node_ ? node_->children : nullptr; child; child = child->next)
        if (isElement(child))
            return DOMElement(child);
    return {};
}

// Walks up the parent chain looking for the root element; a created element, or anything placed
// under one, never reaches it.
bool DOMElement::isAttached() const {
    if (!node_ || !node_->doc)
        return false;
    const xmlNode* root = xmlDocGetRootElement(node_->doc);
    for (const xmlNode* node = node_; node; node = node->parent)
        if (node == root)
            return true;
    return false;
}

DOMElement DOMElement::appendChild(DOMElement child) {
    return insertBefore(child, DOMElement());
}

// Refused cases: an empty handle, a node from another document, a reference that is not this
// element's child, or a reference equal to the child. Each returns an empty handle.
DOMElement DOMElement::insertBefore(DOMElement child, DOMElement reference) {
    if (!node_ || !child.node_ || child.node_->doc != node_->doc ||
        (reference.node_ && reference.node_->parent != node_) || reference == child)
        return {};
    // Moving an ancestor of this element, or this element itself, under it would form a cycle, so
    // such a move is refused.
    for (const xmlNode* node = node_; node; node = node->parent)
        if (node == child.node_)
            return {};
    HTMLDocument* document = owningDocument(node_);
    xmlNode* oldParent = child.node_->parent;
    const bool wasShown = child.isAttached();
    xmlUnlinkNode(child.node_);
    if (document)
        document->forgetDetached(child.node_);
    // xmlAddChild and xmlAddPrevSibling merge text nodes; an element is never merged.
    if (reference.node_)
        xmlAddPrevSibling(reference.node_, child.node_);
    else
        xmlAddChild(node_, child.node_);
    // The old parent hears a Modified notice if the child left the tree from there. An append at
    // the end reports Appended on the child; an insert before a reference reports Modified on this
    // element.
    if (document) {
        if (wasShown && isElement(oldParent))
            document->notify(HTMLDocument::Change::Kind::Modified, oldParent);
        document->notify(reference.node_ ? HTMLDocument::Change::Kind::Modified
                                         : HTMLDocument::Change::Kind::Appended,
                         reference.node_ ? node_ : child.node_);
    }
    return child;
}

void DOMElement::scrollIntoView(bool alignTop) const {
    HTMLDocument* document = owningDocument(node_);
    if (document && document->scrollHandler_ && isAttached())
        document->scrollHandler_(*this, alignTop);
}

// The path is built from the element upward and reversed on reaching a body whose parent is html;
// meeting a non-element first, such as the document node, gives nullopt.
std::optional<DOMElementPath> DOMElement::pathFromBody() const {
    DOMElementPath path;
    for (const xmlNode* node = node_; node; node = node->parent) {
        if (!isElement(node))
            return std::nullopt;
        if (equalsIgnoringCase("body", node->name) && node->parent &&
            equalsIgnoringCase("html", node->parent->name)) {
            std::reverse(path.begin(), path.end());
            return path;
        }
        // Both ways at once, one step each, until one end is reached.
        std::ptrdiff_t before = 0;
        // Both directions step together over all sibling nodes, text included, so the walk costs
        // only the distance to the nearer end. For element siblings E0 to E4 with no text between
        // them, E1 gets index 1 and E3 gets index -2.
        std::ptrdiff_t after = 0;
        const xmlNode* back = node->prev;
        const xmlNode* ahead = node->next;
        // The loop ends when one side runs out, and whichever side ran out has then counted all of
        // its element siblings.
        while (back && ahead) {
            before += isElement(back) ? 1 : 0;
            after += isElement(ahead) ? 1 : 0;
            back = back->prev;
            ahead = ahead->next;
        }
        std::ptrdiff_t index = 0;
        // A finished backward side means `before` is the position from the start; otherwise
        // `after` counts the elements behind, and -1 - after gives the position from the end.
        if (!back) {
            for (; back; back = back->prev)
                before += isElement(back) ? 1 : 0;
            index = before;
        } else {
            for (; ahead; ahead = ahead->next)
                after += isElement(ahead) ? 1 : 0;
            index = -1 - after;
        }
        path.emplace_back(index, DOMElement(const_cast<xmlNode*>(node)).tagName());
    }
    return std::nullopt;
}

// Uses xmlNodeDump, which writes XML rather than HTML, with formatting off. This is what closes
// every element and writes empty ones in the self-closing form.
std::string tidiedBodyXML(std::string_view html) {
    std::unique_ptr<HTMLDocument> document = HTMLDocument::parse(html);
    xmlNode* body = document->body().node();
    xmlBuffer* buffer = xmlBufferCreate();
    if (!buffer || !body)
        return {};
    for (xmlNode* child = body->children; child; child = child->next)
        xmlNodeDump(buffer, body->doc, child, 0, 0);
    std::string result(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                       static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return result;
}

// A percent sign needs two characters after it to be decoded. Each digit must get a value of 0 or
// more from hexDigitValue, so "a%2Fb" becomes "a/b" while "%zz" and a trailing "%4" are kept as
// they are.
std::string percentDecoded(std::string_view text) {
    const auto hex = platform::text_encoding::hexDigitValue;
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                result += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

} // namespace platform
