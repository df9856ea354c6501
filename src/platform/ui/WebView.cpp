#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {

WebView::Factory& factorySlot() {
    static WebView::Factory factory;
    return factory;
}

NonWebNavigationHandler& nonWebHandlerSlot() {
    static NonWebNavigationHandler handler;
    return handler;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The scheme of an address ("tel" of "tel:10086"); none without one.
std::optional<std::string> schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    // A colon at position 0 is an empty scheme, so ":x" has none.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // Only letters, digits, '+', '-' and '.' are allowed, and the first character must be a
        // letter: "1tel:x" and "a b:x" have no scheme.
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
            return std::nullopt;
    }
    return lower(url.substr(0, colon));
}

}  // namespace

std::shared_ptr<WebView> WebView::create(const Rect& frame) {
    const auto& factory = factorySlot();
    // An empty factory gives nullptr instead of throwing std::bad_function_call.
    return factory ? factory(frame) : nullptr;
}

void WebView::setFactory(Factory factory) { factorySlot() = std::move(factory); }

void WebView::renewSnapshot(std::function<void()> completion) {
    if (completion) fnd::dispatch::main(std::move(completion));
}

bool WebView::hasFactory() { return static_cast<bool>(factorySlot()); }

std::optional<std::string> webOrigin(const std::string& url) {
    const auto scheme = schemeOf(url);
    if (!scheme) return std::nullopt;
    const auto colon = url.find(':');
    if (url.compare(colon, 3, "://") != 0) return std::nullopt;
    const std::size_t hostStart = colon + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    std::string authority = url.substr(hostStart, hostEnd - hostStart);
    // Userinfo is dropped up to the last '@', so "u:p@Host:81" keeps "Host:81".
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host = authority;
    std::string port;
    const auto portColon = authority.rfind(':');
    // A colon followed by a ']' lies inside an IPv6 literal: "[::1]" has no port, while "[::1]:81"
    // splits at the last colon.
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
        if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    if (port.empty()) {
        // An empty port ("host" or "host:") gets the scheme's default; any other scheme without an
        // explicit port has no origin.
        if (*scheme == "http" || *scheme == "ws") port = "80";
        else if (*scheme == "https" || *scheme == "wss") port = "443";
        else return std::nullopt;
    }
    // Leading zeros are dropped but the last digit stays: "0080" becomes "80" and "000" becomes
    // "0".
    port.erase(0, std::min(port.find_first_not_of('0'), port.size() - 1));
    return *scheme + "://" + lower(host) + ":" + port;
}

bool isNonWebURL(const std::string& url) {
    const auto scheme = schemeOf(url);
    if (!scheme) return false;
    static const char* const kWebSchemes[] = {"http", "https", "about", "data", "file", "blob", "javascript"};
    for (const char* web : kWebSchemes)
        if (*scheme == web) return false;
    return true;
}

void setNonWebNavigationHandler(NonWebNavigationHandler handler) { nonWebHandlerSlot() = std::move(handler); }

bool handOverNonWebNavigation(const WebNavigationAction& action, const std::optional<std::string>& topDocument) {
    // Returns true for a non-web address even when no handler is installed, so the navigation is
    // then dropped.
    if (!isNonWebURL(action.url)) return false;
    // A copy: the handler may replace itself while it runs.
    if (auto handler = nonWebHandlerSlot()) handler(action, topDocument);
    return true;
}

}  // namespace ui
