// The web page screen's payments: the cashier for the pages' orders and the
// direct Alipay payment whose result loads into the screen's own web view.

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "pay/WeChatPayConfiguration.h"
#include "platform/kits/WeChatClient.h"
#include "platform/ui/AlertView.h"
#include "pay/AlipayOrderString.h"
#include "pay/UnifiedPayViewController.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/text.h"
#include "platform/kits/AlipayClient.h"
#include "platform/ui/WebView.h"
#include "shell/AppDelegate.h"
#include "shell/PayResultRouter.h"
#include "web/IndexViewController.h"
#include "web/PagePayments.h"
#include "web/WebSupport.h"

namespace kvn {

namespace {

constexpr const char* kOnlyAliPay = "OnlyAliPay";
constexpr const char* kAlipayNotifyPath = "/ecp/order/payNotifyAction!alipayNotify.do";
constexpr const char* kPaidStatus = "9000";

}  // namespace

fnd::Json IndexViewController::notRoundPrice(const std::string& orderText) { return kvn::notRoundPrice(orderText); }

void IndexViewController::goToUnifiedPayData(const std::string& orderText) {
    UnifiedPayViewController::openFrom(*this, fnd::writeJson(notRoundPrice(orderText)));
}

void IndexViewController::ClickedPay() {
    if (auto delegate = AppDelegate::shared()) delegate->type.reset();
    const bool onlyAliPay = payType == std::optional<std::string>(kOnlyAliPay);
    AlipayOrderString::Fields fields;
    fields.out_trade_no = orderId;
    fields.subject = orderName;
    fields.total_fee = payFeeText;
    fields.notify_url = onlyAliPay ? (onlyAliPayOrder ? jsonText(*onlyAliPayOrder, "notify_url") : std::nullopt)
                                   : std::optional<std::string>(baseAddress() + kAlipayNotifyPath);
    fields.it_b_pay =
        AlipayOrderString::itBPay(onlyAliPayOrder ? jsonText(*onlyAliPayOrder, "timeout_express") : std::nullopt);
    const auto result = AlipayOrderString(std::move(fields)).sign();
    if (result.status == AlipayOrderString::Status::UnsafeValue) {
        AlipayOrderString::showUnsafeAlert();
        return;
    }
    if (result.status != AlipayOrderString::Status::Signed) {
        fnd::AppLog::log("alibabaPay: the order could not be signed; nothing handed to Alipay");
        return;
    }
    std::weak_ptr<IndexViewController> weak = std::static_pointer_cast<IndexViewController>(shared_from_this());
    kit::AlipayClient::shared()->payOrder(
        result.signedOrderString, UnifiedPayViewController::kAppScheme, [weak](const fnd::Json& outcome) {
            auto screen = weak.lock();
            if (!screen) return;
            const bool paid = jsonText(outcome, "resultStatus") == std::optional<std::string>(kPaidStatus);
            std::optional<std::string> address;
            if (screen->payType == std::optional<std::string>(kOnlyAliPay)) {
                if (screen->onlyAliPayOrder)
                    address = jsonText(*screen->onlyAliPayOrder, paid ? "call_back_succUrl" : "call_back_failUrl");
            } else {
                // This screen pays no order kind directly: the failure page's "type=" stays empty.
                address = paid ? PayResultRouter::orderSuccessPage(screen->orderId, screen->payFeeText)
                               : PayResultRouter::orderFailPage(std::nullopt);
            }
            if (!address || address->empty()) {
                fnd::AppLog::log("alibabaPay: the payment named no result page");
                return;
            }
            if (screen->indexWebView()) screen->indexWebView()->loadRequest(*address);
        });
}

// ---- the handlers ----

namespace {

bool needsLogin(const std::string& kind) {
    return kind == "all_recharge" || kind == "recharge" || kind == "order" || kind == "open_account";
}

std::string twoDecimals(const fnd::Json& order) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f",
                  static_cast<double>(fnd::floatValue(jsonText(order, "pay_fee").value_or(""))));
    return buffer;
}

}  // namespace

void IndexViewController::alibabaPay(const std::string& orderText) {
    auto& screen = *this;
    const fnd::Json order = IndexViewController::notRoundPrice(orderText);
    const auto kind = jsonText(order, "pay_type");
    if (kind && needsLogin(*kind)) {
        if (UserLoginDataManager::isLogin()) screen.goToUnifiedPayData(fnd::writeJson(order));
        else screen.enterWebStr(IndexViewController::loginPageAddress());
        return;
    }
    auto delegate = AppDelegate::shared();
    if (kind == std::optional<std::string>(kOnlyAliPay)) {
        if (!PreferencesMgr::validateSignWithData(order)) return;
        screen.onlyAliPayOrder = order;
        screen.orderId = jsonText(order, "order_id");
        screen.orderName = jsonText(order, "order_name");
        screen.payFeeText = twoDecimals(order);
        screen.payType = kind;
        if (delegate) {
            delegate->call_back_succUrl = jsonText(order, "call_back_succUrl");
            delegate->call_back_failUrl = jsonText(order, "call_back_failUrl");
            delegate->pay_type = kind;
        }
        screen.ClickedPay();
        return;
    }
    screen.orderId = jsonText(order, "order_id");
    screen.orderName = jsonText(order, "order_name");
    screen.payFeeText = twoDecimals(order);
    screen.payType = kind;
    if (delegate) {
        delegate->pay_type = kind;
        delegate->order_id_Str = screen.orderId;
        delegate->pay_fee_Str = screen.payFeeText;
    }
    screen.ClickedPay();
}

void IndexViewController::wxpay(const std::optional<std::string>& requestText) {
    if (!requestText) {
        fnd::AppLog::log("wxpay: no pay request");
        return;
    }
    const auto request = fnd::parseJson(*requestText);
    if (!request || !request->is_object()) {
        ui::AlertView::create("提示", "数据解析失败!参数格式有误", {}, std::string("确定"))->show();
        return;
    }
    const auto seller = request->find("pay_seller");
    const auto configuration =
        WeChatPayConfiguration::forSeller(seller == request->end() ? fnd::Json(nullptr) : *seller);
    auto wechat = kit::WeChatClient::shared();
    wechat->registerApp(configuration.appId, UnifiedPayViewController::kWeChatDescription);

    // The time stamp as a 32-bit unsigned integer; anything outside that range sends nothing.
    std::int64_t stamp = -1;
    if (const auto it = request->find("timestamp"); it != request->end()) {
        if (it->is_number_integer()) stamp = it->get<std::int64_t>();
        else if (it->is_number()) stamp = static_cast<std::int64_t>(std::max(-1.0, std::min(it->get<double>(), 1e18)));
        else if (it->is_string()) stamp = fnd::integerValue(it->get<std::string>());
    }
    if (stamp < 0 || stamp > 0xFFFFFFFFLL) {
        fnd::AppLog::log("wxpay: the time stamp is not a 32-bit value; nothing sent");
        return;
    }
    kit::WeChatPayReq pay;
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
