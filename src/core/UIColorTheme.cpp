/*
 * Splits a packed 32-bit colour number into red, green and blue bytes, each scaled to 0–1. The
 * alpha comes from the top byte or from the caller.
 */
#include "core/UIColorTheme.h"

namespace kvn {

namespace {

// Shifts of 16, 8 and 0 pick the red, green and blue bytes. For example, 0x336699 at shift 8 gives
// 0x66 / 255, which is 0.4.
float channel(std::uint32_t hexValue, int shift) { return static_cast<float>((hexValue >> shift) & 0xFF) / 255.0f; }

}  // namespace

ui::Color UIColorTheme::fromHexValue(std::uint32_t hexValue) {
    const std::uint32_t top = (hexValue >> 24) & 0xFF;
    // 0xFF0000 is opaque red, and 0x80FF0000 has alpha 128 / 255, about 0.502. A fully transparent
    // colour cannot be given through this overload.
    return fromHexValue(hexValue, top != 0 ? top / 255.0 : 1.0);
}

ui::Color UIColorTheme::fromHexValue(std::uint32_t hexValue, double alpha) {
    return ui::Color{channel(hexValue, 16), channel(hexValue, 8), channel(hexValue, 0), alpha};
}

}  // namespace kvn
