/*
 * The rating form for one rating invitation: a head picture, two labels, a five-star view, a note
 * field and a commit button, stacked under the bar with each 20 points below the bottom of the one
 * above. The form view moves up while the keyboard shows and back when it hides. Commit requires a
 * tap on the stars, builds the reply from the invitation's ext through RatingReplyExt, gives it to
 * the delegate and pops the screen. The button and keyboard callbacks hold the controller weakly
 * and do nothing once it is gone.
 */
#include "chat/SatisfactionViewController.h"

#include "chat/MessageExt.h"
#include "core/NSLocalizedString.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <cmath>
#include <limits>

namespace kvn {

namespace {

// A 15-point-high centered gray label spanning the full width at the given y.
std::shared_ptr<ui::Label> formLabel(double y, double width, const char* key) {
    auto label = ui::Label::create(ui::Rect::make(0, y, width, 15));
    label->setText(NSLocalizedString(key));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::lightGray());
    label->setFont(ui::Font::system(15));
    return label;
}

}  // namespace

std::shared_ptr<SatisfactionViewController> SatisfactionViewController::create() {
    return ui::ViewController::make<SatisfactionViewController>();
}

void SatisfactionViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(ui::Color::rgba(235 / 255.0, 235 / 255.0, 235 / 255.0));
    createNavigationBarWithTitle(NSLocalizedString("title.satisfaction"), true);
    const double w = root->bounds().width(), h = root->bounds().height();

    bgView_ = ui::View::create(ui::Rect::make(0, kBarHeight, w, h - kBarHeight));
    // Index 0 puts the form at the back of the root view, so views already added stay on top of
    // it.
    root->insertSubview(bgView_, 0);

    headImage_ = ui::ImageView::create(ui::Rect::make((w - 50) / 2, 84, 50, 50));
    headImage_->setCornerRadius(25);
    headImage_->setClipsToBounds(true);
    headImage_->setBackgroundColor(ui::Color::white());
    headImage_->setImage(ui::Image::named("客服头像"));
    bgView_->addSubview(headImage_);
    nickLabel_ = formLabel(headImage_->frame().maxY() + 20, w, "satisfaction.nickname");
    bgView_->addSubview(nickLabel_);
    textLabel_ = formLabel(nickLabel_->frame().maxY() + 20, w, "satisfaction.message");
    bgView_->addSubview(textLabel_);

    starRateView_ = CWStarRateView::initWithFrame(ui::Rect::make(10, textLabel_->frame().maxY() + 20, w - 20, 40), 5);
    // Starts at the full score, but the tap flag stays false until the user touches the stars, so
    // commit still asks for a tap.
    starRateView_->setScorePercent(1.0);
    starRateView_->allowIncompleteStar = true;
    starRateView_->hasAnimation = true;
    bgView_->addSubview(starRateView_);

    textView_ = ui::TextView::create(ui::Rect::make(20, starRateView_->frame().maxY() + 20, w - 40, 100));
    textView_->setBorderColor(ui::Color::lightGray());
    textView_->setBorderWidth(0.5);
    textView_->setCornerRadius(5);
    textView_->setBackgroundColor(ui::Color::white());
    textView_->setFont(ui::Font::system(15));
    textView_->setReturnKeyType(ui::ReturnKeyType::Done);
    // Needs the controller to be shared-owned, as create() ensures.
    textView_->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));
    bgView_->addSubview(textView_);

    commitBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(20, textView_->frame().maxY() + 20, w - 40, 40));
    commitBtn_->setTitle(NSLocalizedString("satisfaction.commit"), ui::ControlStateNormal);
    commitBtn_->setTitleColor(ui::Color::white(), ui::ControlStateNormal);
    commitBtn_->setBackgroundColor(ui::Color::rgba(36 / 255.0, 149 / 255.0, 207 / 255.0));
    commitBtn_->setCornerRadius(5);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    commitBtn_->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<SatisfactionViewController>(weak.lock())) self->commit();
        },
        ui::ControlEventTouchUpInside);
    bgView_->addSubview(commitBtn_);

    keyboardObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kKeyboardWillChangeFrameNotification, [weak](const fnd::Notification& notification) {
            if (auto self = std::dynamic_pointer_cast<SatisfactionViewController>(weak.lock()))
                self->keyboardWillChangeFrame(notification);
        });
}

void SatisfactionViewController::keyboardWillChangeFrame(const fnd::Notification& notification) {
    const auto begin = ui::Keyboard::beginFrame(notification);
    const auto end = ui::Keyboard::endFrame(notification);
    // Without both keyboard frames, or before the form exists, the form stays where it is.
    if (!begin || !end || !bgView_) return;
    const double height = view()->bounds().height();
    ui::Rect frame = bgView_->frame();
    // Going away: back under the bar (not to 0, which would leave the form under it).
    if (end->y() == height) frame.origin.y = kBarHeight;
    else if (begin->y() == height) frame.origin.y = kKeyboardLift;
    std::weak_ptr<ui::View> weak = bgView_;
    // The weak capture keeps the animation from holding or touching a form that has been removed.
    ui::View::animate(0.3, [weak, frame] {
        if (auto form = weak.lock()) form->setFrame(frame);
    });
}

bool SatisfactionViewController::shouldChangeTextInRange(ui::TextView& textView, fnd::TextRange,
                                                         const std::string& text) {
    // Only a lone "\n", the return key, closes the keyboard; pasted text that contains line breaks
    // among other characters is still accepted.
    if (text != "\n") return true;
    textView.resignFirstResponder();
    return false;
}

void SatisfactionViewController::commit() {
    if (!starRateView_->isTap) {
        ui::AlertView::create("", NSLocalizedString("satisfaction.alert"), {}, NSLocalizedString("cancel"),
                              {NSLocalizedString("ok")})
            ->show();
        return;
    }
    auto target = delegate.lock();
    if (target && messageModel && messageModel->message) {
        // Whole stars from the percentage: 0.7 gives 3.5, truncated to 3; 1.0 gives 5. A
        // non-finite result is sent as 0.
        const double stars = std::trunc(starRateView_->scorePercent() * 5);
        const auto reply = RatingReplyExt::weichat(messageModel->message->ext,
                                                   static_cast<int>(std::isfinite(stars) ? stars : 0), textView_->text());
        // With no delegate, no message, or an invitation without a "ctrlArgs" object, nothing is
        // sent, yet the screen still closes below.
        if (reply) target->commitSatisfactionWithExt(*reply, messageModel);
    }
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace kvn
