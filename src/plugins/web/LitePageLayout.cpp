// The page layout module: HTML and CSS laid out and painted by litehtml, text measured and
// drawn through Pango and Cairo (see platform/web/PageLayout.h).
#include "platform/web/PageLayout.h"

#include <algorithm>
#include <cairo.h>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fribidi.h>
#include <iterator>
#include <list>
#include <litehtml/litehtml.h>
// After the library's main header, which the element headers need first.
#include <litehtml/el_body.h>
#include <litehtml/el_div.h>
#include <litehtml/el_space.h>
#include <pango/pangocairo.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

// The program's side, given when the module makes its first page.
const PageLayoutHooks* hooks = nullptr;

PangoContext* pangoContext() {
    return hooks->pangoContext();
}

std::string lowercase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// What the page's own style sheets start from: the usual presentation of HTML's elements.
// Sizes are in pixels, which are the program's points.
constexpr const char* kMasterStyleSheet = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3,
h4, h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, article, aside, footer, header,
main, nav, section, figure, figcaption, details, summary { display: block; }
head, script, style, title, meta, link, base, noscript, template, iframe, frame, object, embed,
applet, param { display: none; }
html { color: black; background-color: white; }
body { margin: 8px; line-height: 1.25; }
p, blockquote, ul, ol, dl, pre, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: .75em; margin: 1.67em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
pre, tt, code, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
center { text-align: center; }
hr { border: 1px inset #888; margin: .5em 0; }
ol, ul, dd { margin-left: 0; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ol ul, ul ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
table[border] { border: 1px outset gray; }
table[border] td, table[border] th { border: 1px inset gray; }
table[border="0"], table[border="0"] td, table[border="0"] th { border-style: none; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
a:link, a[href] { color: #0000EE; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
br { display: block; }
)css";

struct FontRecord;

// Words as shaped for one page, by font and text (and, for a word cut at a box's edge with an
// ellipsis, by that width): a word is shaped once to measure it and the same shape draws it, and
// repainting a screen reshapes nothing. A word of thousands of letters, far wider than any box,
// is measured in pieces instead (see `seamsOf`), whose widths are kept without their shapes:
// a word that repeats its pieces costs little more than one of them. What is kept is bounded by
// an estimate of its bytes; the shape used longest ago goes first, so long words gone out of
// sight do not pile up.
class ShapedWords {
public:
    struct Shape {
        PangoLayout* layout = nullptr; // null for what was measured and not shaped whole
        int width = 0;                 // the logical width in pixels, rounded
        long long pangoWidth = 0;      // the same in Pango units
    };

    ShapedWords() = default;
    ShapedWords(const ShapedWords&) = delete;
    ShapedWords& operator=(const ShapedWords&) = delete;
    ~ShapedWords() {
        forget([](const Entry&) { return true; });
    }

    // The word's width in pixels, as its shape gives it.
    int width(const FontRecord& font, PangoFontDescription* description, const char* text);
    // The word's shape, made with the font's description when not kept.
    const Shape& plain(const FontRecord& font, PangoFontDescription* description, const char* text);
    // The word cut with an ellipsis at `pangoWidth`.
    const Shape& cut(const FontRecord& font, PangoFontDescription* description, const char* text,
                     int pangoWidth);
    void forgetFont(const FontRecord& font) {
        forget([&](const Entry& entry) { return entry.key.font == &font; });
    }
    std::size_t bytes() const { return bytes_; }
    // Where a long word measured in pieces is cut (see `seamsOf`).
    struct Seam;

private:
    // Key::cutWidth of a whole word, and of a piece of a long one.
    static constexpr int kWhole = -1;
    static constexpr int kPiece = -2;
    struct Key {
        const FontRecord* font = nullptr;
        int cutWidth = kWhole;
        std::string text;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            const std::size_t h = std::hash<std::string>()(key.text);
            return h ^ (std::hash<const void*>()(key.font) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                        (h >> 2) + static_cast<std::size_t>(key.cutWidth));
        }
    };
    struct Entry {
        Key key;
        Shape shape;
        std::size_t bytes = 0;
    };

    const Shape* found(const Key& key);
    // The word of `key` shaped whole and kept.
    const Shape& shapedWhole(Key key, PangoFontDescription* description);
    const Shape& kept(Key key, PangoLayout* made, long long pangoWidth);
    void drop(std::list<Entry>::iterator it);
    // The width in Pango units of `text` shaped alone, kept without its shape.
    long long pieceWidth(const FontRecord& font, PangoFontDescription* description,
                         std::string_view text);
    // The width of `text` measured piece by piece, or, with `pastPangoWidth` at 0 or more, the
    // end of a beginning wider than that by at least a seam's two sides (see Seam::beyond).
    long long piecewise(const FontRecord& font, PangoFontDescription* description,
                        std::string_view text, const std::vector<Seam>& seams,
                        long long pastPangoWidth = -1);
    template <typename Drop> void forget(Drop drop) {
        for (auto it = recent_.begin(); it != recent_.end();) {
            auto next = std::next(it);
            if (drop(*it))
                this->drop(it);
            it = next;
        }
    }

    // Most recently used first.
    std::list<Entry> recent_;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    std::size_t bytes_ = 0;
};

// What a shaped word holds, estimated: the layout, its line and run and the entry; the key's
// text twice (the entry's and the index's); and per byte of the text shaped, the layout's copy
// and at most a glyph (its information and cluster) and a character's break attributes. The
// heap counts about 330 bytes for a layout of a short word and 30.4 a byte for long ones. A
// width kept without its shape holds the entry and the key's text.
std::size_t estimatedBytes(const std::string& keyText, PangoLayout* layout) {
    constexpr std::size_t kLayout = 1024;
    constexpr std::size_t kWidthAlone = 160;
    constexpr std::size_t kPerShapedByte = 32;
    if (!layout)
        return kWidthAlone + 2 * keyText.size();
    const std::size_t shaped = std::strlen(pango_layout_get_text(layout));
    return kLayout + 2 * keyText.size() + shaped * kPerShapedByte;
}

PangoLayout* newWordLayout(PangoFontDescription* description, std::string_view text) {
    PangoLayout* made = pango_layout_new(pangoContext());
    pango_layout_set_font_description(made, description);
    pango_layout_set_text(made, text.data(), static_cast<int>(text.size()));
    return made;
}

long long logicalWidth(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.width;
}

int pixels(long long pangoWidth) {
    return static_cast<int>(std::llround(double(pangoWidth) / PANGO_SCALE));
}

// A long word is measured in pieces of about kPieceLetters characters; the first is shorter
// (a box's edge most often lies in it, and what precedes the edge is shaped again), and so may
// the last be (it is most often the one piece not repeated). Where two pieces meet (a seam), the
// kSeamLetters characters each side are measured together and apart, and the difference (kerning, a
// ligature, a mark's font across the seam) is added: a character's shape depends only on its near
// neighbours, so the sum is the whole word's width. That holds where nothing reaches further: the
// word has no right-to-left or embedding characters (whose levels depend on the whole paragraph),
// no control characters or line separators, letters of one script at most besides common and
// inherited characters (which take the script of the letters around them), every piece and every
// side of a seam holds a letter of that script, and runs of characters that lean on their
// neighbours for their font or cluster (marks, joiners, blanks, variation selectors, modifiers) are
// short. A seam lies between two grapheme clusters, never next to such a character. Other words are
// shaped whole.
constexpr std::size_t kPieceLetters = 512;
constexpr std::size_t kFirstPieceLetters = 128;
constexpr std::size_t kSeamLetters = 32;
constexpr std::size_t kPiecewiseFrom = 4 * kPieceLetters;
constexpr int kLongestLeaningRun = 8;

struct ShapedWords::Seam {
    std::size_t leftStart; // bytes: the seam's left side
    std::size_t at;        // where the pieces meet
    std::size_t rightEnd;  // the end of its right side
    std::size_t beyond;    // twice as far: what a cut before the seam shapes
};

// Marks, joiners and other format characters, blanks, variation selectors, emoji modifiers
// and tags take their font, or their place in a cluster, from the characters around them.
bool leansOnNeighbours(gunichar c, GUnicodeType type) {
    switch (type) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_SPACE_SEPARATOR:
    case G_UNICODE_SURROGATE:
        return true;
    default:
        return (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0000 && c <= 0xE0FFF) ||
               (c >= 0xFE00 && c <= 0xFE0F);
    }
}

// Characters that continue the cluster before them though they are not marks: regional
// indicators (in pairs), Hangul vowel and final jamo, and the Thai and Lao vowels AM.
bool continuesCluster(gunichar c) {
    return (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x1160 && c <= 0x11FF) ||
           (c >= 0xD7B0 && c <= 0xD7FF) || c == 0x0E33 || c == 0x0EB3;
}

// Characters that join the cluster after them: Hangul leading jamo and the letters that come
// before the consonant they belong to.
bool joinsNext(gunichar c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97F) || c == 0x0D4E ||
           c == 0x111C2 || c == 0x111C3 || c == 0x1193F || c == 0x11941 || c == 0x11A3A ||
           (c >= 0x11A84 && c <= 0x11A89) || c == 0x11D46 || c == 0x11F02;
}

