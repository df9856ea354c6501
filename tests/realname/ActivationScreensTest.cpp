// Draws the activation screens as a person sees them, into screens/ beside the test
// binary: the form filled in, the photo screen with its three photos, and the submit
// and review pages, which no flow of the app opens.

#include "ActivationFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "realname/AuditViewController.h"
#include "realname/NumberActivationViewController.h"
#include "realname/SuccessViewController.h"

#include <filesystem>

namespace {

// Renders the view to a PNG named after the screen in a screens folder under the current working
// directory, creating the folder if needed; a failed render fails the test and reports the name.
void activationScreenshot(ui::View& view, const std::string& name) {
    const auto dir = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::renderToFile(view, (dir / (name + ".png")).string())) << name;
}

class ActivationScreensTest : public activationtest::ActivationTest {};

TEST_F(ActivationScreensTest, DrawsTheFormAndThePhotos) {
    auto form = kvn::NumberActivationViewController::create();
    navigation->pushViewController(form, false);
    // Advances the test clock one unit after the push without animation, so work scheduled on the
    // clock runs before the empty form is drawn.
    clock.advance(1);
    activationScreenshot(*window, "activation-form-empty");
    form->telephoneTextField()->simulateTyping("17100000001");
    form->iccidTextField()->simulateTyping("89860117000000000001");
    form->secondContactInfoTextField()->simulateTyping("13800000000");
    // Ending editing on the form's view takes focus away from the last field before the filled
    // form is drawn.
    form->view()->endEditing(true);
    activationScreenshot(*window, "activation-form-filled");

    auto photos = pushPhotos();
    activationScreenshot(*window, "activation-photos-empty");
    // Fills the three slots in order: k 1, 2 and 3 pick the front, back and in-hand pictures, and
    // pickNum tells the controller which slot the next chosen image fills.
    for (int k = 1; k <= 3; ++k) {
        auto picture = ui::Image::named(k == 1 ? "scene_idcard_front" : k == 2 ? "scene_idcard_back" : "scene_idcard_hand");
        ASSERT_TRUE(picture);
        photos->pickNum = k;
        // Each picture is redrawn to 480 by 291 at scale 1 before it is handed over.
        photos->imageChooseFinish(picture->redrawn(ui::Size{480, 291}, 1));
    }
    // The test stops if the checks on the photos do not settle; an alert is then closed before the
    // Next state is read.
    ASSERT_TRUE(settleChecks(*photos));
    closeAlert();
    ASSERT_TRUE(photos->isNextActive());
    // Scrolls down by the controller's own kExtraScroll, so the checked screen is drawn at that
    // offset rather than at the top.
    photos->scrollView()->setContentOffset({0, kvn::DucomentsTakingpicturesViewController::kExtraScroll});
    activationScreenshot(*window, "activation-photos-checked");
}

TEST_F(ActivationScreensTest, DrawsTheSubmitAndReviewPages) {
    auto page = kvn::SuccessViewController::create();
    page->deviceNumber = "17100000001";
    page->name = "沙盒用户";
    navigation->pushViewController(page, false);
    // Waits up to 30 clock units for the tariff fetch to end, then one more unit before the labels
    // are read.
    ASSERT_TRUE(clock.runUntil([&] { return !page->isFetchingTariff(); }, 30));
    clock.advance(1);
    EXPECT_EQ(page->numberLabel()->tag(), kvn::SuccessViewController::kNumberTag);
    EXPECT_EQ(page->tariffLabel()->text(), "沙盒畅享套餐58元");
    activationScreenshot(*window, "activation-submit");

    auto audit = kvn::AuditViewController::create();
    audit->mobile = "17100000001";
    navigation->pushViewController(audit, false);
    clock.advance(1);
    // The button sits in the middle of the white area below the banner.
    const double bannerBottom = kvn::MySuperViewController::kBarHeight + window->bounds().width() * 24 / 75;
    EXPECT_DOUBLE_EQ(audit->backHomeButton()->frame().midY(), (bannerBottom + window->bounds().height()) / 2);
    activationScreenshot(*window, "activation-review");
}

}  // namespace
