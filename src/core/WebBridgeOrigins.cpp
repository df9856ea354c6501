/*
 * Reads the allowed origins from settings on each call and checks a URL or origin against them.
 * Both sides are normalised through ui::webOrigin, so an entry matches a page address whenever
 * their scheme, host and port agree.
 */
#include "core/WebBridgeOrigins.h"

#include <algorithm>

#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/WebView.h"

namespace kvn {

namespace {
constexpr const char* kSetting = "WebBridgeOrigins";
}

std::vector<std::string> WebBridgeOrigins::origins() {
    std::vector<std::string> result;
    const auto value = fnd::Settings::shared().value(kSetting);
    if (!value || !value->is_array()) return result;
    for (const auto& entry : *value) {
        // Entries that are not texts, or that webOrigin cannot read, are skipped instead of
        // failing the whole list.
        if (!entry.is_string()) continue;
        if (auto origin = ui::webOrigin(entry.get<std::string>())) result.push_back(*origin);
    }
    return result;
}

bool WebBridgeOrigins::allows(const std::string& urlOrOrigin) {
    const auto origin = ui::webOrigin(urlOrOrigin);
    if (!origin) return false;
    // The list is rebuilt for every check, so a changed setting applies on the next call. A
    // missing or empty setting allows nothing.
    const auto allowed = origins();
    return std::find(allowed.begin(), allowed.end(), *origin) != allowed.end();
}

}  // namespace kvn
