#pragma once
// The process-wide instance of one kit: made on first use by a factory (the local
// implementation), replaceable by tests and the app. Thread-safe.

#include "platform/foundation/SharedSlot.h"

namespace kit {

template <class Kit>
using KitSlot = fnd::SharedSlot<Kit>;

}  // namespace kit
