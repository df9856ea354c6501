#pragma once
// The tour's partner tab and order pages: the partner page on the tab, one of
// its own pages in full-page mode, "我的订单" with its category grid open and a
// web page screen's order chooser open. Without the sandbox the partner page
// does not load and the walk photographs nothing.

#include "app/HomeTour.h"

namespace kvn {

class AppDelegate;

bool tourPartnerAndOrders(const AppDelegate& delegate, const TourCamera& camera);

}  // namespace kvn
