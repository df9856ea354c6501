/*
 * Builds the manual review page from the shared result header plus a wrapped note and a red button
 * that returns to the root of the navigation stack. The header's returned bottom edge places
 * everything below it, and the header's text label is kept as the banner.
 */
#include "realname/AuditViewController.h"

#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "realname/SuccessViewController.h"

namespace kvn {

namespace {

constexpr const char* kTitle = "人工审核";
constexpr double kSideMargin = 16;
constexpr double kButtonHeight = 44;

}  // namespace

std::shared_ptr<AuditViewController> AuditViewController::create() {
    return ViewController::make<AuditViewController>();
}

std::string AuditViewController::bannerText(const std::optional<std::string>& mobile) {
    return "号码" + fnd::describe(mobile) + "已提交审核";
}

void AuditViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    const double W = view()->bounds().width(), H = view()->bounds().height();
    view()->setBackgroundColor(ui::Color::white());
    setTitle(kTitle);
    const auto header = addActivationResultHeader(*view(), kTitle, "default_status_02", "审核中...", bannerText(mobile));
    banner_ = header.text;

    auto note = ui::Label::create(ui::Rect::make(kSideMargin, header.bottom + 20, W - 2 * kSideMargin, 40));
    note->setText("我们将尽快完成，审核结果将以短信方式告知，请注意查收");
    note->setTextColor(ui::Color::white(0.4));
    note->setTextAlignment(ui::TextAlignment::Left);
    note->setFont(ui::Font::system(activationFontSize(13)));
    // Zero lines lets the note wrap onto as many lines as the width requires.
    note->setNumberOfLines(0);
    note->setFrame(ui::Rect::make(kSideMargin, header.bottom + 20, W - 2 * kSideMargin,
                                  note->sizeThatFits(ui::Size{W - 2 * kSideMargin, H}).height));
    view()->addSubview(note);

    // The button sits in the middle of the white area below the banner.
    const double middle = header.bottom + (H - header.bottom) / 2;
    // With a header bottom of 200 and H of 700, middle is 450 and the 44-point button spans 428 to
    // 472.
    backHome_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(kSideMargin, middle - kButtonHeight / 2,
                                                                          W - 2 * kSideMargin, kButtonHeight));
    backHome_->setTitle(std::string("返回首页"));
    backHome_->setTitleColor(ui::Color::white());
    backHome_->setBackgroundColor(ui::Color::hex(0xF64141));
    backHome_->setCornerRadius(8);
    backHome_->setFont(ui::Font::system(activationFontSize(16)));
    // The tap handler holds only a weak pointer, so the button does not keep the page alive; a tap
    // after the page is gone does nothing.
    std::weak_ptr<AuditViewController> weak = std::static_pointer_cast<AuditViewController>(shared_from_this());
    backHome_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->backHomeClick(); },
                         ui::ControlEventTouchUpInside);
    view()->addSubview(backHome_);
}

void AuditViewController::backHomeClick() {
    // Without a navigation controller the tap has no effect.
    if (auto navigation = navigationController()) navigation->popToRootViewController(true);
}

}  // namespace kvn
