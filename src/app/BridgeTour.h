#pragma once
// The tour's ID-photo page and password reset: the carrier's ID-photo page opened from
// its home tile, the front shot with the document camera, the back taken from the
// album through the crop step, the city and the position the page asks for; then the
// page's "忘记密码" opens the password reset, which a subscriber who is not real-named
// passes with the sandbox's code, ending back on the tab shell's first screen.

#include "app/HomeTour.h"
#include "app/RealNameTour.h"

namespace kvn {

class AppDelegate;

bool tourIdPhotos(const AppDelegate& delegate, const TourCamera& camera, const PageWait& waitForPage);

}  // namespace kvn
