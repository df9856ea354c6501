/*
 * The cashier screen. viewDidLoad parses the order JSON, derives the order kind from pay_type, the
 * offered pay options and one summary row, and builds a three-section table with a pay button
 * under it. The button takes the chosen option to one of three flows: a WeChat Pay server prepay,
 * a WeChat Pay unified order made from the phone, or a signed Alipay order; validateSign gates
 * both WeChat Pay and Alipay. Results from the Alipay callback, the WeChat notification or
 * RoutingServices all end in payResultUrl, which hands a result page URL to the closure set by
 * openFrom.
 */
#include "pay/UnifiedPayViewController.h"

#include "core/AlertHook.h"
#include "core/AppMethod.h"
#include "core/JsonFields.h"
#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/ServerAddress.h"
#include "core/UIColorTheme.h"
#include "pay/AlipayOrderString.h"
#include "pay/FirstPayCell.h"
#include "pay/SecondPayCell.h"
#include "pay/ThirdPayCell.h"
#include "pay/WeChatPayConfiguration.h"
#include "pay/WeChatUnifiedOrder.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/kits/AlipayClient.h"
#include "platform/kits/WeChatClient.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "shell/AppDelegate.h"
#include "shell/CustomView.h"
#include "shell/PayResultRouter.h"
#include "shell/RoutingServices.h"


