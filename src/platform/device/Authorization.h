#pragma once
// Access rights to the camera, the photo library, the contacts and the position.
//
// No permission prompt exists here: the status of a kind ("Camera", "PhotoLibrary",
// "Contacts", "Location") is the setting "<Kind>Access" ("notDetermined",
// "restricted", "denied", "authorized", for the position also "authorizedAlways"
// and "authorizedWhenInUse"; or the status number). A request while the status is
// not determined is answered by "<Kind>AccessAnswer" ("granted" by default, or
// "denied"); the answer is remembered as the new status for the rest of the run.

#include <functional>
#include <string>

namespace device {

// The phone's statuses for the camera, the photo library and the contacts.
enum class AuthorizationStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class Authorization {
public:
    // The status number of `kind`: 0 not determined (also for a missing or unreadable
    // setting), 1 restricted, 2 denied, 3 authorized (always), 4 authorized when in use.
    static int status(const std::string& kind);
    // Settles a request: a kind not yet determined takes `grantedStatus` or denied (2)
    // as its answer says, remembered. Returns the status after the request; the
    // request kind of the last call per kind is kept for tests (requestedKind).
    static int request(const std::string& kind, int grantedStatus, const std::string& requestKind = {});
    // What the last request of `kind` asked for ("always", "whenInUse", ...); "" when none.
    static std::string requestedKind(const std::string& kind);

    // The same for the three kinds with the phone's four statuses.
    static AuthorizationStatus statusOf(const std::string& kind);
    // Asks for `kind` and answers on the main run loop with whether access is granted.
    static void requestAccess(const std::string& kind, std::function<void(bool granted)> completion);
};

}  // namespace device
