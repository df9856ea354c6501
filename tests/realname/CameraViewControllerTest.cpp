// The bridge's document camera: the shot of this very press, a twelfth of the sensor
// layout with the watermark, as 64-column JPEG text; the session runs only while the
// screen is open; a shot without picture closes the screen and calls the block once
// without text; cancel calls nothing.

#include "realname/CameraViewController.h"

#include "platform/crypto/Base64.h"
#include "platform/device/CaptureSession.h"
#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "support/FakeCamera.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using kvn::CameraImageHelper;
using kvn::CameraViewController;

// A sensor-layout shot whose EXIF says "turn it upright" (orientation 6).
fnd::Bytes documentShot(int w, int h, std::uint32_t colour = 0xFF336699u) {
    // The pixel count is multiplied in size_t, so large sizes such as 3264 by 2448 do not overflow
    // int arithmetic.
    device::Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h, colour)};
    device::ExifFacts facts;
    facts.orientation = 6;
    // The EXIF block records the sensor-layout size, so width stays the larger side for landscape
    // shots.
    facts.pixelWidth = w;
    facts.pixelHeight = h;
    // Encodes at quality 90 with the EXIF block and dereferences the result, so these tests rely
    // on encoding succeeding.
    return *device::encodeJpeg(b, 90, device::exifBlock(facts));
}

// Drops every CR and LF so the 64-column lines join back into one base64 string; gives null when
// that string does not decode.
std::shared_ptr<ui::Image> decodedPageText(const std::string& text) {
    std::string joined;
    for (char c : text)
        if (c != '\r' && c != '\n') joined += c;
    const auto jpeg = crypto::base64Decode(joined);
    return jpeg ? ui::Image::fromData(*jpeg) : nullptr;
}

class DocumentCameraTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        // Swallows log lines during the test; TearDown restores an empty sink.
        fnd::AppLog::setSink([](const std::string&) {});
        // Authorized access gives the helper a capture output; the failure test switches this to
        // denied and rebuilds the helper.
        settings.set("CameraAccess", "authorized");
        // Every layout number below rests on this 375 by 667 screen.
        ui::Screen::setMainSize(ui::Size{375, 667});
        // Resetting before and after each test keeps one test's session and stored image out of
        // the next.
        CameraImageHelper::resetSharedInstance();
        window = ui::Window::create();
        presenter = ui::ViewController::create();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        CameraImageHelper::resetSharedInstance();
        ui::Screen::resetMainSize();
        fnd::AppLog::setSink({});
    }
    // Presents a fresh camera screen whose block appends each delivery to delivered, nullopt when
    // no text comes, then lets one clock unit pass so the presentation completes.
    std::shared_ptr<CameraViewController> open() {
        auto camera = CameraViewController::create();
        camera->block = [this](const std::optional<std::string>& text) { delivered.push_back(text); };
        presenter->presentViewController(camera, true);
        clock.advance(1);
        return camera;
    }

    kvntest::VirtualClock clock;
    kvntest::ScopedSettings settings;
    // Shots are queued on the fake before the shutter is tapped; requests() counts the captures
    // actually asked for.
    kvntest::FakeCameraInstalled fake;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    std::vector<std::optional<std::string>> delivered;
};

