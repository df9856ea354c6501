#include "platform/crypto/Base64.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <string>

using crypto::test::bytesOf;

TEST(Base64, Rfc4648Vectors) {
    const struct { std::string plain; std::string encoded; } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::base64Encode(bytesOf(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(crypto::base64Decode(c.encoded), bytesOf(c.plain)) << c.encoded;
    }
}

TEST(Base64, UsesPlusAndSlashWithoutLineBreaks) {
    EXPECT_EQ(crypto::base64Encode(crypto::Bytes{0xfb, 0xff, 0xbf}), "+/+/");
    EXPECT_EQ(crypto::base64Decode("+/+/"), (crypto::Bytes{0xfb, 0xff, 0xbf}));
    const std::string longText = crypto::base64Encode(crypto::Bytes(300, 0x5a));
    EXPECT_EQ(longText.size(), 400u);
    EXPECT_EQ(longText.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, RoundTripsEveryByteAtEveryLength) {
    crypto::Bytes bytes;
    for (int i = 0; i < 300; ++i) {
        const std::string text = crypto::base64Encode(bytes);
        EXPECT_EQ(crypto::base64Decode(text), bytes) << i;
        bytes.push_back(static_cast<uint8_t>(255 - i * 7));
    }
}

TEST(Base64, StrictDecoderRefusesAnythingElse) {
    const std::string refused[] = {
        "Zg",              // padding left out
        "Zg=",             // padding cut short
        "Zm9vY",           // not whole groups
        "Zm9v\n",          // line break
        "Zm9v\r\nYmFy",    // line break inside
        " Zm9v",           // whitespace
        "Zm 9v",
        "Zm9v-_==",        // URL-safe letters
        "Zg==Zg==",        // padding in the middle
        "=Zm9",            // padding first
        "Z===",            // a lone letter cannot make a byte
        "====",
        "Zh==",            // unused bits set
        "Zm9=",
        std::string("Zm\0v", 4),
        "Zm9\xff",
        "Zm\xc3\xa9",       // non-ASCII letters
    };
    for (const auto& text : refused) EXPECT_FALSE(crypto::base64Decode(text)) << text;
}
