#pragma once
// The parts of the links other apps open this app with, as the kits read them. Lenient:
// a text that is no link gives empty parts, never an error.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

class KitUrl {
public:
    // The scheme in lower case ("wx0123" of "WX0123://pay/?ret=0"); empty when there is none.
    static std::string scheme(std::string_view url);
    // The host in lower case ("pay" of "wx0123://pay/?ret=0"); empty when there is none.
    static std::string host(std::string_view url);
    // The raw value of the first query item `name` ("0" for "ret"); none when missing.
    static std::optional<std::string> queryValue(std::string_view url, std::string_view name);
    // `text` with its ASCII letters in lower case, as schemes and hosts compare.
    static std::string lowercase(std::string_view text);
};

}  // namespace kit
