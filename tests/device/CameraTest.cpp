// Camera capture over the local camera and the camera double: access, the capture
// classes, the local shot's EXIF tag, size and zoom crop per orientation.

#include "platform/device/CaptureSession.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/LocalCamera.h"
#include "platform/foundation/AppPaths.h"
#include "support/FakeCamera.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace camera_test {

using namespace device;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// Fills a w-by-h bitmap with four colour quadrants: red top left, green top right, blue bottom
// left and white bottom right. Reading the corners in order gives "RGBW". For 120x160, rows 0–79
// are the top half and columns 0–59 are the left half.
Bitmap quadrants(int w, int h) {
    Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.pixels[y * w + x] = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite);
    return b;
}

// Red in the central half (both ways), blue around it.
Bitmap ring(int w, int h) {
    // For 120x160 the red block covers columns 30–89 and rows 40–119. Every other pixel is blue.
    Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.pixels[y * w + x] = (x >= w / 4 && x < w * 3 / 4 && y >= h / 4 && y < h * 3 / 4) ? kRed : kBlue;
    return b;
}

// Classifies a pixel by reading its red, green and blue bytes from bits 16–23, 8–15 and 0–7, the
// same layout as the colour constants. The wide 200/80 margins let colours that came back through
// JPEG still match. White is tested first because it would also pass the red test's r > 200.
// Anything unclear gives '?'.
char nameOf(uint32_t pixel) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (r > 200 && g > 200 && b > 200) return 'W';
    if (r > 200 && g < 80 && b < 80) return 'R';
    if (g > 200 && r < 80 && b < 80) return 'G';
    if (b > 200 && r < 80 && g < 80) return 'B';
    return '?';
}

// Samples three pixels in from each edge so that seams at the borders do not affect the result.
// The order is top left, top right, bottom left, bottom right. For a 320x240 bitmap the points are
// (2,2), (317,2), (2,237) and (317,237).
std::string corners(const Bitmap& b) {
    auto at = [&](int x, int y) { return nameOf(b.pixels[y * b.width + x]); };
    const int r = b.width - 3, d = b.height - 3;
    return {at(2, 2), at(r, 2), at(2, d), at(r, d)};
}

class CameraTest : public kvntest::TempHomeTest {
protected:
    // Builds the scenes the local camera reads. The scenes are a quadrant picture, then a file
    // that cannot be decoded, then a ring picture, all listed in that order under CameraShots. The
    // sensor is set to a landscape 320x240, zoom is capped at 3, and access is granted so that
    // makeRig can create an input.
    void SetUp() override {
        const auto write = [&](const std::string& name, const Bitmap& b) {
            // Dereferences the encoder's result without checking it, so encodePng is expected to
            // succeed on these bitmaps.
            fnd::Bytes png = *encodePng(b);
            fnd::AppPaths::writeFileAtomically(home() / name, std::string(png.begin(), png.end()));
            return (home() / name).string();
        };
        const std::string scene = write("scene.png", quadrants(120, 160));
        const std::string zoom = write("zoom.png", ring(120, 160));
        // The file starts like a PNG but holds no usable image, so the camera has to skip it when
        // it cycles through the list.
        fnd::AppPaths::writeFileAtomically(home() / "broken.png", "\x89PNG\r\n\x1a\n broken");
        // The list order decides which scene each capture gets. With the broken entry skipped,
        // shots alternate between the quadrants and the ring.
        settings_.set("CameraShots", fnd::Json::array({scene, (home() / "broken.png").string(), zoom}));
        settings_.set("CameraSensorSize", "320x240");
        settings_.set("CameraMaxZoom", 3);
        settings_.set("CameraAccess", "authorized");
    }

    // A running session with the default camera and a still output.
    struct Rig {
        std::shared_ptr<CaptureSession> session = CaptureSession::create();
        std::shared_ptr<StillImageOutput> output = StillImageOutput::create();
    };
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // that return void. The input and output are added only when the session accepts them, and the
    // session is started last.
    Rig makeRig() {
        Rig rig;
        CaptureError error;
        auto input = CaptureDeviceInput::create(CaptureDevice::defaultVideoDevice(), &error);
        EXPECT_TRUE(input) << error.description;
        if (rig.session->canAddInput(input)) rig.session->addInput(input);
        if (rig.session->canAddOutput(rig.output)) rig.session->addOutput(rig.output);
        rig.session->startRunning();
        return rig;
    }

