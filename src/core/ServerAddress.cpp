/*
 * Builds server addresses from the "ServerBase" setting, which is read again on each call, so a
 * changed setting applies at once.
 */
#include "core/ServerAddress.h"

#include "platform/foundation/Settings.h"

namespace kvn {

std::string ServerAddress::host() { return fnd::Settings::shared().string("ServerBase"); }

std::string ServerAddress::loginPage() { return host() + kLoginPagePath; }

}  // namespace kvn