// The seams of a word measured in pieces, none for a word shaped whole.
std::vector<ShapedWords::Seam> seamsOf(std::string_view text) {
    if (text.size() < kPiecewiseFrom ||
        !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return {};
    struct Letter {
        std::uint32_t byte;
        bool ofTheScript;
        bool seamBefore;
    };
    std::vector<Letter> letters;
    letters.reserve(text.size());
    GUnicodeScript script = G_UNICODE_SCRIPT_COMMON;
    int leaningRun = 0;
    bool previousHolds = true;
    const char* const start = text.data();
    for (const char* p = start; p < start + text.size(); p = g_utf8_next_char(p)) {
        const auto byte = static_cast<unsigned char>(*p);
        // ASCII letters are Latin, its other printing characters common and left to right.
        if (byte > 0x20 && byte < 0x7F) {
            const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
            if (letter) {
                if (script == G_UNICODE_SCRIPT_COMMON)
                    script = G_UNICODE_SCRIPT_LATIN;
                else if (script != G_UNICODE_SCRIPT_LATIN)
                    return {};
            }
            leaningRun = 0;
            letters.push_back({static_cast<std::uint32_t>(p - start), letter, previousHolds});
            previousHolds = true;
            continue;
        }
        const gunichar c = g_utf8_get_char(p);
        const GUnicodeType type = g_unichar_type(c);
        if (type == G_UNICODE_CONTROL || type == G_UNICODE_LINE_SEPARATOR ||
            type == G_UNICODE_PARAGRAPH_SEPARATOR)
            return {};
        const FriBidiCharType bidi = fribidi_get_bidi_type(c);
        if (FRIBIDI_IS_RTL(bidi) || FRIBIDI_IS_ARABIC(bidi) || FRIBIDI_IS_EXPLICIT(bidi) ||
            FRIBIDI_IS_ISOLATE(bidi))
            return {};
        const GUnicodeScript own = g_unichar_get_script(c);
        const bool ofAScript = own != G_UNICODE_SCRIPT_COMMON && own != G_UNICODE_SCRIPT_INHERITED;
        if (ofAScript) {
            if (script == G_UNICODE_SCRIPT_COMMON)
                script = own;
            else if (own != script)
                return {};
        }
        const bool leans = leansOnNeighbours(c, type);
        leaningRun = leans ? leaningRun + 1 : 0;
        if (leaningRun > kLongestLeaningRun)
            return {};
        letters.push_back({static_cast<std::uint32_t>(p - start), ofAScript,
                           previousHolds && !leans && !continuesCluster(c)});
        previousHolds = !leans && !joinsNext(c);
    }
    const std::size_t count = letters.size();
    if (count < kPiecewiseFrom)
        return {};
    // Common characters alone would take no script where the word's letters take one.
    const auto holdsTheScript = [&](std::size_t from, std::size_t to) {
        if (script == G_UNICODE_SCRIPT_COMMON)
            return true;
        for (std::size_t i = from; i < to; ++i)
            if (letters[i].ofTheScript)
                return true;
        return false;
    };
    std::vector<ShapedWords::Seam> seams;
    for (std::size_t i = kFirstPieceLetters; i + 2 * kSeamLetters < count;) {
        if (letters[i].seamBefore && holdsTheScript(i - kSeamLetters, i) &&
            holdsTheScript(i, i + kSeamLetters)) {
            seams.push_back({letters[i - kSeamLetters].byte, letters[i].byte,
                             letters[i + kSeamLetters].byte, letters[i + 2 * kSeamLetters].byte});
            i += kPieceLetters;
        } else {
            ++i;
        }
    }
    return seams;
}

const ShapedWords::Shape* ShapedWords::found(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    recent_.splice(recent_.begin(), recent_, it->second);
    return &it->second->shape;
}

void ShapedWords::drop(std::list<Entry>::iterator it) {
    index_.erase(it->key);
    bytes_ -= it->bytes;
    if (it->shape.layout)
        g_object_unref(it->shape.layout);
    recent_.erase(it);
}

const ShapedWords::Shape& ShapedWords::kept(Key key, PangoLayout* made, long long pangoWidth) {
    Entry entry{std::move(key), {made, pixels(pangoWidth), pangoWidth}, 0};
    entry.bytes = estimatedBytes(entry.key.text, made);
    bytes_ += entry.bytes;
    recent_.push_front(std::move(entry));
    index_.emplace(recent_.front().key, recent_.begin());
    // The newest stays, even alone past the bound: it is about to be drawn or measured.
    while (bytes_ > PageLayout::kMostShapedTextBytes && recent_.size() > 1)
        drop(std::prev(recent_.end()));
    return recent_.front().shape;
}

long long ShapedWords::pieceWidth(const FontRecord& font, PangoFontDescription* description,
                                  std::string_view text) {
    Key key{&font, kPiece, std::string(text)};
    if (const Shape* shape = found(key))
        return shape->pangoWidth;
    PangoLayout* made = newWordLayout(description, text);
    const long long width = logicalWidth(made);
    g_object_unref(made);
    return kept(std::move(key), nullptr, width).pangoWidth;
}

long long ShapedWords::piecewise(const FontRecord& font, PangoFontDescription* description,
                                 std::string_view text, const std::vector<Seam>& seams,
                                 long long pastPangoWidth) {
    long long width = 0;
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i <= seams.size(); ++i) {
        const std::size_t pieceEnd = i < seams.size() ? seams[i].at : text.size();
        width += pieceWidth(font, description, text.substr(pieceStart, pieceEnd - pieceStart));
        if (i > 0) {
            const Seam& seam = seams[i - 1];
            width += pieceWidth(font, description,
                                text.substr(seam.leftStart, seam.rightEnd - seam.leftStart)) -
                     pieceWidth(font, description,
                                text.substr(seam.leftStart, seam.at - seam.leftStart)) -
                     pieceWidth(font, description, text.substr(seam.at, seam.rightEnd - seam.at));
        }
        // `width` is now that of the word up to pieceEnd, which ends there as the piece does.
        if (pastPangoWidth >= 0 && width > pastPangoWidth)
            return static_cast<long long>(i < seams.size() ? seams[i].beyond : text.size());
        pieceStart = pieceEnd;
    }
    return pastPangoWidth >= 0 ? static_cast<long long>(text.size()) : width;
}

int ShapedWords::width(const FontRecord& font, PangoFontDescription* description,
                       const char* text) {
    Key key{&font, kWhole, text};
    if (const Shape* shape = found(key))
        return shape->width;
    const std::vector<Seam> seams = seamsOf(key.text);
    if (seams.empty())
        return shapedWhole(std::move(key), description).width;
    const long long width = piecewise(font, description, key.text, seams);
    return kept(std::move(key), nullptr, width).width;
}

const ShapedWords::Shape& ShapedWords::shapedWhole(Key key, PangoFontDescription* description) {
    PangoLayout* made = newWordLayout(description, key.text);
    const long long width = logicalWidth(made);
    return kept(std::move(key), made, width);
}

const ShapedWords::Shape& ShapedWords::plain(const FontRecord& font,
                                             PangoFontDescription* description, const char* text) {
    Key key{&font, kWhole, text};
    if (auto it = index_.find(key); it != index_.end()) {
        if (it->second->shape.layout) {
            recent_.splice(recent_.begin(), recent_, it->second);
            return it->second->shape;
        }
        // Measured in pieces: shaped whole now that all of it is drawn.
        drop(it->second);
    }
    return shapedWhole(std::move(key), description);
}

// The bytes of `text` that a cut at `pangoWidth` can show, given the shape of the word or of
// its beginning past the edge: up to the letter at the edge and a few more (so that the letters
// before the edge are shaped in their context), ending between two letters. The ellipsis takes
// the place of the letters that do not fit whatever follows them, so the word cut there looks
// as the whole word cut. Lines of more than one direction, or more than one line, keep all of
// the word.
std::size_t shownPrefix(PangoLayout* whole, const std::string& text, int pangoWidth) {
    if (pango_layout_get_line_count(whole) != 1)
        return text.size();
    PangoLayoutLine* line = pango_layout_get_line_readonly(whole, 0);
    for (GSList* run = line->runs; run; run = run->next)
        if (static_cast<PangoGlyphItem*>(run->data)->item->analysis.level % 2 != 0)
            return text.size();
    int index = 0;
    int trailing = 0;
    if (!pango_layout_xy_to_index(whole, pangoWidth, 0, &index, &trailing))
        return text.size();
    int attributeCount = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(whole, &attributeCount);
    const char* const start = text.c_str();
    const char* end = start + index;
    long character = g_utf8_pointer_to_offset(start, end);
    constexpr int kContext = 16;
    for (int i = 0; i < kContext + trailing && *end; ++i, ++character)
        end = g_utf8_next_char(end);
    while (*end && character < attributeCount && !attributes[character].is_cursor_position) {
        end = g_utf8_next_char(end);
        ++character;
    }
    return static_cast<std::size_t>(end - start);
}

const ShapedWords::Shape& ShapedWords::cut(const FontRecord& font,
                                           PangoFontDescription* description, const char* text,
                                           int pangoWidth) {
    Key key{&font, std::max(pangoWidth, 0), text};
    if (const Shape* shape = found(key))
        return *shape;
    // What is drawn of the word is what precedes the edge: only that much is shaped again. A
    // word measured in pieces is not shaped whole for it: its beginning past the edge is (to
    // the piece in which the edge lies and 64 letters more), which gives the edge as the whole
    // word's shape would.
    std::size_t shown = 0;
    if (const std::vector<Seam> seams = seamsOf(key.text); !seams.empty()) {
        const auto beginningEnd =
            static_cast<std::size_t>(piecewise(font, description, key.text, seams, key.cutWidth));
        PangoLayout* beginning =
            newWordLayout(description, std::string_view(key.text).substr(0, beginningEnd));
        shown = shownPrefix(beginning, key.text, key.cutWidth);
        g_object_unref(beginning);
    } else {
        shown = shownPrefix(plain(font, description, text).layout, key.text, key.cutWidth);
    }
    PangoLayout* made = newWordLayout(description, std::string_view(key.text).substr(0, shown));
    pango_layout_set_width(made, key.cutWidth);
    pango_layout_set_ellipsize(made, PANGO_ELLIPSIZE_END);
    const long long width = logicalWidth(made);
    return kept(std::move(key), made, width);
}

