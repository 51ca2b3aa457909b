#include "platform/graphics/Font.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/PangoBridge.h"
#include "platform/graphics/TextPreparation.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <pango/pangocairo.h>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* sansFamily = "DejaVu Sans";
constexpr const char* condensedFamily = "DejaVu Sans Condensed";
constexpr const char* monoFamily = "DejaVu Sans Mono";
constexpr const char* systemFontName = "LucidaGrande";
constexpr const char* boldSystemFontName = "LucidaGrande-Bold";

std::string normalized(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_' || c == '.')
            continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool removeWord(std::string& text, std::string_view word) {
    const auto at = text.find(word);
    if (at == std::string::npos || at == 0)
        return false;
    text.erase(at, word.size());
    return true;
}

struct Resolved {
    std::string family;
    bool bold = false;
    bool italic = false;
};

// The one substitution table: what the program asks for, what is drawn ("" for a name it
// does not hold).
const char* tableFamily(const std::string& key) {
    static const std::map<std::string, const char*, std::less<>> families = {
        {"lucidagrande", sansFamily},
        {"lucidagrandeui", sansFamily},
        {"helvetica", sansFamily},
        {"helveticaneue", sansFamily},
        {"arial", sansFamily},
        {"system", sansFamily},
        {"dejavusans", sansFamily},
        {"arialnarrow", condensedFamily},
        {"dejavusanscondensed", condensedFamily},
        {"monaco", monoFamily},
        {"menlo", monoFamily},
        {"courier", monoFamily},
        {"couriernew", monoFamily},
        {"dejavusansmono", monoFamily},
    };
    const auto it = families.find(key);
    return it != families.end() ? it->second : "";
}

Resolved resolve(std::string_view name) {
    std::string key = normalized(name);
    Resolved r;
    r.bold = removeWord(key, "bold");
    r.italic = removeWord(key, "italic") || removeWord(key, "oblique");
    removeWord(key, "mt");
    removeWord(key, "regular");
    removeWord(key, "roman");
    const char* family = tableFamily(key);
    r.family = *family ? family : sansFamily;
    return r;
}

struct Metrics {
    double ascender = 0;
    double descender = 0;
    double lineHeight = 0;
    double capHeight = 0;
    double xHeight = 0;
};

double inkHeightOf(PangoContext* context, PangoFontDescription* desc, const char* text) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, text, -1);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    const int baseline = pango_layout_get_baseline(layout);
    g_object_unref(layout);
    return static_cast<double>(baseline - ink.y) / PANGO_SCALE;
}

using MetricsKey = std::tuple<std::string, double, bool, bool>;

MetricsKey metricsKey(const Font& font) {
    return {font.familyName(), font.pointSize(), font.isBold(), font.isItalic()};
}

// A font's metrics as laid out in `context`.
Metrics measuredMetrics(PangoContext* context, const Font& font) {
    PangoFontDescription* desc = detail::newFontDescription(font);
    PangoFontMetrics* m = pango_context_get_metrics(context, desc, nullptr);
    Metrics metrics;
    metrics.ascender = static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    metrics.descender = -static_cast<double>(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    metrics.lineHeight = static_cast<double>(pango_font_metrics_get_height(m)) / PANGO_SCALE;
    if (metrics.lineHeight <= 0)
        metrics.lineHeight = metrics.ascender - metrics.descender;
    pango_font_metrics_unref(m);
    metrics.capHeight = inkHeightOf(context, desc, "H");
    metrics.xHeight = inkHeightOf(context, desc, "x");
    pango_font_description_free(desc);
    return metrics;
}

// The metrics measured so far (on the main thread, or handed over from the fonts' thread).
std::map<MetricsKey, Metrics>& metricsCache() {
    static std::map<MetricsKey, Metrics> cache;
    return cache;
}

const Metrics& metricsOf(const Font& font) {
    auto& cache = metricsCache();
    const MetricsKey key = metricsKey(font);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    return cache.emplace(key, measuredMetrics(detail::pangoContext(), font)).first->second;
}

Font makeFont(std::string_view name, double size) {
    return Font::fontWithName(name, size);
}

} // namespace

std::string Font::substitutedFamily(std::string_view familyName) {
    return tableFamily(normalized(familyName));
}

