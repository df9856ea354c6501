#pragma once
// The tour's walk over the sub-number personal centre, signed in: the tab opened as
// the power-off alert opens it, its page signed on through the carrier's sign-on;
// the page's switch turns the sub-number off, the next relay call shows the
// power-off alert, whose "去开机" comes back to the tab; the switch turns it on
// again and the walk ends on the main tab shell. Without a server the page does
// not load and the walk ends after the tab.

#include "app/HomeTour.h"

namespace kvn {

class AppDelegate;

bool tourPersonalCenter(const AppDelegate& delegate, const TourCamera& camera);

}  // namespace kvn