namespace kvn {

namespace {

// Indexed by section: 0 is the order name, 1 the pay options and 2 the summary row.
constexpr double kRowHeights[] = {75, 75, 50};
// Sections 0 and 2 get 0.01-point headers; section 1's 50 points hold the heading view built in
// viewForHeaderInSection.
constexpr double kHeaderHeights[] = {0.01, 50, 0.01};
constexpr double kFooterHeights[] = {5, 5, 1};
constexpr double kButtonWidth = 300;
constexpr double kButtonHeight = 50;
constexpr double kSpinnerSize = 30;
constexpr const char* kPayMethodsTitle = "支付方式";
constexpr const char* kWxNotifyPath = "/ecp/order/payNotifyAction!wxAppPayNotify.do";
constexpr const char* kSubNumberPrepayPath = "/shotnum-webapp/pay/unifiedOrder.shtml";
constexpr const char* kCrossBorderPrepayPath = "/wap/test/wepayOrder.php";

// Every alert of the cashier has the single button "确定".
void alert(const std::string& title, const std::string& message) { AlertHook::show(title, message, "确定"); }

}  // namespace

std::shared_ptr<UnifiedPayViewController> UnifiedPayViewController::create() {
    return make<UnifiedPayViewController>();
}

UnifiedPayViewController::~UnifiedPayViewController() = default;

std::weak_ptr<UnifiedPayViewController> UnifiedPayViewController::weakSelf() {
    // This needs the screen to be owned by a shared_ptr, as create() makes it. Closures keep this
    // weak form so that they do not keep the screen alive.
    return std::static_pointer_cast<UnifiedPayViewController>(shared_from_this());
}

std::shared_ptr<UnifiedPayViewController> UnifiedPayViewController::openFrom(MySuperViewController& opener,
                                                                            const std::string& payOrderJson) {
    // The order JSON is given before the screen is pushed, because viewDidLoad reads it.
    auto cashier = create();
    cashier->setData(payOrderJson);
    // The opener is held weakly, so the result closure does not keep the previous screen alive; an
    // opener that has been freed simply gets no result page.
    std::weak_ptr<MySuperViewController> weakOpener =
        std::static_pointer_cast<MySuperViewController>(opener.shared_from_this());
    cashier->setUnifiedPayResultBlock([weakOpener](UnifiedPayViewController& screen, const std::string& url,
                                                   bool success) {
        // A cashier that has already left the stack shows no result.
        auto nav = screen.navigationController();
        if (!nav) return;
        // A cashier on top of the stack is popped, and one buried under other screens is cut out
        // of the stack, both without animation.
        if (nav->topViewController().get() == &screen) {
            nav->popViewController(false);
        } else {
            auto stack = nav->viewControllers();
            std::erase_if(stack, [&](const auto& vc) { return vc.get() == &screen; });
            nav->setViewControllers(stack, false);
        }
        auto from = weakOpener.lock();
        if (!from) return;
        const std::string mesStr = success ? PayResultRouter::kSuccessMesStr : PayResultRouter::kFailureMesStr;
        // The result page goes onto the opener's stack with the fixed success or failure message;
        // when makeWebPage gives nothing, no page opens.
        if (auto page = RoutingServices::shared().makeWebPage(url, mesStr, std::nullopt)) from->pushViewController(page);
    });
    opener.pushViewController(cashier);
    return cashier;
}

// ---- rules ------------------------------------------------------------------------------------

std::int32_t UnifiedPayViewController::typeForPayType(const fnd::Json& payType) {
    // Matches are exact. Any other text, or a pay_type that is not a string (a number such as 3
    // included), gives 7, which falls to the default cases below.
    static const std::pair<const char*, std::int32_t> kTypes[] = {
        {"xiaohao_order", 3}, {"dmrt_order", 4}, {"all_recharge", 2}, {"recharge", 1},
        {"order", 0},         {"travelbook_order", 5}, {"qq_charge", 6},
    };
    if (!payType.is_string()) return 7;
    for (const auto& [name, type] : kTypes)
        if (payType.get_ref<const std::string&>() == name) return type;
    return 7;
}

PayMethodModel UnifiedPayViewController::weChatOption() {
    PayMethodModel model;
    model.methodIconImg = "UnifiedPay_wechat";
    model.methodTitle = "微信支付";
    model.methodDetail = "微信安全支付";
    model.payMethod_Type = PayMethodModel::kWeChatPay;
    return model;
}

PayMethodModel UnifiedPayViewController::alipayOption() {
    PayMethodModel model;
    model.methodIconImg = "UnifiedPay_zfb";
    model.methodTitle = "支付宝支付";
    model.methodDetail = "支付宝支付";
    model.payMethod_Type = PayMethodModel::kAlipay;
    return model;
}

std::vector<PayMethodModel> UnifiedPayViewController::payOptions(const fnd::Json& payment, std::int32_t type) {
    const std::string text = payment.is_string() ? payment.get<std::string>() : std::string();
    if (text.empty()) {
        // Without a payment list, kind 3 offers WeChat Pay only, and every other kind offers
        // WeChat Pay and then Alipay.
        if (type == 3) return {weChatOption()};
        return {weChatOption(), alipayOption()};
    }
    std::vector<PayMethodModel> options;
    std::size_t from = 0;
    while (true) {
        // Each ';'-separated piece that equals kWeChatPay or kAlipay adds that option in list
        // order, and a repeated piece adds it again. Unknown or empty pieces add nothing, so a
        // list with no known piece gives no options.
        const auto end = text.find(';', from);
        const std::string piece = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (piece == kWeChatPay) options.push_back(weChatOption());
        if (piece == kAlipay) options.push_back(alipayOption());
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return options;
}

std::string UnifiedPayViewController::fen(const std::string& yuan) {
    // Yuan text becomes whole fen: "12.50" gives 1250, and %.0f rounds away any fraction of a fen.
    const float amount = fnd::floatValue(yuan);
    const float cents = amount * 100.0f;
    return fnd::format("%.0f", static_cast<double>(cents));
}

std::string UnifiedPayViewController::alipayFee(const std::string& yuan) {
    // The Alipay amount stays in yuan with two decimals, so "12.5" gives "12.50".
    return fnd::format("%.2f", static_cast<double>(fnd::floatValue(yuan)));
}

// Kinds 0 to 2 (order, recharge and all_recharge) are the ones that use the app server's notify
// paths below.
bool UnifiedPayViewController::isOldPayType() const { return unifiedPay_Type_ >= 0 && unifiedPay_Type_ <= 2; }

std::optional<std::string> UnifiedPayViewController::orderText(const char* key) const {
    return jsonTextOrNumber(data_, key);
}

bool UnifiedPayViewController::bussCode() const {
    auto it = data_.find("buss_code");
    // buss_code counts only when it is present and boolOf reads it as true; anything else counts
    // as false.
    return it != data_.end() && fnd::boolOf(*it).value_or(false);
}

std::string UnifiedPayViewController::weChatNotifyUrl() const {
    // For newer kinds the address comes from notifyUrl_dic's entry under the WeChat key when that
    // dictionary exists, otherwise from the order's notify_url, and "" when neither gives one.
    if (isOldPayType() || unifiedPay_Type_ == 6) return ServerAddress::host() + kWxNotifyPath;
    auto dic = data_.find("notifyUrl_dic");
    if (dic != data_.end() && dic->is_object()) return jsonTextOrNumber(*dic, kWeChatPay).value_or("");
    return orderText("notify_url").value_or("");
}

std::optional<std::string> UnifiedPayViewController::alipayNotifyUrl() const {
    if (isOldPayType() || unifiedPay_Type_ == 6) return ServerAddress::host() + ServerAddress::kAlipayNotifyPath;
    auto dic = data_.find("notifyUrl_dic");
    // Unlike the WeChat address, a missing entry stays unset here, so notify_url is left out of
    // the Alipay order string.
    if (dic != data_.end() && dic->is_object()) return jsonTextOrNumber(*dic, kAlipay);
    return orderText("notify_url");
}

fnd::Json UnifiedPayViewController::unifiedOrderFields(const WeChatPayConfiguration& configuration) const {
    fnd::Json fields = fnd::Json::object();
    // The sign is added by the caller once all of these fields are set, because it covers them.
    fields["appid"] = configuration.appId;
    fields["mch_id"] = configuration.mchId;
    fields["device_info"] = device::DeviceInfo::current()->identifierForVendor();
    fields["nonce_str"] = AppMethod::getRandomString();
    fields["body"] = phoneNumer_;
    fields["out_trade_no"] = order_id_.value_or("");
    // total_fee is in fen, made from the pay_fee text.
    fields["total_fee"] = fen(payFee_);
    fields["spbill_create_ip"] = AppMethod::getIPAddress(true);
    fields["notify_url"] = weChatNotifyUrl();
    fields["trade_type"] = "APP";
    // limit_pay is sent only when the order asks for exactly "no_credit".
    if (orderText("limit_pay") == std::optional<std::string>("no_credit")) fields["limit_pay"] = "no_credit";
    for (const char* key : {"time_start", "time_expire"}) {
        auto value = data_.find(key);
        // time_start and time_expire are copied only as non-empty strings; a number or "" leaves
        // them out.
        if (value != data_.end() && value->is_string() && !value->get_ref<const std::string&>().empty())
            fields[key] = *value;
    }
    return fields;
}

std::string UnifiedPayViewController::getCallBackUrl(bool success, const std::string& payType) const {
    // The order number a payment flow copied; the order's own before one started.
    const auto orderId = order_id_ ? order_id_ : orderText("order_id");
    switch (unifiedPay_Type_) {
        case 0:
        case 1:
            // Kinds 0 and 1 share the order result pages, and the failure page gets the kind as
            // text, "0" or "1".
            return success ? PayResultRouter::orderSuccessPage(orderId, payFee_)
                           : PayResultRouter::orderFailPage(std::to_string(unifiedPay_Type_));
        case 2:
            // The recharge pages depend on the outcome and the channel name, not on the order
            // number.
            return PayResultRouter::rechargePage(success, payType);
        case 3: {
            // Without a server prepay's trade number the order's own number stands in.
            return success ? PayResultRouter::orderSuccessPage(out_trade_no_ ? out_trade_no_ : orderId, payFee_)
                           : PayResultRouter::orderFailPage("3");
        }
        default:
            // Other kinds, 7 included, take the order's own result addresses; a missing one gives
            // "", which is passed on as it is.
            return orderText(success ? "call_back_succUrl" : "call_back_failUrl").value_or("");
    }
}

// ---- loading ----------------------------------------------------------------------------------

void UnifiedPayViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    // Text that does not parse, or that is not an object, gives an empty object, so every later
    // lookup finds nothing instead of failing.
    auto parsed = fnd::parseJson(dataText_);
    data_ = parsed && parsed->is_object() ? std::move(*parsed) : fnd::Json::object();
    // A missing pay_type passes a null value, which typeForPayType maps to 7.
    unifiedPay_Type_ = typeForPayType(data_.contains("pay_type") ? data_["pay_type"] : fnd::Json());
    phoneNumer_ = orderText("order_name").value_or("");
    // pay_fee is kept as text, and both sides of the summary row show it unchanged.
    payFee_ = orderText("pay_fee").value_or("");
    payMethodArr_ = payOptions(data_.contains("payment") ? data_["payment"] : fnd::Json(), unifiedPay_Type_);
    // The first offered option starts out selected.
    selectIndex_ = 0;
    PayMethodModel summary;
    summary.voucher_Type = PayMethodModel::kTotalVoucher;
    summary.voucherLeftTitle = payFee_;
    summary.voucherRightTitle = payFee_;
    // There is exactly one summary row, of kind 3, with the same amount on both sides.
    voucherArr_ = {summary};

    const auto root = view();
    root->setBackgroundColor(ui::Color::hex(0xEFEFEF));
    createNavigationBarWithTitle(kTitle, true);

    const ui::Rect bounds = root->bounds();
    // The table fills the space between the navigation bar and the bottom bar.
    addTableViewTop(kBarHeight, bounds.height() - kBarHeight - kBottomBarHeight, ui::TableViewStyle::Grouped);
    tableView()->setBackgroundColor(ui::Color::hex(0xEFEFEF));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);

