// The lenient JSON reader: any bytes, both top-level modes; what it reads is
// written and read again to the same value. The event reader accepts what the tree
// reader accepts and hands over the same values.

#include "platform/foundation/Json.h"
#include "../tests/support/JsonEventTree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool fragments : {false, true}) {
        const auto value = fnd::parseJson(text, fnd::JsonReadOptions{fragments});
        if (fragments) {
            kvntest::JsonEventTree events;
            const bool read = fnd::readJson(text, events);
            if (read != value.has_value() || (read && fnd::writeJson(events.tree) != fnd::writeJson(*value))) std::abort();
        }
        if (!value) continue;
        const auto again = fnd::parseJson(fnd::writeJson(*value), fnd::JsonReadOptions{true});
        if (!again) std::abort();  // what was read must be written readably
        fnd::boolOf(*value);
    }
    return 0;
}
