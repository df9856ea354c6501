/*
 * Checks CommonFunc's Base64 helpers and its DES text cipher against fixed expected outputs. The
 * keyless calls only Base64-encode text or bytes and decode it back. Decoding skips whitespace and
 * "=" and refuses other characters. The keyed calls encipher and then Base64-encode, and read back
 * through the same lenient decoder. Reading results come in three kinds: the text, "" when
 * decoding or deciphering fails, and none when the bytes are not UTF-8. show() formats optional
 * inputs for the failure messages.
 */
#include "core/CommonFunc.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using kvn::CommonFunc;

namespace {

using kvntest::bytesOf;


// Quotes present text and prints "none" for a missing one, so nullopt and "" can be told apart in
// a failure message.
std::string show(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "none"; }

// The sandbox's BodyKey; its DES key is the text "a3ZuU2J4", not the decoded bytes.
constexpr const char* kKey = "a3ZuU2J4NEs=";

}  // namespace

TEST(CommonFuncBase64, EncodesTextsAndBytes) {
    // These cases show how padding follows the byte count: 1 byte ("a") gives 2 characters plus
    // "==", 2 bytes give 3 plus "=", and 3 bytes give 4 with none. "中" is 3 UTF-8 bytes, so it
    // also gives 4 characters. A missing text and an empty one both give "".
    const struct { std::optional<std::string> text; const char* base64; } cases[] = {
        {std::nullopt, ""}, {"", ""},     {"a", "YQ=="},           {"ab", "YWI="},
        {"abc", "YWJj"},    {"中", "5Lit"}, {"abcd", "YWJjZA=="}, {std::string("a\0b", 3), "YQBi"},
    };
    for (const auto& c : cases) EXPECT_EQ(CommonFunc::base64StringFromText(c.text), c.base64) << show(c.text);

    EXPECT_EQ(CommonFunc::base64EncodedStringFrom(std::nullopt), "");
    EXPECT_EQ(CommonFunc::base64EncodedStringFrom(fnd::Bytes{}), "");
    // Three high bytes come out as "//79", which uses "/" from the standard alphabet.
    EXPECT_EQ(CommonFunc::base64EncodedStringFrom(fnd::Bytes{0xff, 0xfe, 0xfd}), "//79");
}

TEST(CommonFuncBase64, DecoderIsLenientInItsOwnWay) {
    // Whitespace and "=" are skipped wherever they appear. Only characters outside the alphabet,
    // or one sextet left over after the groups of four, make the result none. "YWJjZ" decodes
    // "YWJj" and leaves "Z" alone. "Y===" becomes a lone "Y" once the "=" signs are dropped.
    const struct { std::string text; std::optional<std::string> bytes; } cases[] = {
        {"", ""},
        {"YWJj", "abc"},
        {"YW\nJj", "abc"},
        {" Y\tW\r\nJ\vj\f ", "abc"},
        {"YW=Jj", "abc"},            // "=" does not end the text
        {"YQ==YQ==", "a\x06\x10"},  // ... so a second padded group joins the first
        {"YQ==", "a"},
        {"YQ", "a"},
        {"YR==", "a"},  // unused bits are not checked
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"====", ""},
        {" \n\t", ""},
        {"YWJjZ", std::nullopt},  // a lone trailing sextet
        {"Y", std::nullopt},
        {"Y===", std::nullopt},
        {"YW*j", std::nullopt},
        {"YW-_", std::nullopt},  // URL-safe letters are not in the alphabet
        {"YWJj中", std::nullopt},
        {"YWJjé", std::nullopt},
        {std::string("YW\0Jj", 5), std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = CommonFunc::dataWithBase64EncodedString(c.text);
        // Presence is checked with ASSERT first, so a missing result never reaches the dereference
        // of c.bytes below.
        ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << show(c.text);
        if (decoded) {
            EXPECT_EQ(*decoded, bytesOf(*c.bytes)) << show(c.text);
        }
    }
}

TEST(CommonFuncBase64, KeylessTextNeedsUtf8) {
    // Builds Base64 from raw bytes so that each case can give an exact byte sequence, including
    // ones that are not UTF-8.
    const auto encode = [](fnd::Bytes bytes) { return CommonFunc::base64EncodedStringFrom(bytes); };
    // Two failures differ here: malformed Base64 reads as "", while well-formed Base64 whose bytes
    // are not UTF-8 reads as none.
    const struct { std::optional<std::string> base64; std::optional<std::string> text; } cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {"5Lit", "中"},
        {"YW*j", ""},                                     // malformed Base64
        {encode({0xf0, 0x9f, 0x98, 0x80}), "\U0001F600"},  // four-byte form
        {encode({0xff, 0xfe}), std::nullopt},
        {encode({0xc0, 0x80}), std::nullopt},              // overlong
        {encode({0xed, 0xa0, 0x80}), std::nullopt},        // surrogate
        {encode({0xf4, 0x90, 0x80, 0x80}), std::nullopt},  // beyond U+10FFFF
        {encode({'a', 0xe4, 0xb8}), std::nullopt},         // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(CommonFunc::textFromBase64String(c.base64), c.text) << show(c.base64);
}

