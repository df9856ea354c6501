#pragma once
// The payment services of the sandbox: WeChat Pay's unified order, the two server
// prepay services, the payment apps the local kits ask for an outcome, pay orders for
// the tour and the tests, and the carrier's four pay result pages.
//
//   POST /pay/unifiedorder                        WeChat Pay (XML, MD5-signed with the key of "mch_id")
//   POST /shotnum-webapp/pay/unifiedOrder.shtml   sub-number prepay {"orderId", "payType"}
//   POST /wap/test/wepayOrder.php                 cross-border prepay {"order_id", "order_name", "pay_fee"}
//   POST /apps/wechat/pay                         the WeChat app: {"ret": 0 | -2 | -1}
//   POST /apps/alipay/pay                         the Alipay app: {"resultStatus": "9000" | "6001" | "4000", ...}
//   GET  /sandbox/orders/<pay_type>[?order_id=X&number=N&fee=F]
//                                                 a pay order signed with the pay-order salt; the
//                                                 number topped up (11 digits, else the fixture's
//                                                 "number") fills "{{number}}" in its name, the
//                                                 amount F in yuan is its fee; 400 for a bad one
//   GET  /sandbox/wxpay-request                   a WeChat pay request for the app's own app id, prepared
//                                                 after a unified order of the sandbox's own and signed
//   GET  /app/xq/html/{orderSucess,orderFail,paySuccess,payFailure}.html
//
// Outcomes follow the order number: the prefixes of the fixture "payments" make a
// unified order fail (result or return code, or an HTML page), a prepay fail, or a
// payment be cancelled or refused. An order is paid once: a second payment of a paid
// order, or of a used prepay id, fails. Thread-safe.

#include "sandbox/SandboxFixtures.h"
#include "sandbox/SandboxReply.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sandbox {

class PaymentServices {
public:
    struct Merchant {
        std::string appId;
        std::string mchId;
        std::string apiKey;
    };
    struct Keys {
        std::vector<Merchant> merchants;
        std::string alipayPublicKeyPem;  // empty: every Alipay signature fails
        std::string payOrderSalt;
    };

    PaymentServices(Keys keys, const SandboxFixtures& fixtures);

    // The reply to a request for one of the paths above; none for any other path.
    std::optional<SandboxReply> post(const std::string& path, const std::string& body);
    std::optional<SandboxReply> get(const std::string& path, const std::string& query);

    // The outcome the fixture gives an order number ("cancel", "payFail", ...); "" for none.
    std::string outcomeOf(const std::string& orderId) const;

private:
    SandboxReply unifiedOrder(const std::string& body);
    SandboxReply serverPrepay(const std::string& orderId, const std::string& prefix);
    SandboxReply weChatApp(const std::string& body);
    SandboxReply alipayApp(const std::string& body);
    SandboxReply order(const std::string& kind, const std::string& query);
    SandboxReply weChatRequest();
    SandboxReply resultPage(const std::string& name);
    const Merchant* merchant(const std::string& field, const std::string& value) const;

    struct Prepay {
        std::string outTradeNo;
        std::string appId;
        bool used = false;
    };

    Keys keys_;
    const SandboxFixtures& fixtures_;
    std::mutex mutex_;
    std::map<std::string, Prepay> prepays_;
    std::set<std::string> paidOrders_;
    unsigned long counter_ = 0;
};

}  // namespace sandbox