TEST_F(DocumentCameraTest, LayoutFollowsTheScreen) {
    auto camera = open();
    // The preview leaves 37 points on each side (375 - 74 = 301) and 106 above and below (106 +
    // 455 + 106 = 667).
    EXPECT_EQ(camera->previewContainer()->frame(), ui::Rect::make(37, 106, 301, 455));
    ASSERT_EQ(camera->previewContainer()->subviews().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::CaptureVideoPreviewView>(camera->previewContainer()->subviews()[0]));
    EXPECT_EQ(CameraImageHelper::sharedInstance().preview(), camera->previewContainer()->subviews()[0]);
    EXPECT_EQ(camera->hintLabel()->text(), "请将证件置于相框内");
    // A 240-point line turned a quarter: a strip 22 wide from 30 points off the right edge.
    EXPECT_EQ(camera->hintLabel()->bounds().size, (ui::Size{240, 22}));
    // The x is 375 - 30 + 11 = 356, the strip's middle; the y is 667 / 2 = 333.5.
    EXPECT_EQ(camera->hintLabel()->center(), (ui::Point{375 - 30 + 11, 333.5}));
    EXPECT_NEAR(camera->hintLabel()->transformAngle(), std::numbers::pi / 2, 1e-9);
    // The shutter is centred: (375 - 60) / 2 = 157.5.
    EXPECT_EQ(camera->cancelButton()->frame(), ui::Rect::make(9, 600, 46, 54));
    EXPECT_EQ(camera->shutterButton()->frame(), ui::Rect::make(157.5, 600, 60, 60));
    EXPECT_EQ(camera->shutterCircle()->cornerRadius(), 30);
    EXPECT_EQ(camera->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
}

TEST_F(DocumentCameraTest, ShotIsATwelfthWatermarkedInLinesOf64) {
    // 3264 by 2448 divided by 12 gives the 272 by 204 checked below, with the sensor's wider side
    // kept as width.
    fake.camera().queueShot({documentShot(3264, 2448), ""});
    auto camera = open();
    EXPECT_TRUE(CameraImageHelper::isRunning());
    camera->shutterButton()->simulateTap();
    camera->shutterButton()->simulateTap();   // one shot per opening
    // Waits up to 10 units for the block, then one more unit so the dismissal and session stop are
    // done before they are checked.
    ASSERT_TRUE(clock.runUntil([&] { return !delivered.empty(); }, 10)) << "the shot";
    clock.advance(1);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(fake.camera().requests().size(), 1u);
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_FALSE(CameraImageHelper::isRunning()) << "no camera runs without its screen";

    // The helper keeps the shot in the sensor's layout, the EXIF turn dropped.
    ASSERT_TRUE(CameraImageHelper::image());
    EXPECT_EQ(CameraImageHelper::image()->pixelWidth(), 3264);
    EXPECT_EQ(CameraImageHelper::image()->pixelHeight(), 2448);

    ASSERT_TRUE(delivered[0]);
    const std::string& text = *delivered[0];
    std::size_t start = 0, lines = 0;
    // Counts each CRLF-ended line and requires it to be 64 characters; a last line without CRLF is
    // not checked.
    for (auto end = text.find("\r\n"); end != std::string::npos; start = end + 2, end = text.find("\r\n", start)) {
        EXPECT_EQ(end - start, 64u);
        ++lines;
    }
    EXPECT_GT(lines, 0u);
    const auto sent = decodedPageText(text);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->pixelWidth(), 272);
    EXPECT_EQ(sent->pixelHeight(), 204);
    // The watermark lies over the picture: it differs from the plain twelfth.
    const auto plain = decodedPageText(
        crypto::base64Encode(*CameraImageHelper::image()->redrawn(ui::Size{272, 204}, 1)->jpegData(0.5)));
    ASSERT_TRUE(plain);
    // Comparing PNG encodings of the decoded pictures compares pixels, not JPEG bytes.
    EXPECT_NE(*sent->pngData(), *plain->pngData());

    // The next opening starts the session again; the next shot is its own.
    fake.camera().queueShot({documentShot(1200, 960, 0xFFCC3333u), ""});
    camera = open();
    EXPECT_TRUE(CameraImageHelper::isRunning());
    camera->shutterButton()->simulateTap();
    ASSERT_TRUE(clock.runUntil([&] { return delivered.size() == 2; }, 10)) << "the second shot";
    ASSERT_EQ(delivered.size(), 2u);
    ASSERT_TRUE(delivered[1]);
    const auto second = decodedPageText(*delivered[1]);
    ASSERT_TRUE(second);
    // 1200 / 12 = 100 and 960 / 12 = 80, so this size comes from the second queued shot, not the
    // first.
    EXPECT_EQ(second->pixelWidth(), 100);
    EXPECT_EQ(second->pixelHeight(), 80);
}

TEST_F(DocumentCameraTest, ShotWithoutPictureClosesAndCallsOnceWithoutText) {
    // A shot with no data and only an error text.
    fake.camera().queueShot({std::nullopt, "sensor failure"});
    auto camera = open();
    camera->shutterButton()->simulateTap();
    ASSERT_TRUE(clock.runUntil([&] { return !delivered.empty(); }, 10)) << "the failed shot's call";
    // Five more units pass so a late second call or a retry would show in the counts.
    clock.advance(5);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(delivered[0]);
    EXPECT_FALSE(presenter->presentedViewController());
    EXPECT_EQ(fake.camera().requests().size(), 1u) << "no retry";

    // Broken data: the same.
    fake.camera().queueShot({fnd::Bytes{0xFF, 0xD8, 0x00}, ""});
    camera = open();
    camera->shutterButton()->simulateTap();
    ASSERT_TRUE(clock.runUntil([&] { return delivered.size() == 2; }, 10)) << "the broken shot's call";
    clock.advance(1);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_FALSE(delivered[1]);

    // Without camera access the helper has no output: the shot yields nothing, once.
    settings.set("CameraAccess", "denied");
    CameraImageHelper::resetSharedInstance();
    // After denial the rebuilt helper has no capture output.
    EXPECT_FALSE(CameraImageHelper::sharedInstance().captureOutput());
    camera = open();
    camera->shutterButton()->simulateTap();
    // No wait on a condition here: after five units the third call must already have come.
    clock.advance(5);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_FALSE(delivered[2]);
    EXPECT_FALSE(presenter->presentedViewController());
}

TEST_F(DocumentCameraTest, CancelCallsNothingAndStopsTheSession) {
    auto camera = open();
    EXPECT_TRUE(CameraImageHelper::isRunning());
    camera->cancelButton()->simulateTap();
    clock.advance(2);
    EXPECT_TRUE(delivered.empty());
    EXPECT_FALSE(CameraImageHelper::isRunning());
    EXPECT_FALSE(presenter->presentedViewController());
    // Cancel asks the fake for no capture at all.
    EXPECT_TRUE(fake.camera().requests().empty());
}

}  // namespace
