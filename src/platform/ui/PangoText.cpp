#include "platform/ui/PangoText.h"

#include <algorithm>
#include <cmath>

namespace ui::pangotext {
namespace {

// Emoji come from the system's fallback, Noto Color Emoji (the phone's
// "AppleColorEmoji"). Naming it here would set digits, "*" and "#" inside a
// Chinese run in its wide keycap glyphs.
constexpr const char* kFamilies = "DejaVu Sans,WenQuanYi Micro Hei";

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* desc = pango_font_description_from_string(kFamilies);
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

void applyFontOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 72.0);
}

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
        pango_layout_set_wrap(layout, style.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR
                                                                                     : PANGO_WRAP_WORD_CHAR);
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

    if (!runs.empty()) {
        PangoAttrList* attrs = pango_attr_list_new();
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
    }
    return layout;
}

int lineBottom(PangoLayoutIter* iter) {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    return logical.y + logical.height;
}

Size measure(PangoLayout* layout, int maxLines, int* linesOut) {
    const char* text = pango_layout_get_text(layout);
    if (text == nullptr || *text == '\0') {
        if (linesOut) *linesOut = 0;
        return Size{0, 0};
    }
    const int total = pango_layout_get_line_count(layout);
    const int lines = maxLines > 0 ? std::min(total, maxLines) : total;
    int maxWidth = 0, bottom = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        if (index >= lines) break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(line, nullptr, &lineLogical);
        maxWidth = std::max(maxWidth, lineLogical.width);
        bottom = lineBottom(iter);
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (linesOut) *linesOut = lines;
    return Size{static_cast<double>(maxWidth) / PANGO_SCALE, static_cast<double>(bottom) / PANGO_SCALE};
}

}  // namespace ui::pangotext