struct FontRecord {
    PangoFontDescription* description = nullptr;
    PangoLayout* layout = nullptr;
    unsigned decoration = 0;
    int ascent = 0;
    int descent = 0;
    int xHeight = 0;
    // The page's shaped words, which this font's leave when it goes.
    ShapedWords* words = nullptr;

    int width(const char* text) { return words->width(*this, description, text); }

    const ShapedWords::Shape& shaped(const char* text) {
        return words->plain(*this, description, text);
    }

    const ShapedWords::Shape& shapedCut(const char* text, int pangoWidth) {
        return words->cut(*this, description, text, pangoWidth);
    }

    ~FontRecord() {
        if (words)
            words->forgetFont(*this);
        if (layout)
            g_object_unref(layout);
        if (description)
            pango_font_description_free(description);
    }
};

// CSS family lists name families Pango may lack; generic names, and the names the font table
// substitutes (Helvetica, Arial, Lucida Grande, Courier...), go to the program's fonts so that
// pages look the same wherever they are shown and as the rest of the program.
std::string pangoFamilies(std::string_view cssList) {
    std::string result;
    std::size_t start = 0;
    while (start <= cssList.size()) {
        std::size_t end = cssList.find(',', start);
        if (end == std::string_view::npos)
            end = cssList.size();
        std::string name(cssList.substr(start, end - start));
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
            name.erase(name.begin());
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        const std::string key = lowercase(name);
        if (key == "sans-serif" || key == "system-ui" || key == "-apple-system")
            name = "DejaVu Sans";
        else if (key == "serif")
            name = "DejaVu Serif";
        else if (key == "monospace")
            name = "DejaVu Sans Mono";
        else if (std::string family = hooks->substitutedFamily(name); !family.empty())
            name = std::move(family);
        if (!name.empty()) {
            if (!result.empty())
                result += ',';
            result += name;
        }
        start = end + 1;
    }
    return result.empty() ? "DejaVu Sans" : result + ",DejaVu Sans";
}

void setColor(cairo_t* cr, const litehtml::web_color& color) {
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
}

void roundedRectangle(cairo_t* cr, const litehtml::position& box,
                      const litehtml::border_radiuses& r) {
    const double x = box.x, y = box.y, w = box.width, h = box.height;
    if (r.top_left_x == 0 && r.top_right_x == 0 && r.bottom_left_x == 0 && r.bottom_right_x == 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    const auto corner = [](int value, double limit) { return std::min<double>(value, limit / 2); };
    const double tl = corner(r.top_left_x, std::min(w, h));
    const double tr = corner(r.top_right_x, std::min(w, h));
    const double br = corner(r.bottom_right_x, std::min(w, h));
    const double bl = corner(r.bottom_left_x, std::min(w, h));
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
    cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
    cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
    cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

std::string alphabetic(int index, char first) {
    std::string text;
    for (int n = std::max(index, 1); n > 0; n = (n - 1) / 26)
        text.insert(text.begin(), static_cast<char>(first + (n - 1) % 26));
    return text;
}

std::string roman(int index, bool upper) {
    static constexpr std::pair<int, const char*> numerals[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string text;
    int n = std::clamp(index, 1, 3999);
    for (const auto& [value, letters] : numerals)
        for (; n >= value; n -= value)
            text += letters;
    if (upper)
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The text an ordered list item's marker shows; empty for the drawn markers.
std::string markerText(litehtml::list_style_type type, int index) {
    switch (type) {
    case litehtml::list_style_type_decimal:
        return std::to_string(index) + ".";
    case litehtml::list_style_type_decimal_leading_zero:
        return (index < 10 ? "0" : "") + std::to_string(index) + ".";
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
        return alphabetic(index, 'a') + ".";
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin:
        return alphabetic(index, 'A') + ".";
    case litehtml::list_style_type_lower_roman:
        return roman(index, false) + ".";
    case litehtml::list_style_type_upper_roman:
        return roman(index, true) + ".";
    default:
        return {};
    }
}

Rect rectOf(const litehtml::position& p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.width),
            static_cast<double>(p.height)};
}

bool isBlockFlow(const litehtml::element& element) {
    const litehtml::style_display display = element.get_display();
    return (display == litehtml::display_block || display == litehtml::display_list_item) &&
           element.get_float() == litehtml::float_none &&
           element.get_element_position() != litehtml::element_position_absolute &&
           element.get_element_position() != litehtml::element_position_fixed;
}

// Whether laying the element out measures its content before placing it: a table (its cells'
// content, to share out their widths) or a box that shrinks to fit it (an inline block, a
// float, a positioned box).
bool measuresItsContent(const litehtml::element& element) {
    const litehtml::style_display display = element.get_display();
    const litehtml::element_position position = element.get_element_position();
    return display == litehtml::display_table || display == litehtml::display_inline_table ||
           display == litehtml::display_inline_block ||
           element.get_float() != litehtml::float_none ||
           position == litehtml::element_position_absolute ||
           position == litehtml::element_position_fixed;
}

// Whether the element lays out whatever children it has, text among them: not a table or a
// part of one that holds only rows, cells or columns.
bool holdsAnyContent(const litehtml::element& element) {
    switch (element.get_display()) {
    case litehtml::display_table:
    case litehtml::display_inline_table:
    case litehtml::display_table_row_group:
    case litehtml::display_table_header_group:
    case litehtml::display_table_footer_group:
    case litehtml::display_table_row:
    case litehtml::display_table_column:
    case litehtml::display_table_column_group:
        return false;
    default: {
        const char* tag = element.get_tagName();
        return !tag || std::string_view(tag) != "table";
    }
    }
}

// Whether the element's edges part words when its content is read as text: any box but an
// inline one, and a line break.
bool partsWords(const litehtml::element& element) {
    const litehtml::style_display display = element.get_display();
    return (display != litehtml::display_inline && display != litehtml::display_inline_text) ||
           element.is_break();
}

// A box of a block's inline content as laid out, in the block's content coordinates: a word,
// a blank, or a picture (its text the object replacement character).
struct InlineBox {
    litehtml::element::ptr element;
    int x = 0;
    int y = 0;
    std::string text;
};

// The boxes of `element`'s inline content in reading order, one list a paragraph: a block
// inside (a line break is one too) ends a paragraph and is handed back to be ordered on its
// own, as is the content of an inline block.
void gatherInlineBoxes(const litehtml::element::ptr& element, int x, int y,
                       std::vector<std::vector<InlineBox>>& paragraphs,
                       std::vector<litehtml::element::ptr>& blocks) {
    for (std::size_t i = 0; i < element->get_children_count(); ++i) {
        const litehtml::element::ptr child = element->get_child(static_cast<int>(i));
        if (!child->is_visible() || child->skip() || !child->in_normal_flow())
            continue;
        const litehtml::position& pos = child->get_position();
        const litehtml::style_display display = child->get_display();
        if (display == litehtml::display_inline_text) {
            litehtml::tstring text;
            child->get_text(text);
            paragraphs.back().push_back({child, x + pos.x, y + pos.y, text});
        } else if (display == litehtml::display_inline && child->get_children_count() > 0) {
            gatherInlineBoxes(child, x + pos.x, y + pos.y, paragraphs, blocks);
        } else if (display == litehtml::display_inline || display == litehtml::display_inline_block) {
            paragraphs.back().push_back({child, x + pos.x, y + pos.y, "\uFFFC"});
            if (child->get_children_count() > 0)
                blocks.push_back(child);
        } else {
            blocks.push_back(child);
            if (!paragraphs.back().empty())
                paragraphs.emplace_back();
        }
    }
}

void orderParagraph(litehtml::element& block, std::vector<InlineBox>& boxes,
                    std::vector<const litehtml::element*>& moved);

// litehtml lays every line out left to right in reading order. Each line of a paragraph gets
// its boxes in the Unicode bidirectional order instead, as Pango lays out a text field: the
// paragraph's direction is its first strong character's, its levels are worked out for the
// whole paragraph, and a line turns around the runs of right-to-left words in it (and of
// numbers and left-to-right words inside those). A right-to-left paragraph's lines sit at the
// right unless the block centres or right-aligns them; a left-to-right line keeps its place.
// `moved` collects the boxes of the lines placed anew.
void orderRightToLeftLines(const litehtml::element::ptr& block,
                           std::vector<const litehtml::element*>& moved) {
    std::vector<std::vector<InlineBox>> paragraphs(1);
    std::vector<litehtml::element::ptr> blocks;
    gatherInlineBoxes(block, 0, 0, paragraphs, blocks);
    for (const litehtml::element::ptr& inner : blocks)
        orderRightToLeftLines(inner, moved);
    for (std::vector<InlineBox>& boxes : paragraphs)
        if (!boxes.empty())
            orderParagraph(*block, boxes, moved);
}

// One paragraph of orderRightToLeftLines.
void orderParagraph(litehtml::element& block, std::vector<InlineBox>& boxes,
                    std::vector<const litehtml::element*>& moved) {
    // Each box's first character and whether it is blank, in the paragraph's text.
    std::string all;
    std::vector<long> starts;
    std::vector<bool> blanks;
    long characters = 0;
    for (const InlineBox& box : boxes) {
        starts.push_back(characters);
        blanks.push_back(box.text.empty() || box.element->is_white_space());
        const std::string& text = box.text.empty() ? std::string(" ") : box.text;
        characters += g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
        all += text;
    }
    PangoDirection base = PANGO_DIRECTION_NEUTRAL;
    guint8* levels =
        pango_log2vis_get_embedding_levels(all.c_str(), static_cast<int>(all.size()), &base);
    if (!levels)
        return;
    const int baseLevel = base == PANGO_DIRECTION_RTL ? 1 : 0;
    std::vector<int> boxLevels;
    for (const long start : starts)
        boxLevels.push_back(levels[start]);
    g_free(levels);
    // A paragraph all in left-to-right order stays as litehtml laid it out.
    if (*std::max_element(boxLevels.begin(), boxLevels.end()) == 0)
        return;

    const std::string_view align = block.get_style_property("text-align", true, "left");
    const bool toTheRight = baseLevel == 1 && align != "center" && align != "right";
    const int width = block.get_position().width;

    std::size_t first = 0;
    while (first < boxes.size()) {
        // A line ends where the next box goes back to the left or below.
        std::size_t end = first + 1;
        while (end < boxes.size()) {
            const InlineBox& previous = boxes[end - 1];
            const int below = previous.y + previous.element->get_position().height / 2;
            if (boxes[end].x < previous.x || boxes[end].y > below)
                break;
            ++end;
        }
        int left = boxes[first].x;
        int right = left;
        std::vector<std::size_t> order;
        std::vector<int> level;
        for (std::size_t i = first; i < end; ++i) {
            left = std::min(left, boxes[i].x);
            right = std::max(right, boxes[i].x + boxes[i].element->get_position().width);
            order.push_back(i);
            level.push_back(boxLevels[i]);
        }
        // Blanks at the end of a line go back to the paragraph's level.
        for (std::size_t i = level.size(); i-- > 0 && blanks[first + i];)
            level[i] = baseLevel;
        const int highest = *std::max_element(level.begin(), level.end());
        if (highest == 0) {
            first = end;
            continue;
        }
        // From the highest level down to the lowest odd one, every run of boxes at that level
        // or above turns around.
        int lowestOdd = highest + 1;
        for (const int l : level)
            if (l % 2 == 1)
                lowestOdd = std::min(lowestOdd, l);
        for (int l = highest; l >= lowestOdd; --l) {
            for (std::size_t i = 0; i < order.size();) {
                if (level[i] < l) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < order.size() && level[j] >= l)
                    ++j;
                std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                             order.begin() + static_cast<std::ptrdiff_t>(j));
                std::reverse(level.begin() + static_cast<std::ptrdiff_t>(i),
                             level.begin() + static_cast<std::ptrdiff_t>(j));
                i = j;
            }
        }
        int x = toTheRight ? std::max(left, width - (right - left)) : left;
        for (const std::size_t i : order) {
            litehtml::position& pos = boxes[i].element->get_position();
            pos.x += x - boxes[i].x;
            x += pos.width;
            moved.push_back(boxes[i].element.get());
        }
        first = end;
    }
}

