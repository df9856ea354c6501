/*
 * Implements the payment calls a carrier page can make: rounding an order's fee, opening the
 * cashier, paying directly through the Alipay kit, and sending a WeChat pay request. Both order
 * paths start from notRoundPrice, so the cashier and the Alipay order string always receive the
 * fee as two-decimal text. alibabaPay fills the screen's PagePayment and copies some fields onto
 * the AppDelegate before payDirectlyWithAlipay signs the order and hands it to the kit. The kit's
 * callback reaches the screen again only through a weak pointer, so a screen that has closed drops
 * the result.
 */
#include "web/PagePayments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/PreferencesMgr.h"
#include "core/ServerAddress.h"
#include "core/UserLoginDataManager.h"
#include "pay/AlipayOrderString.h"
#include "pay/UnifiedPayViewController.h"
#include "pay/WeChatPayConfiguration.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/AlipayClient.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/WebView.h"
#include "shell/AppDelegate.h"
#include "shell/MySuperViewController.h"
#include "shell/PayResultRouter.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

// Adds one unit in the last place to a string of decimal digits; true when it carried out.
bool incrementDigits(std::string& digits) {
    // Works from the last digit backwards, so "0199" becomes "0200" and returns false. "99"
    // becomes "00" and returns true, and the caller then prepends a '1'.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

constexpr const char* kOnlyAliPay = "OnlyAliPay";

bool needsLogin(const std::string& kind) {
    return kind == "all_recharge" || kind == "recharge" || kind == "order" || kind == "open_account";
}

// Reads pay_fee only as text through jsonText and formats it with %.2f. In alibabaPay the order
// has already passed through notRoundPrice, so the field is already two-decimal text.
std::string twoDecimals(const fnd::Json& order) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f",
                  static_cast<double>(fnd::floatValue(jsonText(order, "pay_fee").value_or(""))));
    return buffer;
}

// A missing pay_fee, or one that is neither a number nor a string, gives 0, which roundedFeeText
// turns into "0.00".
float feeOf(const fnd::Json& order) {
    const auto it = order.find("pay_fee");
    if (it == order.end()) return 0;
    if (it->is_number()) return it->get<float>();
    if (it->is_string()) return fnd::floatValue(it->get<std::string>());
    return 0;
}

}  // namespace

std::string roundedFeeText(float fee) {
    // NaN and the infinities have no digits to round, so they give the zero text straight away.
    if (!std::isfinite(fee)) return "0.00";
    char buffer[64];
    // Fixed format with no precision writes every integer digit. The largest finite float has 39
    // of them, so the 64-byte buffer holds any value.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, fee, std::chars_format::fixed);
    if (error != std::errc()) return "0.00";
    std::string text(buffer, end);
    // The sign is set aside so the digit arithmetic below only deals with magnitudes. It is put
    // back when the decimal text is rebuilt.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    const auto dot = text.find('.');
    std::string whole = text.substr(0, dot);
    // A float with no fractional part prints without a point (for example "12"), so the fraction
    // is empty and the rounding step is skipped.
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (fraction.size() > 2) {
        const char next = fraction[2];
        const bool restNonZero = fraction.find_first_not_of('0', 3) != std::string::npos;
        fraction.resize(2);
        // Ties go to the even cent. 2.345 has next digit '5', nothing after it and an even last
        // digit 4, so it stays 2.34. 2.3451 has a nonzero rest, so it rises to 2.35.
        const bool lastOdd = (fraction[1] - '0') % 2 == 1;
        if (next > '5' || (next == '5' && (restNonZero || lastOdd))) {
            // Joining whole and fraction lets the carry cross the point. For 9.995 the odd 9
            // rounds up: "999" becomes "000" with a carry, then "1000", which splits into "10" and
            // "00".
            std::string digits = whole + fraction;
            if (incrementDigits(digits)) digits.insert(digits.begin(), '1');
            whole = digits.substr(0, digits.size() - 2);
            fraction = digits.substr(digits.size() - 2);
        }
    }
    const std::string decimal = (negative ? "-" : "") + whole + "." + fraction;
    float rounded = 0;
    // The rounded text is read back into a float, so the final %.2f prints the float nearest that
    // decimal. A result of zero, including a negative zero, gives the unsigned "0.00".
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), rounded);
    if (!std::isfinite(rounded) || rounded == 0) return "0.00";
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(rounded));
    return buffer;
}

