/*
 * Tests of the HTMLDocument parser and DOM: loose markup is repaired into html and body, elements
 * are found by id, tag and XPath, edits through DOMElement handles reach a change handler, and
 * elements from createElement stay outside the tree until inserted. Further cases cover resolving
 * addresses against the document's base, percent decoding, tidiedBodyXML, and replacing the whole
 * document element. The last cases build pages of over 60 KiB with longPage and check that a
 * parseWhenRead document serializes the same beginning as a full parse, parses only that
 * beginning, and parses whole on any other read or edit.
 */
#include "platform/web/HTMLDocument.h"

#include <gtest/gtest.h>

using platform::DOMElement;
using platform::HTMLDocument;

TEST(HTMLDocument, RepairsPagesAndFindsElements) {
    // No html, head or body, an unclosed paragraph and an entity: the parser repairs them.
    auto document = HTMLDocument::parse(
        "<title> The   page </title><p id=first>One &amp; two<p id=second class=x>Three");
    EXPECT_EQ(document->documentElement().tagName(), "html");
    EXPECT_EQ(document->body().tagName(), "body");
    // The title's blanks collapse: " The   page " is trimmed and its inner run of three spaces
    // becomes one.
    EXPECT_EQ(document->title(), "The page");
    EXPECT_EQ(document->getElementById("first").textContent(), "One & two");
    EXPECT_EQ(document->getElementById("second").getAttribute("class"), "x");
    // A lookup that finds nothing gives a DOMElement that tests false; the uppercase "P" below
    // still finds both lowercase paragraphs.
    EXPECT_FALSE(document->getElementById("missing"));
    EXPECT_EQ(document->getElementsByTagName("P").size(), 2u);
    ASSERT_EQ(document->evaluateXPath("//p[@class='x']").size(), 1u);
    // A malformed expression yields an empty list rather than an error.
    EXPECT_TRUE(document->evaluateXPath("//p[").empty()) << "a broken expression selects nothing";
}

TEST(HTMLDocument, EmptyAndPlainTextStillGiveABody) {
    // Empty input and input of only line breaks still get an html root and a body.
    for (const char* text : {"", "just words", "\n\n"}) {
        auto document = HTMLDocument::parse(text);
        ASSERT_TRUE(document->body()) << '"' << text << '"';
        EXPECT_EQ(document->documentElement().tagName(), "html");
    }
    EXPECT_EQ(HTMLDocument::parse("just words")->body().textContent(), "just words");
}

TEST(HTMLDocument, EditsThroughTheDomAreSeenAndKeepMarkupAsText) {
    auto document = HTMLDocument::parse("<body><div id=chat><p>old</p></div></body>");
    int changes = 0;
    // This handler takes no arguments; each edit below counts once, so setInnerText, appendChild,
    // setAttribute, appendText, setInnerHTML and remove add up to the 6 checked at the end.
    document->setChangeHandler([&] { ++changes; });
    DOMElement chat = document->getElementById("chat");

    // setInnerText stores the markup as literal text, so chat gets no child elements and innerHTML
    // escapes "<" as "&lt;".
    chat.setInnerText("<b>not bold</b> & more");
    EXPECT_EQ(chat.textContent(), "<b>not bold</b> & more");
    EXPECT_TRUE(chat.children().empty());
    EXPECT_NE(chat.innerHTML().find("&lt;b&gt;"), std::string::npos);

    DOMElement line = chat.appendChild("p");
    line.setAttribute("id", "line");
    line.appendText("hello");
    EXPECT_EQ(document->getElementById("line").textContent(), "hello");
    EXPECT_EQ(line.parentElement(), chat);

    // The unclosed "<b>b" is repaired into a second child, so the text is "a" plus "b".
    chat.setInnerHTML("<span>a</span><b>b");
    ASSERT_EQ(chat.children().size(), 2u);
    EXPECT_EQ(chat.children()[1].tagName(), "b");
    EXPECT_EQ(chat.textContent(), "ab");

    chat.children()[0].remove();
    EXPECT_EQ(chat.textContent(), "b");
    EXPECT_EQ(changes, 6);
    EXPECT_NE(document->serialize().find("<b>b</b>"), std::string::npos);
}

