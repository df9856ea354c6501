// Cleaning a picked contact's phone number for the top-up page.

#include "core/ContactPhoneNumber.h"

#include <gtest/gtest.h>

namespace {

using kvn::ContactPhoneNumber;

TEST(ContactPhoneNumber, CleansSpacesDashesAndCountryCodeAnywhere) {
    const struct {
        const char* in;
        const char* cleaned;
        bool accepted;
    } cases[] = {
        {"+86 138-1234-5678", "13812345678", true},
        {"138 1234 5678", "13812345678", true},
        {"86 13812345678", "8613812345678", false},  // 13 units: no plus, no cut
        {"138+861234+865678", "13812345678", true},  // "+86" removed wherever it stands
        {"\xC2\xA0" "13812345678\t", "13812345678", true},  // no-break space and tab trimmed at the ends
        {"138\xC2\xA0" "1234\xC2\xA0" "5678", "138\xC2\xA0" "1234\xC2\xA0" "5678", false},
        {"\xE2\x80\x8E" "13812345678", "\xE2\x80\x8E" "13812345678", false},  // a direction mark stays
        {"1381234567890123456789012345678901234567", "1381234567890123456789012345678901234567", false},
        {"", "", false},
        {"(010) 12345678", "(010)12345678", false},
        {"１３８１２３４５６７８", "１３８１２３４５６７８", true},  // 11 units; the page decides
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContactPhoneNumber::cleaned(c.in), c.cleaned) << c.in;
        EXPECT_EQ(ContactPhoneNumber::pickedNumber(std::string(c.in)).has_value(), c.accepted) << c.in;
    }
    EXPECT_FALSE(ContactPhoneNumber::pickedNumber(std::nullopt));
}

}  // namespace
