/*
 * Drives the activation result page. It shows the number and its tariff, and 提交 sends the order,
 * either a new activation or a change to an existing order. On success it opens the audit page;
 * otherwise it shows a hint. ActivationOrder copies the page's values and picks the path and body,
 * while addActivationResultHeader and activationFontSize lay out the title bar and banner. The
 * tariff is fetched again each time the page is about to appear, and submitting_ keeps one order
 * in flight at a time.
 */
#include "realname/SuccessViewController.h"

#include "core/PostHttpRequest.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "realname/ActivationKit.h"
#include "realname/AuditViewController.h"
#include "shell/UIViewControllerHUD.h"

namespace kvn {

namespace {

constexpr const char* kTitle = "认证结果";
constexpr const char* kActivatePath = "/app/selectnetwork/userActive";
constexpr const char* kModifyPath = "/app/selectnetwork/updateOrder";
constexpr double kSideMargin = 16;
constexpr double kRowHeight = 44;
constexpr double kButtonHeight = 44;
const ui::Color kBrandRed = ui::Color::hex(0xF64141);

// Every optional value sent in a request body goes through fnd::describe.
std::string text(const std::optional<std::string>& value) { return fnd::describe(value); }

}  // namespace

// ---- the order ----

bool ActivationOrder::isModification() const { return modifyOrder && !modifyOrder->empty(); }

// A non-empty modifyOrder sends the update path; none, or an empty text, sends the activation
// path.
std::string ActivationOrder::path() const { return isModification() ? kModifyPath : kActivatePath; }

// A new activation is one order, wrapped in a one-element "userActive" list, carrying the number,
// ICCID and contact phone.
fnd::Json ActivationOrder::activationForm() const {
    fnd::Json order = fnd::Json::object();
    order["deviceNumber"] = text(deviceNumber);
    order["iccId"] = text(iccId);
    order["custName"] = text(name);
    order["appendIx"] = text(imgPath);
    // Certificate type and authentication method are fixed at "1" in both forms.
    order["certType"] = "1";
    order["certNbr"] = text(certNumber);
    order["certAddr"] = text(certAddr);
    order["authMethod"] = "1";
    order["faceMark"] = text(faceMark);
    order["mobile"] = text(mobile);
    order["contactAddr"] = "";
    fnd::Json body = fnd::Json::object();
    body["userActive"] = fnd::Json::array({std::move(order)});
    return body;
}

// A modification names the existing order and the customer instead of the number and card, and it
// sends a single "orderModify" object rather than a list.
fnd::Json ActivationOrder::modificationForm() const {
    fnd::Json order = fnd::Json::object();
    order["orderId"] = text(modifyOrder);
    order["custName"] = text(name);
    order["custId"] = text(custId);
    order["appendIx"] = text(imgPath);
    order["certType"] = "1";
    order["certNbr"] = text(certNumber);
    // The address read from the card is not part of a modification.
    order["certAddr"] = "";
    order["authMethod"] = "1";
    order["authFlag"] = "1";
    order["faceMark"] = text(faceMark);
    order["modifyDesc"] = "订单修改";
    fnd::Json body = fnd::Json::object();
    body["orderModify"] = std::move(order);
    return body;
}

// The body always matches path(), since both test isModification.
fnd::Json ActivationOrder::body() const { return isModification() ? modificationForm() : activationForm(); }

// ---- the shared header ----

double activationFontSize(double narrowSize) {
    // Screens wider than 320 points get one point more: 14 becomes 15 on a 375-wide screen and
    // stays 14 on a 320-wide one.
    return ui::Screen::main().size().width > 320 ? narrowSize + 1 : narrowSize;
}

ActivationResultHeader addActivationResultHeader(ui::View& view, const std::string& title, const std::string& picture,
                                                 const std::string& heading, const std::string& text,
                                                 double textLineSpacing) {
    const double W = view.bounds().width();
    auto bar = ui::ImageView::create(ui::Rect::make(0, 0, W, MySuperViewController::kBarHeight));
    bar->setImage(ui::Image::named("background"));
    bar->setContentMode(ui::ContentMode::ScaleToFill);
    auto titleLabel = ui::Label::create(ui::Rect::make(60, 20, W - 120, 44));
    titleLabel->setText(title);
    titleLabel->setTextColor(ui::Color::white());
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setFont(ui::Font::system(18));
    bar->addSubview(titleLabel);
    view.addSubview(bar);

    // The banner keeps a 75:24 shape: 375 wide gives 120 high.
    const double height = W * 24 / 75;
    auto banner = ui::ImageView::create(ui::Rect::make(0, MySuperViewController::kBarHeight, W, height));
    banner->setImage(ui::Image::named(picture));
    banner->setContentMode(ui::ContentMode::ScaleToFill);
    const double headingSize = activationFontSize(17), textSize = activationFontSize(13);
    // On a 375-wide screen the heading is 17 + 1 = 18 points, 24 high, with its top at 24.
    auto headingLabel = ui::Label::create(ui::Rect::make(20, height * 0.2, W - 40, headingSize + 6));
    headingLabel->setText(heading);
    headingLabel->setTextColor(ui::Color::white());
    headingLabel->setFont(ui::Font::boldSystem(headingSize));
    banner->addSubview(headingLabel);
    const double textTop = headingLabel->frame().maxY() + 6;
    // The text label fills the banner from 6 points below the heading to 6 points above the
    // banner's bottom: with a 120-high banner and the heading ending at 48, it starts at 54 and is
    // 60 high.
    auto textLabel = ui::Label::create(ui::Rect::make(20, textTop, W - 40, height - textTop - 6));
    textLabel->setText(text);
    textLabel->setTextColor(ui::Color::white());
    textLabel->setFont(ui::Font::system(textSize));
    textLabel->setNumberOfLines(0);
    textLabel->setLineSpacing(textLineSpacing);
    banner->addSubview(textLabel);
    view.addSubview(banner);
    // The caller lays its content below bottom, which is the bar's height plus the banner's.
    return ActivationResultHeader{MySuperViewController::kBarHeight + height, textLabel};
}

// ---- the page ----

std::shared_ptr<SuccessViewController> SuccessViewController::create() {
    return ViewController::make<SuccessViewController>();
}

// The order is a copy, so changes to the page after a tap do not alter the request already built.
ActivationOrder SuccessViewController::activationOrder() const {
    ActivationOrder order;
    order.deviceNumber = deviceNumber;
    order.iccId = iccId;
    order.name = name;
    order.mobile = mobile;
    order.imgPath = imgPath;
    order.certNumber = certNumber;
    order.certAddr = certAddr;
    order.faceMark = faceMark;
    order.modifyOrder = modifyOrder;
    // The customer id is read from the stored login at submit time; the page does not keep it.
    order.custId = UserLoginDataManager::getUserId();
    return order;
}

fnd::Json SuccessViewController::tariffBody(const std::optional<std::string>& deviceNumber) {
    fnd::Json body = fnd::Json::object();
    body["mobile"] = text(deviceNumber);
    return body;
}

void SuccessViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    const double W = view()->bounds().width();
    view()->setBackgroundColor(ui::Color::white());
    setTitle(kTitle);
    const auto header = addActivationResultHeader(*view(), kTitle, "default_status_01", "认证通过",
                                                  "您已通过资料认证，提交人工审核通过后即可使用号码.", 7);

