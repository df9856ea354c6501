#pragma once
// The tour's walk over the signed-in My tab and what it leads to: the member header,
// tiles and the VPN row switched on (connecting, then on), the personal centre, the
// settings, a feedback posted to the feedback service, and the logout that ends on
// the login page with Documents emptied, the chat logged off and the push alias empty.

#include "app/HomeTour.h"

namespace kvn {

class AppDelegate;

bool tourMyPages(const AppDelegate& delegate, const TourCamera& camera);

}  // namespace kvn
