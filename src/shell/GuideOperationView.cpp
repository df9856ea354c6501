/*
 * Runs the five-picture guide overlay. setup reads the completion flag from the preferences store.
 * layoutSubviews either hides the view or shows the picture for the current phase. Each tap
 * advances the phase; the tap on the fifth picture stores completion in the preferences store.
 * Picture names depend on the main screen's size in points.
 */
#include "shell/GuideOperationView.h"

#include "core/PreferencesMgr.h"
#include "platform/foundation/text.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace kvn {

bool GuideOperationView::needShowGuideOperationView() { return !PreferencesMgr::getGuideOperationStatus(); }

std::string GuideOperationView::imagePattern(double width, double height) {
    // The pictures are named one size class up from the screen they serve.
    if (width == 320 && height == 480) return "guide%d_960.png";
    if (width == 320 && height == 568) return "guide%d_960.png";
    if (width == 375 && height == 667) return "guide%d_1136.png";
    if (width == 414 && height == 736) return "guide%d_1334.png";
    // Any other size, for example 414 × 896, falls back to the 960 pictures.
    return "guide%d_960.png";
}

std::string GuideOperationView::imageName(int phase) {
    const ui::Size screen = ui::Screen::main().size();
    return fnd::format(imagePattern(screen.width, screen.height), phase);
}

std::shared_ptr<GuideOperationView> GuideOperationView::create() {
    return make<GuideOperationView>(ui::Screen::main().bounds());
}

void GuideOperationView::setup() {
    ui::View::setup();
    // The flag is read only once, at setup: an overlay built after the guide was completed is
    // hidden at its first layout and ignores taps.
    isFinish_ = PreferencesMgr::getGuideOperationStatus();
    phase_ = 1;
    setBackgroundColor(ui::Color::clear());
    imgView_ = ui::ImageView::create(ui::Screen::main().bounds());
    addSubview(imgView_);
}

void GuideOperationView::layoutSubviews() {
    ui::View::layoutSubviews();
    setHidden(isFinish_);
    if (!isFinish_ && phase_ <= kPhaseCount) imgView_->setImage(ui::Image::named(imageName(phase_)));
}

void GuideOperationView::touchesEnded(const ui::Touch&) {
    if (isFinish_) return;
    ++phase_;
    if (phase_ <= kPhaseCount) {
        // Forces the next picture onto the screen at once instead of waiting for the next layout
        // pass.
        setNeedsLayout();
        layoutIfNeeded();
        return;
    }
    setHidden(true);
    isFinish_ = true;
    PreferencesMgr::setGuideOperationStatus(true);
}

}  // namespace kvn
