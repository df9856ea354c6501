/*
 * Splits key paths at "|" and inserts a user id as a path's second part.
 */
#include "core/PreferenceKeyPath.h"

namespace kvn {

std::vector<std::string> PreferenceKeyPath::parts(std::string_view keyPath) {
    std::vector<std::string> result;
    if (keyPath.empty()) return result;
    std::size_t start = 0;
    while (true) {
        std::size_t bar = keyPath.find(kSeparator, start);
        if (bar == std::string_view::npos) {
            result.emplace_back(keyPath.substr(start));
            return result;
        }
        // For "a||b" this gives "a", then "" between the two bars, and finally "b" from the rest
        // at 195.
        result.emplace_back(keyPath.substr(start, bar - start));
        start = bar + 1;
    }
}

std::string PreferenceKeyPath::forUser(std::string_view key, std::string_view userId) {
    std::size_t bar = key.find(kSeparator);
    std::string result;
    result.reserve(key.size() + userId.size() + 1);
    if (bar == std::string_view::npos) {
        result.append(key).push_back(kSeparator);
        result.append(userId);
    } else {
        // For key "a|b" and id "7": "a|" + "7" + "|" + "b" gives "a|7|b".
        result.append(key.substr(0, bar + 1)).append(userId).push_back(kSeparator);
        result.append(key.substr(bar + 1));
    }
    return result;
}

}  // namespace kvn
