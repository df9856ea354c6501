#pragma once
// The pay-order digest checked before an order is handed to the payment app.

#include <string>
#include <string_view>

namespace kvn {

class AppMethod {
public:
    // MD5 of the UTF-8 bytes of `text` up to its first zero byte, as 32 upper-case
    // hexadecimal digits.
    static std::string signString(std::string_view text);
};

}  // namespace kvn
