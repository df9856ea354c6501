// The picture picker (camera, album, editing square), the crop screen, the camera
// preview's point-of-interest conversion and the pinch recogniser, driven as a person
// would. Each screen is also drawn to build-test/tests/screens/ for people to look at.

#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewView.h"
#include "platform/ui/CropFrameView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "support/PickerScript.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace image_picker_test {

using namespace ui;
using kvntest::PickerScript;

// A picture of four flat quadrants (red, green / blue, white) with a yellow centre.
device::Bitmap quadrants(int w, int h) {
    // Pixels are stored row-major at y*w+x. The cast makes the w*h product happen in size_t.
    device::Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Quadrants split at the integer halves w/2 and h/2, so for an odd size the right or
            // bottom half gets the extra column or row.
            uint32_t p = y < h / 2 ? (x < w / 2 ? 0xFFE53935u : 0xFF43A047u) : (x < w / 2 ? 0xFF1E88E5u : 0xFFFFFFFFu);
            // The centre patch covers points strictly within w/10 and h/10 of the centre. For
            // 400×300 that means |x−200|<40 and |y−150|<30, a 79×59 block.
            if (std::abs(x - w / 2) < w / 10 && std::abs(y - h / 2) < h / 10) p = 0xFFFDD835u;
            b.pixels[static_cast<std::size_t>(y) * w + x] = p;
        }
    return b;
}

std::string writePng(const std::filesystem::path& path, const device::Bitmap& b) {
    // The encoded PNG is written through a temporary file, and the path is returned as a string so
    // it can go straight into a settings array.
    const fnd::Bytes png = *device::encodePng(b);
    fnd::AppPaths::writeFileAtomically(path, std::string(png.begin(), png.end()));
    return path.string();
}

void screenshot(View& view, const std::string& name) {
    // Shots go to a "screens" folder under the working directory. EXPECT keeps a failed render
    // from stopping the test.
    const auto dir = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(renderToFile(view, (dir / (name + ".png")).string()));
}

// Records every finished pick and dismisses the picker at once without animation, so later checks
// see no presented controller.
struct PickRecorder : ImagePickerControllerDelegate {
    std::vector<ImagePickerInfo> picked;
    int cancels = 0;
    void imagePickerControllerDidFinishPickingMedia(ImagePickerController& picker, const ImagePickerInfo& info) override {
        picked.push_back(info);
        picker.dismissViewController(false);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override {
        ++cancels;
        // Defers to the base implementation. The cancel test relies on this to remove the picker.
        ImagePickerControllerDelegate::imagePickerControllerDidCancel(picker);
    }
};

class ImagePickerTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        // The camera's only shot is a portrait 300×400 picture, reported through a 640×480 sensor.
        settings_.set("CameraShots", fnd::Json::array({writePng(home() / "scene.png", quadrants(300, 400))}));
        settings_.set("CameraSensorSize", "640x480");
        settings_.set("CameraAccess", "authorized");
        settings_.set("PhotoLibraryAccess", "authorized");
        settings_.set("DeviceOrientation", 1);
        // The middle album entry names a file that holds text rather than a picture, so the album
        // must skip it. The file is written just below, before any picker reads the list.
        settings_.set("PhotoLibrarySeed", fnd::Json::array({writePng(home() / "seed1.png", quadrants(400, 300)),
                                                            (home() / "broken.png").string(),
                                                            writePng(home() / "seed2.png", quadrants(200, 200))}));
        fnd::AppPaths::writeFileAtomically(home() / "broken.png", "not a picture");
        window_ = Window::create();
        // The presenter is the window's root, so every picker and crop screen is presented modally
        // from it.
        presenter_ = ViewController::create();
        window_->setRootViewController(presenter_);
        window_->makeKeyAndVisible();
        recorder_ = std::make_shared<PickRecorder>();
    }

    std::shared_ptr<ImagePickerController> open(ImagePickerSourceType source, bool editing) {
        auto picker = ImagePickerController::create();
        picker->setSourceType(source);
        picker->setAllowsEditing(editing);
        picker->setDelegate(recorder_);
        presenter_->presentViewController(picker, false);
        // A zero step lets work already queued on the virtual clock run before the test inspects
        // the picker.
        clock_.advance(0);
        return picker;
    }

    kvntest::VirtualClock clock_;
    kvntest::ScopedSettings settings_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<ViewController> presenter_;
    std::shared_ptr<PickRecorder> recorder_;
};

