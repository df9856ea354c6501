// The liveness screen: the kit set up as the kit's contract says, the gates before any
// request (names, frames), the eight pictures, the addresses in reply order and the
// score report's body.

#include "realname/FaceRecognitionViewController.h"

#include "core/EBF.h"
#include "platform/crypto/Base64.h"
#include "platform/device/PictureCodec.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "realname/RealNameToast.h"
#include "support/ScriptedLivenessCapture.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kvn::FaceRecognitionViewController;
using kvn::LivenessImageSet;

// Tests the liveness screen and the picture set it derives from the kit's frames. LivenessImageSet
// is checked on its own: it refuses three frames and turns more into eight half-size base64
// pictures. Its halfSize decodes an EXIF-turned JPEG straight to half size. The fixture hosts the
// screen in a navigation stack on a real window, and the scripted liveness capture records how the
// kit is set up. Tests call the screen's delegate methods directly and advance the virtual clock
// so queued work, toasts and alerts run. livenessFrames makes count identical frames, each tagged
// with its index.
std::vector<kit::LivenessFrame> livenessFrames(std::size_t count, int w = 72, int h = 128) {
    std::vector<kit::LivenessFrame> frames;
    for (std::size_t i = 0; i < count; ++i)
        frames.push_back({ui::Image::filled(ui::Color::hex(0x336699), ui::Size{double(w), double(h)}, 1),
                          static_cast<int>(i), 1});
    return frames;
}

// With five 72x128 frames, every entry decodes to a 36x64 picture and is base64 text without line
// breaks. Entries 0 and 4 differ even though every frame is identical.
TEST(LivenessImageSetTest, EightHalfSizePicturesFromFourFrames) {
    EXPECT_FALSE(LivenessImageSet::build(livenessFrames(3)));
    const auto set = LivenessImageSet::build(livenessFrames(5));
    ASSERT_TRUE(set);
    for (const auto& text : set->images) {
        const auto bytes = crypto::base64Decode(text);
        ASSERT_TRUE(bytes);
        const auto picture = ui::Image::fromData(*bytes);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), 36);
        EXPECT_EQ(picture->pixelHeight(), 64);
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
    EXPECT_NE(set->images[0], set->images[4]);   // the watermark on img5-8
}

// A camera frame (a large JPEG turned by its EXIF tag) is decoded straight at half its
// size: no whole decoding, no re-encoding first, so nothing is lost on the way.
TEST(LivenessImageSetTest, ACameraFrameIsDecodedAtHalfItsSize) {
    // The gradient with an XOR pattern makes neighbouring pixels differ. A decode along any other
    // path would then change some rows.
    device::Bitmap shot{1024, 768, std::vector<uint32_t>(1024u * 768u)};
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
                0xFF000000u | static_cast<uint32_t>(x * 255 / 1023) << 16 | static_cast<uint32_t>((x ^ y) & 0xFF) << 8 |
                static_cast<uint32_t>(y * 255 / 767);
    device::ExifFacts facts;
    facts.orientation = 6;
    facts.pixelWidth = shot.width;
    facts.pixelHeight = shot.height;
    const auto jpeg = device::encodeJpeg(shot, 92, device::exifBlock(facts));
    ASSERT_TRUE(jpeg);
    const auto frame = ui::Image::fromData(*jpeg);
    ASSERT_TRUE(frame);
    // Orientation 6 turns the 1024x768 shot upright to 768 wide.
    ASSERT_EQ(frame->pixelWidth(), 768);   // upright

    // halfSize must leave the frame undecoded. Its output must match, row for row, a 512x384 JPEG
    // decode of the stored bytes turned by orientation 6 afterwards, which gives 384x512.
    const auto half = LivenessImageSet::halfSize(frame);
    ASSERT_TRUE(half);
    ASSERT_EQ(half->pixelWidth(), 384);
    ASSERT_EQ(half->pixelHeight(), 512);
    EXPECT_FALSE(frame->isDecoded());
    const auto stored = device::decodeJpeg(*jpeg, 512, 384);   // the same decoding, turned after
    ASSERT_TRUE(stored);
    const auto upright = device::orientBitmap(*stored, 6);
    ASSERT_EQ(upright.width, 384);
    ASSERT_EQ(upright.height, 512);
    int differing = 0;
    for (int y = 0; y < 512; ++y)
        differing += std::memcmp(upright.pixels.data() + y * 384, half->pixels() + y * 384, 384 * 4) != 0;
    EXPECT_EQ(differing, 0);
}

// SetUp silences the app log and shows a window with a navigation stack. TearDown removes alerts
// and restores the log so nothing carries into the next test.
class FaceRecognitionTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        fnd::AppLog::setSink([](const std::string&) {});
        window = ui::Window::create();
        root = ui::ViewController::create();
        navigation = ui::NavigationController::create(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::AlertView::removeAllVisibleAlerts();
        fnd::AppLog::setSink({});
    }
    // Pushes without animation, then advances the clock by zero so work queued by the push runs
    // before the test looks at the kit.
    std::shared_ptr<FaceRecognitionViewController> push(std::optional<std::string> name,
                                                        std::optional<std::string> number) {
        auto screen = FaceRecognitionViewController::create();
        screen->cerName = std::move(name);
        screen->cerNumber = std::move(number);
        navigation->pushViewController(screen, false);
        clock.advance(0);
        return screen;
    }
    kvntest::VirtualClock clock;
    kvntest::ScopedSettings settings;
    kvntest::ScriptedLivenessCapture scripted;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

