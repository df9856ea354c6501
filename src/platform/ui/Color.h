/*
 * A colour value with four channels, plus named presets and helpers that take a colour apart or
 * build one. The values are not clamped, so anything outside 0...1 is passed on as given.
 */
#pragma once
// Colours as RGBA doubles in 0...1.

#include <cstdint>

namespace ui {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;

    static Color rgba(double r, double g, double b, double a = 1) { return Color{r, g, b, a}; }
    // From 0xRRGGBB.
    static Color hex(uint32_t rgb, double alpha = 1) {
        // Each byte is shifted down, masked and divided by 255. For 0x336699, red is 0x33 = 51,
        // and 51 / 255 = 0.2.
        return Color{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
    }
    static Color white(double w, double a = 1) { return Color{w, w, w, a}; }

    static Color clear() { return Color{0, 0, 0, 0}; }
    static Color black() { return Color{0, 0, 0, 1}; }
    static Color white() { return Color{1, 1, 1, 1}; }
    static Color gray() { return Color{0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return Color{2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color red() { return Color{1, 0, 0, 1}; }
    static Color green() { return Color{0, 1, 0, 1}; }
    static Color blue() { return Color{0, 0, 1, 1}; }
    static Color yellow() { return Color{1, 1, 0, 1}; }
    static Color orange() { return Color{1, 0.5, 0, 1}; }

    Color withAlpha(double alpha) const { return Color{r, g, b, alpha}; }
    // Only alpha is checked, so any colour with alpha 0 or below counts as clear, whatever its
    // red, green and blue.
    bool isClear() const { return a <= 0; }

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace ui
