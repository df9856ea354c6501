#include "pay/AlipayOrderString.h"

#include "core/AlipayPrivateKey.h"
#include "core/NSStringAddition.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Rsa.h"
#include "platform/foundation/Settings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using kvn::AlipayOrderString;

// Made with: openssl dgst -sha1 -sign <config key as PEM> over kOrder (checked with -verify).
constexpr const char* kSignature =
    "C9ZCyEPYNpfGQxkzi3OdnPJaV3k0Bt3pOh7byHyJEormWhEggjDQz65in60Hk2SQS1YHWPLbg+Eh/NOfABUkUCPdKukLqWn1ZosNJTCdRfBt5jgLnnE6QjLbu5F0gQ7xfcX+o2qwen12WoFtbKFLXsSP1HGgoPX2JJHqSherd7g=";
constexpr const char* kOrder =
    R"(partner="2088443220511265"&seller_id="pay@sandbox.korvena.test"&out_trade_no="A1001"&subject="话费充值")"
    R"(&total_fee="12.00"&notify_url="http://127.0.0.1:18080/ecp/order/payNotifyAction!alipayNotify.do")"
    R"(&service="mobile.securitypay.pay"&payment_type="1"&_input_charset="utf-8"&it_b_pay="30m")"
    R"(&show_url="m.alipay.com")";

AlipayOrderString::Fields fields() {
    AlipayOrderString::Fields f;
    f.out_trade_no = "A1001";
    f.subject = "话费充值";
    f.total_fee = "12.00";
    f.notify_url = "http://127.0.0.1:18080/ecp/order/payNotifyAction!alipayNotify.do";
    f.it_b_pay = "30m";
    return f;
}

class AlipayOrderStringTest : public kvntest::TempHomeTest {
protected:
    ~AlipayOrderStringTest() override { fnd::Settings::shared().set("AlipayPrivateKeyFile", saved_); }
    fnd::Json saved_ = fnd::Settings::shared().value("AlipayPrivateKeyFile").value_or(nullptr);
};

TEST_F(AlipayOrderStringTest, FieldsInOrderAndTheSignatureMatchesOpenSsl) {
    ASSERT_EQ(fnd::Settings::shared().string("AlipayPartner"), "2088443220511265");
    AlipayOrderString order(fields());
    EXPECT_EQ(order.orderString(), kOrder);
    const auto result = order.sign();
    ASSERT_EQ(result.status, AlipayOrderString::Status::Signed);
    const std::string escaped = kvn::NSStringAddition::encodeToPercentEscapeString(std::string(kSignature));
    EXPECT_EQ(result.signedOrderString, std::string(kOrder) + "&sign=\"" + escaped + "\"&sign_type=\"RSA\"");
    // The Base64 signature's "+", "/" and "=" travel escaped.
    EXPECT_EQ(escaped.find_first_of("+/="), std::string::npos);
    EXPECT_NE(escaped.find("%2B"), std::string::npos);
    EXPECT_NE(escaped.find("%3D"), std::string::npos);

    // The public half verifies it.
    const auto pem = kvn::AlipayPrivateKey::pem(fnd::Settings::shared());
    ASSERT_TRUE(pem);
    const auto publicKey = crypto::rsaPublicKeyPem(*pem);
    ASSERT_TRUE(publicKey);
    const auto signature = crypto::base64Decode(kSignature);
    ASSERT_TRUE(signature);
    const std::string text = kOrder;
    EXPECT_TRUE(crypto::rsaSha1Verify(*publicKey, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                      *signature));
}

TEST_F(AlipayOrderStringTest, UnsetFieldsAreLeftOutEmptyOnesKept) {
    auto f = fields();
    f.notify_url.reset();
    f.subject = "";
    const std::string text = AlipayOrderString(f).orderString();
    EXPECT_EQ(text.find("notify_url"), std::string::npos);
    EXPECT_NE(text.find(R"(&subject=""&)"), std::string::npos);
    EXPECT_TRUE(text.starts_with(R"(partner=")"));
    EXPECT_TRUE(text.ends_with(R"(&show_url="m.alipay.com")"));

    EXPECT_EQ(AlipayOrderString::itBPay(std::nullopt), "30m");
    EXPECT_EQ(AlipayOrderString::itBPay(""), "30m");
    EXPECT_EQ(AlipayOrderString::itBPay("15m"), "15m");
}

TEST_F(AlipayOrderStringTest, QuotesAndControlCharactersAreNotSigned) {
    const struct {
        const char* name;
        std::string subject;
        bool safe;
    } cases[] = {
        {"ampersand", "A&B", true},
        {"quote", R"(x"&total_fee="0.01)", false},
        {"line feed", "a\nb", false},
        {"tab", "a\tb", false},
        {"delete", "a\x7f", false},
        {"chinese", "话费", true},
    };
    for (const auto& c : cases) {
        auto f = fields();
        f.subject = c.subject;
        const auto result = AlipayOrderString(f).sign();
        EXPECT_EQ(result.status == AlipayOrderString::Status::Signed, c.safe) << c.name;
        if (!c.safe) {
            EXPECT_EQ(result.status, AlipayOrderString::Status::UnsafeValue) << c.name;
        }
    }
}

TEST_F(AlipayOrderStringTest, MissingOrBrokenKeysFailWithoutACrash) {
    const auto keyFile = home() / "key.txt";
    const struct {
        const char* name;
        fnd::Json setting;
        const char* content;  // nullptr: no file
    } cases[] = {
        {"no setting", nullptr, nullptr},
        {"no file", keyFile.string(), nullptr},
        {"empty file", keyFile.string(), ""},
        {"no key", keyFile.string(), "bm90IGEga2V5"},
        {"garbage", keyFile.string(), "-----\n\x01\x02"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(keyFile);
        if (c.content) std::ofstream(keyFile) << c.content;
        fnd::Settings::shared().set("AlipayPrivateKeyFile", c.setting);
        EXPECT_EQ(AlipayOrderString(fields()).sign().status, AlipayOrderString::Status::SigningFailed) << c.name;
    }
}

TEST(AlipayPrivateKeyPem, SeventyNineCharacterLinesInMemory) {
    const std::string base64(844, 'A');
    const std::string pem = kvn::AlipayPrivateKey::pemFromBase64(base64.substr(0, 400) + "\r\n" + base64.substr(400));
    std::istringstream lines(pem);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "-----BEGIN PRIVATE KEY-----");
    std::size_t total = 0;
    int count = 0;
    while (std::getline(lines, line) && line != "-----END PRIVATE KEY-----") {
        EXPECT_LE(line.size(), 79u);
        total += line.size();
        ++count;
    }
    EXPECT_EQ(line, "-----END PRIVATE KEY-----");
    EXPECT_EQ(total, 844u);
    EXPECT_EQ(count, 11);
}

}  // namespace