TEST(HTMLDocument, ResolvesReferencesAgainstItsBase) {
    auto document = HTMLDocument::parse("<p>x</p>", "file:///opt/app/html/page.html");
    EXPECT_EQ(document->resolveURL("other.html"), "file:///opt/app/html/other.html");
    EXPECT_EQ(document->resolveURL("../img/a.png"), "file:///opt/app/img/a.png");
    EXPECT_EQ(document->resolveURL("https://example.org/x"), "https://example.org/x");
    EXPECT_EQ(HTMLDocument::parse("")->resolveURL("other.html"), "other.html");
    // "%20" decodes to a space, while "%zz" (not hex) and the cut-off "%4" stay as written.
    EXPECT_EQ(platform::percentDecoded("a%20b%zz%4"), "a b%zz%4");
}

TEST(HTMLDocument, ElementsMadeOutsideTheTreeJoinItWhenInserted) {
    auto document = HTMLDocument::parse("<body><div id=paras><p id=a>a</p></div></body>");
    std::vector<std::pair<HTMLDocument::Change::Kind, std::string>> changes;
    // This handler receives each Change, recording its kind and the tag of its element.
    document->setChangeHandler([&](const HTMLDocument::Change& change) {
        changes.emplace_back(change.kind, change.element.tagName());
    });
    DOMElement paras = document->getElementById("paras");

    DOMElement entry = document->createElement("div");
    entry.setClassName("message");
    entry.setInnerHTML("<span>hi</span> there");
    entry.setAttribute("style", "color: red");
    EXPECT_FALSE(entry.isAttached());
    EXPECT_TRUE(changes.empty()) << "edits outside the tree show nowhere";
    // The detached element's span is not yet found by a lookup on the document.
    EXPECT_FALSE(document->getElementsByTagName("span").size());

    // appendChild returns the inserted element, and inserting a subtree reports one Appended
    // change for its root only, not for the span inside.
    EXPECT_EQ(paras.appendChild(entry), entry);
    EXPECT_TRUE(entry.isAttached());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, HTMLDocument::Change::Kind::Appended);
    EXPECT_EQ(changes[0].second, "div");
    // Attributes are serialized in the order they were set (class, then style), with quoted
    // values.
    EXPECT_EQ(paras.innerHTML(),
              "<p id=\"a\">a</p><div class=\"message\" style=\"color: red\"><span>hi</span> "
              "there</div>");

    // Before the first child, as an archive puts older lines.
    DOMElement older = document->createElement("p");
    older.setTextContent("older");
    paras.insertBefore(older, paras.firstElementChild());
    EXPECT_EQ(paras.firstElementChild().textContent(), "older");
    EXPECT_EQ(changes.back().first, HTMLDocument::Change::Kind::Modified);

    // Moving an element of the tree is a change at both places.
    changes.clear();
    // Moving the first child to the body reports its removal from paras and its insertion into the
    // body as two changes.
    document->body().appendChild(paras.firstElementChild());
    EXPECT_EQ(changes.size(), 2u);

    // Refused: an element into itself or its own descendant, or a reference elsewhere.
    EXPECT_FALSE(entry.appendChild(paras));
    EXPECT_FALSE(entry.appendChild(entry));
    // The reference node must be a child of paras, and the body is not.
    EXPECT_FALSE(paras.insertBefore(document->createElement("p"), document->body()));

    DOMElement first = paras.firstElementChild();
    // paras holds p#a then entry, since older was moved to the body; removing p#a empties the
    // handle and leaves only entry's text "hi there".
    EXPECT_TRUE(paras.removeChild(first));
    EXPECT_FALSE(first);
    // entry's first child is its span, which belongs to entry, not paras.
    EXPECT_FALSE(paras.removeChild(entry.children()[0])) << "not a child of paras";
    EXPECT_EQ(paras.textContent(), "hi there");

    // Made and never inserted, or inserted into an element that never was: freed with the
    // document (the leak checker would tell).
    DOMElement lost = document->createElement("div");
    lost.appendChild(document->createElement("span"));
    document->createElement("p").setInnerHTML("<b>never shown</b>");
    // paras is the body's first element (index 0) and entry is now paras' only element child
    // (index 0), so the path is two div steps; the never-inserted element has no path.
    EXPECT_EQ(*entry.pathFromBody(), (platform::DOMElementPath{{0, "div"}, {0, "div"}}));
    EXPECT_FALSE(lost.pathFromBody());

    // In a list, an index counts from the nearer end; text between elements does not count.
    auto list = HTMLDocument::parse("<ul id=l>" + std::string(" <li>a</li>x") + "<li>b</li> " +
                                    "<li>c</li><li>d</li>\n<li>e</li></ul>");
    // The text "x" and the whitespace between items are not counted, so there are five items: the
    // second is 1 from the front, the fourth −2 and the last −1 from the back.
    const auto items = list->getElementById("l").children();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].pathFromBody()->back(),
              std::make_pair(std::ptrdiff_t{1}, std::string("li")));
    EXPECT_EQ(items[3].pathFromBody()->back(),
              std::make_pair(std::ptrdiff_t{-2}, std::string("li")));
    EXPECT_EQ(items[4].pathFromBody()->back(),
              std::make_pair(std::ptrdiff_t{-1}, std::string("li")));
}

