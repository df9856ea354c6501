#include "platform/ui/PangoText.h"

#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <limits>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ui::pangotext {
namespace {

// Latin text is set in Liberation Sans, whose widths are Helvetica's (the
// phone's classic system face), so a text takes the room the phone gives it;
// Chinese in WenQuanYi Micro Hei. Emoji come from the system's fallback, Noto
// Color Emoji (the phone's "AppleColorEmoji"). Naming it here would set digits,
// "*" and "#" inside a Chinese run in its wide keycap glyphs.
constexpr const char* kFamilies = "Liberation Sans,WenQuanYi Micro Hei";

// The families are parsed once; each font copies the description.
const PangoFontDescription* families() {
    static const PangoFontDescription* const parsed = pango_font_description_from_string(kFamilies);
    return parsed;
}

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* desc = pango_font_description_copy(families());
    const double size = std::isfinite(font.size) && font.size > 0 ? font.size : 17.0;
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return desc;
}

guint16 channel(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5);
}

PangoAlignment pangoAlignment(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center: return PANGO_ALIGN_CENTER;
        case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
        default: return PANGO_ALIGN_LEFT;
    }
}

int toPango(double points) {
    return static_cast<int>(std::lround(points * PANGO_SCALE));
}

}  // namespace

std::size_t utf8Offset(const std::string& text, std::size_t units) {
    std::size_t i = 0, counted = 0;
    while (i < text.size() && counted < units) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        counted += len == 4 ? 2 : 1;
        i = std::min(text.size(), i + len);
    }
    return i;
}