namespace detail {

namespace {

PangoContext* makeContext() {
    // Every size is given in pixels (absolute), so the map keeps its own resolution: setting
    // one empties a new map's caches, which lists every installed family first.
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* ctx = pango_font_map_create_context(map);
    g_object_unref(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(ctx, FALSE);

    // Text sizes are only the same everywhere when the DejaVu fonts are there. Asked of a line
    // in the interface's own font, laid out as its text is: the fonts matched for it are the
    // ones the first text drawn takes from the font map's cache, where a font loaded by itself
    // would be matched (and its fallbacks sorted) for nothing else.
    PangoLayout* layout = pango_layout_new(ctx);
    PangoFontDescription* desc = newFontDescription(Font());
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, "A", -1);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    const auto* run =
        line && line->runs ? static_cast<const PangoGlyphItem*>(line->runs->data) : nullptr;
    if (run && run->item->analysis.font) {
        PangoFontDescription* got = pango_font_describe(run->item->analysis.font);
        const char* family = pango_font_description_get_family(got);
        if (!family || std::string_view(family) != sansFamily)
            Logf("Fonts: %s is not installed; text is drawn with %s and may measure "
                 "differently (run scripts/setup)",
                 sansFamily, family ? family : "(none)");
        pango_font_description_free(got);
    }
    g_object_unref(layout);
    return ctx;
}

// A context made on a thread of its own, the fonts it was asked for laid out in it (their
// fontsets loaded and their metrics computed) and, for the second one, their metrics as
// Font gives them.
struct PreparedText {
    PangoContext* context = nullptr;
    std::vector<std::pair<MetricsKey, Metrics>> metrics;
};

PreparedText prepareText(const std::vector<Font>& fonts, bool withMetrics) {
    PreparedText prepared{makeContext(), {}};
    // A line laid out in each font, as the interface's text is: a font loaded directly would be
    // matched for the context's language, the text's for its script's.
    PangoLayout* layout = pango_layout_new(prepared.context);
    pango_layout_set_text(layout, "Aa", -1);
    for (const Font& font : fonts) {
        PangoFontDescription* desc = newFontDescription(font);
        pango_layout_set_font_description(layout, desc);
        pango_layout_get_extents(layout, nullptr, nullptr);
        pango_font_description_free(desc);
        if (withMetrics)
            prepared.metrics.emplace_back(metricsKey(font), measuredMetrics(prepared.context, font));
    }
    g_object_unref(layout);
    return prepared;
}

// The text of the process: the context in use, and the ones being made on threads of their
// own. The context in use is read without the lock; it changes at most twice, and a context
// once in use is never freed (layouts and callers may hold it).
struct TextSetUp {
    std::mutex mutex;
    std::atomic<PangoContext*> current{nullptr};
    // The context for the first window, being made at start.
    std::optional<std::future<PreparedText>> first;
    // A second context with the fonts of the windows that come next, made meanwhile.
    std::optional<std::future<PreparedText>> next;
    bool nextAsked = false;
    // The contexts that were in use before, kept.
    std::vector<PangoContext*> retired;
};

TextSetUp& textSetUp() {
    static TextSetUp setUp;
    return setUp;
}

} // namespace

PangoContext* pangoContext() {
    auto& setUp = textSetUp();
    if (PangoContext* context = setUp.current.load(std::memory_order_acquire))
        return context;
    std::lock_guard lock(setUp.mutex);
    if (!setUp.current.load(std::memory_order_relaxed)) {
        PangoContext* context = setUp.first ? setUp.first->get().context : makeContext();
        setUp.first.reset();
        setUp.current.store(context, std::memory_order_release);
    }
    return setUp.current.load(std::memory_order_relaxed);
}

PangoFontDescription* newFontDescription(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.familyName().c_str());
    pango_font_description_set_weight(desc,
                                      font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc,
                                     font.isItalic() ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    const double size = std::clamp(font.pointSize(), 0.5, 4096.0);
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    return desc;
}

} // namespace detail

namespace {

std::vector<Font> firstWindowFonts() {
    return {Font::systemFontOfSize(0), Font::systemFontOfSize(Font::smallSystemFontSize()),
            Font::menuBarFontOfSize(Font::menuBarFontSize())};
}

} // namespace

void prepareTextInBackground(std::vector<Font> fonts) {
    auto& setUp = detail::textSetUp();
    std::lock_guard lock(setUp.mutex);
    if (setUp.current.load() || setUp.first)
        return;
    setUp.first = std::async(std::launch::async, [fonts = std::move(fonts)] {
        return detail::prepareText(fonts, false);
    });
}

void prepareTextInBackground() {
    prepareTextInBackground(firstWindowFonts());
}

