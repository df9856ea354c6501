// The XML property-list reader; what it reads is written and read again.

#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = fnd::PropertyList::readText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    if (const auto text = fnd::PropertyList::writeText(*value); text && !fnd::PropertyList::readText(*text))
        std::abort();  // what was written must read back
    return 0;
}
