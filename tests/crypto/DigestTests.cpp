/*
 * Checks MD5, SHA-1 and HMAC-SHA256 against standard test vectors by comparing lowercase hex. It
 * also checks the byte comparison equalInConstantTime and the lower- and upper-case hex writers.
 */
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <string>

using crypto::test::bytesOf;

TEST(Md5, Rfc1321TestSuite) {
    const struct { std::string in; const char* md5; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(crypto::toHex(crypto::md5(bytesOf(c.in))), c.md5) << c.in;
}

// The last input is a million 'a' characters, so failure messages show only its first 60.
TEST(Sha1, Fips180Examples) {
    const struct { std::string in; const char* sha1; } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crypto::toHex(crypto::sha1(bytesOf(c.in))), c.sha1) << c.in.substr(0, 60);
}

// The third key, 131 bytes, is longer than the hash's block, as its data text says.
TEST(HmacSha256, Rfc4231Vectors) {
    const struct { std::string key, data; const char* mac; } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crypto::toHex(crypto::hmacSha256(bytesOf(c.key), bytesOf(c.data))), c.mac) << c.data;
    // An empty key with empty data still gives a full 32-byte MAC.
    EXPECT_EQ(crypto::hmacSha256({}, {}).size(), 32u);
}

TEST(HmacSha256, ConstantTimeEquality) {
    EXPECT_TRUE(crypto::equalInConstantTime(bytesOf("abc"), bytesOf("abc")));
    EXPECT_TRUE(crypto::equalInConstantTime({}, {}));
    EXPECT_FALSE(crypto::equalInConstantTime(bytesOf("abc"), bytesOf("abd")));
    // Inputs of different lengths are unequal, even when the shorter one is a prefix of the
    // longer.
    EXPECT_FALSE(crypto::equalInConstantTime(bytesOf("abc"), bytesOf("ab")));
}

TEST(Hex, LowerAndUpperCase) {
    const crypto::Bytes bytes = {0x00, 0x0f, 0x10, 0xa5, 0xff};
    // Two digits per byte with the leading zero kept; empty bytes give empty text.
    EXPECT_EQ(crypto::toHex(bytes), "000f10a5ff");
    EXPECT_EQ(crypto::toHexUpper(bytes), "000F10A5FF");
    EXPECT_EQ(crypto::toHex(crypto::Bytes{}), "");
    EXPECT_EQ(crypto::toHexUpper(crypto::md5(bytesOf("abc"))), "900150983CD24FB0D6963F7D28E17F72");
}