    struct Shot {
        bool done = false;
        std::optional<fnd::Bytes> jpeg;
        std::optional<CaptureError> error;
    };
    // Keeps the result in a shared_ptr so the completion handler owns state that stays valid
    // whenever it runs. The virtual clock is then driven until the handler has fired, and a copy
    // is returned.
    Shot capture(Rig& rig) {
        auto shot = std::make_shared<Shot>();
        rig.output->captureStillImageAsynchronously(rig.output->connectionWithVideo(),
                                                    [shot](std::optional<fnd::Bytes> jpeg, std::optional<CaptureError> e) {
                                                        // Completion must be delivered on the main run loop,
                                                        // even when the shot itself is produced elsewhere.
                                                        EXPECT_TRUE(fnd::RunLoop::main().isMainThread());
                                                        shot->done = true;
                                                        shot->jpeg = std::move(jpeg);
                                                        shot->error = std::move(e);
                                                    });
        EXPECT_FALSE(shot->done);   // never synchronously
        // Fails if the clock runs out of pending work before the completion arrives.
        EXPECT_TRUE(clock_.runUntil([&] { return shot->done; }));
        return *shot;
    }

    kvntest::VirtualClock clock_;
    kvntest::ScopedSettings settings_;
};

TEST_F(CameraTest, LocalShotsCarryTheirOrientationSizeAndZoom) {
    auto rig = makeRig();
    auto connection = rig.output->connectionWithVideo();
    ASSERT_TRUE(connection);
    // The maximum zoom factor comes straight from the CameraMaxZoom setting of 3.
    EXPECT_DOUBLE_EQ(connection->videoMaxScaleAndCropFactor(), 3);
    // Maps each device orientation to the EXIF tag written into the shot and the size after the
    // tag is applied. Under the EXIF convention, tags 6 and 8 are quarter turns, so 320x240
    // becomes 240x320. Tags 1 and 3 keep the landscape size.
    const struct { int orientation; int tag; int uprightWidth, uprightHeight; } cases[] = {
        {1, 6, 240, 320}, {2, 8, 240, 320}, {3, 1, 320, 240}, {4, 3, 320, 240}};
    for (const auto& c : cases) {
        connection->setVideoOrientation(c.orientation);
        // Resets the zoom to 1 because the previous case left it at 2.5.
        connection->setVideoScaleAndCropFactor(1);
        // The scenes come in turn (the broken one skipped): quadrants, then the ring.
        const Shot plain = capture(rig);
        ASSERT_TRUE(plain.jpeg) << c.orientation;
        EXPECT_EQ(exifOrientation(*plain.jpeg), c.tag);
        auto stored = decodeJpeg(*plain.jpeg);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->width, 320);   // the sensor's layout whatever the hold
        EXPECT_EQ(stored->height, 240);
        // Turning the stored sensor-layout image upright must give back the scene's RGBW layout
        // for every hold. This shows the camera drew the scene rotated to match the tag.
        const Bitmap upright = orientBitmap(*stored, c.tag);
        EXPECT_EQ(upright.width, c.uprightWidth);
        EXPECT_EQ(upright.height, c.uprightHeight);
        EXPECT_EQ(corners(upright), "RGBW") << "orientation " << c.orientation;

        // With zoom 2.5 the crop spans 1/2.5 = 40% of each side, which lies inside the ring's red
        // central half. Every corner should therefore be red. This is checked only for the holds
        // whose upright shot is portrait.
        connection->setVideoScaleAndCropFactor(2.5);
        const Shot zoomed = capture(rig);
        ASSERT_TRUE(zoomed.jpeg);
        const Bitmap zoomUpright = orientBitmap(*decodeJpeg(*zoomed.jpeg), exifOrientation(*zoomed.jpeg));
        if (c.orientation <= 2) {
            EXPECT_EQ(corners(zoomUpright), "RRRR") << "the central part fills the shot";
        }
    }
    // At zoom 1.5 the crop spans two thirds of each side, wider than the red half. The corners
    // should be blue and the centre red. The first capture uses up the quadrant scene so that the
    // second one gets the ring.
    connection->setVideoScaleAndCropFactor(1.5);
    capture(rig);
    const Shot wider = capture(rig);
    // The ring's corners and centre read the same after any quarter or half turn, so the fixed tag
    // 6 does not change the check.
    const Bitmap w = orientBitmap(*decodeJpeg(*wider.jpeg), 6);
    EXPECT_EQ(corners(w), "BBBB");
    EXPECT_EQ(nameOf(w.pixels[(w.height / 2) * w.width + w.width / 2]), 'R');
    // Zoom is kept within 1 and the maximum.
    connection->setVideoScaleAndCropFactor(10);
    EXPECT_DOUBLE_EQ(connection->videoScaleAndCropFactor(), 3);
    connection->setVideoScaleAndCropFactor(0.5);
    EXPECT_DOUBLE_EQ(connection->videoScaleAndCropFactor(), 1);
}

