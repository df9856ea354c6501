/*
 * Builds the sign-in pop-up in two stages. setup makes a transparent view with a 30% black dimming
 * layer and keeps the whole view invisible at zero alpha. show builds the white box, the title, a
 * separator and the buttons from the public fields, then makes the view visible.
 * setSignDefaultWithType fills those fields for types 1 and 2, so it must run before show. A
 * button tap runs the stored callback and then takes the view off its superview.
 */
#include "my/SignAlertView.h"

#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr uint32_t kLineColor = 0xEBEBEB;

}  // namespace

std::shared_ptr<SignAlertView> SignAlertView::initWithFrame(ui::Rect frame) {
    return ui::View::make<SignAlertView>(frame);
}

void SignAlertView::setup() {
    ui::View::setup();
    setBackgroundColor(ui::Color::clear());
    dimView_ = ui::View::create(bounds());
    dimView_->setBackgroundColor(ui::Color::black());
    dimView_->setAlpha(0.3);
    addSubview(dimView_);
    // The view stays invisible until show sets alpha to 1.
    setAlpha(0);
}

void SignAlertView::setSignDefaultWithType(int newType) {
    // Any other type returns early and leaves type, title and the button titles as they were.
    if (newType != 1 && newType != 2) return;
    type = newType;
    // promptInfoStr is read at this call, so it must be set before the type is chosen.
    title = newType == 1 ? std::string(kRulesText) : fnd::describe(promptInfoStr);
    cancelBtnTitle = "确定";
}

void SignAlertView::show(ButtonBlock block) {
    btnBlock_ = std::move(block);
    const ui::Rect area = bounds();
    // The box is centred horizontally and sits 32 points above the vertical centre. For example, a
    // 568-high area and a 180-high box give y = 284 − 32 − 90 = 162.
    alertView_ = ui::View::create(ui::Rect::make((area.width() - alertWidth) / 2,
                                                 area.height() / 2 - 32 - alertHeight / 2, alertWidth, alertHeight));
    alertView_->setBackgroundColor(ui::Color::white());
    alertView_->setCornerRadius(12);
    alertView_->setClipsToBounds(true);
    addSubview(alertView_);

    // The title label is 240 wide and centred in the box: (280 − 240) / 2 = 20 at the default
    // width.
    titleLabel_ = ui::Label::create(ui::Rect::make((alertWidth - 240) / 2, 0, 240, titleHeight));
    titleLabel_->setTextColor(titleColor);
    titleLabel_->setFont(ui::Font::system(titleFont));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(title);
    alertView_->addSubview(titleLabel_);

    auto line = ui::View::create(ui::Rect::make(0, titleHeight, alertWidth, 1));
    line->setBackgroundColor(ui::Color::hex(kLineColor));
    alertView_->addSubview(line);

    std::vector<std::pair<std::string, ui::Color>> titles;
    // Order decides the tags: the cancel button comes first, the other button second. Empty titles
    // are skipped, so show can build zero, one or two buttons.
    if (!cancelBtnTitle.empty()) titles.emplace_back(cancelBtnTitle, cancelBtnColor);
    if (!otherBtnTitle.empty()) titles.emplace_back(otherBtnTitle, otherBtnColor);
    const double top = titleHeight + 1;
    // One button spans the whole box; two buttons split it, 140 each at the default width.
    const double width = titles.size() == 2 ? alertWidth / 2 : alertWidth;
    const std::weak_ptr<SignAlertView> weak = std::static_pointer_cast<SignAlertView>(shared_from_this());
    buttons_.clear();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto button = ui::Button::create(ui::ButtonType::Custom,
                                         ui::Rect::make(width * static_cast<double>(i), top, width, alertHeight - top));
        button->setTitle(titles[i].first);
        button->setTitleColor(titles[i].second);
        button->setFont(ui::Font::system(cancelOtherFont));
        // The tag is the button's index in titles. If only otherBtnTitle is set, that button gets
        // tag 0.
        button->setTag(static_cast<int>(i));
        button->addTarget(
            [weak](ui::Control& sender) {
                if (auto view = weak.lock()) view->btnCliked(sender);
            },
            ui::ControlEventTouchUpInside);
        alertView_->addSubview(button);
        buttons_.push_back(button);
    }
    if (titles.size() == 2) {
        // The 1-point divider is centred on the boundary between the two halves.
        auto divider = ui::View::create(ui::Rect::make(alertWidth / 2 - 0.5, top, 1, alertHeight - top));
        divider->setBackgroundColor(ui::Color::hex(kLineColor));
        alertView_->addSubview(divider);
    }
    setAlpha(1);
}

void SignAlertView::btnCliked(ui::View& sender) {
    // The pop-up goes whatever the callback does; keep it alive until then.
    const auto keep = shared_from_this();
    if (btnBlock_) btnBlock_(sender);
    removeFromSuperview();
}

}  // namespace kvn
