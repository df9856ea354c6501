// The guide overlay: its pictures per screen size (named one size class up), the
// five taps, the stored marker and an overlay that starts hidden once the guide
// was seen.

#include "shell/GuideOperationView.h"

#include "core/PreferencesMgr.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

using namespace kvn;

class GuideOperationViewTest : public kvntest::TempHomeTest {
protected:
    void TearDown() override { ui::Screen::resetMainSize(); }
};

TEST(GuideOperationViewStatic, PicturePatternBySizeInPoints) {
    const struct { double w, h; const char* pattern; } cases[] = {
        {320, 480, "guide%d_960.png"},  {320, 568, "guide%d_960.png"}, {375, 667, "guide%d_1136.png"},
        {414, 736, "guide%d_1334.png"}, {375, 812, "guide%d_960.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuideOperationView::imagePattern(c.w, c.h), c.pattern) << c.w << "x" << c.h;
}

TEST_F(GuideOperationViewTest, FiveTapsShowFivePicturesThenHideForGood) {
    ui::Screen::setMainSize({375, 667});
    ASSERT_TRUE(GuideOperationView::needShowGuideOperationView());
    auto guide = GuideOperationView::create();
    EXPECT_EQ(guide->frame(), ui::Rect::make(0, 0, 375, 667));
    EXPECT_EQ(guide->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(guide->imgView()->frame(), ui::Rect::make(0, 0, 375, 667));
    guide->layoutIfNeeded();

    for (int phase = 1; phase <= 5; ++phase) {
        const std::string name = "guide" + std::to_string(phase) + "_1136.png";
        EXPECT_EQ(guide->phase(), phase);
        EXPECT_FALSE(guide->isHidden()) << phase;
        ASSERT_TRUE(guide->imgView()->image()) << name;
        EXPECT_EQ(guide->imgView()->image(), ui::Image::named(name)) << name;
        EXPECT_TRUE(GuideOperationView::needShowGuideOperationView()) << phase;
        guide->simulateTap();
    }
    EXPECT_TRUE(guide->isHidden());
    EXPECT_TRUE(guide->isFinish());
    EXPECT_EQ(fnd::UserDefaults::standard().string("key_guide_operation_status"), "2.6.0");
    EXPECT_FALSE(GuideOperationView::needShowGuideOperationView());
    guide->setNeedsLayout();
    guide->layoutIfNeeded();
    EXPECT_TRUE(guide->isHidden());

    // A later overlay, as on the next launch, starts finished and stays hidden.
    auto again = GuideOperationView::create();
    EXPECT_TRUE(again->isFinish());
    again->layoutIfNeeded();
    EXPECT_TRUE(again->isHidden());
}

}  // namespace
