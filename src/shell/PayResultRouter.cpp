/*
 * Routes the links the app is opened with and the payment results they carry. totalApplication
 * first hands every link to the sharing and WeChat kits, then passes a safepay link from the
 * expected source app to the Alipay auth and order hooks, and a platformapi link to the auth hook,
 * bringing each callback to the main run loop. An order result reaches routeAlipayResult, which
 * acts only while a payment is pending on AppDelegate: the cashier screen may take it, otherwise a
 * web result page is pushed on the tab shell. WeChat pay responses become an order-pay
 * notification. The hooks in alipay() can be replaced and restored with resetAlipay.
 */
#include "shell/PayResultRouter.h"

#include <memory>

#include "core/NSStringAddition.h"
#include "core/PushPayload.h"
#include "core/ServerAddress.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/AlipayClient.h"
#include "platform/kits/KitUrl.h"
#include "platform/kits/LocalAlipayClient.h"
#include "platform/kits/SharingClient.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "shell/PTLNavigationController.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

namespace {

// Link hosts handled, followed by the pay_type values that choose a result page.
constexpr const char* kSafepayHost = "safepay";
constexpr const char* kPlatformApiHost = "platformapi";
constexpr const char* kAllRecharge = "all_recharge";
constexpr const char* kOnlyAliPay = "OnlyAliPay";

// The WeChat kit's response delegate: hands every response to PayResultRouter::onResp.
class WeChatResponseForwarder : public kit::WeChatDelegate {
public:
    void onResp(const kit::WeChatResponse& response) override { PayResultRouter::onResp(response); }
};

// One forwarder for the whole process; the kit is given only a weak pointer, so this static is
// what keeps it alive.
std::shared_ptr<WeChatResponseForwarder> weChatForwarder() {
    static const auto forwarder = std::make_shared<WeChatResponseForwarder>();
    return forwarder;
}

// Brings a kit's callback to the main run loop when it arrives on another thread.
PayResultRouter::AlipayKit::ResultCallback onMain(PayResultRouter::AlipayKit::ResultCallback callback) {
    return [callback = std::move(callback)](const fnd::Json& result) {
        // On the main thread the callback runs at once, before the kit call returns; otherwise the
        // result is copied into a block posted to the main run loop.
        if (fnd::RunLoop::main().isMainThread()) {
            callback(result);
        } else {
            fnd::dispatch::main([callback, result] { callback(result); });
        }
    };
}

// A status that PushPayload::text cannot find is logged as "(null)".
void logResultStatus(const char* what, const fnd::Json& result) {
    // Only the status: the rest of an authorisation result is not for the log.
    fnd::AppLog::log(std::string(what) +
                     " resultStatus = " + PushPayload::text(result, "resultStatus").value_or("(null)"));
}

PayResultRouter::AlipayKit makeKitAlipay() {
    PayResultRouter::AlipayKit kit;
    // Each hook forwards to the shared AlipayClient; the hooks are plain functions, so a caller
    // can swap any of them.
    kit.processAuth_V2Result = [](const std::string& url, PayResultRouter::AlipayKit::ResultCallback callback) {
        kit::AlipayClient::shared()->processAuth_V2Result(url, std::move(callback));
    };
    kit.processAuthResult = [](const std::string& url, PayResultRouter::AlipayKit::ResultCallback callback) {
        kit::AlipayClient::shared()->processAuthResult(url, std::move(callback));
    };
    kit.processOrderWithPaymentResult = [](const std::string& url,
                                           PayResultRouter::AlipayKit::ResultCallback callback) {
        kit::AlipayClient::shared()->processOrderWithPaymentResult(url, std::move(callback));
    };
    return kit;
}

}  // namespace

PayResultRouter::AlipayKit& PayResultRouter::alipay() {
    // Built on first use and kept for the process; resetAlipay puts back these kit-backed hooks
    // after any swap.
    static AlipayKit kit = makeKitAlipay();
    return kit;
}

void PayResultRouter::resetAlipay() { alipay() = makeKitAlipay(); }

std::optional<fnd::Json> PayResultRouter::defaultProcessOrderResult(const std::string& url) {
    // Reads the result from the link itself through LocalAlipayClient, without the kit.
    return kit::LocalAlipayClient::resultOfLink(url);
}

// ---- incoming links ----------------------------------------------------------------------------

bool PayResultRouter::acceptsSafepayFrom(const std::string& sourceApplication) {
    // Accepts only a non-empty string setting equal to the source. A missing, non-string or empty
    // setting rejects every source, so an empty source name never matches.
    const auto expected = fnd::Settings::shared().value(kAlipaySourceSetting);
    return expected && expected->is_string() && !expected->get_ref<const std::string&>().empty() &&
           expected->get_ref<const std::string&>() == sourceApplication;
}

bool PayResultRouter::totalApplication(AppDelegate& delegate, const std::string& url,
                                       const std::string& sourceApplication) {
    // Both kits see every link first, whatever its host.
    kit::SharingClient::shared()->handleOpenURL(url);
    kit::WeChatClient::shared()->handleOpenURL(url, std::weak_ptr<kit::WeChatDelegate>(weChatForwarder()));

    const std::string host = kit::KitUrl::host(url);
    if (host == kSafepayHost) {
        if (!acceptsSafepayFrom(sourceApplication)) {
            fnd::AppLog::log("payment result link ignored: not from the Alipay app");
            // Still reports the link as handled; nothing more is done with it.
            return true;
        }
        auto& kit = alipay();
        // An empty hook is skipped, so a replaced kit can leave out any of the three.
        if (kit.processAuth_V2Result)
            kit.processAuth_V2Result(url, onMain([](const fnd::Json& result) { logResultStatus("auth", result); }));
        if (kit.processOrderWithPaymentResult) {
            // Held weakly so a pending kit callback does not keep the delegate alive.
            std::weak_ptr<AppDelegate> weak = delegate.weak_from_this();
            kit.processOrderWithPaymentResult(url, onMain([weak](const fnd::Json& result) {
                                                  if (auto strong = weak.lock()) routeAlipayResult(*strong, result);
                                              }));
        }
    } else if (host == kPlatformApiHost) {
        if (auto& process = alipay().processAuthResult)
            process(url, onMain([](const fnd::Json& result) { logResultStatus("auth", result); }));
    }
    // Any other link (the app's own included) only brings the app to the front.
    return true;
}