fnd::Json notRoundPrice(const std::string& orderText) {
    auto parsed = fnd::parseJson(orderText);
    // Text that is not a JSON object yields an empty object, which still gains pay_fee "0.00".
    fnd::Json order = parsed && parsed->is_object() ? std::move(*parsed) : fnd::Json::object();
    order["pay_fee"] = roundedFeeText(feeOf(order));
    return order;
}

// ---- the pages' payments ----

void openCashier(MySuperViewController& opener, const std::string& orderText) {
    UnifiedPayViewController::openFrom(opener, fnd::writeJson(notRoundPrice(orderText)));
}

void payDirectlyWithAlipay(PagePaymentScreen& screen) {
    if (auto delegate = AppDelegate::shared()) delegate->type.reset();
    const PagePayment& payment = screen.pagePayment();
    const bool onlyAliPay = payment.payType == std::optional<std::string>(kOnlyAliPay);
    AlipayOrderString::Fields fields;
    fields.out_trade_no = payment.orderId;
    fields.subject = payment.orderName;
    fields.total_fee = payment.payFeeText;
    // An OnlyAliPay order takes its notify address from the stored signed order. Every other kind
    // uses the app's server host plus the Alipay notify path.
    fields.notify_url =
        onlyAliPay ? (payment.onlyAliPayOrder ? jsonText(*payment.onlyAliPayOrder, "notify_url") : std::nullopt)
                   : std::optional<std::string>(ServerAddress::host() + ServerAddress::kAlipayNotifyPath);
    fields.it_b_pay = AlipayOrderString::itBPay(
        payment.onlyAliPayOrder ? jsonText(*payment.onlyAliPayOrder, "timeout_express") : std::nullopt);
    const auto result = AlipayOrderString(std::move(fields)).sign();
    // An unsafe field shows AlipayOrderString's alert, and any other signing failure is only
    // logged. In both cases nothing is handed to Alipay.
    if (result.status == AlipayOrderString::Status::UnsafeValue) {
        AlipayOrderString::showUnsafeAlert();
        return;
    }
    if (result.status != AlipayOrderString::Status::Signed) {
        fnd::AppLog::log("alibabaPay: the order could not be signed; nothing handed to Alipay");
        return;
    }
    // Only a weak pointer goes into the callback, so a pending payment does not keep the screen
    // alive. If the screen is gone, or is not a PagePaymentScreen, the result is dropped.
    std::weak_ptr<ui::ViewController> weak = screen.paymentScreen().shared_from_this();
    kit::AlipayClient::shared()->payOrder(
        result.signedOrderString, UnifiedPayViewController::kAppScheme, [weak](const fnd::Json& outcome) {
            auto owner = weak.lock();
            auto* payer = dynamic_cast<PagePaymentScreen*>(owner.get());
            if (!payer) return;
            const PagePayment& paid = payer->pagePayment();
            const bool success =
                jsonText(outcome, "resultStatus") == std::optional<std::string>(PayResultRouter::kPaidStatus);
            std::optional<std::string> address;
            // The result page is chosen from the screen's payment fields as they stand when the
            // kit answers, not as they stood when the payment began.
            if (paid.payType == std::optional<std::string>(kOnlyAliPay)) {
                if (paid.onlyAliPayOrder)
                    address = jsonText(*paid.onlyAliPayOrder, success ? "call_back_succUrl" : "call_back_failUrl");
            } else {
                // The pages pay no order kind directly: the failure page's "type=" stays empty.
                address = success ? PayResultRouter::orderSuccessPage(paid.orderId, paid.payFeeText)
                                  : PayResultRouter::orderFailPage(std::nullopt);
            }
            // An OnlyAliPay order with a missing or empty callback address loads nothing.
            if (!address || address->empty()) {
                fnd::AppLog::log("alibabaPay: the payment named no result page");
                return;
            }
            if (auto webView = payer->payResultWebView()) webView->loadRequest(*address);
        });
}