    const double fontSize = activationFontSize(14);
    // The card holds two 44-high rows and the 1-point hairline between them, 89 in all.
    auto card = ui::View::create(ui::Rect::make(kSideMargin, header.bottom + 20, W - 2 * kSideMargin, 2 * kRowHeight + 1));
    card->setBackgroundColor(ui::Color::white());
    card->setCornerRadius(8);
    card->setBorderWidth(1);
    card->setBorderColor(ui::Color::white(0.6));
    card->setClipsToBounds(true);
    // Each row's value label is tagged and then kept in numberLabel_ or tariffLabel_, chosen by
    // that tag.
    const struct { const char* caption; int tag; double top; } rows[] = {
        {"号码:", kNumberTag, 0}, {"套餐:", kTariffTag, kRowHeight + 1}};
    for (const auto& row : rows) {
        auto caption = ui::Label::create(ui::Rect::make(15, row.top, 60, kRowHeight));
        caption->setText(row.caption);
        caption->setFont(ui::Font::system(fontSize));
        caption->setTextColor(ui::Color::hex(0x666666));
        card->addSubview(caption);
        auto value = ui::Label::create(ui::Rect::make(75, row.top, card->bounds().width() - 90, kRowHeight));
        value->setTag(row.tag);
        value->setFont(ui::Font::system(fontSize));
        value->setTextColor(ui::Color::hex(0x333333));
        card->addSubview(value);
        (row.tag == kNumberTag ? numberLabel_ : tariffLabel_) = value;
    }
    // The tariff shows whatever prodOfferName holds now; the fetch started in viewWillAppear
    // replaces it later.
    numberLabel_->setText(deviceNumber.value_or(""));
    tariffLabel_->setText(prodOfferName.value_or(""));
    auto hairline = ui::View::create(ui::Rect::make(0, kRowHeight, card->bounds().width(), 1));
    hairline->setBackgroundColor(ui::Color::white(0.9));
    card->addSubview(hairline);
    view()->addSubview(card);