// Cipher texts written by `openssl enc -des-ecb -K <first 8 key bytes as hex> -a -A`.
TEST(CommonFuncCipher, EnciphersAndDeciphersAsOpenssl) {
    // "12345678abcd=" gives the same cipher text as "12345678", which shows that key bytes past
    // the eighth have no effect. kKey is 12 characters long, so it is cut to eight in the same
    // way.
    const struct { std::string key; std::string text; const char* base64; } cases[] = {
        {kKey, R"({"CODE":"0000"})", "NasnOgTKJzVYNCbRRvfFPg=="},
        {kKey, "abcdefgh", "zPSftPaGgEViI70ercxaUw=="},
        {kKey, "中文", "+JYByI/fPcQ="},
        {"12345678", R"({"CODE":"0000","MESSAGE":"ok"})", "FUhcSlgZ38TM51jihzvqJXFvNz2TyINTgIhJVxpEoEs="},
        {"12345678abcd=", R"({"CODE":"0000","MESSAGE":"ok"})", "FUhcSlgZ38TM51jihzvqJXFvNz2TyINTgIhJVxpEoEs="},
        // Short keys and keys cut by a zero byte are padded with zero bytes.
        {"abc", "hello", "HQr0Oij2kbo="},
        {std::string("abc\0xyzw", 8), "hello", "HQr0Oij2kbo="},
    };
    for (const auto& c : cases) {
        // Each case is checked both ways: enciphering must give the expected Base64, and
        // deciphering that Base64 must give the text back.
        EXPECT_EQ(CommonFunc::base64StringFromText(c.text, c.key), c.base64) << c.text << " / " << c.key.size();
        EXPECT_EQ(CommonFunc::textFromBase64String(std::string(c.base64), c.key), c.text) << c.base64;
    }
}

TEST(CommonFuncCipher, EmptyAndMissingTexts) {
    EXPECT_EQ(CommonFunc::base64StringFromText(std::nullopt, kKey), "");
    EXPECT_EQ(CommonFunc::base64StringFromText("", kKey), "");
    EXPECT_EQ(CommonFunc::textFromBase64String(std::nullopt, kKey), "");
    EXPECT_EQ(CommonFunc::textFromBase64String("", kKey), "");

    // The bare cipher still pads an empty input to one block, and reads no input as an error.
    const auto block = CommonFunc::DESEncrypt({}, kKey);
    ASSERT_TRUE(block);
    // One 8-byte block is 12 Base64 characters with a single "=", as the expected string shows.
    EXPECT_EQ(CommonFunc::base64EncodedStringFrom(block), "YiO9Hq3MWlM=");
    EXPECT_EQ(CommonFunc::DESDecrypt({}, kKey), std::nullopt);
}

TEST(CommonFuncCipher, BadRepliesDecipherToEmptyOrNoText) {
    const fnd::Bytes notUtf8 = {'{', 0xff, 0xfe, '}'};
    // These bytes encipher and decipher without trouble, so the only thing left to fail is the
    // UTF-8 check, which gives none.
    const std::string notUtf8Cipher = CommonFunc::base64EncodedStringFrom(CommonFunc::DESEncrypt(notUtf8, kKey));
    const fnd::Bytes block = *CommonFunc::DESEncrypt(bytesOf("abcdefgh"), kKey);
    // "abcdefgh" fills a whole block, so the cipher adds a second block of padding. Keeping only
    // the first 8 bytes leaves a block that deciphers to text whose last byte is not a valid
    // padding count.
    const std::string badPadding = CommonFunc::base64EncodedStringFrom(fnd::Bytes(block.begin(), block.begin() + 8));

    // Every decipher failure gives "", while text that is not UTF-8 gives none. The two
    // line-wrapped and unpadded cases still decode to the same 16 bytes as the clean input.
    const struct { const char* name; std::string base64; std::optional<std::string> text; } cases[] = {
        {"html page", "<html><body>502 Bad Gateway</body></html>", ""},
        {"truncated", "NasnOgTKJzVYNCbRRvfF", ""},  // 15 bytes: not whole blocks
        {"lone sextet", "NasnOgTKJzVYNCbRRvfFPgA", ""},
        {"padding dropped", "NasnOgTKJzVYNCbRRvfFPg", R"({"CODE":"0000"})"},  // the reader does not need "="
        {"line-wrapped", "NasnOgTKJzVY\r\nNCbRRvfFPg==\n", R"({"CODE":"0000"})"},
        {"bad cipher padding", badPadding, ""},
        {"not utf-8", notUtf8Cipher, std::nullopt},
        {"plain base64", "YWJjZGVmZ2g=", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommonFunc::textFromBase64String(c.base64, kKey), c.text) << c.name;
}

TEST(CommonFuncCipher, BodyKeyIsTheSetting) {
    const std::string key = CommonFunc::bodyKey();
    // 12 characters ending in "=" is the shape of 8 bytes in Base64: two 3-byte groups give 8
    // characters, and the last 2 bytes give 3 characters plus one "=".
    ASSERT_EQ(key.size(), 12u);
    EXPECT_EQ(key.back(), '=');
    // Every character must be printable ASCII, from above the space up to the tilde.
    for (char c : key) EXPECT_TRUE(c > 0x20 && c < 0x7f);
}
