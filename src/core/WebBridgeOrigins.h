#pragma once
// The carrier origins whose pages may use the app's page bridge and app-call
// links: setting "WebBridgeOrigins", a list of origins or base addresses
// ("http://host:port"). Every check of a page's origin goes through here.

#include <string>
#include <vector>

namespace kvn {

class WebBridgeOrigins {
public:
    // The allowed origins as ui::webOrigin writes them ("scheme://host:port").
    static std::vector<std::string> origins();
    // Whether the origin of `urlOrOrigin` is allowed; false for anything without one.
    static bool allows(const std::string& urlOrOrigin);
};

}  // namespace kvn