    // Button handlers hold only a weak pointer, so they do not keep the page alive and do nothing
    // once it is gone.
    std::weak_ptr<SuccessViewController> weak = std::static_pointer_cast<SuccessViewController>(shared_from_this());
    const double buttonWidth = W - 2 * kSideMargin;
    submit_ = ui::Button::create(ui::ButtonType::Custom,
                                 ui::Rect::make(kSideMargin, card->frame().maxY() + 30, buttonWidth, kButtonHeight));
    submit_->setTitle(std::string("提交"));
    submit_->setTitleColor(ui::Color::white());
    submit_->setBackgroundColor(kBrandRed);
    submit_->setCornerRadius(8);
    submit_->setFont(ui::Font::system(activationFontSize(16)));
    submit_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->submitClick(); },
                       ui::ControlEventTouchUpInside);
    view()->addSubview(submit_);
    backHome_ = ui::Button::create(ui::ButtonType::Custom,
                                   ui::Rect::make(kSideMargin, submit_->frame().maxY() + 15, buttonWidth, kButtonHeight));
    backHome_->setTitle(std::string("返回首页"));
    backHome_->setTitleColor(ui::Color::hex(0x666666));
    backHome_->setBackgroundColor(ui::Color::white());
    backHome_->setCornerRadius(8);
    backHome_->setBorderWidth(1);
    backHome_->setBorderColor(ui::Color::hex(0xDDDDDD));
    backHome_->setFont(ui::Font::system(activationFontSize(16)));
    backHome_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->backHomeClick(); },
                         ui::ControlEventTouchUpInside);
    view()->addSubview(backHome_);
}

void SuccessViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // This runs on every appearance, so each return to the page fetches the tariff again.
    getUserInfo();
}

void SuccessViewController::getUserInfo() {
    std::weak_ptr<SuccessViewController> weak = std::static_pointer_cast<SuccessViewController>(shared_from_this());
    // fetches_ counts tariff requests still out; the reply decrements it whatever its outcome, but
    // only while the page is alive.
    ++fetches_;
    ActivationRequest::post(kTariffPath, tariffBody(deviceNumber),
                            [weak](ActivationRequest::Outcome outcome, const std::optional<fnd::Json>& envelope) {
                                auto self = weak.lock();
                                if (!self) return;
                                --self->fetches_;
                                if (outcome != ActivationRequest::Outcome::Reply) return;
                                // prodOfferName takes the reply's field on any reply, yet the
                                // label changes only when the response code reads as success.
                                self->prodOfferName =
                                    ActivationRequest::textOf(ActivationRequest::field(envelope, "prodOfferName"));
                                if (PostHttpRequest::getRespCodeisSuccess(envelope) && self->tariffLabel_)
                                    self->tariffLabel_->setText(self->prodOfferName.value_or(""));
                            });
}

void SuccessViewController::submitClick() {
    // One order at a time: repeated taps while it is on its way send nothing more.
    if (submitting_) return;
    // submitting_ is cleared on every outcome, so a failed or unreadable reply lets the user tap
    // again.
    submitting_ = true;
    const auto order = activationOrder();
    std::weak_ptr<SuccessViewController> weak = std::static_pointer_cast<SuccessViewController>(shared_from_this());
    ActivationRequest::post(order.path(), order.body(),
                            [weak](ActivationRequest::Outcome outcome, const std::optional<fnd::Json>& envelope) {
                                auto self = weak.lock();
                                if (!self) return;
                                self->submitting_ = false;
                                // Only a reply whose response code reads as success counts; every
                                // other outcome falls through to the failure hint.
                                if (outcome == ActivationRequest::Outcome::Reply &&
                                    PostHttpRequest::getRespCodeisSuccess(envelope)) {
                                    auto audit = AuditViewController::create();
                                    // The audit page is given the activated number; without a
                                    // navigation controller nothing opens, and no hint is shown
                                    // either.
                                    audit->mobile = self->deviceNumber;
                                    if (auto navigation = self->navigationController())
                                        navigation->pushViewController(audit, true);
                                    return;
                                }
                                UIViewControllerHUD::showHint(self, kFailureHint);
                            });
}

void SuccessViewController::backHomeClick() {
    // Pops every screen above the navigation root, animated; without a navigation controller
    // nothing happens.
    if (auto navigation = navigationController()) navigation->popToRootViewController(true);
}

}  // namespace kvn
