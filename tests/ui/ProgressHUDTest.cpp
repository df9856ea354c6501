/*
 * Exercises the progress HUD on a 320 x 568 host view, with a clock the tests move by hand. HUDs
 * are added through showHUDAddedTo, or through create followed by addSubview. The tests then drive
 * show and hide with delays and fades, look up the topmost HUD on a view, and check the bezel's
 * layout in text, spinner and custom-view modes. A render of the host checks the dark box and its
 * white text.
 */
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ui;

// Each test gets a fresh host the size of the screen, and the fixture's own clock.
class ProgressHUDTest : public kvntest::VirtualClockTest {
protected:
    std::shared_ptr<View> host = View::create(Rect::make(0, 0, 320, 568));
};

TEST_F(ProgressHUDTest, DelayedHideFadesOutThenLeavesTheView) {
    auto hud = ProgressHUD::showHUDAddedTo(host, true);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText("已复制");
    int completions = 0;
    hud->setCompletionBlock([&]() { ++completions; });
    EXPECT_EQ(hud->superview(), host);
    EXPECT_EQ(hud->frame(), host->bounds());
    EXPECT_EQ(hud->alpha(), 1);

    // Hidden after a 2-second delay: at 1.99 seconds the HUD still shows. At 2 seconds its alpha
    // is 0, but it leaves the host only once kAnimationDuration has passed, and the completion
    // runs then, once.
    hud->hide(true, 2.0);
    advance(1.99);
    EXPECT_EQ(hud->superview(), host);
    EXPECT_TRUE(hud->isShowing());
    advance(0.01);
    EXPECT_FALSE(hud->isShowing());
    EXPECT_EQ(hud->alpha(), 0) << "fading out";
    EXPECT_EQ(hud->superview(), host) << "still there while it fades";
    EXPECT_EQ(completions, 0);
    advance(ProgressHUD::kAnimationDuration);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(completions, 1);
}

TEST_F(ProgressHUDTest, HidingKeepsTheHUDUnlessAskedToRemoveIt) {
    // create alone does not add the HUD to the host, hence the addSubview.
    auto kept = ProgressHUD::create(host);
    host->addSubview(kept);
    kept->show(false);
    kept->hide(false);
    EXPECT_EQ(kept->superview(), host) << "hidden, still in its view";
    EXPECT_EQ(kept->alpha(), 0);

    kept->show(true);
    // removeFromSuperViewOnHide is set after showing. An unanimated hide then takes the HUD out of
    // the view at once.
    kept->setRemoveFromSuperViewOnHide(true);
    kept->hide(false);
    EXPECT_EQ(kept->superview(), nullptr) << "unanimated: at once";
}

TEST_F(ProgressHUDTest, ShowingAgainWhileFadingOutKeepsIt) {
    auto hud = ProgressHUD::showHUDAddedTo(host, true);
    // Showing again 0.1 seconds into the fade keeps the HUD attached and at full alpha a second
    // later.
    hud->hide(true);
    advance(0.1);
    hud->show(true);
    advance(1);
    EXPECT_EQ(hud->superview(), host);
    EXPECT_EQ(hud->alpha(), 1);
}

TEST_F(ProgressHUDTest, HideHUDForViewTakesTheTopmost) {
    EXPECT_FALSE(ProgressHUD::hideHUDForView(host, false));
    EXPECT_FALSE(ProgressHUD::hideHUDForView(nullptr, false));
    auto lower = ProgressHUD::showHUDAddedTo(host, false);
    auto upper = ProgressHUD::showHUDAddedTo(host, false);
    // A plain view sits above both HUDs, so HUDForView must skip it to find upper.
    host->addSubview(View::create());
    EXPECT_EQ(ProgressHUD::HUDForView(host), upper);
    EXPECT_TRUE(ProgressHUD::hideHUDForView(host, false));
    EXPECT_EQ(upper->superview(), nullptr);
    EXPECT_EQ(lower->superview(), host);
    // Only lower is left, so the count of HUDs hidden is 1. The hide is animated, so lower is gone
    // only after kAnimationDuration.
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(host, true), 1);
    advance(ProgressHUD::kAnimationDuration);
    EXPECT_EQ(ProgressHUD::HUDForView(host), nullptr);
}