TEST_F(ImagePickerTest, CameraShowsTheLivePictureAndHandsOverTheUprightShot) {
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    auto picker = open(ImagePickerSourceType::Camera, false);
    ASSERT_EQ(picker->stage(), ImagePickerController::Stage::Camera);
    ASSERT_TRUE(picker->previewView());
    EXPECT_TRUE(picker->previewView()->session()->isRunning());
    EXPECT_EQ(picker->leftButton()->currentTitle(), "取消");
    screenshot(*window_, "picker_camera");

    // Retake once, then use the second shot.
    picker->shutterButton()->simulateTap();
    ASSERT_TRUE(clock_.runUntil([&] { return picker->stage() == ImagePickerController::Stage::Review; }));
    EXPECT_EQ(picker->leftButton()->currentTitle(), "重拍");
    EXPECT_EQ(picker->rightButton()->currentTitle(), "使用照片");
    EXPECT_FALSE(picker->cropView());
    screenshot(*window_, "picker_camera_review");
    // Retake returns to the live camera without informing the delegate.
    picker->leftButton()->simulateTap();
    EXPECT_EQ(picker->stage(), ImagePickerController::Stage::Camera);
    ASSERT_TRUE(PickerScript::takePhoto(*picker));

    ASSERT_EQ(recorder_->picked.size(), 1u);
    const auto& info = recorder_->picked[0];
    ASSERT_TRUE(info.originalImage);
    EXPECT_EQ(info.originalImage->pixelWidth(), 480);   // portrait: the sensor's 640x480 turned upright
    EXPECT_EQ(info.originalImage->pixelHeight(), 640);
    EXPECT_FALSE(info.editedImage);
    EXPECT_FALSE(info.cropRect);
    // PickRecorder dismissed the picker when it received the pick.
    EXPECT_FALSE(presenter_->presentedViewController());
}

TEST_F(ImagePickerTest, CameraWithEditingHandsOverTheCentredSquare) {
    auto picker = open(ImagePickerSourceType::Camera, true);
    picker->shutterButton()->simulateTap();
    ASSERT_TRUE(clock_.runUntil([&] { return picker->stage() == ImagePickerController::Stage::Review; }));
    const Rect shown = picker->pictureRect();
    const Rect square = picker->cropSquare();
    // The square's side is the shorter side of the picture as shown, centred on it. For 480×640
    // that is 480 pixels wide, offset 80 down.
    EXPECT_DOUBLE_EQ(square.width(), std::min(shown.width(), shown.height()));
    EXPECT_DOUBLE_EQ(square.midX(), shown.midX());
    EXPECT_DOUBLE_EQ(square.midY(), shown.midY());
    screenshot(*window_, "picker_camera_edit");
    picker->rightButton()->simulateTap();
    ASSERT_EQ(recorder_->picked.size(), 1u);
    const auto& info = recorder_->picked[0];
    ASSERT_TRUE(info.editedImage && info.cropRect);
    EXPECT_EQ(info.editedImage->pixelWidth(), 480);
    EXPECT_EQ(info.editedImage->pixelHeight(), 480);
    EXPECT_NEAR(info.cropRect->y(), 80, 1);   // (640 - 480) / 2
    EXPECT_EQ(info.originalImage->pixelHeight(), 640);
}

