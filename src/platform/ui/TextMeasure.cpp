#include "platform/ui/TextMeasure.h"

#include "platform/ui/PangoText.h"

namespace ui {
namespace {

// One measuring context per thread: Pango contexts are not shared across threads.
struct MeasureContext {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoContext* context = nullptr;

    MeasureContext() {
        context = pango_cairo_create_context(cr);
        pangotext::applyFontOptions(context);
    }
    ~MeasureContext() {
        g_object_unref(context);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    MeasureContext(const MeasureContext&) = delete;
    MeasureContext& operator=(const MeasureContext&) = delete;
};

PangoContext* measureContext() {
    thread_local MeasureContext ctx;
    return ctx.context;
}

Size measureWith(const std::string& text, const std::vector<TextRun>& runs, const TextStyle& style, double maxWidth,
                 int* lines) {
    if (text.empty()) {
        if (lines) *lines = 0;
        return Size{0, 0};
    }
    PangoLayout* layout = pangotext::createLayout(measureContext(), text, runs, style, maxWidth, style.numberOfLines);
    const Size size = pangotext::measure(layout, style.numberOfLines, lines);
    g_object_unref(layout);
    return size;
}

}  // namespace

Size TextMeasure::sizeOfText(const std::string& text, const Font& font, double maxWidth, int numberOfLines,
                             LineBreakMode mode) {
    TextStyle style;
    style.font = font;
    style.numberOfLines = numberOfLines;
    style.lineBreakMode = mode;
    return measureWith(text, {}, style, maxWidth, nullptr);
}

Size TextMeasure::sizeOfText(const AttributedText& text, const TextStyle& style, double maxWidth) {
    return measureWith(text.text, text.runs, style, maxWidth, nullptr);
}

int TextMeasure::lineCount(const std::string& text, const Font& font, double maxWidth, LineBreakMode mode) {
    TextStyle style;
    style.font = font;
    style.lineBreakMode = mode;
    int lines = 0;
    measureWith(text, {}, style, maxWidth, &lines);
    return lines;
}

double TextMeasure::lineHeight(const Font& font) {
    TextStyle style;
    style.font = font;
    return measureWith("Ag", {}, style, 0, nullptr).height;
}

}  // namespace ui
