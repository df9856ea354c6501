/*
 * Builds the Alipay order string from the order's fields and three settings, signs it with the
 * merchant key and appends the signature. sign() is the one method that runs every step in order:
 * it tests the order fields with isSafeValue, builds the string, then signs it, and its Result
 * says which step stopped it.
 */
#include "pay/AlipayOrderString.h"

#include "core/AlertHook.h"
#include "core/AlipayPrivateKey.h"
#include "core/NSStringAddition.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Rsa.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"

#include <utility>
#include <vector>

namespace kvn {

AlipayOrderString::AlipayOrderString(Fields fields) : fields_(std::move(fields)) {}

std::string AlipayOrderString::itBPay(const std::optional<std::string>& timeoutExpress) {
    // An empty timeout counts the same as a missing one, so "" gives "30m" rather than an empty
    // it_b_pay value.
    return timeoutExpress && !timeoutExpress->empty() ? *timeoutExpress : kDefaultItBPay;
}

bool AlipayOrderString::isSafeValue(std::string_view value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // The test looks at bytes, so UTF-8 text such as a Chinese subject passes, since all of
        // its bytes are 0x80 or higher.
        if (c == '"' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

std::string AlipayOrderString::orderString() const {
    const auto& settings = fnd::Settings::shared();
    // A vector of pairs keeps the field order fixed, and the signature covers exactly the string
    // built from it.
    const std::vector<std::pair<const char*, std::optional<std::string>>> fields = {
        {"partner", settings.string("AlipayPartner")},
        {"seller_id", settings.string("AlipaySeller")},
        {"out_trade_no", fields_.out_trade_no},
        {"subject", fields_.subject},
        {"total_fee", fields_.total_fee},
        {"notify_url", fields_.notify_url},
        {"service", std::string("mobile.securitypay.pay")},
        {"payment_type", std::string("1")},
        {"_input_charset", std::string("utf-8")},
        {"it_b_pay", fields_.it_b_pay},
        {"show_url", settings.string("AlipayShowUrlHost")},
    };
    std::string text;
    for (const auto& [name, value] : fields) {
        if (!value) continue;
        // The separator goes before every field but the first, as in partner="a"&seller_id="b".
        if (!text.empty()) text += "&";
        text += std::string(name) + "=\"" + *value + "\"";
    }
    return text;
}

std::optional<std::string> AlipayOrderString::signatureText(const std::string& orderString) {
    const auto pem = AlipayPrivateKey::pem(fnd::Settings::shared());
    if (!pem) {
        fnd::AppLog::log("rsa_private read error : private key is NULL");
        return std::nullopt;
    }
    // The bytes signed are those of the unsigned order string, exactly as sign() later sends it.
    const auto signature =
        crypto::rsaSha1Sign(*pem, {reinterpret_cast<const uint8_t*>(orderString.data()), orderString.size()});
    if (!signature) {
        fnd::AppLog::log("rsa_private read error : private key is NULL");
        return std::nullopt;
    }
    // Base64 text may hold '+', '/' and '='; after escaping they travel as percent codes inside
    // the quoted sign value.
    return NSStringAddition::encodeToPercentEscapeString(crypto::base64Encode(*signature));
}

AlipayOrderString::Result AlipayOrderString::sign() const {
    for (const auto* value : {&fields_.out_trade_no, &fields_.subject, &fields_.total_fee, &fields_.notify_url,
                              &fields_.it_b_pay}) {
        // Only the five order fields are tested, and the tests run before any string is built, so
        // a refused order never reaches the key.
        if (*value && !isSafeValue(**value)) return Result{Status::UnsafeValue, {}};
    }
    const std::string order = orderString();
    const auto signature = signatureText(order);
    if (!signature) return Result{Status::SigningFailed, {}};
    // The sign and sign_type fields come after the order string and are not covered by the
    // signature.
    return Result{Status::Signed, order + "&sign=\"" + *signature + "\"&sign_type=\"RSA\""};
}

void AlipayOrderString::showUnsafeAlert() { AlertHook::show("提示", "支付订单异常，请重新下单", "确定"); }

}  // namespace kvn
