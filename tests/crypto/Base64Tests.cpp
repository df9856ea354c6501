/*
 * Checks the Base64 codec: the standard alphabet with + and /, = padding, and no line breaks
 * unless they are asked for. When asked, the encoder breaks lines every 64 characters with CRLF.
 * The decoder returns nothing for any text that is not exactly such output. Base64Appender, fed
 * the same bytes in pieces of any size, must write the same text as one encoding of the whole.
 */
#include "platform/crypto/Base64.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
    // The bytes 0xfb 0xff 0xbf split into the 6-bit groups 62, 63, 62, 63, which are the last two
    // letters of the alphabet.
    EXPECT_EQ(crypto::base64Encode(crypto::Bytes{0xfb, 0xff, 0xbf}), "+/+/");
    EXPECT_EQ(crypto::base64Decode("+/+/"), (crypto::Bytes{0xfb, 0xff, 0xbf}));
    // 300 bytes are 100 groups of three, so the result is 400 characters on one line.
    const std::string longText = crypto::base64Encode(crypto::Bytes(300, 0x5a));
    EXPECT_EQ(longText.size(), 400u);
    EXPECT_EQ(longText.find_first_of("\r\n"), std::string::npos);
}

TEST(Base64, RoundTripsEveryByteAtEveryLength) {
    crypto::Bytes bytes;
    // Lengths run from 0 to 299. Since 7 is odd, any 256 consecutive values of 255 − 7i are
    // different bytes, so the longest inputs hold every byte value.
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

TEST(Base64, LinesOf64JoinedByCrlf) {
    const auto text = [](std::size_t n, crypto::LineBreaks breaks) {
        return crypto::base64Encode(crypto::Bytes(n, 0xFB), breaks);
    };
    using crypto::LineBreaks;
    // 48 bytes fill one 64-character line exactly, and 49 bytes add a second line holding one
    // padded group.
    const struct { std::size_t bytes; std::vector<std::size_t> lines; } cases[] = {
        {0, {}}, {1, {4}}, {47, {64}}, {48, {64}}, {49, {64, 4}}, {96, {64, 64}}, {97, {64, 64, 4}},
    };
    for (const auto& c : cases) {
        const std::string broken = text(c.bytes, LineBreaks::Every64CRLF);
        std::vector<std::size_t> lines;
        // Splits the text on CRLF; find's npos is clamped to the size so the last line runs to the
        // end.
        for (std::size_t at = 0; at < broken.size();) {
            const std::size_t end = std::min(broken.find("\r\n", at), broken.size());
            lines.push_back(end - at);
            at = end == broken.size() ? end : end + 2;
        }
        EXPECT_EQ(lines, c.lines) << c.bytes;
        // The text never ends with a break; the guard keeps substr in range for empty or
        // one-character text.
        EXPECT_NE(broken.substr(broken.size() >= 2 ? broken.size() - 2 : 0), "\r\n");
        std::string joined = broken;
        std::erase(joined, '\r');
        std::erase(joined, '\n');
        EXPECT_EQ(joined, text(c.bytes, LineBreaks::None)) << c.bytes;
        EXPECT_EQ(text(c.bytes, LineBreaks::None), crypto::base64Encode(crypto::Bytes(c.bytes, 0xFB)));
    }
}

// Texts long enough to cross the encoder's internal pieces, given in pieces of every kind of
// size: the appended text is the text of the whole, and it reads back.
TEST(Base64, PiecesGiveTheTextOfTheWhole) {
    crypto::Bytes whole(7001);
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i * 37 + i / 251);
    const std::string expected = crypto::base64Encode(whole);
    EXPECT_EQ(crypto::base64Decode(expected), whole);
    // Piece sizes not divisible by three leave bytes over between appends, and 3071 to 3073 fall
    // on either side of 3072 = 3 × 1024.
    for (size_t piece : {1u, 2u, 4u, 5u, 3071u, 3072u, 3073u, 7001u}) {
        std::string text;
        crypto::Base64Appender appender(text);
        for (size_t at = 0; at < whole.size(); at += piece)
            appender.append(std::span(whole).subspan(at, std::min(piece, whole.size() - at)));
        // finish is called before comparing; 7001 = 3 × 2333 + 2, so the expected text ends in a
        // padded group.
        appender.finish();
        EXPECT_EQ(text, expected) << piece;
    }
}
