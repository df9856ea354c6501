/*
 * Builds the four intro pages inside a paging scroll view and ends the intro exactly once.
 * viewDidLoad takes picture names and start-button metrics from the main screen's size. It lays
 * the pages side by side in a content view four screens wide and puts the page dots over them.
 * Scrolling moves the dots through pageForOffset. The skip buttons, the start button and a drag
 * whose computed page reaches 4 all call btnCliked, which uses ended_ to store the version and
 * enter the shell a single time.
 */
#include "shell/IntroViewController.h"

#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Screen.h"
#include "shell/PushManager.h"
#include "shell/RoutingServices.h"

#include <algorithm>
#include <cmath>

namespace kvn {

namespace {

// The indicator moves on once the finger is this far into the next page.
constexpr double kPageTurnOffset = 80;
constexpr double kSkipSize = 40;
constexpr double kSkipBottom = 23;
constexpr double kSkipRight = 25;
constexpr double kDotsBottom = 25;
constexpr double kDotsWidth = 100;
constexpr double kDotsHeight = 8;
constexpr uint32_t kDotColor = 0xCCCCCC;
constexpr uint32_t kCurrentDotColor = 0xF64141;
constexpr uint32_t kStartTitleColor = 0xFFFFFF;

}  // namespace

IntroViewController::ScreenClass IntroViewController::screenClass(double width, double height) {
    // Only exact sizes match. Sizes such as 375 × 667, 414 × 736 and every other size share the
    // last class: a 200 × 50 button, 120 points up, with a 17-point font.
    if (width == 320 && height == 480) return {"intro%d_640_960.png", 125, 35, 46, 14};
    if (width == 320 && height == 568) return {"intro%d_640_1136.png", 170, 45, 82, 17};
    return {"intro%d_750_1334.png", 200, 50, 120, 17};
}

std::string IntroViewController::pageImageName(const ScreenClass& screen, int n) {
    return fnd::format(screen.imagePattern, n);
}

long IntroViewController::pageForOffset(double offset, double width) {
    // A zero, negative or NaN width, or a non-finite offset, gives page 0 instead of a division by
    // zero or an undefined cast.
    if (!(width > 0) || !std::isfinite(offset)) return 0;
    // Far beyond any real drag either way; keeps the conversion defined.
    const double page = std::floor((offset - kPageTurnOffset) / width) + 1;
    return static_cast<long>(std::clamp(page, -1e9, 1e9));
}

std::shared_ptr<IntroViewController> IntroViewController::create() { return make<IntroViewController>(); }

void IntroViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    auto root = view();
    const double w = root->frame().width();
    const double h = root->frame().height();
    // The picture class follows the main screen, while the page geometry follows the root view's
    // frame.
    const ScreenClass screen = screenClass(ui::Screen::main().size().width, ui::Screen::main().size().height);

    // 1. The paging scroll view over the whole screen.
    scrollView_ = ui::ScrollView::create(root->bounds());
    scrollView_->setBackgroundColor(ui::Color::clear());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>(
        std::static_pointer_cast<ui::TableViewDelegate>(std::static_pointer_cast<IntroViewController>(shared_from_this()))));
    root->addSubview(scrollView_);
    scrollView_->constraints().edges();

    // 2. The content: four screens side by side.
    contentView_ = ui::View::create(ui::Rect::make(0, 0, kPageCount * w, h));
    scrollView_->addSubview(contentView_);
    contentView_->constraints().left(0).top(0).width(kPageCount * w).height(h);
    // The content size sets how far paging can go: four widths, one stop per page.
    scrollView_->setContentSize({kPageCount * w, h});

    // 3. The pages, a skip button on the first three and the start button on the last.
    for (int i = 0; i < kPageCount; ++i) {
        auto page = ui::ImageView::create(ui::Rect::make(i * w, 0, w, h));
        // Enabled so the buttons added to the page receive their taps.
        page->setUserInteractionEnabled(true);
        contentView_->addSubview(page);
        page->constraints().left(i * w).top(0).bottom(0).width(w);
        page->setImage(ui::Image::named(pageImageName(screen, i + 1)));
        pageViews_.push_back(page);

        // Pages 1 to 3 (i from 0 to 2) get a skip button at the bottom right; page 4 gets the
        // centred start button, sized by the screen class.
        if (i < kPageCount - 1) {
            auto skip = makeSkipButton();
            page->addSubview(skip);
            skip->constraints().bottom(kSkipBottom).right(kSkipRight).width(kSkipSize).height(kSkipSize);
            skipButtons_.push_back(skip);
        } else {
            startButton_ = makeStartButton(screen);
            page->addSubview(startButton_);
            startButton_->constraints()
                .width(screen.buttonWidth)
                .height(screen.buttonHeight)
                .centerX()
                .bottom(screen.buttonBottom);
        }
    }

    // 4. The page dots above the scroll view.
    pageControl_ = ui::PageControl::create();
    pageControl_->setNumberOfPages(kPageCount);
    pageControl_->setPageIndicatorTintColor(ui::Color::hex(kDotColor));
    pageControl_->setCurrentPageIndicatorTintColor(ui::Color::hex(kCurrentDotColor));
    root->addSubview(pageControl_);
    pageControl_->constraints().bottom(kDotsBottom).width(kDotsWidth).height(kDotsHeight).centerX();
}

std::shared_ptr<ui::Button> IntroViewController::makeSkipButton() {
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setImage(ui::Image::named("Intro_jump_btn"), ui::ControlStateNormal);
    // The capture is weak because the button is held by the controller's view; a strong capture
    // would keep the controller alive in a cycle.
    std::weak_ptr<IntroViewController> weak = std::static_pointer_cast<IntroViewController>(shared_from_this());
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->btnCliked();
        },
        ui::ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<ui::Button> IntroViewController::makeStartButton(const ScreenClass& screen) {
    auto button = ui::Button::create(ui::ButtonType::Custom);
    button->setTitle("立即体验", ui::ControlStateNormal);
    button->setTitleColor(ui::Color::hex(kStartTitleColor), ui::ControlStateNormal);
    button->setFont(ui::Font::system(screen.buttonFontSize));
    button->setBackgroundImage(ui::Image::named("intro_btn_nor"), ui::ControlStateNormal);
    button->setBackgroundImage(ui::Image::named("intro_btn_pre"), ui::ControlStateHighlighted);
    std::weak_ptr<IntroViewController> weak = std::static_pointer_cast<IntroViewController>(shared_from_this());
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->btnCliked();
        },
        ui::ControlEventTouchUpInside);
    return button;
}

void IntroViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const long page = pageForOffset(scrollView.contentOffset().x, ui::Screen::main().size().width);
    // The dot index is clamped to 0 to 3: a hard bounce to the left can give -1, and the drag past
    // the end gives 4.
    if (pageControl_) pageControl_->setCurrentPage(static_cast<int>(std::clamp(page, 0L, long{kPageCount - 1})));
    if (page == kPageCount) btnCliked();
}

void IntroViewController::btnCliked() {
    // Every drag step past the last page reports a scroll: the shell is built once.
    if (ended_) return;
    ended_ = true;
    // Keeps this controller alive through the hand-over. Entering the shell replaces the window's
    // root, which is this screen, and could release it mid-call.
    auto keep = shared_from_this();
    PushManager::saveAppNewVersion();
    // With no enterBeginPage registered, the intro still counts as ended and stays on screen, so
    // later taps do nothing.
    if (const auto enterBeginPage = RoutingServices::shared().enterBeginPage) enterBeginPage();
}

}  // namespace kvn
