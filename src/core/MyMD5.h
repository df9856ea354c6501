#pragma once
// The MD5 digest that signs the sub-number gateway's token request.

#include <string>
#include <string_view>

namespace kvn {

class MyMD5 {
public:
    // MD5 of the UTF-8 bytes of `text` up to its first zero byte, as 32 lower-case
    // hexadecimal digits.
    static std::string md5(std::string_view text);
};

}  // namespace kvn
