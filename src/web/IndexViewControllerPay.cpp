// The web page screen's payments: the cashier for the pages' orders and the
// direct Alipay payment whose result loads into the screen's own web view.

#include "web/IndexViewController.h"
#include "web/PagePayments.h"

namespace kvn {

fnd::Json IndexViewController::notRoundPrice(const std::string& orderText) { return kvn::notRoundPrice(orderText); }

void IndexViewController::goToUnifiedPayData(const std::string& orderText) { openCashier(*this, orderText); }

void IndexViewController::ClickedPay() { payDirectlyWithAlipay(*this); }

void IndexViewController::alibabaPay(const std::string& orderText) { kvn::alibabaPay(*this, orderText); }

void IndexViewController::openLoginPage() { enterWebStr(loginPageAddress()); }

void IndexViewController::wxpay(const std::optional<std::string>& requestText) { sendWeChatPay(requestText, true); }

}  // namespace kvn
