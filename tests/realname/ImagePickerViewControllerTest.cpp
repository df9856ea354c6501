// The ID screens' picker over the platform picker: the style picks the source, the
// editing step is always on, the delegate gets the cropped picture once, later on the
// main loop; and the saved copies in Documents.

#include "realname/ImagePickerViewController.h"

#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/PickerScript.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/TestUtil.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using kvn::ImagePickerViewController;

// Tests the ID screens' picker and its file helpers. The fixture seeds the simulated camera and
// photo library with PNG scenes in the temporary home, presents the picker from the window's root,
// and collects what the delegate receives. Picks are driven through the picker's buttons or
// PickerScript, and the virtual clock is advanced so the deferred delegate call runs. The
// sandbox-file tests save and load pictures in Documents by name, including refused names and a
// failing write. writeScene writes a solid w-by-h PNG atomically and returns its path.
std::string writeScene(const std::filesystem::path& path, int w, int h) {
    device::Bitmap b{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h, 0xFF3366CCu)};
    const fnd::Bytes png = *device::encodePng(b);
    fnd::AppPaths::writeFileAtomically(path, std::string(png.begin(), png.end()));
    return path.string();
}

// Keeps every picture handed over so the tests can count deliveries as well as check sizes.
struct ChosenPictures : kvn::RVDImagePickerVCDelegate {
    std::vector<std::shared_ptr<ui::Image>> images;
    void imageChooseFinish(const std::shared_ptr<ui::Image>& image) override { images.push_back(image); }
};

class RealNamePickerTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        // The camera uses a 640x480 sensor at orientation 1, and both permissions are authorized.
        // The album seed is 400x300.
        settings.set("CameraShots", fnd::Json::array({writeScene(home() / "scene.png", 300, 400)}));
        settings.set("CameraSensorSize", "640x480");
        settings.set("CameraAccess", "authorized");
        settings.set("PhotoLibraryAccess", "authorized");
        settings.set("DeviceOrientation", 1);
        settings.set("PhotoLibrarySeed", fnd::Json::array({writeScene(home() / "seed.png", 400, 300)}));
        window = ui::Window::create();
        presenter = ui::ViewController::create();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        chosen = std::make_shared<ChosenPictures>();
    }

    std::shared_ptr<ImagePickerViewController> open(int style) {
        auto picker = ImagePickerViewController::initWithImagePickerStyle(style);
        picker->pickDelegate = chosen;
        presenter->presentViewController(picker, false);
        clock.advance(0);
        return picker;
    }

    kvntest::VirtualClock clock;
    kvntest::ScopedSettings settings;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> presenter;
    std::shared_ptr<ChosenPictures> chosen;
};

// Only style 0 opens the camera; 1, 2 and -1 open the album. Every style keeps editing on and the
// same background.
TEST_F(RealNamePickerTest, StyleChoosesTheSource) {
    const struct { int style; ui::ImagePickerController::Stage stage; } cases[] = {
        {0, ui::ImagePickerController::Stage::Camera},
        {1, ui::ImagePickerController::Stage::Album},
        {2, ui::ImagePickerController::Stage::Album},
        {-1, ui::ImagePickerController::Stage::Album},
    };
    for (const auto& c : cases) {
        auto picker = open(c.style);
        EXPECT_EQ(picker->stage(), c.stage) << c.style;
        EXPECT_TRUE(picker->allowsEditing()) << c.style;
        const auto bg = picker->view()->backgroundColor();
        EXPECT_DOUBLE_EQ(bg.r, 0.875);
        presenter->dismissViewController(false);
        clock.advance(1);
    }
}

// Delivery never happens inside the tap. A second tap before the clock runs still yields one
// picture. The 640x480 sensor shot stands upright as 480x640, so its centred square is 480x480.
TEST_F(RealNamePickerTest, DelegateGetsTheCroppedPictureOnceOnALaterTurn) {
    auto picker = open(0);
    picker->shutterButton()->simulateTap();
    ASSERT_TRUE(clock.runUntil([&] { return picker->stage() == ui::ImagePickerController::Stage::Review; }));
    picker->rightButton()->simulateTap();
    EXPECT_TRUE(chosen->images.empty()) << "not inside the tap";
    picker->rightButton()->simulateTap();
    clock.advance(1);
    ASSERT_EQ(chosen->images.size(), 1u);
    ASSERT_TRUE(chosen->images[0]);
    EXPECT_EQ(chosen->images[0]->pixelWidth(), 480) << "the centred square of the upright 480x640 shot";
    EXPECT_EQ(chosen->images[0]->pixelHeight(), 480);
    EXPECT_FALSE(presenter->presentedViewController()) << "the picker dismissed itself";
}