// Blocks with long lists of children (a transcript's log, a long page's body) paint only the
// children whose boxes meet the area being painted: litehtml would otherwise walk every
// descendant of every child on each of its painting passes.
template <class Base> class CullingBlock : public Base {
public:
    using Base::Base;

    void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
                       litehtml::draw_flag flag, int zindex) override {
        constexpr std::size_t kCullFrom = 32;
        if (!clip || this->m_children.size() < kCullFrom || !isBlockFlow(*this) ||
            !childrenInBlockFlow()) {
            Base::draw_children(hdc, x, y, clip, flag, zindex);
            return;
        }
        const int top = y + this->m_pos.y;
        const auto meets = [&](const litehtml::element::ptr& child) {
            return top + child->top() <= clip->bottom() && top + child->bottom() >= clip->top();
        };
        litehtml::elements_vector shown;
        if (stacked_) {
            // Blocks follow one another downwards: the first one reaching into the area is
            // found by halving, and those after it are taken until one starts below it.
            auto at = std::partition_point(flow_.begin(), flow_.end(), [&](std::size_t i) {
                return top + this->m_children[i]->bottom() < clip->top();
            });
            for (; at != flow_.end() && top + this->m_children[*at]->top() <= clip->bottom(); ++at)
                shown.push_back(this->m_children[*at]);
        } else {
            for (const std::size_t i : flow_)
                if (meets(this->m_children[i]))
                    shown.push_back(this->m_children[i]);
        }
        std::swap(this->m_children, shown);
        Base::draw_children(hdc, x, y, clip, flag, zindex);
        std::swap(this->m_children, shown);
    }

private:
    // Whether every child that shows is a block in the flow (children out of it may be
    // anywhere: then nothing is left out). The answer and the children that show are kept
    // for the children looked at so far: a page drawn again, or one with children appended at
    // its end, looks only at what is new.
    bool childrenInBlockFlow() {
        const litehtml::elements_vector& children = this->m_children;
        if (checked_ > children.size() ||
            (checked_ > 0 && children[checked_ - 1].get() != checkedLast_)) {
            checked_ = 0;
            flow_.clear();
            outOfFlow_ = false;
            stacked_ = true;
        }
        for (; checked_ < children.size(); ++checked_) {
            const litehtml::element::ptr& child = children[checked_];
            if (child->is_white_space() || child->get_display() == litehtml::display_none)
                continue;
            if (!isBlockFlow(*child)) {
                outOfFlow_ = true;
            } else {
                flow_.push_back(checked_);
                // A negative margin may pull a block above the one before it.
                if (child->margin_top() < 0 || child->margin_bottom() < 0)
                    stacked_ = false;
            }
        }
        checkedLast_ = children.empty() ? nullptr : children.back().get();
        return !outOfFlow_;
    }

    std::size_t checked_ = 0;
    const litehtml::element* checkedLast_ = nullptr;
    bool outOfFlow_ = false;
    // Whether the blocks that show are stacked in order, none above the one before it.
    bool stacked_ = true;
    std::vector<std::size_t> flow_;
};

// A piece appended to a page arrives as a whole parsed page, its content inside an html and a
// body element, and is styled there before it is moved into place. Those two stand for the
// element the piece goes into while it is styled: they take no style of their own, every
// value the piece inherits or asks for is that element's, and the piece's selectors see that
// element, its ancestors and the children it has before the piece. So the piece is styled once
// with the page's rules, as a whole build styles it, and nothing is styled again once it is
// moved into place.
class AppendedPieceFrame : public litehtml::html_tag {
public:
    AppendedPieceFrame(const std::shared_ptr<litehtml::document>& document,
                       litehtml::element::ptr appendedTo)
        : html_tag(document), appendedTo_(std::move(appendedTo)) {}

    void apply_stylesheet(const litehtml::css& stylesheet) override {
        for (const litehtml::element::ptr& child : m_children)
            if (child->get_display() != litehtml::display_inline_text)
                child->apply_stylesheet(stylesheet);
    }
    void parse_styles(bool) override {
        for (const litehtml::element::ptr& child : m_children)
            child->parse_styles();
    }
    const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                                const litehtml::tchar_t* def) const override {
        return appendedTo_->get_style_property(name, inherited, def);
    }
    litehtml::uint_ptr get_font(litehtml::font_metrics* metrics) override {
        return appendedTo_->get_font(metrics);
    }
    int get_font_size() const override { return appendedTo_->get_font_size(); }

    int select(const litehtml::css_selector& selector, bool applyPseudo) override {
        return appendedTo_->select(selector, applyPseudo);
    }
    int select(const litehtml::css_element_selector& selector, bool applyPseudo) override {
        return appendedTo_->select(selector, applyPseudo);
    }
    litehtml::element::ptr find_ancestor(const litehtml::css_selector& selector, bool applyPseudo,
                                         bool* isPseudo) override {
        return appendedTo_->find_ancestor(selector, applyPseudo, isPseudo);
    }

    // A piece's element among its siblings: the element's children before it, then the piece's.
    // (Counted from the end, the piece's own children are right: the piece comes last.)
    bool is_nth_child(const litehtml::element::ptr& element, int num, int off,
                      bool ofType) const override {
        int index = 0;
        bool found = false;
        forEachSibling([&](const litehtml::element::ptr& sibling) {
            if (!ofType || std::strcmp(sibling->get_tagName(), element->get_tagName()) == 0)
                ++index;
            found = sibling == element;
            return found;
        });
        if (!found)
            return false;
        return num != 0 ? index - off >= 0 && (index - off) % num == 0 : index == off;
    }
    bool is_only_child(const litehtml::element::ptr& element, bool ofType) const override {
        int count = 0;
        forEachSibling([&](const litehtml::element::ptr& sibling) {
            if (!ofType || std::strcmp(sibling->get_tagName(), element->get_tagName()) == 0)
                ++count;
            return false;
        });
        return count == 1;
    }
    litehtml::element::ptr find_adjacent_sibling(const litehtml::element::ptr& element,
                                                 const litehtml::css_selector& selector,
                                                 bool applyPseudo, bool* isPseudo) override {
        litehtml::element::ptr before;
        litehtml::element::ptr found;
        forEachSibling([&](const litehtml::element::ptr& sibling) {
            if (sibling != element) {
                before = sibling;
                return false;
            }
            found = before && matches(*before, selector, applyPseudo, isPseudo) ? before : nullptr;
            return true;
        });
        return found;
    }
    litehtml::element::ptr find_sibling(const litehtml::element::ptr& element,
                                        const litehtml::css_selector& selector, bool applyPseudo,
                                        bool* isPseudo) override {
        litehtml::element::ptr found;
        forEachSibling([&](const litehtml::element::ptr& sibling) {
            if (sibling == element)
                return true;
            if (matches(*sibling, selector, applyPseudo, isPseudo))
                found = sibling;
            return found != nullptr;
        });
        return found;
    }

