/*
 * Draws the tab bar in one of two layouts and turns taps into delegate calls. Each button's tag is
 * kButtonTagBase plus its index; clickBtn reports these tags as from and to, and buttonAtIndex
 * searches by them. The bar tracks the selected button and reports only a change of selection. The
 * My-tab dot reads a process-wide pair of hooks that start unset, so it stays hidden until they
 * are installed.
 */
#include "shell/TabBar.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "shell/TabBarButton.h"

namespace kvn {

namespace {
constexpr uint32_t kLineColor = 0xDDDDDD;
constexpr uint32_t kHintColor = 0xF64141;
// The centre tab of the main bar rises this far above the hairline.
constexpr double kMainTopStrip = 18;
}  // namespace

TabBar::MyTabHint& TabBar::myTabHint() {
    static MyTabHint hint;
    return hint;
}

bool TabBar::isNewMyVCIconHint() {
    const auto& hint = myTabHint();
    return hint.isNewMyVCIconHint ? hint.isNewMyVCIconHint() : false;
}

void TabBar::clearNewMyVCIconHint() {
    const auto& hint = myTabHint();
    if (hint.clearNewMyVCIconHint) hint.clearNewMyVCIconHint();
}

std::shared_ptr<TabBar> TabBar::create(ui::Rect frame) { return ui::View::make<TabBar>(frame); }

std::shared_ptr<TabBarButton> TabBar::makeButton(int index, const std::string& image,
                                                 const std::string& selectImage) {
    auto button = TabBarButton::create();
    auto normal = ui::Image::named(image);
    auto selected = ui::Image::named(selectImage);
    button->setImage(normal, ui::ControlStateNormal);
    button->setImage(selected, ui::ControlStateSelected);
    button->setBtnImage(normal);
    button->setBtnSelectImage(selected);
    button->setTag(kButtonTagBase + index);
    // Both are captured weakly, so the tap handler keeps neither the bar nor the button alive.
    std::weak_ptr<TabBar> weakBar = std::static_pointer_cast<TabBar>(shared_from_this());
    std::weak_ptr<TabBarButton> weakButton = button;
    button->addTarget(
        [weakBar, weakButton](ui::Control&) {
            auto bar = weakBar.lock();
            auto tapped = weakButton.lock();
            if (bar && tapped) bar->clickBtn(tapped);
        },
        ui::ControlEventTouchUpInside);
    buttons_.push_back(button);
    return button;
}

void TabBar::addTSVButtonWithImage(const std::vector<std::string>& images,
                                   const std::vector<std::string>& selectImages) {
    const double barWidth = bounds().width();
    const double barHeight = bounds().height();
    const double screenWidth = ui::Screen::main().size().width;

    // Main layout: the top 18 points stay see-through, a hairline sits at y 18, and white fills
    // the rest, 50 points on a 69-high bar.
    auto line = ui::View::create(ui::Rect::make(0, kMainTopStrip, barWidth, 1));
    line->setBackgroundColor(ui::Color::hex(kLineColor));
    line->setTag(kMainLineTag);
    addSubview(line);

    auto white = ui::View::create(ui::Rect::make(0, kMainTopStrip + 1, barWidth, barHeight - kMainTopStrip - 1));
    white->setBackgroundColor(ui::Color::white());
    addSubview(white);

    const std::size_t count = std::min(images.size(), selectImages.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto button = makeButton(static_cast<int>(i), images[i], selectImages[i]);
        // The phone computes these frames in single precision.
        const float w = static_cast<float>(screenWidth) / 5.0f;
        const float x = static_cast<float>(i) * static_cast<float>(screenWidth) / 5.0f;
        const float y = i == 2 ? 0.0f : static_cast<float>(kMainTopStrip);
        const float h = static_cast<float>(barHeight) - y;
        button->setFrame(ui::Rect::make(x, y, w, h));
        addSubview(button);
        // The dot goes on the last button, which in the main table is the My tab.
        if (i + 1 == count) {
            // The My tab's red dot, placed against the picture as it sits now.
            const ui::Rect picture = button->imageView()->frame();
            myVCHitView_ = ui::View::create(ui::Rect::make(picture.x() + picture.width() - 15, 7, 7, 7));
            myVCHitView_->setBackgroundColor(ui::Color::hex(kHintColor));
            myVCHitView_->setCornerRadius(3);
            myVCHitView_->setClipsToBounds(true);
            myVCHitView_->setHidden(!isNewMyVCIconHint());
            button->addSubview(myVCHitView_);
        }
    }
}

void TabBar::addXHButtonWithImage(const std::vector<std::string>& images, const std::vector<std::string>& selectImages,
                                  const std::vector<std::string>& titles) {
    const double barWidth = bounds().width();
    const double barHeight = bounds().height();
    const double screenWidth = ui::Screen::main().size().width;
    titles_ = titles;

    // Sub-number layout: the hairline sits 2 points above the bar, the whole bar is white, and
    // three buttons split the screen width, e.g. 125 each on 375.
    auto line = ui::View::create(ui::Rect::make(0, -2, barWidth, 1));
    line->setBackgroundColor(ui::Color::hex(kLineColor));
    line->setTag(kSubNumberLineTag);
    addSubview(line);
    setBackgroundColor(ui::Color::white());

    const std::size_t count = std::min(images.size(), selectImages.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto button = makeButton(static_cast<int>(i), images[i], selectImages[i]);
        button->setFrame(ui::Rect::make(static_cast<double>(i) * screenWidth / 3, 0, screenWidth / 3, barHeight));
        addSubview(button);
    }
}

void TabBar::clickBtn(const std::shared_ptr<TabBarButton>& button) {
    if (!button) return;
    // In sub-number mode, tapping the already selected dial button only toggles the keyboard
    // through tabbarXHCall; the next check then returns without reporting a selection.
    if (rootType_ == 1 && button->tag() == kButtonTagBase && button->isSelected()) {
        if (auto d = delegate()) d->tabbarXHCall(*this);
    }
    if (button->isSelected()) return;
    auto previous = selectedBtn();
    // With no previous selection, from is 0 rather than a tag.
    const int from = previous ? previous->tag() : 0;
    if (previous) previous->setSelected(false);
    button->setSelected(true);
    selectedBtn_ = button;
    if (auto d = delegate()) d->tabBarSelectedFromTo(*this, from, button->tag());
}

std::shared_ptr<TabBarButton> TabBar::buttonAtIndex(int index) const {
    for (const auto& button : buttons_) {
        if (button->tag() == kButtonTagBase + index) return button;
    }
    return nullptr;
}

void TabBar::changeSelectedIndexto(int index) {
    // An index with no button does nothing.
    if (auto button = buttonAtIndex(index)) clickBtn(button);
}

void TabBar::reloadMyVCHint() {
    // Only the main layout creates the dot, so in sub-number mode this does nothing.
    if (myVCHitView_) myVCHitView_->setHidden(!isNewMyVCIconHint());
}

void TabBar::changeXHCallImage(bool dialPadShown) {
    // Only the first button's selected-state picture changes.
    if (auto button = buttonAtIndex(0)) {
        button->setImage(ui::Image::named(dialPadShown ? "弹出拨号" : "收起拨号盘"), ui::ControlStateSelected);
    }
}

}  // namespace kvn
