#pragma once
// The cashier: pays one order that a carrier page (or an order page) handed over as
// the JSON text of its pay order data.
//
// It shows the order name, the pay options (WeChat Pay, Alipay, as the order's
// "payment" lists them) and the amount; its pay button runs the pay-order signature
// test and starts the chosen payment: WeChat Pay (a unified order placed from the
// phone, after a server prepay for sub-number and cross-border orders that ask for
// one) or Alipay (an order string signed on the phone). The outcome becomes a result
// page address that goes to the opener's result closure.
//
// Open it with openFrom(opener, data): the result closure pops the cashier and pushes
// the result page in a web page screen ("successPayResult" / "failPayResult").
//
// A busy overlay covers the table and the pay button (not the bar's back button)
// while a prepay or a unified order is under way; every reply and failure hides it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pay/PayMethodModel.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "shell/MySuperViewController.h"

namespace ui {
class ActivityIndicator;
class Button;
class View;
}  // namespace ui

namespace kvn {

struct WeChatPayConfiguration;

class UnifiedPayViewController : public MySuperViewController {
public:
    using ResultBlock = std::function<void(UnifiedPayViewController& cashier, const std::string& url, bool success)>;

    static constexpr const char* kTitle = "收银台";
    static constexpr const char* kPayButtonTitle = "确认支付";
    static constexpr const char* kWeChatPay = "wechatPay";
    static constexpr const char* kAlipay = "alibabaPay";
    static constexpr const char* kPrepayChannel = "WECHAT";
    static constexpr const char* kAppScheme = "korvena";
    static constexpr const char* kWeChatDescription = "APP_XQTX";
    static constexpr double kBottomBarHeight = 75;

    static std::shared_ptr<UnifiedPayViewController> create();
    UnifiedPayViewController() = default;
    ~UnifiedPayViewController() override;

    // Opens a cashier for `payOrderJson` (the openers have rounded "pay_fee") from
    // `opener`: the result closure pops the cashier without animation and pushes the
    // result page (RoutingServices::makeWebPage with "successPayResult" or
    // "failPayResult") with the opener's push operation. Returns the cashier pushed.
    static std::shared_ptr<UnifiedPayViewController> openFrom(MySuperViewController& opener,
                                                              const std::string& payOrderJson);

    // --- set by the opener before the screen loads ---
    void setData(const std::string& payOrderJson) { dataText_ = payOrderJson; }
    void setUnifiedPayResultBlock(ResultBlock block) { unifiedPayResultBlock_ = std::move(block); }

    // --- state (after load) ---
    // The parsed order; an empty object when the text was not a JSON object.
    const fnd::Json& data() const { return data_; }
    std::int32_t unifiedPay_Type() const { return unifiedPay_Type_; }
    const std::string& phoneNumer() const { return phoneNumer_; }
    const std::string& payFee() const { return payFee_; }
    const std::vector<PayMethodModel>& payMethodArr() const { return payMethodArr_; }
    const std::vector<PayMethodModel>& voucherArr() const { return voucherArr_; }
    std::size_t selectIndex() const { return selectIndex_; }
    const std::shared_ptr<ui::View>& activitView() const { return activitView_; }
    const std::shared_ptr<ui::ActivityIndicator>& activityIndicatorView() const { return activityIndicatorView_; }
    const std::shared_ptr<ui::Button>& payButton() const { return payButton_; }
    bool weChatObserved() const { return weChatObserved_; }
    // Payment working fields.
    const std::optional<std::string>& order_id() const { return order_id_; }
    const fnd::Json& pay_seller() const { return pay_seller_; }
    const std::optional<std::string>& prepay_id() const { return prepay_id_; }
    const std::optional<std::string>& noncestr() const { return noncestr_; }
    const std::optional<std::string>& timestamp() const { return timestamp_; }
    const std::optional<std::string>& paysign() const { return paysign_; }
    const std::optional<std::string>& out_trade_no() const { return out_trade_no_; }

    // --- operations ---
    void payResultUrl(const std::string& url, bool isSuccess);
    std::string getCallBackUrl(bool success, const std::string& payType) const;
    bool isOldPayType() const;
    void validateSign();
    void showActivitView(bool show);
    void payBtnCliked();
    void getOrderPayResult(const fnd::Notification& notification);
    // WeChat Pay
    void portsGetPayId(const std::string& channel);
    void portsXHGetPayId(const std::string& channel);
    void portsDMRTGetPayId(const std::string& channel);
    void getRechargeOrAllOrIntoNeWeChatPayCliked();
    void weChatPay();
    // Alipay
    void getRechargeOrAllOrIntoNetAliPayCliked();

    // --- pure rules, for the flows and their tests ---
    // The type number of a "pay_type" value (7 for anything else, or none).
    static std::int32_t typeForPayType(const fnd::Json& payType);
    // The pay options of `payment` for a type.
    static std::vector<PayMethodModel> payOptions(const fnd::Json& payment, std::int32_t type);
    static PayMethodModel weChatOption();
    static PayMethodModel alipayOption();
    // The amount in fen: the yuan text read as a float, times 100 in float, "%.0f".
    static std::string fen(const std::string& yuan);
    // The Alipay amount: the yuan text read as a float, "%.2f".
    static std::string alipayFee(const std::string& yuan);
    // The unified order's fields (without "sign") for the loaded order.
    fnd::Json unifiedOrderFields(const WeChatPayConfiguration& configuration) const;
    // The Alipay order fields for the loaded order.
    std::optional<std::string> alipayNotifyUrl() const;
    std::string weChatNotifyUrl() const;

    // --- screen ---
    void viewDidLoad() override;
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(ui::TableView& tableView, int section) override;
    double heightForFooterInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::weak_ptr<UnifiedPayViewController> weakSelf();
    std::optional<std::string> orderText(const char* key) const;
    std::int32_t chosenKind() const;
    bool bussCode() const;
    void handlePrepayReply(const fnd::Bytes& reply);
    void handleUnifiedOrderReply(const fnd::Bytes& reply);

    std::string dataText_;
    fnd::Json data_ = fnd::Json::object();
    ResultBlock unifiedPayResultBlock_;
    std::int32_t unifiedPay_Type_ = 7;
    std::string phoneNumer_;
    std::string payFee_;
    std::vector<PayMethodModel> payMethodArr_;
    std::vector<PayMethodModel> voucherArr_;
    std::size_t selectIndex_ = 0;
    std::shared_ptr<ui::View> activitView_;
    std::shared_ptr<ui::ActivityIndicator> activityIndicatorView_;
    std::shared_ptr<ui::Button> payButton_;
    fnd::ObserverToken orderPayObserver_;
    bool weChatObserved_ = false;

    std::optional<std::string> order_id_;
    fnd::Json pay_seller_;
    std::optional<std::string> prepay_id_;
    std::optional<std::string> noncestr_;
    std::optional<std::string> timestamp_;
    std::optional<std::string> paysign_;
    std::optional<std::string> out_trade_no_;
};

}  // namespace kvn
