#pragma once
// How deep a JSON value nests, asked without recursion.

#include "platform/foundation/Json.h"

namespace fnd {

// True when arrays and objects in `value` nest no deeper than the reader (parseJson)
// reads, 512 levels. Walks the value without recursion, so any value may be asked
// about; writeJson refuses (writes nothing for) a value for which this is false.
bool jsonNestingFits(const Json& value);

}  // namespace fnd
