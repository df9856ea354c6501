#pragma once
// An Alipay order string and its RSA signature, for the cashier and the pages' direct
// Alipay entries.
//
// Fields, in this order, each name="value" joined by "&" (a field that is not set is
// left out; an empty text is set): partner, seller_id, out_trade_no, subject,
// total_fee, notify_url, service "mobile.securitypay.pay", payment_type "1",
// _input_charset "utf-8", it_b_pay, show_url. Partner, seller and the show_url host
// are the settings "AlipayPartner", "AlipaySeller" and "AlipayShowUrlHost".
//
// The signed string adds &sign="<signature>"&sign_type="RSA": the RSA-SHA1 (PKCS#1
// v1.5) signature of the order string's UTF-8 bytes with the merchant key
// (AlipayPrivateKey, in memory only), Base64, then percent-escaped.
//
// A value holding '"' or a control character is refused before signing: it would end
// its quoted value and add fields that the merchant key would sign.

#include <optional>
#include <string>
#include <string_view>

namespace kvn {

class AlipayOrderString {
public:
    struct Fields {
        std::optional<std::string> out_trade_no;
        std::optional<std::string> subject;
        std::optional<std::string> total_fee;
        std::optional<std::string> notify_url;
        std::optional<std::string> it_b_pay;
    };

    enum class Status { Signed, UnsafeValue, SigningFailed };
    struct Result {
        Status status = Status::SigningFailed;
        std::string signedOrderString;  // when Signed
    };

    static constexpr const char* kDefaultItBPay = "30m";

    explicit AlipayOrderString(Fields fields);

    // The unsigned order string.
    std::string orderString() const;
    // Builds and signs; the log line "rsa_private read error : private key is NULL" is
    // written when the key cannot be read.
    Result sign() const;

    // The it_b_pay value of an order's "timeout_express": "30m" when missing or empty.
    static std::string itBPay(const std::optional<std::string>& timeoutExpress);
    // Whether a value may stand inside a quoted field.
    static bool isSafeValue(std::string_view value);
    // The escaped signature text of `orderString`; none when the key cannot be read or used.
    static std::optional<std::string> signatureText(const std::string& orderString);
    // The alert for an order that cannot be signed safely: "提示" / "支付订单异常，请重新下单" / "确定".
    static void showUnsafeAlert();

private:
    Fields fields_;
};

}  // namespace kvn