TEST_F(ProgressHUDTest, TextModeBoxFitsTheLabelWithinTheMargin) {
    auto hud = ProgressHUD::showHUDAddedTo(host, false);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText("操作成功");
    hud->setMargin(10);
    hud->setYOffset(150);
    host->layoutIfNeeded();

    EXPECT_EQ(hud->activityIndicator(), nullptr);
    const Size text = TextMeasure::sizeOfText("操作成功", Font::boldSystem(16));
    const Rect box = hud->bezelRect();
    // A margin of 10 on each side adds 20 to each dimension. The box is centred and rounded first,
    // then the y offset of 150 is added.
    EXPECT_DOUBLE_EQ(box.width(), text.width + 20);
    EXPECT_DOUBLE_EQ(box.height(), text.height + 20);
    EXPECT_DOUBLE_EQ(box.x(), std::round((320 - box.width()) / 2));
    EXPECT_DOUBLE_EQ(box.y(), std::round((568 - box.height()) / 2) + 150);

    const Rect label = hud->label()->frame();
    EXPECT_EQ(hud->label()->text(), "操作成功");
    EXPECT_DOUBLE_EQ(label.y(), box.y() + 10);
    EXPECT_NEAR(label.midX(), box.midX(), 0.5);
    EXPECT_DOUBLE_EQ(hud->detailsLabel()->frame().height(), 0);

    // Details wrap under the label, 4 points down, within the width left by 4 margins.
    hud->setDetailsLabelText(std::string(30, 'x') + " " + std::string(30, 'y') + " " + std::string(30, 'z'));
    host->layoutIfNeeded();
    const Rect above = hud->label()->frame();
    const Rect details = hud->detailsLabel()->frame();
    EXPECT_DOUBLE_EQ(details.y(), above.maxY() + ProgressHUD::kPadding);
    // Four margins of 10 leave 320 - 40 = 280 points.
    EXPECT_LE(details.width(), 320 - 40);
    EXPECT_GT(details.height(), 2 * TextMeasure::lineHeight(Font::boldSystem(12)) - 1);
    // The box's height is label, plus kPadding of 4, plus details, plus the top and bottom margins
    // of 10.
    EXPECT_DOUBLE_EQ(hud->bezelRect().height(), above.height() + 4 + details.height() + 20);
    EXPECT_DOUBLE_EQ(hud->bezelRect().y(), above.y() - 10);

    // A long label is cut to the width left by four margins.
    hud->setLabelText(std::string(200, 'w'));
    host->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(hud->label()->frame().width(), 320 - 40);
}

TEST_F(ProgressHUDTest, SpinnerModeMinimumSizeAndSquare) {
    auto hud = ProgressHUD::showHUDAddedTo(host, false);
    hud->setLabelText("加载中");
    host->layoutIfNeeded();
    auto spinner = hud->activityIndicator();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->superview(), hud);
    const Rect s = spinner->frame();
    // The spinner keeps a size of 37 x 37. With no margin set, the bezel starts 20 points above
    // it.
    EXPECT_EQ(s.size, (Size{37, 37}));
    EXPECT_DOUBLE_EQ(hud->label()->frame().y(), s.maxY() + ProgressHUD::kPadding);
    EXPECT_DOUBLE_EQ(hud->bezelRect().y(), s.y() - 20);

    const Size natural = hud->bezelRect().size;
    hud->setMinSize({200, 150});
    // A minimum size grows the bezel to 200 x 150. An empty Size clears it again.
    EXPECT_EQ(hud->bezelRect().size, (Size{200, 150}));
    hud->setMinSize({});
    hud->setSquare(true);
    // Square mode uses the larger natural side for both sides of the bezel.
    const double side = std::max(natural.width, natural.height);
    EXPECT_EQ(hud->bezelRect().size, (Size{side, side}));
    // With no y offset, the box is centred on 568 / 2 = 284.
    EXPECT_NEAR(hud->bezelRect().midY(), 284, 0.5);

    // A custom view takes the spinner's place.
    auto tick = View::create(Rect::make(0, 0, 28, 20));
    hud->setSquare(false);
    hud->setMinSize({});
    hud->setCustomView(tick);
    hud->setMode(ProgressHUDMode::CustomView);
    host->layoutIfNeeded();
    // Custom-view mode takes the spinner out of the HUD and centres the tick at its own size, on x
    // = 320 / 2 = 160.
    EXPECT_EQ(spinner->superview(), nullptr);
    EXPECT_EQ(tick->superview(), hud);
    EXPECT_EQ(tick->frame().size, (Size{28, 20}));
    EXPECT_NEAR(tick->frame().midX(), 160, 0.5);
}

TEST_F(ProgressHUDTest, DrawsADarkBoxWithWhiteText) {
    host->setBackgroundColor(Color::white());
    auto hud = ProgressHUD::showHUDAddedTo(host, false);
    hud->setMode(ProgressHUDMode::Text);
    hud->setLabelText("HUD");
    hud->setXOffset(-40);
    // Rendered at scale 1, so the image's pixel coordinates are the view's points.
    const auto image = Image::fromData(render(*host, 1));
    ASSERT_NE(image, nullptr);
    const Rect box = hud->bezelRect();
    auto at = [&](double x, double y) { return image->colorAt(int(x), int(y)); };
    // Samples 3 points inside and 3 points outside the box's left edge. The point (280, 20) lies
    // beyond the box, which is shifted 40 points left.
    EXPECT_LT(at(box.x() + 3, box.midY()).r, 0.3) << "dark box";
    EXPECT_GT(at(box.x() - 3, box.midY()).r, 0.9) << "white outside it";
    EXPECT_GT(at(280, 20).r, 0.9);
    bool white = false;
    const Rect label = hud->label()->frame();
    // Any pixel in the label's frame with red above 0.8 counts as white text against the dark box.
    for (int x = int(label.x()); x < int(label.maxX()); ++x)
        for (int y = int(label.y()); y < int(label.maxY()); ++y)
            if (at(x, y).r > 0.8) white = true;
    EXPECT_TRUE(white) << "white text in it";
}

}  // namespace
