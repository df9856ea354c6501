#pragma once
// The links with which other apps return control (the social-sharing partners, the
// WeChat app, the Alipay app) and the WeChat kit's responses, as the application
// delegate receives them.
//
// A link goes to the sharing kit, then to the WeChat kit (whose responses come back
// to onResp), then, for Alipay's "safepay" result, to the Alipay kit's result
// processing, whose order result opens the result page: the cashier gets it when it
// is the top screen; otherwise a result page chosen by the pending payment's kind is
// pushed onto the main tab shell's navigation controller.
//
// Safety: a "safepay" link is taken only from the Alipay app (the source application
// named by the setting "AlipaySourceApplication"); the pending payment of the
// application delegate is cleared once one result has been routed, and a result
// with no payment pending opens nothing, so a repeated or forged link cannot show
// the last order as paid again. Values put into result page addresses are
// percent-escaped.
//
// Class-level operations; main thread only (a kit result from another thread is
// brought to the main run loop first).

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace kit {
struct WeChatResponse;
}

namespace kvn {

class AppDelegate;

class PayResultRouter {
public:
    // The setting naming the Alipay app as a source application.
    static constexpr const char* kAlipaySourceSetting = "AlipaySourceApplication";
    // WeChat payment results: the error code as decimal text, no user info.
    static constexpr const char* kOrderPayNotification = "ORDER_PAY_NOTIFICATION";
    static constexpr const char* kPaidStatus = "9000";
    static constexpr const char* kSuccessMesStr = "successPayResult";
    static constexpr const char* kFailureMesStr = "failPayResult";

    // The Alipay app's client kit as the link hand-back uses it: by default each
    // operation goes to kit::AlipayClient::shared(); tests may replace them.
    struct AlipayKit {
        using ResultCallback = std::function<void(const fnd::Json& result)>;
        // Authorisation result, version 2 (a "safepay" link).
        std::function<void(const std::string& url, ResultCallback callback)> processAuth_V2Result;
        // Order payment result (a "safepay" link): calls back with the result
        // dictionary ("resultStatus" "9000" = paid).
        std::function<void(const std::string& url, ResultCallback callback)> processOrderWithPaymentResult;
        // Authorisation result (a "platformapi" link).
        std::function<void(const std::string& url, ResultCallback callback)> processAuthResult;
    };
    static AlipayKit& alipay();
    // Back to the kit (between tests).
    static void resetAlipay();

    // The reading of a "safepay" link (kit::LocalAlipayClient::resultOfLink): the link's query, percent-decoded,
    // as a JSON object whose "memo" object is the result (the form the Alipay app
    // uses), or the query items "resultStatus" and "result"; none when neither is there.
    static std::optional<fnd::Json> defaultProcessOrderResult(const std::string& url);

    PayResultRouter() = delete;

    // A link another app opened this app with (both application callbacks); answers
    // true whatever happens to it. `delegate` is held weakly until the Alipay kit
    // reports (it is made by AppDelegate::create).
    static bool totalApplication(AppDelegate& delegate, const std::string& url, const std::string& sourceApplication);
    // Whether a "safepay" link from `sourceApplication` is taken.
    static bool acceptsSafepayFrom(const std::string& sourceApplication);

    // The Alipay order result: to the cashier when it is on top, else the result page.
    static void routeAlipayResult(AppDelegate& delegate, const fnd::Json& result);
    // The result page of the pending payment: address and back mode; none when the
    // payment's page address is missing.
    struct ResultPage {
        std::string url;
        std::string mesStr;
    };
    static std::optional<ResultPage> resultPage(const AppDelegate& delegate, bool paid);

    // The carrier's result page addresses, shared by this routing and the cashier. The
    // quotes around the order-success values are part of the address; values are
    // percent-escaped, a missing value is written as "".
    // B + "/app/xq/html/orderSucess.html?type=1&out_trade_no='<order>'&total_fee='<fee>'"
    static std::string orderSuccessPage(const std::optional<std::string>& orderId,
                                        const std::optional<std::string>& fee);
    // B + "/app/xq/html/orderFail.html?type=<type>"
    static std::string orderFailPage(const std::optional<std::string>& type);
    // B + "/app/xq/html/paySuccess.html" or ".../payFailure.html", with "?payType=<payType>"
    // when a pay type is given.
    static std::string rechargePage(bool paid, const std::optional<std::string>& payType = std::nullopt);

    // A WeChat response: a payment's error code is posted as "ORDER_PAY_NOTIFICATION".
    static void onResp(const kit::WeChatResponse& response);

private:
    static bool hasPendingPayment(const AppDelegate& delegate);
    static void clearPendingPayment(AppDelegate& delegate);
};

}  // namespace kvn
