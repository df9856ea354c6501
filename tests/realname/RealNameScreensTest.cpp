// Draws the real-name screens as a person sees them, into screens/ beside the test
// binary: the ID-card camera, the certification screen empty, with the front accepted
// and certified, the liveness screen and the result page, on the whole road of a
// subscriber without certification to four green bars.

#include "RealNameSandbox.h"
#include "core/EBF.h"
#include "platform/kits/LivenessBlob.h"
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
#include "support/ScriptedLivenessCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

void realNameScreenshot(ui::View& view, const std::string& name) {
    const auto dir = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::renderToFile(view, (dir / (name + ".png")).string())) << name;
}

class RealNameScreensTest : public realnametest::RealNameSandboxTest {
protected:
    void SetUp() override {
        RealNameSandboxTest::SetUp();
        settings.set("FaceCloudBase", server->url());
        const auto login = server->account("17011112222").value()["loginRecord"];
        kvn::EBF::InformationStringWrite(fnd::writeJson(login));
        kvn::EBF::setlogin_type("1");
        window = ui::Window::create();
        navigation = ui::NavigationController::create(ui::ViewController::create());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        RealNameSandboxTest::TearDown();
    }
    void deliver(kvn::JVRDocumentUploadViewController& screen, bool front) {
        front ? screen.firstBtnClick() : screen.secondBtnClick();
        clock.advance(1);
        if (front) {
            auto camera = screen.presentedViewController();
            ASSERT_TRUE(camera);
            realNameScreenshot(*window, "realname-camera");
        }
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
    ui::AlertView::removeAllVisibleAlerts();

    kvntest::ScriptedLivenessCapture kits;
    screen->nextBtnClick();
    clock.advance(1);
    realNameScreenshot(*window, "realname-liveness");

    // The kit's run: four frames in a blob signed with the kit's key.
    ASSERT_EQ(kits.kits().size(), 1u);
    kit::LivenessBlob blob{{1, 3, 2, 4}, 1, 1, {}};
    for (int motion : {1, 3, 2, 4})
        blob.frames.push_back({motion, *ui::Image::named("scene_face_1")->jpegData(0.8)});
    kits.kits()[0]->succeed(4, blob.write(fnd::Settings::shared().string(kit::LivenessBlob::kKeySetting)));
    std::shared_ptr<kvn::JVRCertiSuccessViewController> page;
    ASSERT_TRUE(clock.runUntil([&] {
        page = std::dynamic_pointer_cast<kvn::JVRCertiSuccessViewController>(navigation->topViewController());
        return page != nullptr;
    }, 60));
    ASSERT_TRUE(clock.runUntil([&] { return page->safetyLevel() == 4; }, 30));
    clock.advance(2);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    const auto info = server->account("17011112222").value()["userInfo"];
    EXPECT_EQ(info["isRealName"], "0");
    EXPECT_EQ(info["certificationInfo"]["certiHtScore"], "0.930000");
    EXPECT_EQ(page->nameLabel()->text(), "*盒用户");
    realNameScreenshot(*window, "realname-result");
}

}  // namespace