TEST(HTMLDocument, TidiedMarkupIsWellFormedXMLOfTheBodyOnly) {
    struct Case {
        const char* html;
        const char* xml;
    };
    // Void elements close themselves, attributes get quotes, the head is dropped, "&nbsp;" becomes
    // the character U+00A0 while "&amp;" stays escaped, and misnested b and i are reordered.
    const Case cases[] = {
        {"<p>one<br>two", "<p>one<br/>two</p>"},
        {"<html><head><title>t</title></head><body><b>x</b></body></html>", "<b>x</b>"},
        {"<img src=a.png alt=smile>&nbsp;&amp;", "<img src=\"a.png\" alt=\"smile\"/>\u00a0&amp;"},
        {"<b><i>crossed</b></i> after", "<b><i>crossed</i></b> after"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::tidiedBodyXML(c.html), c.xml) << c.html;
}

namespace {

TEST(HTMLDocument, AnElementBuiltOutsideTheTreeReplacesTheWholePageOnce) {
    auto document = HTMLDocument::parse("<p id=old>Old page</p>", "http://example.org/a");
    int changes = 0;
    document->setChangeHandler([&](const HTMLDocument::Change& change) {
        ++changes;
        EXPECT_EQ(change.kind, HTMLDocument::Change::Kind::Modified);
    });
    DOMElement page = document->createElement("div");
    page.appendChild("div").setInnerText("<b>not bold</b>");
    EXPECT_EQ(changes, 0);
    // Only an element outside the tree can become the document element; the body is refused.
    EXPECT_FALSE(document->replaceDocumentElement(document->body())) << "already in the tree";
    EXPECT_TRUE(document->replaceDocumentElement(page));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(document->documentElement(), page);
    EXPECT_FALSE(document->getElementById("old"));
    // The replacement keeps setInnerText's markup as text, so there is no b element, and the base
    // address survives.
    EXPECT_EQ(document->documentElement().textContent(), "<b>not bold</b>");
    EXPECT_TRUE(document->getElementsByTagName("b").empty());
    EXPECT_EQ(document->baseURL(), "http://example.org/a");
    EXPECT_FALSE(document->replaceDocumentElement(page)) << "once in, it is the tree";
}

} // namespace

namespace {

// A long page of ordinary paragraphs after `head`, with `inside` repeated in every tenth one.
std::string longPage(const std::string& head, const std::string& inside = {}) {
    // Paragraphs are added until the source reaches 60 × 1024 = 61440 bytes; `inside` goes into
    // paragraphs 9, 19, 29 and so on, and p#end follows the div as the body's last child.
    std::string html = "<html><head>" + head + "</head><body><div id=all>";
    for (int i = 0; html.size() < 60 * 1024; ++i)
        html += "<p class=p" + std::to_string(i % 3) + ">Paragraph " + std::to_string(i) +
                " with <b>bold</b> &amp; plain words" + (i % 10 == 9 ? inside : "") + "</p>";
    return html + "</div><p id=end>The end</p></body></html>";
}

} // namespace

TEST(HTMLDocument, APageParsedWhenReadShowsTheSameBeginningWithoutParsingTheWhole) {
    struct Case {
        const char* what;
        std::string html;
    };
    const Case cases[] = {
        {"plain paragraphs", longPage("<title>Long</title>")},
        // The beginning must be cut outside these, where the whole page has no tag at all.
        {"markup inside scripts, styles, comments and attributes",
         longPage("<style>p::after{content:'<p>'}</style>",
                  "<script>if (a<b) document.write('<p>x</p>');</script><!-- <p>no</p> -->"
                  "<span title='a <p> b' data-x=\"<div>\">quoted</span>")},
        // The head alone is longer than a beginning: more of the source is read.
        {"a long head", longPage("<style>" + std::string(16 * 1024, ' ') + "p{margin:0}</style>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = HTMLDocument::parse(c.html, "file:///page.html");
        const auto later = HTMLDocument::parseWhenRead(c.html, "file:///page.html");
        // The page is over 24 KiB, so both budgets below cut it short, and neither serialization
        // reports itself complete.
        EXPECT_TRUE(later->longerThan(24 * 1024));
        for (std::size_t budget : {3 * 1024, 12 * 1024}) {
            bool wholeComplete = true, laterComplete = true;
            const std::string expected = parsed->serializeBeginning(budget, wholeComplete);
            EXPECT_EQ(later->serializeBeginning(budget, laterComplete), expected);
            EXPECT_FALSE(wholeComplete);
            EXPECT_FALSE(laterComplete);
        }
        // Serializing a beginning and resolving an address against the base both leave the rest
        // unparsed; the lookup that follows forces a full parse.
        EXPECT_FALSE(later->isParsed()) << "a beginning parses only itself";
        EXPECT_EQ(later->resolveURL("a.png"), "file:///a.png");
        EXPECT_FALSE(later->isParsed());

        // Any reading of the document parses it whole, as parse would have.
        EXPECT_EQ(later->getElementById("end").textContent(), "The end");
        EXPECT_TRUE(later->isParsed());
        EXPECT_EQ(later->serialize(), parsed->serialize());
    }
}

TEST(HTMLDocument, APageParsedWhenReadIsWholeForEveryEditAndQuestion) {
    const std::string html = longPage("<title> Long  page </title>");
    int changes = 0;
    {
        // Each block uses a fresh lazy document, so each kind of use (a title, an edit, a query)
        // is shown to see the whole page without earlier help.
        const auto document = HTMLDocument::parseWhenRead(html);
        document->setChangeHandler([&] { ++changes; });
        EXPECT_EQ(document->title(), "Long page");
    }
    {
        const auto document = HTMLDocument::parseWhenRead(html);
        document->setChangeHandler([&] { ++changes; });
        DOMElement made = document->createElement("p");
        made.setInnerText("added");
        document->body().appendChild(made);
        EXPECT_EQ(changes, 1);
        // The new paragraph lands after p#end, which was the body's last child in the full source.
        EXPECT_TRUE(document->serialize().find("The end</p><p>added</p>") != std::string::npos);
    }
    {
        const auto document = HTMLDocument::parseWhenRead(html);
        EXPECT_EQ(document->evaluateXPath("//p[@id='end']").size(), 1u);
        // Only div#all exists; finding exactly one shows the query ran on the whole page.
        EXPECT_EQ(document->getElementsByTagName("div").size(), 1u);
    }
    // A short body after a long source is told whole once its beginning is looked at.
    const std::string shortBody = "<style>" + std::string(60 * 1024, ' ') + "</style><p>Short";
    // Over 60 KiB of source but a tiny body: its beginning fits in 3 KiB, so the beginning is
    // reported complete and the document counts as parsed.
    const auto document = HTMLDocument::parseWhenRead(shortBody);
    bool complete = false;
    const std::string beginning = document->serializeBeginning(3 * 1024, complete);
    EXPECT_TRUE(complete);
    bool wholeComplete = false;
    EXPECT_EQ(beginning, HTMLDocument::parse(shortBody)->serializeBeginning(3 * 1024, wholeComplete));
    EXPECT_TRUE(wholeComplete);
    EXPECT_TRUE(document->isParsed());
}