namespace {

PangoLayout* createLayout(PangoContext* context, const std::string& rawText, const std::vector<TextRun>& runs,
                          const TextStyle& style, double width, int maxLines) {
    // Pango needs valid UTF-8; a broken byte becomes U+FFFD.
    gchar* valid = g_utf8_make_valid(rawText.data(), static_cast<gssize>(rawText.size()));
    const std::string text(valid);
    g_free(valid);

    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

    PangoFontDescription* desc = describe(style.font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    pango_layout_set_alignment(layout, pangoAlignment(style.alignment));
    pango_layout_set_justify(layout, style.alignment == TextAlignment::Justified);
    if (std::isfinite(style.lineSpacing) && style.lineSpacing > 0)
        pango_layout_set_spacing(layout, toPango(style.lineSpacing));

    const bool wraps = std::isfinite(width) && width > 0;
    if (wraps) {
        pango_layout_set_width(layout, toPango(width));
        // Lines break where the Unicode line-breaking rules allow, as the phone
        // breaks them, in every wrapping mode: after a word and its spaces,
        // between Chinese characters, never inside a number nor before closing
        // punctuation ("。", "，", "）"). Only a word longer than the whole line is
        // cut between characters, without a hyphen (see below).
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        switch (style.lineBreakMode) {
            case LineBreakMode::TruncateHead: ellipsize = PANGO_ELLIPSIZE_START; break;
            case LineBreakMode::TruncateTail: ellipsize = PANGO_ELLIPSIZE_END; break;
            case LineBreakMode::TruncateMiddle: ellipsize = PANGO_ELLIPSIZE_MIDDLE; break;
            default: break;
        }
        if (ellipsize != PANGO_ELLIPSIZE_NONE && maxLines > 0) {
            // Negative height: at most that many lines, the last one ellipsized.
            pango_layout_set_ellipsize(layout, ellipsize);
            pango_layout_set_height(layout, -maxLines);
        }
    }

    PangoAttrList* attrs = pango_attr_list_new();
    // A word cut at the end of a line gets no hyphen: the phone inserts none.
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    for (const TextRun& run : runs) {
        const std::size_t start = utf8Offset(text, run.location);
        const std::size_t end = utf8Offset(text, run.location + std::min<std::size_t>(run.length, text.size() * 2));
        if (end <= start) continue;
        auto place = [&](PangoAttribute* a) {
            a->start_index = static_cast<guint>(start);
            a->end_index = static_cast<guint>(end);
            pango_attr_list_insert(attrs, a);
        };
        if (run.color) {
            place(pango_attr_foreground_new(channel(run.color->r), channel(run.color->g), channel(run.color->b)));
            place(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(run.color->a))));
        }
        if (run.underline) place(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (run.font) {
            const double size = std::isfinite(run.font->size) && run.font->size > 0 ? run.font->size : 17.0;
            place(pango_attr_size_new_absolute(toPango(size)));
            place(pango_attr_weight_new(run.font->bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL));
        }
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    return layout;
}


// The linear part of a Cairo transform: Pango lays text out for it (the
// translation does not change a layout).
struct Linear {
    double xx = 1, yx = 0, xy = 0, yy = 1;
};

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool sameLinear(const Linear& a, const Linear& b) {
    return sameBits(a.xx, b.xx) && sameBits(a.yx, b.yx) && sameBits(a.xy, b.xy) && sameBits(a.yy, b.yy);
}

bool sameFont(const Font& a, const Font& b) { return sameBits(a.size, b.size) && a.bold == b.bold; }

bool sameRun(const TextRun& a, const TextRun& b) {
    if (a.location != b.location || a.length != b.length || a.underline != b.underline) return false;
    if (a.color.has_value() != b.color.has_value() || a.font.has_value() != b.font.has_value()) return false;
    if (a.color && !(sameBits(a.color->r, b.color->r) && sameBits(a.color->g, b.color->g) &&
                     sameBits(a.color->b, b.color->b) && sameBits(a.color->a, b.color->a)))
        return false;
    return !a.font || sameFont(*a.font, *b.font);
}

// Everything a layout depends on. The style's colour and line limit are not
// part of it: the colour is the drawing source, the limit is `maxLines`.
struct Key {
    std::string text;
    std::vector<TextRun> runs;
    Font font;
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode mode = LineBreakMode::WordWrap;
    double lineSpacing = 0;
    double width = 0;
    int maxLines = 0;
    Linear linear;

    bool operator==(const Key& o) const {
        return text == o.text && sameFont(font, o.font) && alignment == o.alignment && mode == o.mode &&
               sameBits(lineSpacing, o.lineSpacing) && sameBits(width, o.width) && maxLines == o.maxLines &&
               sameLinear(linear, o.linear) && runs.size() == o.runs.size() &&
               std::equal(runs.begin(), runs.end(), o.runs.begin(), sameRun);
    }
};

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        std::size_t h = std::hash<std::string>{}(k.text);
        auto mix = [&h](std::uint64_t v) { h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        mix(std::bit_cast<std::uint64_t>(k.font.size));
        mix((static_cast<std::uint64_t>(k.font.bold) << 16) | (static_cast<std::uint64_t>(k.alignment) << 8) |
            static_cast<std::uint64_t>(k.mode));
        mix(std::bit_cast<std::uint64_t>(k.width));
        mix(std::bit_cast<std::uint64_t>(k.lineSpacing));
        mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.maxLines)));
        mix(std::bit_cast<std::uint64_t>(k.linear.xx));
        mix(std::bit_cast<std::uint64_t>(k.linear.yy));
        mix(k.runs.size());
        for (const TextRun& run : k.runs) mix((static_cast<std::uint64_t>(run.location) << 32) ^ run.length);
        return h;
    }
};