void prepareNextTextInBackground(std::vector<Font> fonts) {
    auto& setUp = detail::textSetUp();
    std::lock_guard lock(setUp.mutex);
    if (setUp.nextAsked)
        return;
    setUp.nextAsked = true;
    // The first window's fonts are laid out in the new context too: the next windows show
    // them as well.
    std::vector<Font> all = firstWindowFonts();
    all.insert(all.end(), fonts.begin(), fonts.end());
    setUp.next = std::async(std::launch::async, [all = std::move(all)] {
        return detail::prepareText(all, true);
    });
    // A program that ends meanwhile waits for the thread before the libraries it is in free
    // their tables at exit: the shaping library has shaped text by now, so its own clean-up
    // was set up before this and runs after.
    std::atexit(finishPreparingText);
}

void useNextPreparedText() {
    auto& setUp = detail::textSetUp();
    std::lock_guard lock(setUp.mutex);
    if (!setUp.next)
        return;
    detail::PreparedText prepared = setUp.next->get();
    setUp.next.reset();
    // A first context still being made is let finish and kept, like the one in use: whatever
    // was laid out in them goes on being drawn with them.
    if (setUp.first) {
        setUp.retired.push_back(setUp.first->get().context);
        setUp.first.reset();
    }
    if (PangoContext* before = setUp.current.load(std::memory_order_relaxed))
        setUp.retired.push_back(before);
    setUp.current.store(prepared.context, std::memory_order_release);
    auto& cache = metricsCache();
    for (auto& [key, metrics] : prepared.metrics)
        cache.emplace(key, metrics);
}

void finishPreparingText() {
    auto& setUp = detail::textSetUp();
    std::lock_guard lock(setUp.mutex);
    for (auto* prepared : {&setUp.first, &setUp.next}) {
        if (*prepared && (*prepared)->valid())
            (*prepared)->wait();
    }
}

Font::Font() : name_(systemFontName), family_(sansFamily), size_(systemFontSize()) {}

Font Font::fontWithName(std::string_view name, double size) {
    const Resolved r = resolve(name);
    Font font;
    font.name_ = std::string(name);
    font.family_ = r.family;
    font.bold_ = r.bold;
    font.italic_ = r.italic;
    font.size_ = size > 0 ? size : 12;
    return font;
}

Font Font::systemFontOfSize(double size) {
    return makeFont(systemFontName, size > 0 ? size : systemFontSize());
}

Font Font::boldSystemFontOfSize(double size) {
    return makeFont(boldSystemFontName, size > 0 ? size : systemFontSize());
}

Font Font::menuFontOfSize(double size) {
    return makeFont(systemFontName, size > 0 ? size : menuFontSize());
}

Font Font::menuBarFontOfSize(double size) {
    return makeFont(systemFontName, size > 0 ? size : menuFontSize());
}

Font Font::labelFontOfSize(double size) {
    return makeFont(systemFontName, size > 0 ? size : labelFontSize());
}

Font Font::toolTipsFontOfSize(double size) {
    return makeFont(systemFontName, size > 0 ? size : toolTipsFontSize());
}

Font Font::userFontOfSize(double size) {
    return makeFont("Helvetica", size > 0 ? size : 12);
}

Font Font::userFixedPitchFontOfSize(double size) {
    return makeFont("Monaco", size > 0 ? size : 10);
}

bool Font::isFixedPitch() const {
    return family_ == monoFamily;
}

Font Font::fontWithSize(double size) const {
    Font font = *this;
    font.size_ = size > 0 ? size : size_;
    return font;
}

Font Font::fontWithBold(bool bold) const {
    Font font = *this;
    font.bold_ = bold;
    return font;
}

Font Font::fontWithItalic(bool italic) const {
    Font font = *this;
    font.italic_ = italic;
    return font;
}

double Font::ascender() const {
    return metricsOf(*this).ascender;
}

double Font::descender() const {
    return metricsOf(*this).descender;
}

double Font::defaultLineHeightForFont() const {
    return metricsOf(*this).lineHeight;
}

double Font::capHeight() const {
    return metricsOf(*this).capHeight;
}

double Font::xHeight() const {
    return metricsOf(*this).xHeight;
}

std::string Font::pangoDescription() const {
    PangoFontDescription* desc = detail::newFontDescription(*this);
    char* text = pango_font_description_to_string(desc);
    std::string out = text;
    g_free(text);
    pango_font_description_free(desc);
    return out;
}

} // namespace platform

// Fontconfig keeps its font cache for the life of the process in a form LeakSanitizer cannot
// trace, so every program that lays out text would report it as leaked at exit; D-Bus, which
// SDL opens on a real display, keeps a buffer of its connection the same way, and GStreamer its
// registry of plug-ins once a video has been opened. The hook is only
// read by sanitizer builds.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libgst\n";
}