    auto bottomBar = ui::View::create(
        ui::Rect::make(0, bounds.height() - kBottomBarHeight, bounds.width(), kBottomBarHeight));
    bottomBar->setBackgroundColor(ui::Color::hex(0xFFFFFF));
    root->addSubview(bottomBar);
    // The 300 × 50 button is centred in the bottom bar.
    payButton_ = ui::Button::create(ui::ButtonType::Custom,
                                    ui::Rect::make((bounds.width() - kButtonWidth) / 2,
                                                   (kBottomBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight));
    payButton_->setTitle(kPayButtonTitle);
    payButton_->setTitleColor(ui::Color::hex(0xFFFFFF));
    payButton_->setBackgroundImage(ui::Image::named("UnifiedPay_btn"));
    payButton_->setBackgroundImage(ui::Image::named("UnifiedPay_btn_sel"), ui::ControlStateHighlighted);
    payButton_->addTarget(
        [weak = weakSelf()](ui::Control&) {
            if (auto self = weak.lock()) self->payBtnCliked();
        },
        ui::ControlEventTouchUpInside);
    bottomBar->addSubview(payButton_);

    // The overlay covers everything under the bar, so the bar's back button stays usable.
    activitView_ = ui::View::create(ui::Rect::make(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    // The background is fully transparent, so only the spinner shows while the overlay is up.
    activitView_->setBackgroundColor(ui::Color::hex(0x000000, 0));
    activityIndicatorView_ = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::Gray);
    activityIndicatorView_->setFrame(ui::Rect::make((bounds.width() - kSpinnerSize) / 2,
                                                    (activitView_->bounds().height() - kSpinnerSize) / 2,
                                                    kSpinnerSize, kSpinnerSize));
    activitView_->addSubview(activityIndicatorView_);
    activitView_->setHidden(true);
    root->addSubview(activitView_);

    // When WeChat is not installed no observer is added, so getOrderPayResult never runs for this
    // screen.
    if (kit::WeChatClient::shared()->isWXAppInstalled()) {
        weChatObserved_ = true;
        orderPayObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
            PayResultRouter::kOrderPayNotification, [weak = weakSelf()](const fnd::Notification& notification) {
                if (auto self = weak.lock()) self->getOrderPayResult(notification);
            });
    }
    tableView()->reloadData();
}

void UnifiedPayViewController::showActivitView(bool show) {
    // This does nothing before viewDidLoad has built the overlay.
    if (!activitView_) return;
    activitView_->setHidden(!show);
    if (show) {
        activityIndicatorView_->startAnimating();
    } else {
        activityIndicatorView_->stopAnimating();
    }
}

// ---- table ------------------------------------------------------------------------------------

int UnifiedPayViewController::numberOfSectionsInTableView(ui::TableView&) { return 3; }

int UnifiedPayViewController::numberOfRowsInSection(ui::TableView&, int section) {
    switch (section) {
        case 0: return 1;
        // Section 1 has one row per offered option, and it can have none.
        case 1: return static_cast<int>(payMethodArr_.size());
        case 2: return static_cast<int>(voucherArr_.size());
        default: return 0;
    }
}

std::shared_ptr<ui::TableViewCell> UnifiedPayViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                   const ui::IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<FirstPayCell>(table.dequeueReusableCellWithIdentifier(FirstPayCell::kReuseIdentifier));
        if (!cell) cell = FirstPayCell::create();
        cell->setCellName(phoneNumer_);
        return cell;
    }
    if (indexPath.section == 1) {
        auto cell =
            std::dynamic_pointer_cast<SecondPayCell>(table.dequeueReusableCellWithIdentifier(SecondPayCell::kReuseIdentifier));
        if (!cell) cell = SecondPayCell::create();
        // Rows are compared by index, so only the row at selectIndex_ shows the selected mark.
        if (row < payMethodArr_.size()) cell->setCellForModel(payMethodArr_[row], row == selectIndex_);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ThirdPayCell>(table.dequeueReusableCellWithIdentifier(ThirdPayCell::kReuseIdentifier));
    if (!cell) cell = ThirdPayCell::create();
    if (row < voucherArr_.size()) cell->setCellForModel(voucherArr_[row], 1);
    return cell;
}

double UnifiedPayViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // The heights come from the section tables, and a section outside 0 to 2 gets 0.
    return indexPath.section >= 0 && indexPath.section < 3 ? kRowHeights[indexPath.section] : 0;
}

double UnifiedPayViewController::heightForHeaderInSection(ui::TableView&, int section) {
    return section >= 0 && section < 3 ? kHeaderHeights[section] : 0;
}

double UnifiedPayViewController::heightForFooterInSection(ui::TableView&, int section) {
    return section >= 0 && section < 3 ? kFooterHeights[section] : 0;
}

std::shared_ptr<ui::View> UnifiedPayViewController::viewForHeaderInSection(ui::TableView& table, int section) {
    // Only the pay-options section has a heading; its last point is a grey line under the title.
    if (section != 1) return nullptr;
    const double width = table.bounds().width();
    auto header = ui::View::create(ui::Rect::make(0, 0, width, kHeaderHeights[1]));
    header->setBackgroundColor(ui::Color::hex(0xFFFFFF));
    auto title = CustomView::creatLabForColor(UIColorTheme::fromHexValue(0x333333), 15, ui::TextAlignment::Center, header);
    title->setText(kPayMethodsTitle);
    title->setFrame(ui::Rect::make(0, 0, width, kHeaderHeights[1] - 1));
    auto line = ui::View::create(ui::Rect::make(0, kHeaderHeights[1] - 1, width, 1));
    line->setBackgroundColor(ui::Color::hex(0xEBEBEB));
    header->addSubview(line);
    return header;
}