private:
    // Calls `visit` with each element sibling in order until it answers true.
    template <class Visit> void forEachSibling(Visit&& visit) const {
        const auto counts = [](const litehtml::element::ptr& child) {
            return child->get_display() != litehtml::display_inline_text &&
                   !dynamic_cast<const AppendedPieceFrame*>(child.get());
        };
        for (std::size_t i = 0; i < appendedTo_->get_children_count(); ++i) {
            const litehtml::element::ptr child = appendedTo_->get_child(static_cast<int>(i));
            if (counts(child) && visit(child))
                return;
        }
        for (const litehtml::element::ptr& child : m_children)
            if (counts(child) && visit(child))
                return;
    }
    static bool matches(litehtml::element& element, const litehtml::css_selector& selector,
                        bool applyPseudo, bool* isPseudo) {
        const int result = element.select(selector, applyPseudo);
        if (result == litehtml::select_no_match)
            return false;
        if (isPseudo)
            *isPseudo = (result & litehtml::select_match_pseudo_class) != 0;
        return true;
    }

    litehtml::element::ptr appendedTo_;
};

} // namespace

// The bridge litehtml draws and measures through.
class PageContainer : public litehtml::document_container {
public:
    PageLayout::ImageSource imageSource;
    PageLayout::URLResolver resolver;
    cairo_t* cr = nullptr;
    int viewportWidth = 0;
    int viewportHeight = 0;
    std::string title;
    // Declared before the fonts, which leave it as they go.
    ShapedWords words;
    std::vector<std::unique_ptr<FontRecord>> fonts;
    // The right edges of the boxes that clip what is drawn, innermost last.
    std::vector<double> clipRights;

    std::string resolve(const char* src, const char* baseurl) const {
        std::string reference = src ? src : "";
        (void)baseurl;
        return resolver ? resolver(reference) : reference;
    }

    std::shared_ptr<Image> image(const char* src, const char* baseurl) const {
        if (!src || !*src || !imageSource)
            return nullptr;
        // The source gives only pictures that can be drawn.
        return imageSource(resolve(src, baseurl));
    }

    litehtml::uint_ptr create_font(const char* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override {
        auto record = std::make_unique<FontRecord>();
        record->description = pango_font_description_new();
        const std::string families = pangoFamilies(faceName ? faceName : "");
        pango_font_description_set_family(record->description, families.c_str());
        pango_font_description_set_absolute_size(record->description,
                                                 std::max(size, 1) * double(PANGO_SCALE));
        pango_font_description_set_weight(record->description,
                                          static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
        pango_font_description_set_style(record->description, italic == litehtml::fontStyleItalic
                                                                  ? PANGO_STYLE_ITALIC
                                                                  : PANGO_STYLE_NORMAL);
        record->decoration = decoration;
        record->words = &words;
        record->layout = pango_layout_new(pangoContext());
        pango_layout_set_font_description(record->layout, record->description);
        PangoFontMetrics* metrics =
            pango_context_get_metrics(pangoContext(), record->description, nullptr);
        record->ascent = static_cast<int>(
            std::ceil(double(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE));
        record->descent = static_cast<int>(
            std::ceil(double(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE));
        pango_font_metrics_unref(metrics);
        pango_layout_set_text(record->layout, "x", 1);
        PangoRectangle ink;
        pango_layout_get_extents(record->layout, &ink, nullptr);
        record->xHeight = std::max(1, ink.height / PANGO_SCALE);
        if (fm) {
            fm->ascent = record->ascent;
            fm->descent = record->descent;
            fm->height = record->ascent + record->descent;
            fm->x_height = record->xHeight;
            fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
        }
        fonts.push_back(std::move(record));
        return reinterpret_cast<litehtml::uint_ptr>(fonts.back().get());
    }

    void delete_font(litehtml::uint_ptr font) override {
        std::erase_if(fonts, [&](const std::unique_ptr<FontRecord>& record) {
            return reinterpret_cast<litehtml::uint_ptr>(record.get()) == font;
        });
    }

    int text_width(const char* text, litehtml::uint_ptr font) override {
        auto* record = reinterpret_cast<FontRecord*>(font);
        if (!record || !text || !*text)
            return 0;
        // Pages repeat their words: each is shaped once a font, and the shape measured is the
        // one drawn.
        return record->width(text);
    }

    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        auto* record = reinterpret_cast<FontRecord*>(font);
        if (!cr || !record || !text)
            return;
        // A word too long for a box that hides its overflow ends in an ellipsis at the box's
        // edge instead of being cut in the middle of a letter.
        double width = pos.width;
        PangoLayout* layout = nullptr;
        if (!clipRights.empty() && pos.right() > clipRights.back() &&
            clipRights.back() > pos.x) {
            width = clipRights.back() - pos.x;
            layout = record->shapedCut(text, static_cast<int>(width * PANGO_SCALE)).layout;
        } else {
            layout = record->shaped(text).layout;
        }
        const double baseline = pos.bottom() - record->descent;
        const double layoutBaseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        cairo_save(cr);
        setColor(cr, color);
        cairo_move_to(cr, pos.x, baseline - layoutBaseline);
        pango_cairo_show_layout(cr, layout);
        const auto line = [&](double y) {
            cairo_rectangle(cr, pos.x, std::floor(y), width, 1);
            cairo_fill(cr);
        };
        if (record->decoration & litehtml::font_decoration_underline)
            line(baseline + 1);
        if (record->decoration & litehtml::font_decoration_linethrough)
            line(baseline - record->xHeight / 2.0);
        if (record->decoration & litehtml::font_decoration_overline)
            line(pos.top());
        cairo_restore(cr);
    }

    int pt_to_px(int pt) const override { return static_cast<int>(std::lround(pt * 96.0 / 72)); }
    int get_default_font_size() const override { return 13; }
    const char* get_default_font_name() const override { return "sans-serif"; }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr)
            return;
        if (std::shared_ptr<Image> picture = image(marker.image.c_str(), marker.baseurl)) {
            drawImage(cr, *picture, rectOf(marker.pos));
            return;
        }
        cairo_save(cr);
        setColor(cr, marker.color);
        const litehtml::position& p = marker.pos;
        switch (marker.marker_type) {
        case litehtml::list_style_type_none:
            break;
        case litehtml::list_style_type_circle:
            cairo_set_line_width(cr, 1);
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0,
                      2 * M_PI);
            cairo_stroke(cr);
            break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        case litehtml::list_style_type_disc:
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        default:
            if (auto* record = reinterpret_cast<FontRecord*>(marker.font)) {
                const std::string text = markerText(marker.marker_type, marker.index);
                const int width = text_width(text.c_str(), marker.font);
                litehtml::position box = p;
                box.x = p.x + p.width - width;
                box.width = width;
                box.y = p.y + p.height / 2 - (record->ascent + record->descent) / 2;
                box.height = record->ascent + record->descent;
                draw_text(hdc, text.c_str(), marker.font, marker.color, box);
            }
            break;
        }
        cairo_restore(cr);
    }

    void load_image(const char*, const char*, bool) override {}

    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override {
        if (std::shared_ptr<Image> picture = image(src, baseurl)) {
            const Size size = hooks->imageSize(*picture);
            sz.width = static_cast<int>(std::lround(size.width));
            sz.height = static_cast<int>(std::lround(size.height));
        } else {
            sz.width = sz.height = 0;
        }
    }

