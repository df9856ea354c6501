/*
 * Checks single DES in ECB mode with block padding against cipher texts written by openssl enc, in
 * both directions. Keys must be 8 bytes, cipher texts a nonzero multiple of 8, and padding well
 * formed; a breach of any of these gives no result rather than bytes. The tests also cover cipher
 * sizes around block edges and first use from several threads at once. They check that
 * desEcbEncryptBase64 equals Base64 of desEcbEncrypt's output.
 */
#include "platform/crypto/Des.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Hex.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using crypto::test::bytesOf;
using crypto::test::fromHex;

namespace {

// Cipher texts written by `openssl enc -des-ecb -K <key> -nosalt -provider legacy -provider default`.
struct DesVector {
    // Eight ASCII characters whose bytes are the key.
    const char* key;
    std::string plain;
    // Lowercase hex, as toHex writes it.
    const char* cipherHex;
};
// The empty text and "12345678" end in the same cipher block, a whole block of padding. Equal
// 8-byte plain blocks give equal cipher blocks, as ECB does. The Chinese text is 15 UTF-8 bytes,
// so it enciphers to 16 bytes.
const DesVector kVectors[] = {
    {"12345678", "", "feb959b7d4642fcb"},
    {"12345678", "hello", "ba16c6a0257125af"},
    {"12345678", "12345678", "96d0028878d58c89feb959b7d4642fcb"},
    {"12345678", "123456789", "96d0028878d58c8928b46a38a7a27092"},
    {"12345678", "1234567812345678", "96d0028878d58c8996d0028878d58c89feb959b7d4642fcb"},
    {"12345678", "你好，世界", "6d5238e774243c6474950ff0c626c6cc"},
    {"key_abcd", "hello", "a085d583f77b0dba"},
    {"key_abcd", R"({"phone":"13800000000","code":"1234"})",
     "4123850c6b4326d87d73384cc7308efec9c9a67ed933c3e35ec8c00009af8ae70ba9f136ef7a2eb0"},
};

}  // namespace

TEST(DesEcb, EnciphersAsOpensslEnc) {
    for (const auto& v : kVectors) {
        const auto cipher = crypto::desEcbEncrypt(bytesOf(v.key), bytesOf(v.plain));
        ASSERT_TRUE(cipher) << v.plain;
        EXPECT_EQ(crypto::toHex(*cipher), v.cipherHex) << v.key << " / " << v.plain;
    }
}

TEST(DesEcb, DeciphersOpensslEncOutput) {
    for (const auto& v : kVectors) {
        const auto plain = crypto::desEcbDecrypt(bytesOf(v.key), fromHex(v.cipherHex));
        ASSERT_TRUE(plain) << v.cipherHex;
        EXPECT_EQ(std::string(plain->begin(), plain->end()), v.plain) << v.cipherHex;
    }
}

// Keys of 0, 7, 9 and 16 bytes are each refused in both directions.
TEST(DesEcb, KeyMustBeEightBytes) {
    for (const char* key : {"", "1234567", "123456789", "1234567812345678"}) {
        EXPECT_FALSE(crypto::desEcbEncrypt(bytesOf(key), bytesOf("hello"))) << key;
        EXPECT_FALSE(crypto::desEcbDecrypt(bytesOf(key), fromHex("ba16c6a0257125af"))) << key;
    }
}

TEST(DesEcb, CipherTextOfWrongLengthIsRefused) {
    const auto whole = fromHex("96d0028878d58c8928b46a38a7a27092");
    // Zero is refused too, since even empty text enciphers to one block.
    for (size_t length : {0u, 1u, 7u, 9u, 15u}) {
        const crypto::Bytes cut(whole.begin(), whole.begin() + length);
        EXPECT_FALSE(crypto::desEcbDecrypt(bytesOf("12345678"), cut)) << length;
    }
}

