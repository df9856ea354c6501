// Draws the real-name screens as a person sees them, into screens/ beside the test
// binary: the ID-card camera, the certification screen empty, with the front accepted
// and certified, the liveness screen with this machine's kit and the result page, on the
// whole road of a subscriber without certification to four green bars, and the safety
// level page; the info page in its two layouts and expired, and the upload success page.

#include "RealNameSandbox.h"
#include "core/EBF.h"
#include "platform/kits/LocalLivenessCaptureController.h"
#include "platform/ui/Button.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRCameraViewController.h"
#include "realname/JVRCertiSuccessViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/JVRRealNameInfoViewController.h"
#include "realname/JVRSafeLevelViewController.h"
#include "realname/JVRUploadSucessViewController.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The view is rendered to screens/<name>.png under the current working directory, which is created
// on first use; a failed render is reported with its name but does not stop the test.
void realNameScreenshot(ui::View& view, const std::string& name) {
    const auto dir = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::renderToFile(view, (dir / (name + ".png")).string())) << name;
}

// Builds on the sandbox fixture. The face cloud is pointed at the same sandbox, the sandbox's
// loginRecord for account 17011112222 is written as stored information, login type "1" is set, and
// a window with a navigation controller over a blank root is shown.
class RealNameScreensTest : public realnametest::RealNameSandboxTest {
protected:
    void SetUp() override {
        RealNameSandboxTest::SetUp();
        // This runs after the base SetUp because it needs the server's URL.
        settings.set("FaceCloudBase", server->url());
        const auto login = server->account("17011112222").value()["loginRecord"];
        kvn::EBF::InformationStringWrite(fnd::writeJson(login));
        kvn::EBF::setlogin_type("1");
        window = ui::Window::create();
        navigation = ui::NavigationController::create(ui::ViewController::create());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    // Alerts left on screen are removed before the sandbox server is stopped.
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        RealNameSandboxTest::TearDown();
    }
    // One side of the ID card is fed through. The matching button presents the camera, which is
    // then cancelled, and a bundled picture redrawn to 279x483 at scale 1 is handed to
    // imageChooseFinish as if it had been chosen. The method waits up to 30 virtual seconds for
    // the HUD to go, then 4 more. Only the front pass screenshots the camera.
    void deliver(kvn::JVRDocumentUploadViewController& screen, bool front) {
        front ? screen.firstBtnClick() : screen.secondBtnClick();
        clock.advance(1);
        if (front) {
            auto camera = screen.presentedViewController();
            ASSERT_TRUE(camera);
            realNameScreenshot(*window, "realname-camera");
        }
        // The cast is unchecked: the presented controller is taken to be the camera opened by the
        // button above.
        std::static_pointer_cast<kvn::JVRCameraViewController>(screen.presentedViewController())->cancel();
        clock.advance(1);
        auto picture = ui::Image::named(front ? "scene_idcard_front" : "scene_idcard_back");
        ASSERT_TRUE(picture);
        screen.imageChooseFinish(picture->redrawn(ui::Size{279, 483}, 1));
        ASSERT_TRUE(clock.runUntil([&] { return !screen.hud(); }, 30));
        clock.advance(4);
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
};

// Drives one subscriber from an empty certification screen, through liveness, to the result page
// with safety level 4 and then the safety level page, taking a screenshot at each stage.
TEST_F(RealNameScreensTest, DrawsTheRealNameRoad) {
    auto screen = kvn::JVRDocumentUploadViewController::create();
    navigation->pushViewController(screen, false);
    clock.advance(1);
    realNameScreenshot(*window, "realname-certification-empty");
    deliver(*screen, true);
    realNameScreenshot(*window, "realname-certification-front");
    deliver(*screen, false);
    ASSERT_TRUE(screen->isCnNameSuccees);
    realNameScreenshot(*window, "realname-certification-certified");
    // The alert left by certification is cleared so it neither covers later screenshots nor blocks
    // the next step.
    ui::AlertView::removeAllVisibleAlerts();

    // The liveness check with the kit of this machine: idle with the live picture,
    // then asking for the first motion.
    settings.set("CameraAccess", "authorized");
    // Camera access is set to authorized just above, so pressing next opens the liveness screen
    // with the local capture kit.
    screen->nextBtnClick();
    clock.advance(1);
    auto liveness = std::dynamic_pointer_cast<kvn::FaceRecognitionViewController>(navigation->topViewController());
    ASSERT_TRUE(liveness);
    realNameScreenshot(*window, "realname-liveness");
    auto kit = std::dynamic_pointer_cast<kit::LocalLivenessCaptureController>(liveness->livenessController());
    ASSERT_TRUE(kit);
    kit->startButton()->simulateTap();
    // Half a virtual second after start, the kit's prompt shows its first motion request.
    clock.advance(0.5);
    EXPECT_EQ(kit->promptLabel()->text(), "请眨眼");
    realNameScreenshot(*window, "realname-liveness-motion");

    std::shared_ptr<kvn::JVRCertiSuccessViewController> page;
    ASSERT_TRUE(clock.runUntil([&] {
        page = std::dynamic_pointer_cast<kvn::JVRCertiSuccessViewController>(navigation->topViewController());
        return page != nullptr;
    }, 600)) << "frames are taken on the capture worker while the countdown ticks on: the virtual time "
                "allowed bounds real waiting";
    // The result page can appear before its level is filled in, so the wait continues up to 30
    // more seconds for level 4.
    ASSERT_TRUE(clock.runUntil([&] { return page->safetyLevel() == 4; }, 30));
    clock.advance(2);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    // The sandbox account itself must now record real-name status "0" and a non-empty
    // certiHtScore, so the run reached the server and did not only change the UI.
    const auto info = server->account("17011112222").value()["userInfo"];
    EXPECT_EQ(info["isRealName"], "0");
    EXPECT_FALSE(info["certificationInfo"]["certiHtScore"].get<std::string>().empty());
    // The shown name has its first character masked.
    EXPECT_EQ(page->nameLabel()->text(), "*盒用户");
    realNameScreenshot(*window, "realname-result");

    // The arrow on the result page leads to the safety level page.
    page->arrowButton()->simulateTap();
    clock.advance(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<kvn::JVRSafeLevelViewController>(navigation->topViewController()));
    realNameScreenshot(*window, "realname-safety-level");
}

// The info page in both layouts and the expired state, and the upload success page.
TEST_F(RealNameScreensTest, DrawsTheInfoPages) {
    // Each entry gives an account number, whether to inject a certiHtScore of "0.86" into its
    // login record, and the screenshot name.
    const struct { const char* number; bool rate; const char* picture; } pages[] = {
        {"17012345678", true, "realname-info-rate"},
        {"17022223333", false, "realname-info-no-face"},
        {"17033334444", true, "realname-info-expired"},
    };
    for (const auto& c : pages) {
        auto login = server->account(c.number).value()["loginRecord"];
        // Assigning replaces the whole certificationInfo object with one that holds only the
        // score.
        if (c.rate) login["certificationInfo"] = {{"certiHtScore", "0.86"}};
        kvn::EBF::InformationStringWrite(fnd::writeJson(login));
        auto info = kvn::JVRRealNameInfoViewController::create();
        navigation->pushViewController(info, false);
        // The page is drawn only after it has merged at least one reply, plus two more seconds for
        // the layout to settle.
        ASSERT_TRUE(clock.runUntil([&] { return info->mergedReplies() > 0; }, 30));
        clock.advance(2);
        realNameScreenshot(*window, c.picture);
        ui::AlertView::removeAllVisibleAlerts();
        // Popping to the root between entries gives each info page a fresh push.
        navigation->popToRootViewController(false);
    }
    navigation->pushViewController(kvn::JVRUploadSucessViewController::create(), false);
    clock.advance(1);
    realNameScreenshot(*window, "realname-upload-success");
}

}  // namespace
