/*
 * Builds both file names by prefixing the app's short version, so a short version "x.y" names the
 * record "x.yInformation.text".
 */
#include "core/UserLoginRecord.h"

#include "platform/foundation/Bundle.h"

namespace kvn {

std::string UserLoginRecord::fileName() { return fnd::Bundle::shortVersion() + "Information.text"; }

std::string UserLoginRecord::loginTypeFileName() { return fnd::Bundle::shortVersion() + "setlogin_type.text"; }

}  // namespace kvn