// A context of `fontMap` laid out for one linear transform, as the painter's Cairo
// context would give it (image surfaces all have the same font options).
PangoContext* createContext(PangoFontMap* fontMap, const Linear& linear) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, linear.xx, linear.yx, linear.xy, linear.yy, 0, 0);
    cairo_set_matrix(cr, &matrix);
    PangoContext* context = pango_font_map_create_context(fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    // Metrics independent of the drawing scale.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72.0);
    // Glyphs stand at their exact advances, as the phone sets them: rounded to whole
    // units (points at a scale of 1) a 12-point word gains or loses up to half a
    // point a letter.
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_cairo_update_context(cr, context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return context;
}

std::shared_ptr<const Layout> lay(PangoContext* context, const std::string& text, const std::vector<TextRun>& runs,
                                  const TextStyle& style, double width, int maxLines) {
    auto result = std::make_shared<Layout>();
    result->layout = createLayout(context, text, runs, style, width, maxLines);
    const char* laidOut = pango_layout_get_text(result->layout);
    result->empty = laidOut == nullptr || *laidOut == '\0';
    PangoLayoutIter* iter = pango_layout_get_iter(result->layout);
    do {
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(pango_layout_iter_get_line_readonly(iter), nullptr, &lineLogical);
        result->lineWidths.push_back(lineLogical.width);
        // The line's logical extent within the layout leaves out the half of
        // the line spacing that Pango gives the space below a line.
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        result->lineBottoms.push_back(logical.y + logical.height);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return result;
}

// The font maps of every thread's cache that still live.
std::atomic<std::size_t> gLiveFontMaps{0};

// One per thread (Pango objects stay on the thread that made them): the font map, the
// contexts by transform and the layouts, least recently used first out. A font map keeps
// what it found for each transform (fonts, their patterns, glyphs) for as long as it
// lives, some 0.3 MB a transform: the window drawn at scale after scale as it is resized
// would keep it all. So the cache starts over with a new font map once it has seen more
// transforms than it holds contexts for, and the old one goes with what it kept.
class LayoutCache {
public:
    ~LayoutCache() { clear(); }

    std::shared_ptr<const Layout> get(const Linear& linear, const std::string& text, const std::vector<TextRun>& runs,
                                      const TextStyle& style, double width, int maxLines) {
        Key key{text, runs, style.font, style.alignment, style.lineBreakMode, style.lineSpacing, width, maxLines, linear};
        if (auto found = index_.find(key); found != index_.end()) {
            entries_.splice(entries_.begin(), entries_, found->second);
            return found->second->second;
        }
        auto layout = lay(context(linear), text, runs, style, width, maxLines);
        textBytes_ += key.text.size();
        entries_.emplace_front(key, layout);
        index_.emplace(std::move(key), entries_.begin());
        while (entries_.size() > kMaxCachedLayouts || (textBytes_ > kMaxTextBytes && entries_.size() > 1)) {
            textBytes_ -= entries_.back().first.text.size();
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
        return layout;
    }

    std::size_t size() const { return entries_.size(); }
    // The font map its contexts come from now (made when there is none).
    PangoFontMap* fontMap() {
        if (!fontMap_) {
            fontMap_ = pango_cairo_font_map_new();
            gLiveFontMaps.fetch_add(1);
            g_object_weak_ref(G_OBJECT(fontMap_), [](gpointer, GObject*) { gLiveFontMaps.fetch_sub(1); }, nullptr);
        }
        return fontMap_;
    }

private:
    static constexpr std::size_t kMaxTextBytes = 1 << 20;
    static constexpr std::size_t kMaxContexts = 8;

    PangoContext* context(const Linear& linear) {
        for (const auto& [l, c] : contexts_)
            if (sameLinear(l, linear)) return c;
        // Many transforms (a spinning view's text, a window resized through many sizes):
        // start over rather than grow.
        if (contexts_.size() >= kMaxContexts) clear();
        contexts_.emplace_back(linear, createContext(fontMap(), linear));
        return contexts_.back().second;
    }

    void clear() {
        index_.clear();
        entries_.clear();
        textBytes_ = 0;
        for (auto& [l, c] : contexts_) g_object_unref(c);  // layouts still held keep their own reference
        contexts_.clear();
        if (fontMap_) g_object_unref(fontMap_);   // contexts and layouts still held keep it
        fontMap_ = nullptr;
    }

    PangoFontMap* fontMap_ = nullptr;

    std::vector<std::pair<Linear, PangoContext*>> contexts_;
    std::list<std::pair<Key, std::shared_ptr<const Layout>>> entries_;
    std::unordered_map<Key, decltype(entries_)::iterator, KeyHash> index_;
    std::size_t textBytes_ = 0;
};

LayoutCache& cache() {
    thread_local LayoutCache instance;
    return instance;
}

}  // namespace

Layout::~Layout() {
    if (layout) g_object_unref(layout);
}

Size Layout::measure(int maxLines, int* linesOut) const {
    if (empty) {
        if (linesOut) *linesOut = 0;
        return Size{0, 0};
    }
    const int lines = maxLines > 0 ? std::min(lineCount(), maxLines) : lineCount();
    int maxWidth = 0;
    for (int i = 0; i < lines; ++i) maxWidth = std::max(maxWidth, lineWidths[i]);
    const int bottom = lines > 0 ? lineBottoms[lines - 1] : 0;
    if (linesOut) *linesOut = lines;
    return Size{static_cast<double>(maxWidth) / PANGO_SCALE, static_cast<double>(bottom) / PANGO_SCALE};
}

namespace {

// One line shows only so much of a text: no character is narrower than a tenth of its
// font's size (a hair space; characters of no width aside), so a line `width` points
// wide holds at most width / (0.1 × its smallest size) characters. A line measured for
// its natural size is taken as kNaturalLinePoints wide, more than any screen shows.
// A longer text is laid out from its start (its end too, where the line is cut at its
// head or middle) as far as the line could reach, cut between characters as a
// person sees them, so a name of a megabyte costs a row what a long name does.
constexpr double kNarrowestAdvance = 0.1;
constexpr double kNaturalLinePoints = 4096;
constexpr std::size_t kFewestLineCharacters = 256;
// Bytes read for each character kept: a letter with a few combining marks. A single
// character longer than all of them together (thousands of marks) is cut inside.
constexpr std::size_t kBytesPerCharacter = 16;
// Marks the end of a text cut short where the line's own ellipsis would not (characters
// of no width); a line cut at its head or middle joins the parts it keeps.
constexpr std::string_view kEllipsis = "\u2026";

double fontSize(const Font& font) { return std::isfinite(font.size) && font.size > 0 ? font.size : 17.0; }

std::size_t lineCharacters(const std::vector<TextRun>& runs, const TextStyle& style, double width) {
    double smallest = fontSize(style.font);
    for (const TextRun& run : runs)
        if (run.font) smallest = std::min(smallest, fontSize(*run.font));
    const double line = std::isfinite(width) && width > 0 ? width : kNaturalLinePoints;
    const double count = std::ceil(line / (kNarrowestAdvance * smallest));
    constexpr double most = static_cast<double>(std::numeric_limits<std::size_t>::max() / (2 * kBytesPerCharacter));
    return std::max(kFewestLineCharacters, static_cast<std::size_t>(std::min(count, most)));
}

struct LinePart {
    std::string text;
    std::vector<TextRun> runs;
};

// `runs` over [from, to) of the text (UTF-16 units), moved to start at `at`.
void keepRuns(const std::vector<TextRun>& runs, std::size_t from, std::size_t to, std::size_t at,
              std::vector<TextRun>& out) {
    for (TextRun run : runs) {
        const std::size_t start = std::max(run.location, from);
        const std::size_t runEnd =
            run.location + std::min(run.length, std::numeric_limits<std::size_t>::max() - run.location);
        const std::size_t end = std::min(runEnd, to);
        if (start >= end) continue;
        run.location = at + (start - from);
        run.length = end - start;
        out.push_back(std::move(run));
    }
}

// The part of `text` a layout of one line shows, when the text is longer than that
// line could reach; none otherwise (the text is laid out as it is).
std::optional<LinePart> linePart(const std::string& text, const std::vector<TextRun>& runs, const TextStyle& style,
                                 double width, int maxLines) {
    if (maxLines != 1) return std::nullopt;
    const std::size_t count = lineCharacters(runs, style, width);
    if (text.size() <= count) return std::nullopt;  // fewer bytes than the line could show characters
    const std::size_t maxBytes = count * kBytesPerCharacter;
    const std::string_view all = text;
    // Characters that show nothing, at either end, take no room on the line: a name padded
    // with thousands of zero-width spaces shows as the name. They are left out.
    const std::size_t shownFrom = fnd::leadingInvisiblesEnd(all);
    const std::string_view shown = all.substr(shownFrom, fnd::trailingInvisiblesStart(all.substr(shownFrom)));
    // The line's own ellipsis stands where Pango cuts it, which it does only at a width.
    const bool ellipsized = std::isfinite(width) && width > 0;
    const LineBreakMode mode = style.lineBreakMode;
    const bool cutsHead = ellipsized && mode == LineBreakMode::TruncateHead;
    bool keepsTail = cutsHead || (ellipsized && mode == LineBreakMode::TruncateMiddle);
    // Pango sets its ellipsis in the font of the first character it leaves out: a line cut
    // at its head keeps the text's first character for that.
    std::size_t headEnd = fnd::leadingCharactersEnd(shown, cutsHead ? 1 : count, maxBytes);
    const std::size_t tailStart = keepsTail ? fnd::trailingCharactersStart(shown, count, maxBytes) : shown.size();
    const bool cut = headEnd < tailStart;
    if (!cut) {
        if (shown.size() == all.size()) return std::nullopt;
        headEnd = shown.size();  // all that shows fits the line's reach
        keepsTail = false;
    }

    LinePart part;
    part.text.reserve(headEnd + kEllipsis.size() + (keepsTail ? shown.size() - tailStart : 0));
    part.text.append(shown.substr(0, headEnd));
    const std::size_t shownUnits = runs.empty() ? 0 : fnd::utf16Length(all.substr(0, shownFrom));
    const std::size_t headUnits = fnd::utf16Length(shown.substr(0, headEnd));
    keepRuns(runs, shownUnits, shownUnits + headUnits, 0, part.runs);
    if (cut && mode == LineBreakMode::TruncateTail && ellipsized) part.text.append(kEllipsis);
    if (keepsTail) {
        part.text.append(shown.substr(tailStart));
        if (!runs.empty()) {
            const std::size_t tailFrom = shownUnits + fnd::utf16Length(shown.substr(0, tailStart));
            const std::size_t tailTo = tailFrom + fnd::utf16Length(shown.substr(tailStart));
            keepRuns(runs, tailFrom, tailTo, headUnits, part.runs);
        }
    }
    return part;
}

std::shared_ptr<const Layout> cachedLayout(const Linear& linear, const std::string& text,
                                           const std::vector<TextRun>& runs, const TextStyle& style, double width,
                                           int maxLines) {
    if (const auto part = linePart(text, runs, style, width, maxLines))
        return cache().get(linear, part->text, part->runs, style, width, maxLines);
    return cache().get(linear, text, runs, style, width, maxLines);
}

}  // namespace

std::shared_ptr<const Layout> measuringLayout(const std::string& text, const std::vector<TextRun>& runs,
                                              const TextStyle& style, double width, int maxLines) {
    return cachedLayout(Linear{}, text, runs, style, width, maxLines);
}

std::shared_ptr<const Layout> drawingLayout(cairo_t* cr, const std::string& text, const std::vector<TextRun>& runs,
                                            const TextStyle& style, double width, int maxLines) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return cachedLayout(Linear{m.xx, m.yx, m.xy, m.yy}, text, runs, style, width, maxLines);
}

void prepare() { cache().fontMap(); }

std::size_t cachedLayoutCount() { return cache().size(); }

std::size_t liveFontMaps() { return gLiveFontMaps.load(); }

}  // namespace ui::pangotext