std::shared_ptr<ui::View> UnifiedPayViewController::viewForFooterInSection(ui::TableView&, int) { return nullptr; }

void UnifiedPayViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != 1) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    // Tapping the selected row, or a row past the list, changes nothing. Any other row in section
    // 1 becomes the choice, and the whole table is redrawn to move the mark.
    if (row == selectIndex_ || row >= payMethodArr_.size()) return;
    selectIndex_ = row;
    table.reloadData();
}

// ---- paying -----------------------------------------------------------------------------------

std::int32_t UnifiedPayViewController::chosenKind() const {
    // This gives -1 when no option exists, and payBtnCliked and validateSign ignore that value.
    return selectIndex_ < payMethodArr_.size() ? payMethodArr_[selectIndex_].payMethod_Type : -1;
}

void UnifiedPayViewController::payBtnCliked() {
    if (payMethodArr_.empty()) {
        // Nothing the cashier offers was asked for: the order cannot be paid here.
        alert("提示", "支付订单异常，请重新下单");
        return;
    }
    switch (chosenKind()) {
        case PayMethodModel::kAlipay:
            validateSign();
            break;
        case PayMethodModel::kWeChatPay:
            // WeChat Pay goes through the server prepay only for newer kinds whose order sets
            // buss_code. For example, kind 3 with buss_code true calls portsGetPayId, while kind 1
            // goes straight to validateSign.
            if (!isOldPayType() && bussCode()) {
                portsGetPayId(kPrepayChannel);
            } else {
                validateSign();
            }
            break;
        default:
            break;
    }
}

