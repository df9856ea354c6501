// The ID-card camera: focus only strictly inside the guide frame, each pinch from 1.0
// within the camera's range, the shot cut to the guide frame on every screen size,
// delivered once on the main loop after the dismissal began, and saved to the album
// only where its access allows.

#include "realname/JVRCameraViewController.h"

#include "platform/device/CaptureSession.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "support/FakeCamera.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using kvn::JVRCameraViewController;

// Builds a solid w×h bitmap and encodes it as JPEG at quality 0.9. The pixel count is computed in
// std::size_t so the product cannot overflow int, and the encode result is dereferenced unchecked.
fnd::Bytes cameraTestJpeg(int w, int h) {
    device::Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h, 0xFF336699u)};
    return *ui::Image::fromBitmap(std::move(b))->jpegData(0.9);
}

// Records every image the camera delivers, so a test can count the deliveries as well as inspect
// their sizes.
struct CameraPictures : kvn::JVRCameraControllerDelegate {
    std::vector<std::shared_ptr<ui::Image>> images;
    void imageChooseFinish(const std::shared_ptr<ui::Image>& image) override { images.push_back(image); }
};

class JVRCameraTest : public kvntest::TempHomeTest {
protected:
    // Mutes the app log, grants camera and photo-library access, and fixes the main screen at
    // 375×667 points; every layout and crop figure below is derived from that size.
    void SetUp() override {
        fnd::AppLog::setSink([](const std::string&) {});
        settings.set("CameraAccess", "authorized");
        settings.set("PhotoLibraryAccess", "authorized");
        ui::Screen::setMainSize(ui::Size{375, 667});
        window = ui::Window::create();
        presenter = ui::ViewController::create();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        pictures = std::make_shared<CameraPictures>();
    }
    // Restores the screen size and log sink that SetUp replaced, so later tests start from the
    // defaults.
    void TearDown() override {
        ui::Screen::resetMainSize();
        fnd::AppLog::setSink({});
    }

    // Presents a fresh camera with the recorder as its delegate. One second on the virtual clock
    // lets the animated presentation finish and the session start before the caller inspects it.
    std::shared_ptr<JVRCameraViewController> open() {
        auto camera = JVRCameraViewController::create();
        camera->jvrCameraDelegate = pictures;
        presenter->presentViewController(camera, true);
        clock.advance(1);
        return camera;
    }

    kvntest::VirtualClock clock;
    kvntest::ScopedSettings settings;
    kvntest::FakeCameraInstalled fake;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    std::shared_ptr<CameraPictures> pictures;
};

TEST_F(JVRCameraTest, LayoutAndSessionFollowTheScreen) {
    auto camera = open();
    // The bottom bar is 88 high, so the upper area is 667 − 88 = 579 tall.
    EXPECT_EQ(camera->backView()->frame(), ui::Rect::make(0, 0, 375, 579));
    // The guide frame is inset 48 on every side of the 375×579 area: width 375 − 96 = 279, height
    // 579 − 96 = 483. imageRect is the same rectangle.
    EXPECT_EQ(camera->validImgView()->frame(), ui::Rect::make(48, 48, 279, 483));
    EXPECT_EQ(camera->imageRect(), ui::Rect::make(48, 48, 279, 483));
    EXPECT_EQ(camera->bottomView()->frame(), ui::Rect::make(0, 579, 375, 88));
    EXPECT_EQ(camera->titleLabel()->text(), "上传身份证正面");
    EXPECT_TRUE(camera->session()->isRunning());
    EXPECT_EQ(camera->effectiveScale(), 1.0);

    // view() builds the back-side camera without presenting it, which is enough for its title.
    auto back = JVRCameraViewController::create();
    back->isBackSide = true;
    back->view();
    EXPECT_EQ(back->titleLabel()->text(), "上传身份证反面");
}