// A shot is drawn and encoded a band of rows at a time. The encoder asks for each band
// once, top first, never larger than asked, and writes what one whole picture would give.
TEST(JpegBands, BandsInOrderGiveTheWholePicturesBytes) {
    // A 50x33 picture in bands of 7 rows is requested as rows 0, 7, 14 and 21, then a final band
    // of 33 − 28 = 5 rows.
    const Bitmap whole = ring(50, 33);
    std::vector<std::pair<int, int>> asked;
    const auto banded = encodeJpegBands(50, 33, 7, 92, {}, [&](int first, int rows, uint32_t* band) {
        asked.emplace_back(first, rows);
        // Copies rows × 50 pixels starting at image row first into the band buffer the encoder
        // supplies.
        std::copy_n(whole.pixels.begin() + first * 50, rows * 50, band);
    });
    ASSERT_TRUE(banded);
    // The banded output must be byte-for-byte equal to encoding the whole bitmap at the same
    // quality of 92.
    EXPECT_EQ(*banded, *encodeJpeg(whole, 92));
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 7}, {7, 7}, {14, 7}, {21, 7}, {28, 5}}));
    // A zero width makes the banded encoder return no result.
    EXPECT_FALSE(encodeJpegBands(0, 33, 7, 92, {}, [](int, int, uint32_t*) {}));
}

// Drawn in bands, a shot is the whole drawing, whatever the hold and the zoom: a band's
// own origin may round the scene's sampling a little differently (up to 2 per channel).
TEST(JpegBands, AShotDrawnInBandsIsTheWholeDrawing) {
    const Bitmap scene = quadrants(120, 160);
    for (int orientation : {1, 2, 3, 4})
        for (double zoom : {1.0, 2.5}) {
            const Bitmap whole = LocalCamera::drawShot(scene, {320, 240}, orientation, zoom);
            // A single buffer sized for the tallest band is reused for every band. The last band
            // of 240 rows in steps of 37 starts at row 222 and has 18 rows.
            std::vector<uint32_t> band(320u * 37u);
            int worst = 0;
            for (int first = 0; first < 240; first += 37) {
                const int rows = std::min(37, 240 - first);
                LocalCamera::drawShotRows(scene, {320, 240}, orientation, zoom, first, rows, band.data());
                // Compares all four bytes of each pixel, alpha included, and keeps the largest
                // difference seen in any band.
                for (int i = 0; i < rows * 320; ++i)
                    for (int shift : {0, 8, 16, 24})
                        worst = std::max(worst, std::abs(static_cast<int>((band[i] >> shift) & 0xFF) -
                                                         static_cast<int>((whole.pixels[first * 320 + i] >> shift) & 0xFF)));
            }
            EXPECT_LE(worst, 2) << "orientation " << orientation << ", zoom " << zoom;
        }
}

TEST_F(CameraTest, NoUsableSceneGivesAnErrorAndNoData) {
    // Neither entry can give a scene: one cannot be decoded and the other does not exist. The
    // capture must therefore complete with an error and no data.
    settings_.set("CameraShots", fnd::Json::array({(home() / "broken.png").string(), "missing.png"}));
    auto rig = makeRig();
    const Shot shot = capture(rig);
    EXPECT_FALSE(shot.jpeg);
    ASSERT_TRUE(shot.error);
    settings_.set("CameraShots", 12);   // wrong kind: logged once, no scene
    EXPECT_FALSE(capture(rig).jpeg);
}

TEST_F(CameraTest, CaptureNeedsARunningSessionWithAConnection) {
    auto rig = makeRig();
    // Capturing from a stopped session still completes, but with an error.
    rig.session->stopRunning();
    EXPECT_TRUE(capture(rig).error);

    // An output never added to a session has no video connection. Capturing with a null connection
    // must still answer asynchronously with an error and no data.
    auto lonely = StillImageOutput::create();
    EXPECT_FALSE(lonely->connectionWithVideo());
    bool done = false;
    lonely->captureStillImageAsynchronously(nullptr, [&](auto jpeg, auto error) {
        done = true;
        EXPECT_FALSE(jpeg);
        EXPECT_TRUE(error);
    });
    EXPECT_TRUE(clock_.runUntil([&] { return done; }));
}

