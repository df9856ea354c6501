/*
 * Reads the version through the shared settings, falling back to kDefault when absent or not text,
 * and parses that text as a number.
 */
#include "platform/device/SystemVersion.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"

namespace device {

std::string SystemVersion::text() {
    const auto value = fnd::Settings::shared().value("SystemVersion");
    if (!value || !value->is_string()) return kDefault;
    return value->get<std::string>();
}

double SystemVersion::floatValue() { return fnd::doubleValue(text()); }

}  // namespace device