    static void drawImage(cairo_t* cr, const Image& picture, const Rect& into) {
        if (into.width() <= 0 || into.height() <= 0)
            return;
        // The device pixels the picture covers, so that one drawn small is drawn from a copy
        // of that size, not resampled at every paint.
        double acrossX = into.width(), acrossY = 0, downX = 0, downY = into.height();
        cairo_user_to_device_distance(cr, &acrossX, &acrossY);
        cairo_user_to_device_distance(cr, &downX, &downY);
        double scaleX = 1, scaleY = 1;
        cairo_surface_get_device_scale(cairo_get_target(cr), &scaleX, &scaleY);
        const bool straight = acrossY == 0 && downX == 0;
        const double deviceWide = straight ? std::abs(acrossX) * scaleX : 0;
        const double deviceHigh = straight ? std::abs(downY) * scaleY : 0;
        int wide = 0;
        int high = 0;
        cairo_surface_t* surface =
            hooks->imageSurface(picture, deviceWide, deviceHigh, wide, high);
        if (!surface || wide <= 0 || high <= 0)
            return;
        cairo_save(cr);
        cairo_translate(cr, into.minX(), into.minY());
        cairo_scale(cr, into.width() / wide, into.height() / high);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr)
            return;
        cairo_save(cr);
        roundedRectangle(cr, bg.border_box, bg.border_radius);
        cairo_clip(cr);
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_clip(cr);
        if (bg.color.alpha) {
            setColor(cr, bg.color);
            cairo_paint(cr);
        }
        if (std::shared_ptr<Image> picture = image(bg.image.c_str(), bg.baseurl.c_str())) {
            const double w = bg.image_size.width, h = bg.image_size.height;
            if (w > 0 && h > 0) {
                // Positions are the page's, not the box's.
                const double x0 = bg.position_x;
                const double y0 = bg.position_y;
                const bool repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                                     bg.repeat == litehtml::background_repeat_repeat_x;
                const bool repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                                     bg.repeat == litehtml::background_repeat_repeat_y;
                const auto first = [](double origin, double step, double edge) {
                    return origin - std::ceil((origin - edge) / step) * step;
                };
                const double startX = repeatX ? first(x0, w, bg.clip_box.x) : x0;
                const double startY = repeatY ? first(y0, h, bg.clip_box.y) : y0;
                const double endX = repeatX ? bg.clip_box.right() : x0 + 1;
                const double endY = repeatY ? bg.clip_box.bottom() : y0 + 1;
                for (double y = startY; y < endY; y += h)
                    for (double x = startX; x < endX; x += w)
                        drawImage(cr, *picture, {x, y, w, h});
            }
        }
        cairo_restore(cr);
    }

    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& box, bool) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr)
            return;
        const auto visible = [](const litehtml::border& side) {
            return side.width > 0 && side.style != litehtml::border_style_none &&
                   side.style != litehtml::border_style_hidden;
        };
        cairo_save(cr);
        const litehtml::border_radiuses& r = borders.radius;
        const bool rounded = r.top_left_x || r.top_right_x || r.bottom_left_x || r.bottom_right_x;
        if (rounded && visible(borders.top)) {
            // A rounded frame is drawn as one line in the top side's colour and width.
            const double half = borders.top.width / 2.0;
            litehtml::position inner = box;
            inner.x += static_cast<int>(half);
            inner.y += static_cast<int>(half);
            inner.width -= borders.top.width;
            inner.height -= borders.top.width;
            roundedRectangle(cr, inner, r);
            setColor(cr, borders.top.color);
            cairo_set_line_width(cr, borders.top.width);
            cairo_stroke(cr);
            cairo_restore(cr);
            return;
        }
        const auto side = [&](const litehtml::border& b, double x, double y, double w, double h) {
            if (!visible(b))
                return;
            litehtml::web_color color = b.color;
            if (b.style == litehtml::border_style_inset || b.style == litehtml::border_style_groove)
                color = litehtml::web_color(color.red / 2, color.green / 2, color.blue / 2,
                                            color.alpha);
            setColor(cr, color);
            if (b.style == litehtml::border_style_dotted ||
                b.style == litehtml::border_style_dashed) {
                const double dash =
                    b.style == litehtml::border_style_dotted ? b.width : 3 * b.width;
                const double step = 2 * dash;
                const bool across = w >= h;
                const double length = across ? w : h;
                for (double at = 0; at < length; at += step) {
                    const double piece = std::min(dash, length - at);
                    if (across)
                        cairo_rectangle(cr, x + at, y, piece, h);
                    else
                        cairo_rectangle(cr, x, y + at, w, piece);
                }
            } else {
                cairo_rectangle(cr, x, y, w, h);
            }
            cairo_fill(cr);
        };
        side(borders.top, box.x, box.y, box.width, borders.top.width);
        side(borders.bottom, box.x, box.bottom() - borders.bottom.width, box.width,
             borders.bottom.width);
        side(borders.left, box.x, box.y, borders.left.width, box.height);
        side(borders.right, box.right() - borders.right.width, box.y, borders.right.width,
             box.height);
        cairo_restore(cr);
    }

    void set_caption(const char* caption) override { title = caption ? caption : ""; }
    void set_base_url(const char*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}

    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        gchar* changed = nullptr;
        if (tt == litehtml::text_transform_uppercase)
            changed = g_utf8_strup(text.c_str(), -1);
        else if (tt == litehtml::text_transform_lowercase)
            changed = g_utf8_strdown(text.c_str(), -1);
        else if (tt == litehtml::text_transform_capitalize && !text.empty()) {
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            return;
        }
        if (changed) {
            text = changed;
            g_free(changed);
        }
    }

    // Style sheets the page links to are not fetched: a page brings its style inline.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}

    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool,
                  bool) override {
        clipRights.push_back(clipRights.empty() ? pos.right()
                                                : std::min<double>(clipRights.back(), pos.right()));
        if (!cr)
            return;
        cairo_save(cr);
        roundedRectangle(cr, pos, radius);
        cairo_clip(cr);
    }

    void del_clip() override {
        if (!clipRights.empty())
            clipRights.pop_back();
        if (cr)
            cairo_restore(cr);
    }

    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, viewportWidth, viewportHeight);
    }

    // While a piece is appended: the element it goes into (see AppendedPieceFrame).
    litehtml::element::ptr appendingTo;

    std::shared_ptr<litehtml::element>
    create_element(const char* tag, const litehtml::string_map&,
                   const std::shared_ptr<litehtml::document>& document) override {
        const std::string_view name = tag ? tag : "";
        if (appendingTo && (name == "html" || name == "body"))
            return std::make_shared<AppendedPieceFrame>(document, appendingTo);
        if (name == "div")
            return std::make_shared<CullingBlock<litehtml::el_div>>(document);
        if (name == "body")
            return std::make_shared<CullingBlock<litehtml::el_body>>(document);
        if (name == "section" || name == "article" || name == "main" || name == "ul" ||
            name == "ol")
            return std::make_shared<CullingBlock<litehtml::html_tag>>(document);
        return nullptr;
    }

    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = viewportWidth;
        media.height = media.device_height = viewportHeight;
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = 96;
    }

    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }
};

// A page laid out by litehtml.
class LitePageLayout final : public PageLayout {
public:
    LitePageLayout();
    ~LitePageLayout() override;

    void setImageSource(ImageSource source) override;
    void setURLResolver(URLResolver resolver) override;
    void setHTML(std::string_view html) override;
    void layout(double width) override;
    bool needsLayout() const override { return needsLayout_; }
    void setNeedsLayout() override { needsLayout_ = true; }
    double width() const override { return width_; }
    double height() const override;
    Appended appendHTML(const DOMElementPath& parentPath, std::string_view html) override;
    void draw(void* cairoContext, const Rect& clip) const override;
    std::optional<std::size_t> linkAt(Point point) const override;
    const std::vector<WebPageLink>& links() const override;
    std::vector<WebPageLink> linksIn(const Rect& area) const override;
    const std::vector<WebTextRun>& textRuns() const override;
    std::string renderedText() const override;
    std::string textOfRuns(std::size_t first, std::size_t end) const override;
    std::optional<Rect> rectOfElement(const DOMElementPath& path) const override;
    const std::string& title() const override;
    std::size_t shapedTextBytes() const override;

private:
    struct Impl;
    void collectRuns() const;
    std::unique_ptr<Impl> impl_;
    bool needsLayout_ = true;
    double width_ = 0;
};

struct LitePageLayout::Impl {
    PageContainer container;
    std::shared_ptr<litehtml::document> document;
    int contentHeight = 0;
    // Derived from the layout, made when first asked for.
    mutable bool runsValid = false;
    mutable std::vector<WebTextRun> runs;
    mutable std::vector<WebPageLink> links;
    mutable std::vector<std::string> markers;
    // The boxes of right-to-left lines, placed in visual order; and per run, whether its box
    // is one of them.
    std::unordered_set<const litehtml::element*> rightToLeft;
    mutable std::vector<char> runRightToLeft;
    // While set, walk() keeps to the blocks that meet this area.
    mutable const Rect* area = nullptr;

    static litehtml::context& context() {
        static litehtml::context* shared = [] {
            auto* made = new litehtml::context;
            made->load_master_stylesheet(kMasterStyleSheet);
            return made;
        }();
        return *shared;
    }

    litehtml::element::ptr elementAt(const DOMElementPath& path) const {
        if (!document || !document->root())
            return nullptr;
        litehtml::element::ptr node = childWithTag(document->root(), "body");
        for (const auto& [index, tag] : path) {
            if (!node)
                return nullptr;
            node = elementChild(node, index);
            const char* name = node ? node->get_tagName() : nullptr;
            if (!name || tag != name)
                return nullptr;
        }
        return node;
    }

    static bool isTag(const litehtml::element::ptr& element) {
        const char* name = element->get_tagName();
        return name && *name && element->get_display() != litehtml::display_inline_text &&
               name[0] != ':';
    }

    // Whether an appended piece needs the whole page built again: tables need the anonymous
    // boxes only a whole build makes, and the elements whose attributes act on the whole
    // document (style sheets, links, the base address, the title) would act twice when their
    // attributes are read again (see appendHTML).
    static bool needsWholeBuild(const litehtml::element::ptr& element) {
        const char* name = element->get_tagName();
        static constexpr std::string_view whole[] = {
            "table", "tr",   "td",    "th",   "tbody", "thead", "tfoot", "caption",
            "col",   "colgroup", "style", "link", "base",  "title"};
        if (name && std::find(std::begin(whole), std::end(whole), name) != std::end(whole))
            return true;
        for (std::size_t i = 0; i < element->get_children_count(); ++i)
            if (needsWholeBuild(element->get_child(static_cast<int>(i))))
                return true;
        return false;
    }

    static litehtml::element::ptr childWithTag(const litehtml::element::ptr& parent,
                                               std::string_view tag) {
        for (std::size_t i = 0; i < parent->get_children_count(); ++i) {
            litehtml::element::ptr child = parent->get_child(static_cast<int>(i));
            if (isTag(child) && tag == child->get_tagName())
                return child;
        }
        return nullptr;
    }

