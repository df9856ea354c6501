#pragma once
// Keys of the preferences store. A key path's parts are separated by "|": the first
// part names a user-defaults entry, each further part a key inside the dictionary
// nested in the level before, and the last part names the value.
//
// A per-user key carries the user id (the login number) as its second part, so a
// plain key "k" becomes "k|<id>": one entry per key, a dictionary from user to value.

#include <string>
#include <string_view>
#include <vector>

namespace kvn {

class PreferenceKeyPath {
public:
    static constexpr char kSeparator = '|';

    // The parts in order. Empty parts are kept ("a||b" has three parts, "a|" ends in
    // an empty one); an empty key has no parts.
    static std::vector<std::string> parts(std::string_view keyPath);

    // `key` with `userId` inserted as its second part: "k" gives "k|id", "a|b" gives
    // "a|id|b" (the id goes after the first "|").
    static std::string forUser(std::string_view key, std::string_view userId);
};

}  // namespace kvn
