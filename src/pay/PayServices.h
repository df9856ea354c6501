#pragma once
// Installs what the payments give the rest of the app: the cashier takes an Alipay
// result that comes back through the app's links while it is the top screen
// (RoutingServices::cashierPayResult). The app runner calls it at start-up.

namespace kvn {

void installPayServices();

}  // namespace kvn