    // The element child at `index`, counted from the end when it is negative.
    static litehtml::element::ptr elementChild(const litehtml::element::ptr& parent,
                                               std::ptrdiff_t index) {
        const auto count = static_cast<std::ptrdiff_t>(parent->get_children_count());
        if (index < 0) {
            std::ptrdiff_t fromEnd = -1 - index;
            for (std::ptrdiff_t i = count; i-- > 0;) {
                litehtml::element::ptr child = parent->get_child(static_cast<int>(i));
                if (isTag(child) && fromEnd-- == 0)
                    return child;
            }
            return nullptr;
        }
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            litehtml::element::ptr child = parent->get_child(static_cast<int>(i));
            if (isTag(child) && index-- == 0)
                return child;
        }
        return nullptr;
    }

    // Keeps the elements from `top` down within the page's nesting bounds (see
    // PageLayout::kMostElementNesting), `top` being inside `elements` elements and `measuring`
    // boxes that measure their content. Walked without recursion; an element past a bound
    // makes the nearest element above it that holds any content, `top` at most, show its
    // content as text. Whether anything was cut.
    bool boundNesting(const litehtml::element::ptr& top, int elements, int measuring) {
        struct At {
            litehtml::element::ptr element;
            int elements;
            int measuring;
        };
        bool cut = false;
        std::vector<At> pending{{top, elements, measuring}};
        while (!pending.empty()) {
            const At at = std::move(pending.back());
            pending.pop_back();
            // What a cut above made text is no longer in the page.
            if (at.element != top && !at.element->have_parent())
                continue;
            for (std::size_t i = at.element->get_children_count(); i-- > 0;) {
                litehtml::element::ptr child = at.element->get_child(static_cast<int>(i));
                if (!isTag(child))
                    continue;
                const int inside = at.measuring + (measuresItsContent(*child) ? 1 : 0);
                if (at.elements + 1 <= PageLayout::kMostElementNesting &&
                    inside <= PageLayout::kMostMeasuringNesting) {
                    pending.push_back({child, at.elements + 1, inside});
                    continue;
                }
                litehtml::element::ptr holder = at.element;
                while (holder != top && !holdsAnyContent(*holder) && holder->have_parent())
                    holder = holder->parent();
                flattenToText(holder);
                cut = true;
                break;
            }
        }
        return cut;
    }

    // Puts the words of everything inside `holder` in place of its content: its text as a
    // reader sees it, without its structure, words parted where boxes and line breaks part
    // them. Walked without recursion.
    void flattenToText(const litehtml::element::ptr& holder) {
        std::vector<litehtml::element::ptr> words;
        const auto part = [&] {
            if (!words.empty() && !words.back()->is_white_space())
                words.push_back(std::make_shared<litehtml::el_space>(" ", document));
        };
        std::vector<std::pair<litehtml::element::ptr, std::size_t>> path{{holder, 0}};
        while (!path.empty()) {
            const litehtml::element::ptr element = path.back().first;
            const std::size_t next = path.back().second++;
            if (next == element->get_children_count()) {
                if (path.size() > 1 && partsWords(*element))
                    part();
                path.pop_back();
                continue;
            }
            litehtml::element::ptr child = element->get_child(static_cast<int>(next));
            const litehtml::style_display display = child->get_display();
            if (display == litehtml::display_inline_text && child->get_children_count() == 0) {
                words.push_back(child);
            } else if (display != litehtml::display_none) {
                if (partsWords(*child))
                    part();
                path.emplace_back(child, 0);
            }
        }
        holder->clearRecursive();
        for (const litehtml::element::ptr& word : words) {
            holder->appendChild(word);
            word->parse_styles();
        }
    }

    void orderRightToLeft(const litehtml::element::ptr& block) {
        std::vector<const litehtml::element*> moved;
        orderRightToLeftLines(block, moved);
        rightToLeft.insert(moved.begin(), moved.end());
    }

    void walk(const litehtml::element::ptr& element, int x, int y, int link,
              std::string& pendingMarker) const {
        if (!element->is_visible() || element->skip())
            return;
        // Asked about one area only, blocks outside it are passed over whole.
        if (area && isBlockFlow(*element) &&
            (y + element->bottom() < area->minY() || y + element->top() > area->maxY()))
            return;
        const litehtml::position& pos = element->get_position();
        const int left = x + pos.x;
        const int top = y + pos.y;
        if (element->get_children_count() == 0 &&
            element->get_display() == litehtml::display_inline_text) {
            litehtml::tstring text;
            element->get_text(text);
            if (text.empty())
                return;
            WebTextRun run;
            run.blank = element->is_white_space();
            run.text = run.blank ? std::string(" ") : text;
            const litehtml::white_space space = element->get_white_space();
            const bool keepsBreaks = space == litehtml::white_space_pre ||
                                     space == litehtml::white_space_pre_line ||
                                     space == litehtml::white_space_pre_wrap;
            if (run.blank && keepsBreaks && text.find('\n') != std::string::npos)
                run.text = "\n";
            run.rect = {double(left), double(top), double(pos.width), double(pos.height)};
            run.link = link;
            if (link >= 0 && !run.blank) {
                std::vector<Rect>& rects = links[link].rects;
                if (!rects.empty() && rects.back().minY() < run.rect.maxY() &&
                    run.rect.minY() < rects.back().maxY())
                    rects.back() = rects.back().unionWith(run.rect);
                else
                    rects.push_back(run.rect);
            }
            markers.push_back(run.blank ? std::string() : std::exchange(pendingMarker, {}));
            runRightToLeft.push_back(rightToLeft.count(element.get()) ? 1 : 0);
            runs.push_back(std::move(run));
            return;
        }
        const char* tag = element->get_tagName();
        if (tag && std::string_view(tag) == "a") {
            if (const char* href = element->get_attr("href")) {
                const char* target = element->get_attr("target");
                links.push_back({href, target ? target : "", {}});
                link = static_cast<int>(links.size()) - 1;
            }
        }
        if (element->get_display() == litehtml::display_list_item) {
            const char* type = element->get_style_property("list-style-type", true, "disc");
            pendingMarker = std::string_view(type) == "disc"     ? "\u2022 "
                            : std::string_view(type) == "circle" ? "\u25e6 "
                            : std::string_view(type) == "square" ? "\u25aa "
                                                                 : "";
        }
        for (std::size_t i = 0; i < element->get_children_count(); ++i)
            walk(element->get_child(static_cast<int>(i)), left, top, link, pendingMarker);
    }
};

LitePageLayout::LitePageLayout() : impl_(std::make_unique<Impl>()) {}

LitePageLayout::~LitePageLayout() {
    // The document's elements hand their fonts back to the container as they go.
    impl_->document.reset();
}

void LitePageLayout::setImageSource(ImageSource source) {
    impl_->container.imageSource = std::move(source);
}

void LitePageLayout::setURLResolver(URLResolver resolver) {
    impl_->container.resolver = std::move(resolver);
}

void LitePageLayout::setHTML(std::string_view html) {
    impl_->document.reset();
    impl_->rightToLeft.clear();
    impl_->container.title.clear();
    const std::string text(html);
    impl_->document =
        litehtml::document::createFromUTF8(text.c_str(), &impl_->container, &Impl::context());
    if (impl_->document && impl_->document->root())
        impl_->boundNesting(impl_->document->root(), 1, 0);
    impl_->runsValid = false;
    needsLayout_ = true;
}

void LitePageLayout::layout(double width) {
    width_ = std::max(1.0, width);
    impl_->container.viewportWidth = static_cast<int>(width_);
    needsLayout_ = false;
    impl_->runsValid = false;
    if (!impl_->document)
        return;
    impl_->document->media_changed();
    impl_->document->render(static_cast<int>(width_));
    impl_->rightToLeft.clear();
    if (impl_->document->root())
        impl_->orderRightToLeft(impl_->document->root());
    impl_->contentHeight = impl_->document->height();
}

double LitePageLayout::height() const {
    return impl_->contentHeight;
}