// The 400x300 seed cropped to its centred square gives width 300. A cancelled second picker adds
// nothing and still dismisses.
TEST_F(RealNamePickerTest, AlbumPickAndCancel) {
    auto picker = open(1);
    ASSERT_TRUE(kvntest::PickerScript::chooseFromAlbum(*picker, 0));
    clock.advance(1);
    ASSERT_EQ(chosen->images.size(), 1u);
    EXPECT_EQ(chosen->images[0]->pixelWidth(), 300);

    auto second = open(1);
    kvntest::PickerScript::cancel(*second);
    clock.advance(1);
    EXPECT_EQ(chosen->images.size(), 1u) << "cancelling hands nothing over";
    EXPECT_FALSE(presenter->presentedViewController());
}

// After the test drops its reference to the delegate, the pick still completes and the picker
// still dismisses.
TEST_F(RealNamePickerTest, GoneDelegateIsNotCalled) {
    auto picker = open(1);
    chosen.reset();
    ASSERT_TRUE(kvntest::PickerScript::chooseFromAlbum(*picker, 0));
    clock.advance(1);
    EXPECT_FALSE(presenter->presentedViewController());
}

class SandboxFilesTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override { fnd::AppLog::setSink([](const std::string&) {}); }
    void TearDown() override { fnd::AppLog::setSink({}); }
};

// Two saves under one name leave a single file at Documents/name with mode 0600, holding the
// second picture. Each save reports true once. Loading an unsaved name gives nothing.
TEST_F(SandboxFilesTest, SaveReplacesAndLoadReadsBack) {
    const auto red = ui::Image::filled(ui::Color::rgba(1, 0, 0, 1), {64, 48}, 1);
    const auto blue = ui::Image::filled(ui::Color::rgba(0, 0, 1, 1), {32, 32}, 1);
    int calls = 0;
    ImagePickerViewController::saveImageToSandbox(red, "jvrImage", [&](bool ok) { calls += ok; });
    ImagePickerViewController::saveImageToSandbox(blue, "jvrImage", [&](bool ok) { calls += ok; });
    EXPECT_EQ(calls, 2);
    const auto path = ImagePickerViewController::filePath("jvrImage");
    EXPECT_EQ(path, fnd::AppPaths::documents() / "jvrImage");
    EXPECT_EQ(kvntest::modeOf(path), 0600);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fnd::AppPaths::documents())) ++files;
    EXPECT_EQ(files, 1u) << "the second picture replaced the first";
    const auto loaded = ImagePickerViewController::loadImageFromSandbox("jvrImage");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pixelWidth(), 32);
    EXPECT_GT(loaded->colorAt(16, 16).b, 0.8);
    EXPECT_FALSE(ImagePickerViewController::loadImageFromSandbox("hmjhImage"));
}

// Refused: empty names, names with a slash or '..', a null picture, and a write where Documents is
// a plain file. None of these calls the completion, and no file lands in home.
TEST_F(SandboxFilesTest, RefusedNamesAndFailedWritesCallNothing) {
    const auto picture = ui::Image::filled(ui::Color::rgba(1, 0, 0, 1), {8, 8}, 1);
    int calls = 0;
    for (const std::string name : {"", "../jvrImage", "a/b", "..", "x..y"}) {
        ImagePickerViewController::saveImageToSandbox(picture, name, [&](bool) { ++calls; });
        EXPECT_FALSE(ImagePickerViewController::loadImageFromSandbox(name)) << name;
    }
    ImagePickerViewController::saveImageToSandbox(nullptr, "jvrImage", [&](bool) { ++calls; });
    // Documents is a file: the write fails.
    std::filesystem::remove_all(fnd::AppPaths::documents());
    fnd::AppPaths::writeFileAtomically(fnd::AppPaths::home() / "Documents", "not a folder");
    ImagePickerViewController::saveImageToSandbox(picture, "jvrImage", [&](bool) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(std::filesystem::exists(fnd::AppPaths::home() / "jvrImage"));
}

// Bytes that do not decode as a picture load as nothing.
TEST_F(SandboxFilesTest, BrokenSavedFileLoadsAsNothing) {
    fnd::AppPaths::writeFileAtomically(ImagePickerViewController::filePath("jvrImage"), "\xFF\xD8\xFF truncated");
    EXPECT_FALSE(ImagePickerViewController::loadImageFromSandbox("jvrImage"));
}

}  // namespace