void alibabaPay(PagePaymentScreen& screen, const std::string& orderText) {
    const fnd::Json order = notRoundPrice(orderText);
    const auto kind = jsonText(order, "pay_type");
    // Kinds that need a login never pay directly. When logged in they go to the cashier with the
    // rounded order; otherwise the login page opens.
    if (kind && needsLogin(*kind)) {
        if (UserLoginDataManager::isLogin()) openCashier(screen.paymentScreen(), fnd::writeJson(order));
        else screen.openLoginPage();
        return;
    }
    auto delegate = AppDelegate::shared();
    PagePayment& payment = screen.pagePayment();
    if (kind == std::optional<std::string>(kOnlyAliPay)) {
        // An OnlyAliPay order whose signature fails is dropped before any of the screen's stored
        // payment fields change.
        if (!PreferencesMgr::validateSignWithData(order)) return;
        // The accepted order is kept on the screen so that the callback and later direct payments
        // can read its addresses and timeout.
        payment.onlyAliPayOrder = order;
        if (delegate) {
            delegate->call_back_succUrl = jsonText(order, "call_back_succUrl");
            delegate->call_back_failUrl = jsonText(order, "call_back_failUrl");
        }
    }
    // Read as the cashier reads an order: a number stands as its text.
    payment.orderId = jsonTextOrNumber(order, "order_id");
    payment.orderName = jsonTextOrNumber(order, "order_name");
    payment.payFeeText = twoDecimals(order);
    payment.payType = kind;
    if (delegate) {
        delegate->pay_type = kind;
        // For OnlyAliPay the delegate keeps the callback addresses set above, and not the order id
        // and fee.
        if (kind != std::optional<std::string>(kOnlyAliPay)) {
            delegate->order_id_Str = payment.orderId;
            delegate->pay_fee_Str = payment.payFeeText;
        }
    }
    payDirectlyWithAlipay(screen);
}

void sendWeChatPay(const std::optional<std::string>& requestText, bool alertWhenUnreadable) {
    if (!requestText) {
        fnd::AppLog::log("wxpay: no pay request");
        return;
    }
    const auto request = fnd::parseJson(*requestText);
    if (!request || !request->is_object()) {
        if (alertWhenUnreadable) ui::AlertView::create("提示", "数据解析失败!参数格式有误", {}, std::string("确定"))->show();
        else fnd::AppLog::log("wxpay: the pay request is not readable");
        return;
    }
    const auto seller = request->find("pay_seller");
    const auto configuration =
        WeChatPayConfiguration::forSeller(seller == request->end() ? fnd::Json(nullptr) : *seller);
    auto wechat = kit::WeChatClient::shared();
    // The seller's configuration is registered before each request, so requests for different
    // sellers use their own app id.
    wechat->registerApp(configuration.appId, UnifiedPayViewController::kWeChatDescription);

    // The time stamp as a 32-bit unsigned integer; anything outside that range sends nothing.
    std::int64_t stamp = -1;
    // A stamp given as a floating number is clamped to [-1, 1e18] before the cast, so the
    // conversion to int64 cannot overflow. A fraction is truncated, so 12.9 gives 12.
    if (const auto it = request->find("timestamp"); it != request->end()) {
        if (it->is_number_integer()) stamp = it->get<std::int64_t>();
        else if (it->is_number()) stamp = static_cast<std::int64_t>(std::max(-1.0, std::min(it->get<double>(), 1e18)));
        else if (it->is_string()) stamp = fnd::integerValue(it->get<std::string>());
    }
    // Only 0 through 4294967295 pass, so the uint32 cast below keeps the value exactly.
    if (stamp < 0 || stamp > 0xFFFFFFFFLL) {
        fnd::AppLog::log("wxpay: the time stamp is not a 32-bit value; nothing sent");
        return;
    }
    kit::WeChatPayReq pay;
    // Missing fields are sent as empty strings. The request's own appid goes into the request
    // separately from the configuration registered above.
    pay.appId = jsonText(*request, "appid").value_or("");
    pay.partnerId = jsonText(*request, "partnerid").value_or("");
    pay.prepayId = jsonText(*request, "prepayid").value_or("");
    pay.nonceStr = jsonText(*request, "noncestr").value_or("");
    pay.timeStamp = static_cast<std::uint32_t>(stamp);
    pay.package = jsonText(*request, "package").value_or("");
    pay.sign = jsonText(*request, "sign").value_or("");
    const bool opened = wechat->sendPayReq(pay);
    fnd::AppLog::log(std::string("wxpay: WeChat ") + (opened ? "opened" : "could not be opened"));
}

}  // namespace kvn
