#pragma once
// The Alipay app's client kit: pay a signed order string, and read the result the
// Alipay app brings back when it returns to this app through a "safepay" link.
//
// A result is a dictionary whose "resultStatus" is "9000" for a paid order (other texts:
// not paid). Callbacks arrive on the main run loop, at most once per payment.
//
// AlipayClient::shared() is a LocalAlipayClient unless the app or a test installs another.

#include "platform/foundation/Json.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {

class AlipayClient {
public:
    using ResultCallback = std::function<void(const fnd::Json& result)>;

    virtual ~AlipayClient() = default;

    // Pays `orderString` (signed) in the Alipay app, which returns to this app through
    // `scheme`; `callback` gets the result when the payment ends inside the kit.
    virtual void payOrder(const std::string& orderString, const std::string& scheme, ResultCallback callback) = 0;
    // A "safepay" link by which the Alipay app returned: `callback` gets the result of
    // the payment it completed; nothing for a link that completes no payment of ours.
    virtual void processOrderWithPaymentResult(const std::string& url, ResultCallback callback) = 0;
    // Authorisation results (the app asks for none; links are read and dropped).
    virtual void processAuth_V2Result(const std::string& url, ResultCallback callback) = 0;
    virtual void processAuthResult(const std::string& url, ResultCallback callback) = 0;

    static std::shared_ptr<AlipayClient> shared();
    // Installs `client` as shared(); an empty pointer goes back to a fresh LocalAlipayClient.
    static void setShared(std::shared_ptr<AlipayClient> client);
};

}  // namespace kit
