#pragma once
// Colours from hex texts in server data: "RRGGBB" or "#RRGGBB", either case.

#include "platform/ui/Color.h"

#include <string_view>

namespace kvn {

class UIColorAddition {
public:
    // White space and line breaks around the text are ignored. A text that is not six
    // digits with or without "#" gives the clear colour; a seventh character after
    // six digits without "#" is ignored. Components are computed as 32-bit floats.
    static ui::Color colorWithHex(std::string_view color, float alpha = 1.0f);
};

}  // namespace kvn