// The kit is configured in a fixed call order: duration, delegate, output type, then voice prompt.
// The duration is 10 seconds, the sequence is 1, 3, 2, 4, and the kit's view sits inside the
// screen's view.
TEST_F(FaceRecognitionTest, TheKitIsSetUpAsItsContractSays) {
    auto screen = push("沙盒用户", "110101199001011234");
    ASSERT_EQ(scripted.kits().size(), 1u);
    auto& kit = *scripted.kits()[0];
    EXPECT_EQ(kit.setUpCalls(),
              (std::vector<std::string>{"initWithDuration", "setDelegate", "setOutputType", "setBVoicePrompt"}));
    EXPECT_EQ(kit.duration(), 10.0);
    EXPECT_EQ(kit.sequence(), (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(kit.outputType(), 1);
    EXPECT_EQ(kit.complexity(), 1);
    EXPECT_TRUE(kit.voicePrompt());
    EXPECT_TRUE(kit.view()->isDescendantOf(*screen->view()));
}

// No row may start a request, which shows as no progress HUD. A blank name, a number reading
// (null), or a missing name give the empty-field toast. Fewer than four frames or an empty blob
// give the failure alert. Each row then pops to the root and lets the clock run so the next push
// starts clean.
TEST_F(FaceRecognitionTest, GatesBeforeAnyRequest) {
    const struct { std::optional<std::string> name, number; std::size_t frames; fnd::Bytes blob; const char* toast; const char* alert; } cases[] = {
        {"  ", "110101199001011234", 4, {'K'}, "身份证号码或姓名不能为空", nullptr},
        {"沙盒用户", "(null)", 4, {'K'}, "身份证号码或姓名不能为空", nullptr},
        {std::nullopt, "1", 4, {'K'}, "身份证号码或姓名不能为空", nullptr},
        {"沙盒用户", "110101199001011234", 3, {'K'}, nullptr, "检测失败，请重新检测"},
        {"沙盒用户", "110101199001011234", 0, {'K'}, nullptr, "检测失败，请重新检测"},
        {"沙盒用户", "110101199001011234", 4, {}, nullptr, "检测失败，请重新检测"},
    };
    for (const auto& c : cases) {
        auto screen = push(c.name, c.number);
        screen->livenessDidSuccessfulGetData(c.blob, livenessFrames(c.frames));
        clock.advance(0.5);
        EXPECT_FALSE(screen->hud());
        const auto toasts = kvn::RealNameToast::visibleTexts();
        if (c.toast) {
            ASSERT_FALSE(toasts.empty());
            EXPECT_EQ(toasts.back(), c.toast);
        }
        if (c.alert) {
            ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
            EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->message(), c.alert);
            ui::AlertView::removeAllVisibleAlerts();
        }
        clock.advance(4);
        navigation->popToRootViewController(false);
        clock.advance(1);
    }
}

// A kit failure shows a single alert with an empty title. Cancelling pops the screen back to the
// root.
TEST_F(FaceRecognitionTest, CancelPopsAndFailureAlerts) {
    auto screen = push("沙盒用户", "110101199001011234");
    screen->livenessDidFailWithErrorType(3, 1, 0, {}, {});
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(ui::AlertView::visibleAlerts()[0]->title(), "");
    screen->livenessDidCancelWithDetectionType(1, 0);
    clock.advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// storeAddresses maps the eight reply addresses by position. The first four fill the nsy fields
// and the last four the plain ones, each group in the order Tt, Yt, Dt, Zy. imgPath joins all
// eight with commas. The report prints the float score with six decimals, so 0.71f gives 0.710000.
TEST_F(FaceRecognitionTest, AddressesInReplyOrderAndTheReportBody) {
    auto screen = push("沙盒用户", "110101199001011234");
    screen->storeAddresses({"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"});
    EXPECT_EQ(screen->nsyTtCertiHtUrl, "a1");
    EXPECT_EQ(screen->nsyZyCertiHtUrl, "a4");
    EXPECT_EQ(screen->ttCertiHtUrl, "a5");
    EXPECT_EQ(screen->zyCertiHtUrl, "a8");
    EXPECT_EQ(screen->imgPath, "a1,a2,a3,a4,a5,a6,a7,a8");
    screen->verify_score = 0.71f;
    // No login: the phone's "(null)".
    EXPECT_EQ(screen->reportBody(),
              R"x({"phone":"(null)","userId":"(null)","score":"0.710000","ttCertiHtUrl":"a5","nsyTtCertiHtUrl":"a1",)x"
              R"x("zyCertiHtUrl":"a8","nsyZyCertiHtUrl":"a4","ytCertiHtUrl":"a6","nsyYtCertiHtUrl":"a2",)x"
              R"x("dtCertiHtUrl":"a7","nsyDtCertiHtUrl":"a3"})x");
}

}  // namespace