TEST_F(JVRCameraTest, TapFocusesOnlyStrictlyInsideTheFrame) {
    auto camera = open();
    // Edges are exclusive. The frame spans x 48..327 (48 + 279) and y 48..531 (48 + 483), so 48,
    // 327 and 531 are rejected while 49, 326 and 530 focus.
    const struct { ui::Point p; bool focuses; } cases[] = {
        {{48, 100}, false}, {{49, 100}, true}, {{327, 100}, false}, {{326, 100}, true},
        {{100, 48}, false}, {{100, 531}, false}, {{100, 530}, true}, {{10, 10}, false},
    };
    for (const auto& c : cases) {
        // A tap well inside the frame first places a cursor, so each rejected case also checks
        // that an existing cursor is removed.
        camera->handleTap(ui::Point{200, 200});
        ASSERT_TRUE(camera->focusCursor());
        camera->handleTap(c.p);
        EXPECT_EQ(static_cast<bool>(camera->focusCursor()), c.focuses) << c.p.x << "," << c.p.y;
        if (c.focuses) {
            // The cursor is 80×80 with its origin at the tap point, and the device focus point is
            // the preview layer's conversion of that same point.
            EXPECT_EQ(camera->focusCursor()->frame(), ui::Rect::make(c.p.x, c.p.y, 80, 80));
            EXPECT_EQ(camera->videoInput()->device()->focusMode(), device::FocusMode::AutoFocus);
            EXPECT_EQ(camera->videoInput()->device()->focusPointOfInterest(),
                      camera->previewLayer()->captureDevicePointOfInterestForPoint(c.p));
        }
    }
    // The mark goes after 1.0 + 0.5 s unless a new tap replaced it.
    camera->handleTap(ui::Point{100, 100});
    // 1.6 s passes the 1.5 s lifetime of the last mark.
    clock.advance(1.6);
    EXPECT_FALSE(camera->focusCursor());
}

