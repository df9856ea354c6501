#include "platform/net/MultipartBody.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const fnd::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(MultipartBody, PartsInCallersOrderByteExact) {
    const fnd::Bytes image = {0x89, 'P', 'N', 'G', 0x00, '\r', '\n', 0xff};
    net::MultipartBody body("Boundary+0123");
    body.addField("phone", "13800000000")
        .addFile("photo", "head.png", "image/png", image)
        .addField("note", "");

    const std::string expected =
        "--Boundary+0123\r\n"
        "Content-Disposition: form-data; name=\"phone\"\r\n"
        "\r\n"
        "13800000000\r\n"
        "--Boundary+0123\r\n"
        "Content-Disposition: form-data; name=\"photo\"; filename=\"head.png\"\r\n"
        "Content-Type: image/png\r\n"
        "\r\n" +
        std::string("\x89PNG\0\r\n\xff", 8) +
        "\r\n"
        "--Boundary+0123\r\n"
        "Content-Disposition: form-data; name=\"note\"\r\n"
        "\r\n"
        "\r\n"
        "--Boundary+0123--\r\n";
    EXPECT_EQ(text(body.bytes()), expected);
    EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=Boundary+0123");
}

TEST(MultipartBody, NoPartsIsOnlyTheClosingDelimiter) {
    EXPECT_EQ(text(net::MultipartBody("xyz").bytes()), "--xyz--\r\n");
}

TEST(MultipartBody, UnicodeNamesAndValuesAreWrittenAsGiven) {
    net::MultipartBody body("b");
    body.addField("名字", "张三");
    EXPECT_EQ(text(body.bytes()),
              "--b\r\nContent-Disposition: form-data; name=\"名字\"\r\n\r\n张三\r\n--b--\r\n");
}

}  // namespace