TEST_F(CameraTest, AccessIsASettingAndARequestIsAnsweredOnceAndRemembered) {
    // Each case gives the stored status, the answer a request would get, whether an input can be
    // created, and the status afterwards. A status that is already settled ignores the answer.
    // Only notDetermined takes the answer, and then stores it.
    const struct { const char* status; const char* answer; bool inputMade; AuthorizationStatus after; } cases[] = {
        {"authorized", "denied", true, AuthorizationStatus::Authorized},
        {"denied", "granted", false, AuthorizationStatus::Denied},
        {"restricted", "granted", false, AuthorizationStatus::Restricted},
        {"notDetermined", "granted", true, AuthorizationStatus::Authorized},
        {"notDetermined", "denied", false, AuthorizationStatus::Denied},
    };
    for (const auto& c : cases) {
        settings_.set("CameraAccess", c.status);
        settings_.set("CameraAccessAnswer", c.answer);
        CaptureError error;
        auto input = CaptureDeviceInput::create(CaptureDevice::defaultVideoDevice(), &error);
        // An input is created exactly when access ends up authorized. When it is refused, the
        // error description must be filled.
        EXPECT_EQ(static_cast<bool>(input), c.inputMade) << c.status << "/" << c.answer;
        if (!input) {
            EXPECT_FALSE(error.description.empty());
        }
        EXPECT_EQ(CaptureDevice::authorizationStatus(), c.after) << c.status << "/" << c.answer;
    }
    // requestAccess answers on the main loop; an undetermined status with no answer setting is granted.
    settings_.set("CameraAccess", "notDetermined");
    // Clearing the answer setting leaves a request with no configured answer, which the comment
    // above says is granted.
    settings_.set("CameraAccessAnswer", nullptr);
    std::optional<bool> granted;
    CaptureDevice::requestAccess([&](bool g) { granted = g; });
    EXPECT_FALSE(granted);
    // Advancing by zero runs pending main-loop work without moving time, which delivers the answer
    // queued by requestAccess.
    clock_.advance(0);
    EXPECT_EQ(granted, true);
    EXPECT_EQ(CaptureDevice::authorizationStatus(), AuthorizationStatus::Authorized);
    settings_.set("CameraAccess", fnd::Json::array());   // wrong kind: not determined
    EXPECT_EQ(CaptureDevice::authorizationStatus(), AuthorizationStatus::NotDetermined);
}

TEST_F(CameraTest, ConfigurationNeedsTheLock) {
    auto camera = CaptureDevice::defaultVideoDevice();
    ASSERT_TRUE(camera);
    // Configuration setters fail until the device is locked.
    EXPECT_FALSE(camera->setFocusPointOfInterest({0.2, 0.3}));
    ASSERT_TRUE(camera->lockForConfiguration());
    EXPECT_TRUE(camera->isFocusModeSupported(FocusMode::AutoFocus));
    EXPECT_TRUE(camera->setFocusMode(FocusMode::AutoFocus));
    EXPECT_TRUE(camera->setFocusPointOfInterest({0.2, 0.3}));
    EXPECT_TRUE(camera->setExposureMode(ExposureMode::AutoExpose));
    EXPECT_TRUE(camera->setExposurePointOfInterest({0.2, 0.3}));
    EXPECT_TRUE(camera->setFlashMode(FlashMode::Auto));
    camera->unlockForConfiguration();
    // Values set under the lock remain readable after unlocking. Setting them again without the
    // lock fails.
    EXPECT_EQ(camera->focusPointOfInterest(), (CapturePoint{0.2, 0.3}));
    EXPECT_EQ(camera->focusMode(), FocusMode::AutoFocus);
    EXPECT_FALSE(camera->setFlashMode(FlashMode::Off));
    // With access denied, taking the lock fails and fills the error description.
    settings_.set("CameraAccess", "denied");
    CaptureError error;
    EXPECT_FALSE(camera->lockForConfiguration(&error));
    EXPECT_FALSE(error.description.empty());
}

TEST_F(CameraTest, TheCameraDoubleShootsOnAWorkerThreadAndCompletesOnTheMainLoop) {
    kvntest::FakeCameraInstalled fake;
    // Queues a failing result for the first shot only. The second capture has nothing queued and
    // still produces a JPEG.
    fake.camera().queueShot(ShotResult{std::nullopt, "lens cap on"});
    auto rig = makeRig();
    rig.output->connectionWithVideo()->setVideoOrientation(3);
    const Shot failed = capture(rig);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->description, "lens cap on");
    const Shot ok = capture(rig);
    EXPECT_TRUE(ok.jpeg);
    // Each capture is recorded as a request carrying the connection's orientation and the device's
    // unique identifier.
    ASSERT_EQ(fake.camera().requests().size(), 2u);
    EXPECT_EQ(fake.camera().requests()[0].orientation, 3);
    EXPECT_EQ(fake.camera().requests()[0].uniqueID, "fake.back");
    EXPECT_TRUE(fake.camera().shotsRanOffMainThread());
}

TEST_F(CameraTest, DeviceOrientationIsASetting) {
    // A missing setting or any unusable value falls back to 1, including 9, "sideways" and an
    // object. A numeric string like "4" is parsed, and 0 is kept as given.
    const struct { fnd::Json value; int orientation; } cases[] = {
        {nullptr, 1}, {3, 3}, {"4", 4}, {0, 0}, {9, 1}, {"sideways", 1}, {fnd::Json::object(), 1}};
    for (const auto& c : cases) {
        settings_.set("DeviceOrientation", c.value);
        EXPECT_EQ(DeviceInfo::current()->orientation(), c.orientation) << c.value.dump();
    }
}

}  // namespace camera_test
