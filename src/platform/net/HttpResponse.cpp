/*
 * Looks up response headers by name, matching without regard to ASCII case.
 */
#include "platform/net/HttpResponse.h"

#include <algorithm>
#include <cctype>

namespace net {

namespace {
// Sizes are checked first so std::equal never reads past b; each char goes through unsigned char
// because std::tolower is undefined for negative values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

// Values join in the order received: two "Set-Cookie" headers "a" and "b" give "a, b".
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [key, v] : headers) {
        if (!equalsIgnoringCase(key, name)) continue;
        if (value)
            *value += ", " + v;
        else
            value = v;
    }
    return value;
}

}  // namespace net
