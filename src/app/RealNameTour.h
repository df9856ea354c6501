#pragma once
// The tour's real-name road: the sandbox's subscriber awaiting certification opens the
// carrier's certification page, whose "立即认证" starts the app's certification; both
// sides of the ID card are shot with the ID-card camera and read by the cloud, the
// account is certified, the liveness check runs with this machine's liveness kit and
// the result page shows the safety level, whose arrow opens the safety level page.

#include "app/HomeTour.h"

#include <functional>
#include <string>

namespace kvn {

class AppDelegate;
class IndexViewController;

// Waits until the web page has loaded and the script `ready` holds in it.
using PageWait = std::function<bool(IndexViewController& page, const std::string& ready)>;

bool tourRealName(const AppDelegate& delegate, const TourCamera& camera, const PageWait& waitForPage);

}  // namespace kvn
