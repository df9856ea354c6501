/*
 * Builds the wealth header's views and keeps the figures and the eye button in step with the
 * stored show or hide choice. setup lays out two halves split by a thin divider, each with a
 * figure label above a caption button. It also adds the eye button, hidden until updateHideButton,
 * and an 8-point band at y 72. Each figure update reads the stored choice again. A tap on the eye
 * flips the header's own copy, stores it and redraws both figures from the stored amounts.
 */
#include "home/WealthHeaderView.h"

#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace kvn {

namespace {

constexpr uint32_t kAmountColor = 0xF64141;
constexpr uint32_t kNoneColor = 0x555555;
constexpr uint32_t kLineColor = 0xEBEBEB;

// Every new figure starts as a red, centred "--" in 24-point type until an amount arrives.
std::shared_ptr<ui::Label> figureLabel(ui::Rect frame) {
    auto label = ui::Label::create(frame);
    label->setFont(ui::Font::system(24));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::hex(kAmountColor));
    label->setText("--");
    return label;
}

// A caption with its picture; `everyState` gives the highlighted and selected
// states the title too.
std::shared_ptr<ui::Button> captionButton(ui::Rect frame, const char* image, const char* title, bool everyState) {
    auto button = ui::Button::create(ui::ButtonType::Custom, frame);
    button->setImage(ui::Image::named(image));
    for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected}) {
        // Without everyState only the normal state gets the title and its grey colour.
        if (state != ui::ControlStateNormal && !everyState) continue;
        button->setTitle(std::string(title), state);
        button->setTitleColor(ui::Color::hex(kNoneColor), state);
    }
    button->setFont(ui::Font::system(12));
    button->setImageEdgeInsets({0, 10, 0, 16});
    button->setTitleEdgeInsets({0, 5, 0, 0});
    return button;
}

}  // namespace

std::shared_ptr<WealthHeaderView> WealthHeaderView::create() {
    return ui::View::make<WealthHeaderView>(ui::Rect::make(0, 0, ui::Screen::main().size().width, kHeight));
}

void WealthHeaderView::setup() {
    ui::View::setup();
    // Seeded once from the stored choice; later taps flip this copy rather than reading the store
    // again.
    isShow_ = PreferencesMgr::getMoneyStatus();
    const double w = bounds().width();
    // Half the width less 2 leaves a 2-point gap on each side of the divider; for a width of 375
    // each half is 185.5 wide and the right half starts at 189.5.
    const double half = w / 2 - 2;
    setBackgroundColor(ui::Color::white());

    captitalLabel_ = figureLabel(ui::Rect::make(0, 11, half, 24));
    addSubview(captitalLabel_);
    captitalDesBtn_ = captionButton(ui::Rect::make(0, 44, half, 16), "wealth_ic_capital.png", "总资产", false);
    addSubview(captitalDesBtn_);

    // A 0.5-point line centred on the middle, running the full 72-point height of the figure area.
    auto divider = ui::View::create(ui::Rect::make(w / 2 - 0.5, 0, 0.5, 72));
    divider->setBackgroundColor(ui::Color::hex(kLineColor));
    addSubview(divider);

    creditLabel_ = figureLabel(ui::Rect::make(w / 2 + 2, 11, half, 24));
    addSubview(creditLabel_);
    creditDesBtn_ = captionButton(ui::Rect::make(w / 2 + 2, 44, half, 15), "wealth_ic_creditnum.png", "可用信用额", true);
    addSubview(creditDesBtn_);

    // Starting 50 points from the right edge and 56 wide, the eye button overhangs the header by 6
    // points.
    hideBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(w - 50, 28, 56, 48));
    // Starts with the visible eye; updateHideButton later sets the eye for the stored choice and
    // shows the button.
    setEyeImage(true);
    hideBtn_->setHidden(true);
    // Held weakly so that the button's target does not keep the header alive.
    const std::weak_ptr<WealthHeaderView> weak = std::static_pointer_cast<WealthHeaderView>(shared_from_this());
    hideBtn_->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->onHideButtonClicked();
        },
        ui::ControlEventTouchUpInside);
    addSubview(hideBtn_);

    auto band = ui::View::create(ui::Rect::make(0, 72, w, 8));
    band->setBackgroundColor(ui::Color::hex(kLineColor));
    addSubview(band);
}

std::string WealthHeaderView::figureText(double amount, bool shown) {
    // Hiding is checked first, so a negative amount still shows "****" while amounts are hidden.
    if (!shown) return "****";
    if (amount < 0) return "--";
    // For example, 1234.5 becomes "￥1234.50".
    return fnd::format("￥%.2lf", amount);
}

void WealthHeaderView::showFigure(ui::Label& label, double amount) {
    const bool shown = PreferencesMgr::getMoneyStatus();
    label.setText(figureText(amount, shown));
    // Only a shown "--" turns grey; "****" and real amounts stay red.
    label.setTextColor(ui::Color::hex(shown && amount < 0 ? kNoneColor : kAmountColor));
}

void WealthHeaderView::updateCaptital(double amount) { showFigure(*captitalLabel_, amount); }

void WealthHeaderView::updateCredit(double amount) { showFigure(*creditLabel_, amount); }

void WealthHeaderView::setEyeImage(bool shown) {
    hideImageName_ = shown ? kEyeVisible : kEyeInvisible;
    hideBtn_->setImage(ui::Image::named(hideImageName_));
}

void WealthHeaderView::updateHideButton() {
    if (!UserLoginDataManager::isLogin()) {
        hideBtn_->setHidden(true);
        return;
    }
    hideBtn_->setHidden(false);
    setEyeImage(PreferencesMgr::getMoneyStatus());
}

void WealthHeaderView::onHideButtonClicked() {
    isShow_ = !isShow_;
    PreferencesMgr::saveMoneyStatus(isShow_);
    setEyeImage(isShow_);
    // The redraw uses the amounts saved in preferences, not any figures the owning screen holds.
    updateCaptital(PreferencesMgr::getCaptital());
    updateCredit(PreferencesMgr::getCredit());
}

}  // namespace kvn