// A single block enciphered with padding gives E(block) + E(padding); E(block) alone then
// deciphers to `block`, whose last bytes are read as the padding.
TEST(DesEcb, MalformedPaddingIsRefused) {
    const auto key = bytesOf("12345678");
    // A block is accepted when its last byte n is 1 to 8 and its last n bytes all equal n.
    // 0808080808080808 is padding only, so it reads as empty text.
    const struct { const char* blockHex; std::optional<std::string> plain; } cases[] = {
        {"3132333435363701", "1234567"},
        {"3132333435030303", "12345"},
        {"0808080808080808", ""},
        {"3132333435363700", std::nullopt},  // zero is no padding length
        {"3132333435363709", std::nullopt},  // longer than a block
        {"3132333435030203", std::nullopt},  // padding bytes disagree
        {"3132333435360808", std::nullopt},  // says 8 but only two eights
    };
    for (const auto& c : cases) {
        const auto both = crypto::desEcbEncrypt(key, fromHex(c.blockHex));
        // An 8-byte input enciphers to 16 bytes: the block, then a block of padding.
        ASSERT_TRUE(both && both->size() == 16) << c.blockHex;
        const crypto::Bytes first(both->begin(), both->begin() + 8);
        const auto plain = crypto::desEcbDecrypt(key, first);
        ASSERT_EQ(plain.has_value(), c.plain.has_value()) << c.blockHex;
        if (plain) {
            EXPECT_EQ(std::string(plain->begin(), plain->end()), *c.plain) << c.blockHex;
        }
    }
}

TEST(DesEcb, RoundTripsEveryLengthAroundBlocks) {
    // A key given in hex, with bytes outside printable ASCII.
    const auto key = fromHex("0123456789abcdef");
    crypto::Bytes plain;
    for (size_t length = 0; length <= 33; ++length) {
        const auto cipher = crypto::desEcbEncrypt(key, plain);
        ASSERT_TRUE(cipher);
        // Padding always adds 1 to 8 bytes: 7 bytes give 8, 8 give 16, and 33 give 40.
        EXPECT_EQ(cipher->size(), (length / 8 + 1) * 8) << length;
        EXPECT_EQ(crypto::desEcbDecrypt(key, *cipher), plain) << length;
        plain.push_back(static_cast<uint8_t>(0xf0 + length));
    }
}

// The cipher is loaded on first use; threads racing to be first all get it.
TEST(DesEcb, FirstUseFromManyThreads) {
    // Each thread writes only its own slot, and all threads are joined before the slots are read.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result] {
            const auto cipher = crypto::desEcbEncrypt(bytesOf("12345678"), bytesOf("hello"));
            // "none" marks a refusal, so a thread that got nothing fails the check below.
            result = cipher ? crypto::toHex(*cipher) : "none";
        });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, "ba16c6a0257125af");
}

// The one-pass cipher-and-Base64 gives the text of the two steps, at lengths around the
// cipher's blocks and its internal pieces, and refuses what the cipher refuses.
TEST(DesEcb, EncipherToBase64IsBase64OfTheCipherText) {
    const auto key = bytesOf("key_abcd");
    crypto::Bytes plain(40001);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 131 + 7);
    // 12288 and 24576 are multiples of both 8 and 3, so these lengths sit on and beside the edges
    // of cipher blocks and Base64 groups.
    for (size_t length : {0u, 1u, 5u, 8u, 9u, 12287u, 12288u, 12289u, 24576u, 40001u}) {
        // A prefix of the buffer, viewed without copying.
        const std::span<const uint8_t> part(plain.data(), length);
        const auto cipher = crypto::desEcbEncrypt(key, part);
        ASSERT_TRUE(cipher) << length;
        EXPECT_EQ(crypto::desEcbEncryptBase64(key, part), crypto::base64Encode(*cipher)) << length;
    }
    // A 5-byte key is refused here just as desEcbEncrypt refuses it.
    EXPECT_EQ(crypto::desEcbEncryptBase64(bytesOf("hello"), bytesOf("x")), std::nullopt);
    // The same key and text as the "hello" vector, checked against a fixed text.
    EXPECT_EQ(crypto::desEcbEncryptBase64(bytesOf("12345678"), bytesOf("hello")), "uhbGoCVxJa8=");
}
