/*
 * Formats an IndexPath as text, section first, for example {1, 3}.
 */
#include "platform/ui/IndexPath.h"

namespace ui {

std::string IndexPath::description() const {
    return "{" + std::to_string(section) + ", " + std::to_string(row) + "}";
}

}  // namespace ui