TEST_F(ImagePickerTest, AlbumListsSavedPicturesFirstAndEditsWithAMovableScalableSquare) {
    writePng(home() / "Media" / "DCIM" / "IMG_0001.JPG", quadrants(120, 90));   // a PNG under a JPG name decodes too
    auto picker = open(ImagePickerSourceType::PhotoLibrary, true);
    ASSERT_EQ(picker->stage(), ImagePickerController::Stage::Album);
    // The DCIM picture comes first, followed by the two readable seed pictures.
    ASSERT_EQ(picker->albumCells().size(), 3u);   // the broken seed picture is skipped
    screenshot(*window_, "picker_album");

    picker->albumCells()[1]->simulateTap();   // the 400x300 seed picture
    ASSERT_EQ(picker->stage(), ImagePickerController::Stage::Editing);
    EXPECT_EQ(picker->leftButton()->currentTitle(), "取消");
    EXPECT_EQ(picker->rightButton()->currentTitle(), "选取");
    const Rect shown = picker->pictureRect();
    Rect square = picker->cropSquare();
    EXPECT_DOUBLE_EQ(square.height(), shown.height());   // landscape: as tall as the picture
    EXPECT_DOUBLE_EQ(square.midX(), shown.midX());

    // A pinch to half the size, then a drag far to the left: it stops at the picture's edge.
    auto crop = picker->cropView();
    // The finger spread goes from 100 to 50, a scale of 0.5, so the square keeps its centre and
    // halves its side.
    crop->simulatePinch(square.center(), 100, 50);
    square = picker->cropSquare();
    EXPECT_NEAR(square.width(), shown.height() / 2, 1e-6);
    EXPECT_DOUBLE_EQ(square.midX(), shown.midX());
    // A drag of 500 points left and 10 down. The square stops at the picture's left edge, while
    // the vertical move goes through.
    PickerScript::drag(*crop, square.center(), Point{square.midX() - 500, square.midY() + 10});
    square = picker->cropSquare();
    EXPECT_DOUBLE_EQ(square.x(), shown.x());
    screenshot(*window_, "picker_album_edit");

    picker->rightButton()->simulateTap();
    ASSERT_EQ(recorder_->picked.size(), 1u);
    const auto& info = recorder_->picked[0];
    EXPECT_EQ(info.originalImage->pixelWidth(), 400);
    ASSERT_TRUE(info.cropRect && info.editedImage);
    // In picture pixels the square is half of the 300-pixel height, so 150. It started centred at
    // y = (300−150)/2 = 75, then moved 10 points at 300/shown.height pixels per point.
    EXPECT_NEAR(info.cropRect->x(), 0, 1e-6);
    EXPECT_NEAR(info.cropRect->width(), 150, 1e-6);
    EXPECT_NEAR(info.cropRect->y(), 75 + 10 * 300 / shown.height(), 1e-6);
    // Widened to whole pixels: 150 across from x = 0, 150 or 151 down from a fractional y.
    EXPECT_EQ(info.editedImage->pixelWidth(), 150);
    EXPECT_EQ(info.editedImage->pixelHeight(),
              static_cast<int>(std::ceil(info.cropRect->maxY()) - std::floor(info.cropRect->y())));
}

// The open album holds thumbnails only: the full pictures are not kept decoded, and the
// one chosen is decoded again, whole.
TEST_F(ImagePickerTest, AnOpenAlbumKeepsNoFullPicture) {
    // Image::decodedBytes() is a process-wide counter, so the test measures growth from this
    // baseline.
    const std::size_t before = Image::decodedBytes();
    auto picker = open(ImagePickerSourceType::PhotoLibrary, false);
    // No DCIM picture in this test, so only the two readable seed pictures are listed.
    ASSERT_EQ(picker->albumCells().size(), 2u);
    // The bound is one decoded 200×200 picture at 4 bytes per pixel, 160,000 bytes.
    EXPECT_LT(Image::decodedBytes() - before, std::size_t{200} * 200 * 4) << "not even the smaller seed picture";

    picker->albumCells()[0]->simulateTap();   // the 400x300 seed picture
    ASSERT_EQ(recorder_->picked.size(), 1u);
    const auto& chosen = recorder_->picked[0].originalImage;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->pixelWidth(), 400);
    // The top-left and bottom-right pixels match the quadrant values. This proves the chosen
    // picture was decoded at full size, not taken from a thumbnail.
    EXPECT_EQ(chosen->colorAt(10, 10), Color::hex(0xE53935));
    EXPECT_EQ(chosen->colorAt(390, 290), Color::white());
}

TEST_F(ImagePickerTest, AlbumWithoutEditingPicksAtOnceAndCancelDismisses) {
    auto picker = open(ImagePickerSourceType::PhotoLibrary, false);
    // Index 1 is the 200×200 seed picture. Without editing, one tap finishes the pick with no
    // edited image.
    ASSERT_TRUE(PickerScript::chooseFromAlbum(*picker, 1));
    ASSERT_EQ(recorder_->picked.size(), 1u);
    EXPECT_EQ(recorder_->picked[0].originalImage->pixelWidth(), 200);
    EXPECT_FALSE(recorder_->picked[0].editedImage);

    auto second = open(ImagePickerSourceType::PhotoLibrary, false);
    // The second picker can be presented because the first dismissed itself.
    ASSERT_EQ(presenter_->presentedViewController(), second);
    PickerScript::cancel(*second);
    // The step gives the dismissal time to complete before the presenter is checked.
    clock_.advance(1);
    EXPECT_EQ(recorder_->cancels, 1);
    EXPECT_FALSE(presenter_->presentedViewController());
    EXPECT_EQ(recorder_->picked.size(), 1u);
}

TEST_F(ImagePickerTest, AlbumWithoutAccessShowsNoPictures) {
    settings_.set("PhotoLibraryAccess", "denied");
    auto picker = open(ImagePickerSourceType::PhotoLibrary, false);
    EXPECT_TRUE(picker->albumCells().empty());
    screenshot(*window_, "picker_album_denied");
}

