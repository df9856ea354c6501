/*
 * Turns an "/img/<name>_<w>x<h>.png" path into a Request and draws it as a PNG: parse() checks the
 * name's characters and that both sides are in 1..kMaxSide, and png() hashes the name to pick a
 * palette colour. The picture is painted with cairo as a full fill plus a lighter inset panel, and
 * the PNG is streamed into a string.
 */
#include "sandbox/PlaceholderPicture.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>

namespace sandbox {

namespace {

// Brand red, then calm tints that read well under white text.
constexpr std::uint32_t kPalette[] = {0xF64141, 0x2AB3FC, 0xF7A41E, 0x4CAF50, 0x8E6CEF, 0xFF7A45, 0x26A69A, 0xEC407A};

// Only ASCII letters, digits, '-' and '_' pass; an underscore inside a name is fine because parse
// splits at the last one.
bool allowedNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The whole text must be digits that from_chars consumes completely: "640" gives 640, "64a" and ""
// fail, and "-5" parses but fails the range check.
std::optional<int> side(std::string_view digits) {
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    if (value < 1 || value > PlaceholderPicture::kMaxSide) return std::nullopt;
    return value;
}

// Blends each channel toward white by `lighten`: a channel of 0.5 with 0.35 becomes 0.5 + 0.5 *
// 0.35 = 0.675.
void setColour(cairo_t* cr, std::uint32_t rgb, double lighten = 0) {
    const auto channel = [&](int shift) {
        const double c = ((rgb >> shift) & 0xFF) / 255.0;
        return c + (1 - c) * lighten;
    };
    cairo_set_source_rgb(cr, channel(16), channel(8), channel(0));
}

// Stream callback for cairo's PNG writer; each chunk is appended to the string passed as closure.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<PlaceholderPicture::Request> PlaceholderPicture::parse(std::string_view path) {
    if (!path.starts_with(kPrefix) || !path.ends_with(".png")) return std::nullopt;
    path.remove_prefix(kPrefix.size());
    path.remove_suffix(4);
    // Splits at the last underscore: "a_b_10x20" gives name "a_b" and size "10x20". An underscore
    // at position 0 would leave an empty name.
    const auto underscore = path.rfind('_');
    if (underscore == std::string_view::npos || underscore == 0) return std::nullopt;
    const auto name = path.substr(0, underscore);
    if (!std::all_of(name.begin(), name.end(), allowedNameCharacter)) return std::nullopt;
    const auto size = path.substr(underscore + 1);
    // Splits at the first 'x', so "10x20x3" leaves "20x3" for the height, which side() rejects.
    const auto x = size.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = side(size.substr(0, x));
    const auto height = side(size.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return Request{std::string(name), *width, *height};
}

std::optional<std::string> PlaceholderPicture::png(const Request& request) {
    std::uint32_t hash = 2166136261u;  // FNV-1a over the name picks the colour
    for (const unsigned char c : request.name) hash = (hash ^ c) * 16777619u;
    const auto colour = kPalette[hash % std::size(kPalette)];

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, request.width, request.height), cairo_surface_destroy);
    // cairo reports a failed creation through the surface's status rather than a null pointer, so
    // the status must be checked before drawing.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);

    // The inset is an eighth of the shorter side: for 800x400 it is 50, leaving a 700x300 panel.
    const double w = request.width, h = request.height, inset = std::min(w, h) / 8;
    setColour(cr.get(), colour);
    cairo_paint(cr.get());
    setColour(cr.get(), colour, 0.35);  // a lighter panel, so the picture's edges show
    cairo_rectangle(cr.get(), inset, inset, w - 2 * inset, h - 2 * inset);
    cairo_fill(cr.get());
    // Flushes pending drawing into the surface before it is encoded.
    cairo_surface_flush(surface.get());

    std::string bytes;
    if (cairo_surface_write_to_png_stream(surface.get(), append, &bytes) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return bytes;
}

}  // namespace sandbox