void UnifiedPayViewController::validateSign() {
    // PreferencesMgr decides from the order data whether to go on; a refusal stops the payment
    // with no further step here.
    if (!PreferencesMgr::validateSignWithData(data_)) return;
    switch (chosenKind()) {
        case PayMethodModel::kAlipay: getRechargeOrAllOrIntoNetAliPayCliked(); break;
        case PayMethodModel::kWeChatPay: getRechargeOrAllOrIntoNeWeChatPayCliked(); break;
        default: break;
    }
}

void UnifiedPayViewController::payResultUrl(const std::string& url, bool isSuccess) {
    // When no closure is set, as for a screen made without openFrom, the result is dropped.
    if (!unifiedPayResultBlock_) return;
    // The closure may take this screen off the stack: keep it and the closure alive.
    auto keep = shared_from_this();
    auto block = unifiedPayResultBlock_;
    block(*this, url, isSuccess);
}

void UnifiedPayViewController::getOrderPayResult(const fnd::Notification& notification) {
    const auto* code = std::any_cast<std::string>(&notification.object);
    // Only the text "0" counts as success; an object that is missing or not text counts as a
    // failure.
    const bool success = code && *code == "0";
    payResultUrl(getCallBackUrl(success, kWeChatPay), success);
}

// ---- WeChat Pay: server prepay ----------------------------------------------------------------

void UnifiedPayViewController::portsGetPayId(const std::string& channel) {
    showActivitView(true);
    // Only kinds 3 and 4 have prepay services; for every other kind the spinner started above is
    // stopped again.
    if (unifiedPay_Type_ == 3) {
        portsXHGetPayId(channel);
    } else if (unifiedPay_Type_ == 4) {
        portsDMRTGetPayId(channel);
    } else {
        // No prepay service exists for this kind of order: it cannot be paid with WeChat Pay.
        showActivitView(false);
        alert("提示", "支付失败，请重新下单");
    }
}

void UnifiedPayViewController::portsXHGetPayId(const std::string& channel) {
    // The body is JSON text holding the order number and the channel, and the reply goes to
    // handlePrepayReply.
    const fnd::Json body = {{"orderId", orderText("order_id").value_or("")}, {"payType", channel}};
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("SubNumberWebBase") + kSubNumberPrepayPath, fnd::writeJson(body), std::nullopt,
        [weak = weakSelf()](const fnd::Bytes& reply) {
            if (auto self = weak.lock()) self->handlePrepayReply(reply);
        },
        [weak = weakSelf()](const net::HttpError&) {
            // A failed request only hides the spinner; no alert is shown.
            if (auto self = weak.lock()) self->showActivitView(false);
        });
}

