/*
 * Builds two equal rows of star images, plain below and selected above, and in layoutSubviews
 * widens the clipped selected row to the score's share of the width. Taps and pans both go to
 * userTapRateView, which turns the touch's x into a score in steps of 0.2 and stores it through
 * setScorePercent; that tells the delegate and lays the rows out at once.
 */
#include "chat/CWStarRateView.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvn {

namespace {

// Truncation to a 32-bit integer as the score steps take it; out of range values are cut.
double truncated32(double value) {
    // NaN and infinity become 0, so the clamp and the later multiply by 0.2 never see them.
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(value);
    return std::clamp(t, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                      static_cast<double>(std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::shared_ptr<CWStarRateView> CWStarRateView::initWithFrame(ui::Rect frame, std::int64_t numberOfStars) {
    return ui::View::make<CWStarRateView>(frame, numberOfStars);
}

void CWStarRateView::setup() {
    ui::View::setup();
    scorePercent_ = 1;
    hasAnimation = false;
    allowIncompleteStar = false;
    backgroundStarView_ = createStarViewWithImage("icon_star");
    foregroundStarView_ = createStarViewWithImage("icon_star_select");
    // The selected row is added second, so it is drawn over the plain row.
    addSubview(backgroundStarView_);
    addSubview(foregroundStarView_);
    // The recognizers' closure holds the control only weakly, so the control does not own itself
    // through its own recognizers.
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto touched = [weak](ui::GestureRecognizer& recognizer) {
        auto self = std::dynamic_pointer_cast<CWStarRateView>(weak.lock());
        if (self) self->userTapRateView(recognizer.locationInView(self.get()).x);
    };
    addGestureRecognizer(ui::TapGestureRecognizer::create(touched));
    addGestureRecognizer(ui::PanGestureRecognizer::create(touched));
}

std::shared_ptr<ui::View> CWStarRateView::createStarViewWithImage(const char* imageName) {
    auto row = ui::View::create(bounds());
    row->setClipsToBounds(true);
    row->setBackgroundColor(ui::Color::clear());
    if (numberOfStars_ <= 0) return row;
    // Each star gets an equal share of the width: 100 wide with 5 stars gives 20-wide images at x
    // 0, 20, 40, 60 and 80.
    const double width = bounds().width() / static_cast<double>(numberOfStars_);
    auto image = ui::Image::named(imageName);
    for (std::int64_t i = 0; i < numberOfStars_ && i < 1000; ++i) {
        auto star = ui::ImageView::create(ui::Rect::make(static_cast<double>(i) * width, 0, width, bounds().height()));
        star->setImage(image);
        star->setContentMode(ui::ContentMode::AspectFit);
        row->addSubview(star);
    }
    return row;
}

void CWStarRateView::userTapRateView(double x) {
    isTap = true;
    if (numberOfStars_ <= 0 || !(bounds().width() > 0)) return;
    const double starWidth = bounds().width() / static_cast<double>(numberOfStars_);
    // Width 100, 5 stars, touch at x 47: 2.35 stars, rounded up to 3, so 0.6. With incomplete
    // stars allowed it stays 0.47, which the step below cuts to 0.4.
    double stars = x / starWidth;
    if (!allowIncompleteStar) stars = std::ceil(static_cast<float>(stars));
    setScorePercent(stars / static_cast<double>(numberOfStars_));
    // Steps of 0.2; the small allowance keeps a touch exactly on a star's edge on
    // that star (0.6 / 0.2 is 2.9999... in binary).
    setScorePercent(truncated32(scorePercent_ / 0.2 + 1e-9) * 0.2);
}

void CWStarRateView::setScorePercent(double score) {
    // The test compares the unclamped request with the stored value, so asking twice for 1.5
    // stores 1 and still tells the delegate both times.
    if (score == scorePercent_) return;
    scorePercent_ = std::isfinite(score) ? std::clamp(score, 0.0, 1.0) : 0.0;
    if (auto target = delegate.lock()) target->starRateView(*this, score);
    setNeedsLayout();
    layoutIfNeeded();
}

void CWStarRateView::layoutSubviews() {
    const ui::Rect target = ui::Rect::make(0, 0, bounds().width() * scorePercent_, bounds().height());
    if (hasAnimation) {
        std::weak_ptr<ui::View> weak = foregroundStarView_;
        ui::View::animate(kAnimationDuration, [weak, target] {
            if (auto row = weak.lock()) row->setFrame(target);
        });
    } else {
        foregroundStarView_->setFrame(target);
    }
}

}  // namespace kvn
