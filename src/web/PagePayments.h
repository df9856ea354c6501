#pragma once
// What the carrier pages' payment calls share (the web page screen, the partner
// tab and the order pages): the price rounding every order goes through before
// it goes anywhere, and the direct Alipay payment's addresses and order string.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace ui {
class WebView;
}

namespace kvn {

class MySuperViewController;

// The order of a page call with "pay_fee" rounded to cents: the data text parsed as
// a JSON object (anything else gives an empty object), "pay_fee" read as a
// single-precision number (a text by its leading number; missing or another kind:
// 0) and stored back as the text of two decimals.
//
// The float is read as its shortest round-trip decimal ("12.125" for 12.125f, not
// the binary value just below it), which is then rounded half to even: 12.125 gives
// 12.12, 1.015 gives 1.02, 0.375 gives 0.38. A fee that is not finite, or that
// rounds to a negative zero, gives "0.00".
fnd::Json notRoundPrice(const std::string& orderText);

// Just the rounding of one fee (the text of two decimals).
std::string roundedFeeText(float fee);

// One screen's direct Alipay payment: the fields of the order being paid, and the
// last "OnlyAliPay" order the screen accepted (its "notify_url" and
// "timeout_express" serve later direct payments of that screen).
struct PagePayment {
    std::optional<std::string> orderId;
    std::optional<std::string> orderName;
    std::optional<std::string> payFeeText;
    std::optional<std::string> payType;
    std::optional<fnd::Json> onlyAliPayOrder;
};

// What a screen whose page pays lends the payment flows; each keeps its own state.
class PagePaymentScreen {
public:
    virtual ~PagePaymentScreen() = default;
    virtual PagePayment& pagePayment() = 0;
    // The screen that opens the cashier and the login page.
    virtual MySuperViewController& paymentScreen() = 0;
    // The login page, for the order kinds that need a login.
    virtual void openLoginPage() = 0;
    // Where the Alipay kit's result page loads.
    virtual std::shared_ptr<ui::WebView> payResultWebView() = 0;
};

// "callUniPay": the cashier for the page's order, rounded, opened by `opener`.
void openCashier(MySuperViewController& opener, const std::string& orderText);
// "alibabaPay": the cashier for the kinds that need a login ("all_recharge",
// "recharge", "order", "open_account"; logged out, the login page instead), else the
// direct payment; an "OnlyAliPay" order only when its signature holds.
void alibabaPay(PagePaymentScreen& screen, const std::string& orderText);
// The direct Alipay payment of the screen's payment fields; the kit's own result
// loads the result page into the screen's web view.
void payDirectlyWithAlipay(PagePaymentScreen& screen);
// "wxpay": a WeChat pay request the carrier's server prepared and signed. Missing
// data is logged; unreadable data alerts when `alertWhenUnreadable`, else is logged.
void sendWeChatPay(const std::optional<std::string>& requestText, bool alertWhenUnreadable);

}  // namespace kvn
