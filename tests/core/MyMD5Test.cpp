/*
 * Checks that MyMD5::md5 gives the lower-case hex digest and AppMethod::signString the same digest
 * in upper case, including for texts that hold a zero byte.
 */
#include "core/AppMethod.h"
#include "core/MyMD5.h"

#include <gtest/gtest.h>

#include <string>

using kvn::AppMethod;
using kvn::MyMD5;

// RFC 1321 test suite values, a UTF-8 text, and texts cut at their first zero byte.
TEST(Md5Digests, LowerCaseForTheGatewayUpperCaseForPayOrders) {
    const struct { std::string text; const char* lower; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
        {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},
        {std::string("\0abc", 4), "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MyMD5::md5(c.text), c.lower) << c.text;
        std::string upper = c.lower;
        // Upper-cases each hex letter through unsigned char, so std::toupper never sees a negative
        // value; the digits stay as they are.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(AppMethod::signString(c.text), upper) << c.text;
    }
    EXPECT_EQ(AppMethod::signString("pay_fee=1&order_id=2"), "1B34B370E6B9AEB532B29DA13388B754");
}