void UnifiedPayViewController::portsDMRTGetPayId(const std::string&) {
    // This service does not use the channel; it takes the order number, name and fee.
    const fnd::Json body = {{"order_id", orderText("order_id").value_or("")},
                            {"order_name", orderText("order_name").value_or("")},
                            {"pay_fee", orderText("pay_fee").value_or("")}};
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("CrossBorderPayBase") + kCrossBorderPrepayPath, fnd::writeJson(body),
        std::nullopt,
        [weak = weakSelf()](const fnd::Bytes& reply) {
            if (auto self = weak.lock()) self->handlePrepayReply(reply);
        },
        [weak = weakSelf()](const net::HttpError&) {
            if (auto self = weak.lock()) self->showActivitView(false);
        });
}

void UnifiedPayViewController::handlePrepayReply(const fnd::Bytes& reply) {
    showActivitView(false);
    const auto object = fnd::parseJson(std::string(reply.begin(), reply.end()));
    const auto prepay = object ? jsonTextOrNumber(*object, "prepay_id") : std::nullopt;
    // prepay_id must be a non-empty string; a number is refused even though jsonTextOrNumber could
    // read it.
    const bool usable = object && object->is_object() && object->contains("prepay_id") &&
                        (*object)["prepay_id"].is_string() && prepay && !prepay->empty();
    if (!usable) {
        alert("提示", "支付失败，请重新下单");
        return;
    }
    prepay_id_ = prepay;
    auto tradeNo = object->find("out_trade_no");
    // The trade number is kept only when it is a string, and getCallBackUrl uses it for kind 3's
    // success page.
    out_trade_no_ = tradeNo != object->end() && tradeNo->is_string() ? std::optional(tradeNo->get<std::string>())
                                                                      : std::nullopt;
    // With WeChat Pay still chosen, validateSign goes on to the unified order made from the phone,
    // whose reply sets prepay_id_ again.
    validateSign();
}

// ---- WeChat Pay: the unified order from the phone ---------------------------------------------

void UnifiedPayViewController::getRechargeOrAllOrIntoNeWeChatPayCliked() {
    showActivitView(true);
    // The seller picks the WeChat Pay configuration. It is kept because the reply handler and
    // weChatPay choose the configuration again from it.
    pay_seller_ = data_.contains("pay_seller") ? data_["pay_seller"] : fnd::Json();
    const auto configuration = WeChatPayConfiguration::forSeller(pay_seller_);
    kit::WeChatClient::shared()->registerApp(configuration.appId, kWeChatDescription);
    // order_id_ is set before the fields are built, because out_trade_no and the result pages read
    // it.
    order_id_ = orderText("order_id");

    fnd::Json fields = unifiedOrderFields(configuration);
    // The sign covers every field set above and is added last; a field changed after this line
    // would no longer match it.
    fields["sign"] = AppMethod::getSignString(fields, configuration.apiKey);
    const std::string body = WeChatUnifiedOrder::xmlBody(fields);

    net::HttpRequest request;
    request.method = "POST";
    request.url = fnd::Settings::shared().string("WeChatPayBase") + WeChatUnifiedOrder::kPath;
    request.body = fnd::Bytes(body.begin(), body.end());
    net::HttpClient::shared().send(std::move(request), [weak = weakSelf()](std::optional<net::HttpResponse> response,
                                                                          std::optional<net::HttpError>) {
        auto self = weak.lock();
        if (!self) return;
        // A non-2xx status or a transport error ends with the spinner hidden and a log line, but
        // no alert.
        if (!response || response->status / 100 != 2) {
            fnd::AppLog::log("unified order failed");
            self->showActivitView(false);
            return;
        }
        self->handleUnifiedOrderReply(response->body);
    });
}

