#pragma once
// Colours from numbers written in code: 0xRRGGBB, or 0xAARRGGBB with the alpha in
// the top byte.

#include "platform/ui/Color.h"

#include <cstdint>

namespace kvn {

class UIColorTheme {
public:
    // The top byte divided by 255 is the alpha when it is not zero; else opaque.
    static ui::Color fromHexValue(std::uint32_t hexValue);
    // The top byte is ignored; `alpha` is used as it is.
    static ui::Color fromHexValue(std::uint32_t hexValue, double alpha);
};

}  // namespace kvn