TEST_F(ImagePickerTest, CameraWithoutAccessStaysBlackAndTakesNothing) {
    settings_.set("CameraAccess", "denied");
    auto picker = open(ImagePickerSourceType::Camera, false);
    picker->shutterButton()->simulateTap();
    // A full second passes without a shot, and the picker stays on the camera stage.
    clock_.advance(1);
    EXPECT_EQ(picker->stage(), ImagePickerController::Stage::Camera);
    EXPECT_TRUE(recorder_->picked.empty());
}

// Unlike PickRecorder, this recorder dismisses the screen itself on both a crop and a cancel.
struct CropRecorder : ImageCropViewControllerDelegate {
    std::shared_ptr<Image> cropped;
    int cancels = 0;
    void imageCropViewControllerDidCropImage(ImageCropViewController& c, std::shared_ptr<Image> image) override {
        cropped = std::move(image);
        c.dismissViewController(false);
    }
    void imageCropViewControllerDidCancel(ImageCropViewController& c) override {
        ++cancels;
        c.dismissViewController(false);
    }
};

TEST_F(ImagePickerTest, CropScreenDragsCornersAndEdges) {
    auto picture = Image::fromBitmap(quadrants(400, 300));
    auto screen = ImageCropViewController::create(picture);
    auto recorder = std::make_shared<CropRecorder>();
    screen->setDelegate(recorder);
    presenter_->presentViewController(NavigationController::create(screen), false);
    clock_.advance(0);
    // The crop rectangle is in picture pixels and starts as the whole 400×300 picture.
    const Rect whole = screen->cropRect();
    EXPECT_NEAR(whole.x(), 0, 1e-9);
    EXPECT_NEAR(whole.y(), 0, 1e-9);
    EXPECT_NEAR(whole.width(), 400, 1e-9);
    EXPECT_NEAR(whole.height(), 300, 1e-9);
    EXPECT_EQ(screen->cancelButton()->currentTitle(), "取消");
    EXPECT_EQ(screen->doneButton()->currentTitle(), "完成");

    auto crop = screen->cropView();
    const Rect area = crop->pictureArea();
    const double scale = 400 / area.width();   // picture pixels per point
    // The top-left corner 30 points in each way; the right edge 20 points in.
    PickerScript::drag(*crop, Point{area.minX() + 2, area.minY() + 2}, Point{area.minX() + 32, area.minY() + 32});
    // The drag starts 1 point inside the right edge and moves 20 left and 40 down. Only the
    // horizontal part moves an edge, so width shrinks by 30+20 points and height only by the
    // corner's 30.
    PickerScript::drag(*crop, Point{area.maxX() - 1, area.midY()}, Point{area.maxX() - 21, area.midY() + 40});
    const Rect r = screen->cropRect();
    EXPECT_NEAR(r.x(), 30 * scale, 1e-6);
    EXPECT_NEAR(r.y(), 30 * scale, 1e-6);
    EXPECT_NEAR(r.width(), 400 - 50 * scale, 1e-6);
    EXPECT_NEAR(r.height(), 300 - 30 * scale, 1e-6);   // the edge drag moved no other edge
    // Dragging an edge past the other one stops at the least size; outside the picture it stops at the edge.
    PickerScript::drag(*crop, Point{area.minX() + 30, area.midY()}, Point{area.maxX() + 50, area.midY()});
    EXPECT_NEAR(screen->cropView()->cropFrame().width(), CropFrameView::kLeastSide, 1e-6);
    // The left edge is dragged 80 points outside the picture and stops at the picture's left edge.
    PickerScript::drag(*crop, Point{crop->cropFrame().minX(), crop->cropFrame().midY()}, Point{area.minX() - 80, area.midY()});
    EXPECT_DOUBLE_EQ(crop->cropFrame().minX(), area.minX());
    screenshot(*window_, "crop_screen");

    const Rect chosen = screen->cropRect();
    screen->doneButton()->simulateTap();
    ASSERT_TRUE(recorder->cropped);
    // The crop is widened to whole pixels: the floor of x up to the ceiling of maxX.
    EXPECT_EQ(recorder->cropped->pixelWidth(), static_cast<int>(std::ceil(chosen.maxX()) - std::floor(chosen.x())));
    EXPECT_FALSE(presenter_->presentedViewController());

    auto again = ImageCropViewController::create(picture);
    again->setDelegate(recorder);
    presenter_->presentViewController(NavigationController::create(again), false);
    clock_.advance(0);
    // The screen is created anew with the same recorder. A cancel produces no crop, only a count.
    again->cancelButton()->simulateTap();
    EXPECT_EQ(recorder->cancels, 1);
}