// ---- the Alipay result -------------------------------------------------------------------------

bool PayResultRouter::hasPendingPayment(const AppDelegate& d) {
    // Any one field being set counts as a pending payment.
    return d.pay_type || d.order_id_Str || d.pay_fee_Str || d.type || d.call_back_succUrl || d.call_back_failUrl;
}

void PayResultRouter::clearPendingPayment(AppDelegate& d) {
    d.pay_type.reset();
    d.order_id_Str.reset();
    d.pay_fee_Str.reset();
    d.type.reset();
    d.call_back_succUrl.reset();
    d.call_back_failUrl.reset();
}

namespace {

// A missing value becomes an empty string, so the page address still carries the key with nothing
// after it.
std::string escaped(const std::optional<std::string>& value) {
    return value ? NSStringAddition::encodeToPercentEscapeString(*value) : std::string();
}

}  // namespace

std::string PayResultRouter::orderSuccessPage(const std::optional<std::string>& orderId,
                                              const std::optional<std::string>& fee) {
    // For order "A1" and fee "9.9" the address ends in out_trade_no='A1'&total_fee='9.9', each
    // value percent-escaped inside its single quotes.
    return ServerAddress::host() + "/app/xq/html/orderSucess.html?type=1&out_trade_no='" + escaped(orderId) +
           "'&total_fee='" + escaped(fee) + "'";
}

std::string PayResultRouter::orderFailPage(const std::optional<std::string>& type) {
    return ServerAddress::host() + "/app/xq/html/orderFail.html?type=" + escaped(type);
}

std::string PayResultRouter::rechargePage(bool paid, const std::optional<std::string>& payType) {
    std::string url = ServerAddress::host() + "/app" + (paid ? "/xq/html/paySuccess.html" : "/xq/html/payFailure.html");
    // Without a payType the address has no query at all.
    if (payType) url += "?payType=" + escaped(payType);
    return url;
}

std::optional<PayResultRouter::ResultPage> PayResultRouter::resultPage(const AppDelegate& d, bool paid) {
    const std::string mesStr = paid ? kSuccessMesStr : kFailureMesStr;
    // A missing pay_type reads as empty and falls through to the order pages.
    const std::string kind = d.pay_type.value_or("");

    if (kind == kAllRecharge) return ResultPage{rechargePage(paid), mesStr};
    if (kind == kOnlyAliPay) {
        const auto& url = paid ? d.call_back_succUrl : d.call_back_failUrl;
        // OnlyAliPay with no callback address, or an empty one, opens no page.
        if (!url || url->empty()) return std::nullopt;
        return ResultPage{*url, mesStr};
    }
    if (paid) return ResultPage{orderSuccessPage(d.order_id_Str, d.pay_fee_Str), mesStr};
    return ResultPage{orderFailPage(d.type), mesStr};
}

void PayResultRouter::routeAlipayResult(AppDelegate& delegate, const fnd::Json& result) {
    if (!hasPendingPayment(delegate)) {
        fnd::AppLog::log("payment result ignored: no payment pending");
        return;
    }
    // Paid only when resultStatus equals kPaidStatus; any other status, or none, is a failure.
    const bool paid = PushPayload::text(result, "resultStatus") == std::optional<std::string>(kPaidStatus);
    auto& services = RoutingServices::shared();

    auto window = services.window();
    // The cashier is asked only when the window's root is a navigation controller with a top
    // screen.
    auto root = window ? std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController()) : nullptr;
    auto top = root ? root->topViewController() : nullptr;
    // A true return means the top screen handled the result itself, so no page is opened.
    if (top && services.cashierPayResult(*top, paid ? delegate.call_back_succUrl : delegate.call_back_failUrl, paid)) {
        clearPendingPayment(delegate);
        return;
    }

    const auto page = resultPage(delegate, paid);
    // Cleared before the page check, so a payment that names no page is not routed again by a
    // later result.
    clearPendingPayment(delegate);
    if (!page) {
        fnd::AppLog::log("payment result: the payment named no result page");
        return;
    }
    auto shell = services.tabShell();
    // The page goes on the tab shell's navigation controller, not on the window's root.
    auto nav = shell ? shell->navigationController() : nullptr;
    if (!nav) {
        fnd::AppLog::log("payment result: no main tab shell to open the result page on");
        return;
    }
    if (auto screen = services.makeWebPage(page->url, page->mesStr, std::nullopt)) PTLNavigationController::pushOn(nav, screen, true);
}

// ---- WeChat ----------------------------------------------------------------------------------------

void PayResultRouter::onResp(const kit::WeChatResponse& response) {
    // Every response other than a payment is ignored.
    if (response.type != kit::WeChatResponse::Type::Pay) return;
    // The error code is posted as decimal text, so 0 gives "0" and -2 gives "-2".
    fnd::NotificationCenter::defaultCenter().post(kOrderPayNotification, fnd::format("%d", response.errCode));
}

}  // namespace kvn