PageLayout::Appended LitePageLayout::appendHTML(const DOMElementPath& parentPath,
                                                      std::string_view html) {
    litehtml::element::ptr parent = impl_->elementAt(parentPath);
    if (!parent)
        return {};
    const std::size_t before = parent->get_children_count();
    const std::string text(html);
    // Styled as it is built, as the parent's children (see AppendedPieceFrame).
    impl_->container.appendingTo = parent;
    impl_->document->append_children_from_utf8(*parent, text.c_str());
    impl_->container.appendingTo = nullptr;
    impl_->runsValid = false;
    // The fragment arrives as a whole parsed page (html, head, body): its body's children take
    // its place.
    std::vector<litehtml::element::ptr> wrappers;
    for (std::size_t i = before; i < parent->get_children_count(); ++i)
        wrappers.push_back(parent->get_child(static_cast<int>(i)));
    std::vector<litehtml::element::ptr> added;
    for (const litehtml::element::ptr& wrapper : wrappers) {
        parent->removeChild(wrapper);
        litehtml::element::ptr body =
            Impl::isTag(wrapper) && std::string_view(wrapper->get_tagName()) == "html"
                ? Impl::childWithTag(wrapper, "body")
                : wrapper;
        if (body == wrapper) {
            added.push_back(wrapper);
            continue;
        }
        for (std::size_t i = 0; body && i < body->get_children_count(); ++i)
            added.push_back(body->get_child(static_cast<int>(i)));
    }
    for (const litehtml::element::ptr& child : added) {
        if (Impl::needsWholeBuild(child))
            return {};
        parent->appendChild(child);
    }
    // Kept within the page's nesting bounds from where the piece stands; an element of the
    // piece past them at its top lays the whole page out, which bounds it there.
    int elements = 0;
    int measuring = 0;
    for (litehtml::element::ptr up = parent; up; up = up->have_parent() ? up->parent() : nullptr) {
        ++elements;
        measuring += measuresItsContent(*up) ? 1 : 0;
    }
    for (const litehtml::element::ptr& child : added) {
        if (!Impl::isTag(child))
            continue;
        const int inside = measuring + (measuresItsContent(*child) ? 1 : 0);
        if (elements + 1 > kMostElementNesting || inside > kMostMeasuringNesting)
            return {};
        impl_->boundNesting(child, elements + 1, inside);
    }
    if (needsLayout_)
        return {true, std::nullopt};

    // Only a block at the end of a plain block's flow can be placed without its neighbours
    // moving sideways; anything else lays the whole page out again.
    const auto whole = [this]() -> Appended {
        needsLayout_ = true;
        return {true, std::nullopt};
    };
    if (!isBlockFlow(*parent) || !parent->get_css_height().is_predefined())
        return whole();
    for (litehtml::element::ptr node = parent; node->have_parent(); node = node->parent())
        if (!isBlockFlow(*node->parent()) || !node->parent()->get_css_height().is_predefined())
            return whole();
    litehtml::element::ptr previous;
    for (std::size_t i = before; i-- > 0;) {
        litehtml::element::ptr child = parent->get_child(static_cast<int>(i));
        if (child->skip() || child->get_display() == litehtml::display_none ||
            child->is_white_space())
            continue;
        if (!isBlockFlow(*child))
            return whole();
        previous = child;
        break;
    }
    std::erase_if(added, [](const litehtml::element::ptr& child) {
        return child->is_white_space() || child->get_display() == litehtml::display_none;
    });
    for (const litehtml::element::ptr& child : added)
        if (!isBlockFlow(*child) || child->get_clear() != litehtml::clear_none)
            return whole();

    if (added.empty())
        return {true, Rect{}};
    // An empty parent's first child shares its top margin with it: a whole layout places it.
    if (!previous)
        return whole();
    // Blocks follow one another as the whole layout places them: margins meet (the larger
    // one kept) only between blocks without padding or border on that side.
    const int oldContentHeight = parent->get_position().height;
    const int width = parent->get_position().width;
    int y = previous->bottom();
    const int top = y;
    litehtml::element::ptr above = previous;
    for (const litehtml::element::ptr& child : added) {
        child->render(0, y, width);
        impl_->orderRightToLeft(child);
        if (above->collapse_bottom_margin() && child->collapse_top_margin())
            child->get_position().y -= std::min(above->margin_bottom(), child->margin_top());
        y = child->bottom();
        above = child;
    }
    const litehtml::element::ptr& last = added.back();
    const bool sharesBottomMargin =
        parent->collapse_bottom_margin() && last->collapse_bottom_margin();
    const int newContentHeight = last->bottom() - (sharesBottomMargin ? last->margin_bottom() : 0);
    const int delta = std::max(0, newContentHeight - oldContentHeight);
    parent->get_position().height += delta;
    for (litehtml::element::ptr node = parent; delta > 0 && node->have_parent();
         node = node->parent()) {
        litehtml::element::ptr up = node->parent();
        bool after = false;
        for (std::size_t i = 0; i < up->get_children_count(); ++i) {
            litehtml::element::ptr sibling = up->get_child(static_cast<int>(i));
            if (after && sibling->in_normal_flow())
                sibling->get_position().y += delta;
            if (sibling == node)
                after = true;
        }
        up->get_position().height += delta;
    }
    impl_->contentHeight += delta;
    const litehtml::position where = parent->get_placement();
    const double changedTop = where.y + top;
    return {true, Rect{0, changedTop, width_, std::max(0.0, impl_->contentHeight - changedTop)}};
}

void LitePageLayout::draw(void* cairoContext, const Rect& clip) const {
    if (!impl_->document)
        return;
    auto* cr = static_cast<cairo_t*>(cairoContext);
    impl_->container.cr = cr;
    const litehtml::position area(static_cast<int>(std::floor(clip.minX())),
                                  static_cast<int>(std::floor(clip.minY())),
                                  static_cast<int>(std::ceil(clip.width())) + 1,
                                  static_cast<int>(std::ceil(clip.height())) + 1);
    impl_->container.viewportHeight = area.height;
    impl_->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &area);
    impl_->container.cr = nullptr;
}

void LitePageLayout::collectRuns() const {
    if (impl_->runsValid)
        return;
    impl_->runs.clear();
    impl_->links.clear();
    impl_->markers.clear();
    impl_->runRightToLeft.clear();
    impl_->runsValid = true;
    if (!impl_->document || !impl_->document->root() || needsLayout_)
        return;
    std::string pendingMarker;
    impl_->walk(impl_->document->root(), 0, 0, -1, pendingMarker);
    // Lines: a word starts one when it sits below (or above) the line's first word, comes back
    // to the left of the word before it, or follows a kept line break.
    // Words of right-to-left lines read leftwards: only a move up or down starts their lines.
    const WebTextRun* first = nullptr;
    const WebTextRun* previous = nullptr;
    bool previousRightToLeft = false;
    bool broken = false;
    for (std::size_t i = 0; i < impl_->runs.size(); ++i) {
        WebTextRun& run = impl_->runs[i];
        if (run.blank) {
            broken = broken || run.text == "\n";
            continue;
        }
        const bool rightToLeft = impl_->runRightToLeft[i] != 0;
        run.startsLine = !first || broken || run.rect.midY() > first->rect.maxY() ||
                         run.rect.midY() < first->rect.minY() ||
                         (!(rightToLeft && previousRightToLeft) &&
                          run.rect.minX() < previous->rect.maxX() - 1);
        if (run.startsLine)
            first = &run;
        previous = &run;
        previousRightToLeft = rightToLeft;
        broken = false;
    }
}

const std::vector<WebTextRun>& LitePageLayout::textRuns() const {
    collectRuns();
    return impl_->runs;
}

const std::vector<WebPageLink>& LitePageLayout::links() const {
    collectRuns();
    return impl_->links;
}

std::optional<std::size_t> LitePageLayout::linkAt(Point point) const {
    const std::vector<WebPageLink>& all = links();
    for (std::size_t i = 0; i < all.size(); ++i)
        for (const Rect& rect : all[i].rects)
            if (rect.containsPoint(point))
                return i;
    return std::nullopt;
}

std::vector<WebPageLink> LitePageLayout::linksIn(const Rect& area) const {
    std::vector<WebPageLink> found;
    if (impl_->runsValid || !impl_->document || !impl_->document->root() || needsLayout_) {
        for (const WebPageLink& link : links())
            if (std::any_of(link.rects.begin(), link.rects.end(),
                            [&](const Rect& rect) { return rect.intersects(area); }))
                found.push_back(link);
        return found;
    }
    // Without the whole page's words at hand, only the blocks in the area are read.
    std::vector<WebTextRun> runs;
    std::vector<std::string> markers;
    std::vector<char> rightToLeft;
    std::swap(runs, impl_->runs);
    std::swap(found, impl_->links);
    std::swap(markers, impl_->markers);
    std::swap(rightToLeft, impl_->runRightToLeft);
    impl_->area = &area;
    std::string pendingMarker;
    impl_->walk(impl_->document->root(), 0, 0, -1, pendingMarker);
    impl_->area = nullptr;
    std::swap(runs, impl_->runs);
    std::swap(found, impl_->links);
    std::swap(markers, impl_->markers);
    std::swap(rightToLeft, impl_->runRightToLeft);
    std::erase_if(found, [&](const WebPageLink& link) {
        return std::none_of(link.rects.begin(), link.rects.end(),
                            [&](const Rect& rect) { return rect.intersects(area); });
    });
    return found;
}

std::string LitePageLayout::renderedText() const {
    return textOfRuns(0, textRuns().size());
}

std::string LitePageLayout::textOfRuns(std::size_t first, std::size_t end) const {
    const std::vector<WebTextRun>& all = textRuns();
    std::string text;
    bool blank = false;
    for (std::size_t i = first; i < end && i < all.size(); ++i) {
        const WebTextRun& run = all[i];
        if (run.blank) {
            blank = true;
            continue;
        }
        if (run.startsLine && !text.empty())
            text += '\n';
        else if (blank && !text.empty())
            text += ' ';
        blank = false;
        text += impl_->markers[i];
        text += run.text;
    }
    return text;
}

std::optional<Rect> LitePageLayout::rectOfElement(const DOMElementPath& path) const {
    if (needsLayout_)
        return std::nullopt;
    litehtml::element::ptr element = impl_->elementAt(path);
    if (!element)
        return std::nullopt;
    litehtml::position box = element->get_placement();
    box.x -= element->padding_left() + element->border_left();
    box.y -= element->padding_top() + element->border_top();
    box.width += element->padding_left() + element->padding_right() + element->border_left() +
                 element->border_right();
    box.height += element->padding_top() + element->padding_bottom() + element->border_top() +
                  element->border_bottom();
    return rectOf(box);
}

std::size_t LitePageLayout::shapedTextBytes() const {
    return impl_->container.words.bytes();
}

const std::string& LitePageLayout::title() const {
    return impl_->container.title;
}

} // namespace platform

extern "C" __attribute__((visibility("default"))) platform::PageLayout*
lumiq_page_layout_make(const platform::PageLayoutHooks* hooks) {
    if (!platform::hooks)
        platform::hooks = hooks;
    return new platform::LitePageLayout();
}
