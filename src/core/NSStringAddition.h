#pragma once
// Percent-escaping of one query parameter value.
//
// The UTF-8 bytes are written as "%XX" (upper-case hex) except ASCII letters, digits
// and "-", ".", "_", "~": every reserved character of a URL ("!*'();:@&=+$,/?%#[]"),
// space, quotes and every non-ASCII character is escaped.

#include <optional>
#include <string>
#include <string_view>

namespace kvn {

class NSStringAddition {
public:
    static std::string encodeToPercentEscapeString(std::string_view input);
    static std::string encodeToPercentEscapeString(const std::string& input);
    static std::string encodeToPercentEscapeString(const char* input);   // nullptr gives ""
    // A missing value stays missing (it then formats as "(null)").
    static std::optional<std::string> encodeToPercentEscapeString(const std::optional<std::string>& input);
};

}  // namespace kvn
