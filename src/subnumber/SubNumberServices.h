#pragma once
// What the sub-number part gives the rest of the app. The app runner calls it at start-up.

namespace kvn {

// The address-book cache the sub-number mode fills when it starts (with the names'
// section keys worked out), and the
// sub-number screens made by name (the dial and personal-centre tabs).
void installSubNumberServices();

}  // namespace kvn