void UnifiedPayViewController::handleUnifiedOrderReply(const fnd::Bytes& reply) {
    showActivitView(false);
    const auto fields = WeChatUnifiedOrder::parseReply(reply);
    if (!fields) {
        fnd::AppLog::log("unified order: the reply is not XML");
        return;
    }
    const auto field = [&](const char* name) {
        auto it = fields->find(name);
        return it == fields->end() ? std::string() : it->second;
    };
    // A failing return_code shows a fixed message, and a failing result_code shows the reply's
    // err_code_des.
    if (field("return_code") != "SUCCESS") {
        alert("提示", "支付失败，请稍后重试");
        return;
    }
    if (field("result_code") != "SUCCESS") {
        alert("支付失败", field("err_code_des"));
        return;
    }
    prepay_id_ = field("prepay_id");
    noncestr_ = field("nonce_str");
    // The clock value is written without decimals, and weChatPay reads it back as an integer.
    timestamp_ = fnd::format("%.0f", fnd::Clock::now());
    const auto configuration = WeChatPayConfiguration::forSeller(pay_seller_);
    const fnd::Json request = {{"appid", configuration.appId}, {"partnerid", configuration.mchId},
                               {"prepayid", *prepay_id_},      {"noncestr", *noncestr_},
                               {"timestamp", *timestamp_},     {"package", "Sign=WXPay"}};
    // The pay request's sign is taken from partnerSignOrder's result, and the six fields signed
    // here are the ones weChatPay sends.
    paysign_ = AppMethod::partnerSignOrder(request, configuration.apiKey)["sign"].get<std::string>();
    weChatPay();
}

void UnifiedPayViewController::weChatPay() {
    // Nothing is sent without a prepay id.
    if (!prepay_id_ || prepay_id_->empty()) return;
    // The pay request chooses its configuration again from the order's seller.
    const auto configuration = WeChatPayConfiguration::forSeller(pay_seller_);
    kit::WeChatPayReq request;
    request.appId = configuration.appId;
    request.partnerId = configuration.mchId;
    request.prepayId = *prepay_id_;
    request.nonceStr = noncestr_.value_or("");
    // The timestamp text is turned back into the 32-bit number that the pay request carries.
    request.timeStamp = static_cast<std::uint32_t>(fnd::integerValue(timestamp_.value_or("")));
    request.package = "Sign=WXPay";
    request.sign = paysign_.value_or("");
    const bool opened = kit::WeChatClient::shared()->sendPayReq(request);
    // sendPayReq reports only whether WeChat opened; the result arrives later through the
    // kOrderPayNotification observer.
    fnd::AppLog::log(opened ? "WeChat app opened for the payment" : "WeChat app could not be opened");
}

// ---- Alipay -----------------------------------------------------------------------------------

void UnifiedPayViewController::getRechargeOrAllOrIntoNetAliPayCliked() {
    order_id_ = orderText("order_id");
    const std::string amount = alipayFee(payFee_);
    if (auto delegate = AppDelegate::shared()) {
        // The result addresses are stored on the app delegate before the order is signed, so they
        // exist before Alipay can answer.
        delegate->call_back_succUrl = getCallBackUrl(true, kAlipay);
        delegate->call_back_failUrl = getCallBackUrl(false, kAlipay);
    }
    AlipayOrderString::Fields fields;
    fields.out_trade_no = order_id_.value_or("");
    fields.subject = orderText("order_name").value_or("");
    fields.total_fee = amount;
    fields.notify_url = alipayNotifyUrl();
    fields.it_b_pay = AlipayOrderString::itBPay(orderText("timeout_express"));
    const auto result = AlipayOrderString(fields).sign();
    // An unsafe value shows its alert, while a signing failure returns with only the log line
    // written by signatureText.
    if (result.status == AlipayOrderString::Status::UnsafeValue) {
        AlipayOrderString::showUnsafeAlert();
        return;
    }
    if (result.status != AlipayOrderString::Status::Signed) return;
    kit::AlipayClient::shared()->payOrder(result.signedOrderString, kAppScheme,
                                          [weak = weakSelf()](const fnd::Json& answer) {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              const auto status = answer.is_object() ? answer.find("resultStatus")
                                                                                     : answer.end();
                                              // Success requires resultStatus to be a string equal
                                              // to kPaidStatus; a missing or non-string status
                                              // counts as failure.
                                              const bool success =
                                                  status != answer.end() && status->is_string() &&
                                                  status->get_ref<const std::string&>() == PayResultRouter::kPaidStatus;
                                              self->payResultUrl(self->getCallBackUrl(success, kAlipay), success);
                                          });
}

}  // namespace kvn