TEST(CapturePreview, PointsOfInterestUndoTheGravityButNotTheTransform) {
    kvntest::TempHome home;
    // The 3264×2448 sensor appears upright as 2448 wide by 3264 tall.
    kvntest::ScopedSettings settings{{"CameraAccess", "authorized"}, {"CameraSensorSize", "3264x2448"}};
    auto session = device::CaptureSession::create();
    session->addInput(device::CaptureDeviceInput::create(device::CaptureDevice::defaultVideoDevice()));
    auto preview = CaptureVideoPreviewView::create(session, Rect::make(0, 0, 375, 579));
    // Aspect fill: the 2448x3264 portrait picture is 579 high and wider than the view.
    const double shownWidth = 579.0 * 2448 / 3264, left = (375 - shownWidth) / 2;
    const struct { VideoGravity gravity; Point p; double x, y; } cases[] = {
        {VideoGravity::ResizeAspectFill, {187.5, 289.5}, 0.5, 0.5},
        {VideoGravity::ResizeAspectFill, {0, 0}, 0, 1 - (0 - left) / shownWidth},
        {VideoGravity::ResizeAspectFill, {375, 579}, 1, 1 - (375 - left) / shownWidth},
        {VideoGravity::ResizeAspectFill, {100, 200}, 200 / 579.0, 1 - (100 - left) / shownWidth},
        {VideoGravity::Resize, {0, 0}, 0, 1},
        {VideoGravity::Resize, {375, 0}, 0, 0},
        {VideoGravity::ResizeAspect, {187.5, 289.5}, 0.5, 0.5},
    };
    for (const auto& c : cases) {
        preview->setVideoGravity(c.gravity);
        // Each case must give the same answer at zoom 1 and 2.5, so the view's transform does not
        // enter the conversion.
        for (double zoom : {1.0, 2.5}) {
            preview->setTransform(AffineTransform::scale(zoom, zoom));
            const auto poi = preview->captureDevicePointOfInterestForPoint(c.p);
            EXPECT_NEAR(poi.x, c.x, 1e-9) << c.p.x << "," << c.p.y << " zoom " << zoom;
            EXPECT_NEAR(poi.y, c.y, 1e-9) << c.p.x << "," << c.p.y << " zoom " << zoom;
        }
    }
}

TEST(PinchGesture, TwoFingersReportScaleVelocityAndTouches) {
    kvntest::VirtualClock clock;
    auto root = View::create(Rect::make(0, 0, 300, 300));
    auto target = View::create(Rect::make(50, 50, 200, 200));
    root->addSubview(target);
    std::vector<std::pair<GestureState, double>> seen;
    auto pinch = PinchGestureRecognizer::create([&](GestureRecognizer& r) {
        seen.emplace_back(r.state(), static_cast<PinchGestureRecognizer&>(r).scale());
    });
    target->addGestureRecognizer(pinch);

    // The spread goes from 50 to 100 in 4 steps: 62.5, 75, 87.5 and 100. That gives a Began, three
    // Changed and an Ended, with a first scale of 1.25.
    target->simulatePinch(Point{100, 100}, 50, 100, 4);
    ASSERT_EQ(seen.size(), 5u);   // began, three changes, ended
    EXPECT_EQ(seen.front().first, GestureState::Began);
    EXPECT_DOUBLE_EQ(seen.front().second, 62.5 / 50);
    EXPECT_EQ(seen[3].first, GestureState::Changed);
    EXPECT_EQ(seen.back().first, GestureState::Ended);
    EXPECT_DOUBLE_EQ(pinch->scale(), 2);
    // The last step adds 12.5/50 = 0.25 to the scale. At 0.05 seconds per step, the velocity is 5
    // per second.
    EXPECT_NEAR(pinch->velocity(), (100.0 - 87.5) / 50 / 0.05, 1e-4);
    EXPECT_EQ(pinch->state(), GestureState::Possible);   // ready for the next pinch
    // Touch 1 sits half the final spread right of the centre: 100 + 50 = 150 in the target's
    // coordinates.
    EXPECT_EQ(pinch->locationOfTouch(1, target.get()).x, 150);

    // Fingers over another view do not reach it.
    seen.clear();
    // Fingers at 20 ± 15 stay within 5 to 35, outside the target's 50 to 250 span, so its
    // recogniser gets no touches.
    root->simulatePinch(Point{20, 20}, 10, 30);
    EXPECT_TRUE(seen.empty());
}

}  // namespace image_picker_test
