/*
 * Splits a link into its lower-cased scheme and host, and reads single query items by scanning the
 * text directly, with no decoding. schemeLength is the shared first step that decides whether a
 * text has a scheme at all.
 */
#include "platform/kits/KitUrl.h"

#include <cctype>

namespace kit {

namespace {

bool isSchemeChar(char c, bool first) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

// Length of the scheme of `url` (without ':'); 0 when it has none.
std::size_t schemeLength(std::string_view url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == ':') return i;
        if (!isSchemeChar(url[i], i == 0)) return 0;
    }
    return 0;
}

}  // namespace

std::string KitUrl::scheme(std::string_view url) { return lowercase(url.substr(0, schemeLength(url))); }

std::string KitUrl::host(std::string_view url) {
    const std::size_t length = schemeLength(url);
    if (length == 0) return {};
    std::string_view rest = url.substr(length + 1);
    if (rest.substr(0, 2) != "//") return {};
    rest.remove_prefix(2);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    rest = rest.substr(0, rest.find(':'));
    return lowercase(rest);
}

std::string KitUrl::lowercase(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> KitUrl::queryValue(std::string_view url, std::string_view name) {
    auto mark = url.find('?');
    if (mark == std::string_view::npos) return std::nullopt;
    std::string_view query = url.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        auto end = query.find('&');
        std::string_view item = query.substr(0, end);
        auto equals = item.find('=');
        // Names match exactly and case-sensitively. An item without '=' gives an empty string, so
        // "?a=1&ret" for "ret" gives "" rather than none.
        if (item.substr(0, equals) == name)
            return std::string(equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1));
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace kit