TEST_F(JVRCameraTest, EveryPinchStartsFromOneWithinTheCamerasRange) {
    // clampedZoom keeps a scale between 1 and the maximum: 0.5 rises to 1, 10 falls to 4, and a
    // maximum of 1 pins every scale at 1.
    const struct { double scale, maxFactor, zoom; } cases[] = {
        {0.5, 4, 1}, {1, 4, 1}, {2, 4, 2}, {3.99, 4, 3.99}, {10, 4, 4}, {2, 1, 1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(JVRCameraViewController::clampedZoom(c.scale, c.maxFactor), c.zoom);

    fake.camera().maxZoom = 4;
    auto camera = open();
    camera->handlePinch(2, {{100, 100}, {150, 150}});
    // A second pinch of 2 gives 2, not 4, because each pinch starts again from 1.0. The preview
    // layer's transform scales by the same factor.
    camera->handlePinch(2, {{100, 100}, {150, 150}});
    EXPECT_DOUBLE_EQ(camera->effectiveScale(), 2);
    EXPECT_DOUBLE_EQ(camera->previewLayer()->transform().a, 2);
    camera->handlePinch(9, {{100, 100}, {150, 150}});
    // The cap is the still-image connection's largest scale-and-crop factor, read from the
    // connection rather than taken from maxZoom.
    const double largest = camera->stillImageOutput()->connectionWithVideo()->videoMaxScaleAndCropFactor();
    EXPECT_DOUBLE_EQ(camera->effectiveScale(), largest);
    camera->handlePinch(1.5, {{100, 100}, {150, 5000}});   // a finger off the preview: ignored
    EXPECT_DOUBLE_EQ(camera->effectiveScale(), largest);
}

TEST_F(JVRCameraTest, TheCutIsTheGuideFrameOnEveryScreen) {
    // Each expected cut is the guide frame in points, width − 96 by height − 88 − 96. For example,
    // 414×736 gives 318×552, whatever the 1224×1632 size of the shot.
    const struct { double w, h; int cw, ch; } cases[] = {
        {320, 480, 224, 296}, {375, 667, 279, 483}, {414, 736, 318, 552},
    };
    const auto shot = cameraTestJpeg(1224, 1632);
    for (const auto& c : cases) {
        auto cut = JVRCameraViewController::cropShot(shot, ui::Size{c.w, c.h});
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->pixelWidth(), c.cw);
        EXPECT_EQ(cut->pixelHeight(), c.ch);
    }
    // Empty bytes and an undecodable three-byte input both yield no picture.
    EXPECT_FALSE(JVRCameraViewController::cropShot(fnd::Bytes{}, ui::Size{375, 667}));
    EXPECT_FALSE(JVRCameraViewController::cropShot(fnd::Bytes{0xFF, 0xD8, 0x00}, ui::Size{375, 667}));
    // A screen too small for a guide frame yields no picture.
    EXPECT_FALSE(JVRCameraViewController::cropShot(shot, ui::Size{90, 180}));
}

TEST_F(JVRCameraTest, OneShotIsDeliveredOnceAfterTheDismissalAndSaved) {
    fake.camera().maxZoom = 3;
    settings.set("DeviceOrientation", 5);   // face up: taken as portrait
    const auto albumBefore = device::PhotoLibrary::shared()->assets().size();
    auto camera = open();
    // A pinch of 2.5 against a maximum of 3; the capture request later records min(2.5, largest
    // factor).
    camera->handlePinch(2.5, {});
    camera->shutterButton()->sendActions(ui::ControlEventTouchUpInside);
    // The second tap must not start a second capture: exactly one request reaches the fake camera.
    camera->shutterButton()->sendActions(ui::ControlEventTouchUpInside);   // ignored
    // Delivery is asynchronous, so nothing has arrived directly after the tap.
    EXPECT_TRUE(pictures->images.empty());
    ASSERT_TRUE(clock.runUntil([&] { return !pictures->images.empty(); }));
    // One more second gives a duplicate delivery time to show up before the count is checked.
    clock.advance(1);
    ASSERT_EQ(pictures->images.size(), 1u);
    EXPECT_EQ(pictures->images[0]->pixelWidth(), 279);
    EXPECT_EQ(pictures->images[0]->pixelHeight(), 483);
    // By the time of delivery the camera has been dismissed and its session stopped.
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_FALSE(camera->session()->isRunning());
    const auto requests = fake.camera().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].orientation, 1);
    EXPECT_DOUBLE_EQ(requests[0].scaleAndCrop,
                     std::min(2.5, camera->stillImageOutput()->connectionWithVideo()->videoMaxScaleAndCropFactor()));
    // The album save is waited on separately, up to 5 s, after the delivery has been checked.
    EXPECT_TRUE(clock.runUntil([&] { return device::PhotoLibrary::shared()->assets().size() == albumBefore + 1; }, 5));
}

TEST_F(JVRCameraTest, AShotWithoutPictureDeliversNothing) {
    // The queued shot has no picture, only an error text: the camera still dismisses, but nothing
    // is delivered.
    fake.camera().queueShot(device::ShotResult{std::nullopt, "capture failed"});
    auto camera = open();
    camera->takePicture();
    clock.advance(2);
    EXPECT_TRUE(pictures->images.empty());
    EXPECT_FALSE(presenter->presentedViewController());
}

TEST_F(JVRCameraTest, ADeniedAlbumStillGetsThePictureDelivered) {
    // With album access denied the picture is still delivered, but the asset count is unchanged.
    settings.set("PhotoLibraryAccess", "denied");
    const auto albumBefore = device::PhotoLibrary::shared()->assets().size();
    auto camera = open();
    camera->takePicture();
    ASSERT_TRUE(clock.runUntil([&] { return !pictures->images.empty(); }));
    clock.advance(1);
    EXPECT_EQ(device::PhotoLibrary::shared()->assets().size(), albumBefore);
}

TEST_F(JVRCameraTest, CancelDeliversNothing) {
    auto camera = open();
    // Cancel dismisses the camera without calling the delegate.
    camera->cancelButton()->sendActions(ui::ControlEventTouchUpInside);
    clock.advance(2);
    EXPECT_TRUE(pictures->images.empty());
    EXPECT_FALSE(presenter->presentedViewController());
}

}  // namespace
