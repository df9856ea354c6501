#pragma once
// The small pieces of the payment flows: the pay-order digest, the two forms of the
// WeChat Pay signature, the nonce of a WeChat Pay order and the device address the
// unified order asks for. Class-level operations only, no state; main thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace kvn {

class AppMethod {
public:
    // MD5 of the UTF-8 bytes of `text` up to its first zero byte, as 32 upper-case
    // hexadecimal digits.
    static std::string signString(std::string_view text);

    // The WeChat Pay signature of a unified order: the fields of `params` (an object)
    // in numeric-aware order, "name=value&" for each whose text form is not empty and
    // whose name is neither "sign" nor "key", then "key=" + `partnerID`; the digest of
    // that text. Values are used unescaped.
    static std::string getSignString(const fnd::Json& params, const std::string& partnerID);
    // The text getSignString digests (for tests and logs of the field names).
    static std::string signedTextOfOrder(const fnd::Json& params, const std::string& partnerID);

    // A copy of `params` with "sign" set to the signature of the pay request handed to
    // the WeChat app: fields in plain order, "&name=value" for each non-empty text,
    // the leading "&" dropped, then "&key=" + `partnerID`; upper-case digest.
    static fnd::Json partnerSignOrder(const fnd::Json& params, const std::string& partnerID);
    static std::string signedTextOfPayRequest(const fnd::Json& params, const std::string& partnerID);

    // 31 random letters and digits from the cryptographic generator: each character
    // a digit, a lower-case or an upper-case letter with equal chance, then one of its class.
    static std::string getRandomString();

    // The device's address for WeChat Pay: the first valid IPv4 text among the
    // tunnel, Wi-Fi and cellular addresses in the preferred order, else the value of
    // the last key of that order (possibly IPv6), else "0.0.0.0".
    static std::string getIPAddress(bool preferIPv4);
    // "<interface>/ipv4" and "<interface>/ipv6" to the address texts of the interfaces
    // that are up (the last address of a family wins); none when there is none.
    static std::optional<fnd::Json> getIPAddresses();
    // Four dot-separated numbers of one to three digits, each 0 to 255.
    static bool isValidatIP(std::string_view text);

    // Numeric-aware comparison of two field names: runs of digits compare by value,
    // other characters by their code. Negative, zero or positive.
    static int compareNumeric(std::string_view a, std::string_view b);
};

}  // namespace kvn
