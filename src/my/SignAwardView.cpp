/*
 * Builds and shows the rewards overlay. creatView makes the dim layer, the framed picture and the
 * close button only on its first call. On every call it drops any earlier rewards page controller,
 * loads a new one inside the picture and unhides the view. A tap on the dim layer or on the close
 * button goes through closeBtnCliked, which hides the view and passes the sender to the close
 * callback. For a dim-layer tap the sender is null.
 */
#include "my/SignAwardView.h"

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "web/IndexViewController.h"

namespace kvn {

namespace {
// The page's corners, rounded to sit inside the frame's rounded bottom corners.
constexpr double kPageCornerRadius = 20;
}  // namespace

std::shared_ptr<SignAwardView> SignAwardView::initWithFrame(ui::Rect frame) {
    return ui::View::make<SignAwardView>(frame);
}

void SignAwardView::setup() {
    ui::View::setup();
    setBackgroundColor(ui::Color::clear());
}

void SignAwardView::creatView() {
    const ui::Size screen = ui::Screen::main().size();
    // The tap and button closures hold only weak pointers, so they never keep the overlay alive.
    const std::weak_ptr<SignAwardView> weak = std::static_pointer_cast<SignAwardView>(shared_from_this());
    if (!dimView_) {
        dimView_ = ui::View::create(bounds());
        dimView_->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
        dimView_->addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer&) {
            if (auto view = weak.lock()) view->closeBtnCliked(nullptr);
        }));
        addSubview(dimView_);

        // Sizes scale from a 375 × 667 reference screen: on that screen the picture is 330 × 550.
        const double width = screen.width * 330 / 375;
        const double height = screen.height * 550 / 667;
        backgroundImgV_ = ui::ImageView::create(ui::Rect::make((bounds().width() - width) / 2, 0, width, height));
        // Stretched between a 30-point left cap and a 230-point top cap.
        if (auto frame = ui::Image::named("sign_alertView")) {
            const ui::Size size = frame->size();
            // The caps are top 230, left 30, bottom height − 231 and right width − 31. This leaves
            // a 1-point strip to stretch in each direction. An image too small for these caps is
            // used as it is.
            const bool fits = size.width > 31 && size.height > 231;
            backgroundImgV_->setImage(fits ? frame->resizableImage({230, 30, size.height - 231, size.width - 31}) : frame);
        }
        backgroundImgV_->setUserInteractionEnabled(true);
        addSubview(backgroundImgV_);

        closeButton_ = ui::Button::create(
            ui::ButtonType::Custom,
            ui::Rect::make((bounds().width() - 34) / 2, backgroundImgV_->frame().maxY() + screen.height * 20 / 667, 34, 34));
        closeButton_->setImage(ui::Image::named("sign_alert_close"));
        closeButton_->addTarget(
            [weak](ui::Control& sender) {
                if (auto view = weak.lock()) view->closeBtnCliked(&sender);
            },
            ui::ControlEventTouchUpInside);
        addSubview(closeButton_);
    }
    // The previous page's view is taken off only if it was loaded. The controller is then released
    // before a new one is made.
    if (indexVC_ && indexVC_->isViewLoaded()) indexVC_->view()->removeFromSuperview();
    indexVC_.reset();
    // Layout runs first so the picture's bounds are current before the page frame is worked out
    // from them.
    backgroundImgV_->layoutIfNeeded();

    indexVC_ = IndexViewController::create();
    indexVC_->urlHome = IndexViewController::signAwardPageAddress();
    indexVC_->mesStr = std::string(IndexViewController::kModeSignAward);
    const auto page = indexVC_->view();
    const ui::Rect picture = backgroundImgV_->bounds();
    // The page is inset 30/375 of the screen width on each side, starts at a fixed 205 and ends
    // 10/667 of the screen height above the picture's bottom. Its height never goes below zero. On
    // a 375 × 667 screen it comes to x 30, width 270 and height 550 − 10 − 205 = 335.
    const double pageWidth = picture.width() - screen.width * 60 / 375;
    const double top = 205;
    const double bottom = picture.height() - screen.height * 10 / 667;
    page->setFrame(ui::Rect::make((picture.width() - pageWidth) / 2, top, pageWidth, std::max(0.0, bottom - top)));
    // The page and its load bar stay within the frame's rounded inside.
    page->setClipsToBounds(true);
    page->setCornerRadius(kPageCornerRadius);
    backgroundImgV_->addSubview(page);
    page->layoutIfNeeded();
    // The web view, when present, fills the page exactly.
    if (const auto& web = indexVC_->indexWebView()) web->setFrame(page->bounds());
    setHidden(false);
}

void SignAwardView::closeBtnCliked(ui::View* sender) {
    // The view is hidden, not removed, so the next creatView reuses the same overlay.
    setHidden(true);
    if (closeBlock_) closeBlock_(sender);
}

}  // namespace kvn
