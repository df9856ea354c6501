// The face-liveness kit: the set-up contract and the callback queue (with the scripted
// double the screens' tests use), and the local kit on the device layer's front camera
// driven as a person would: start, the four motions with prompts and countdown, the
// signed blob, failures without camera or resources, a motion too slow, "返回".

#include "platform/kits/LocalLivenessCaptureController.h"

#include "KitFixture.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/LivenessBlob.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "support/ScopedSettings.h"
#include "support/ScriptedLivenessCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kit::LivenessCaptureController;

// Each callback is recorded as one text event, so a test can compare the whole order of calls with
// a single vector. Success also keeps the blob and frames for later checks, and failure keeps its
// type.
struct LivenessOutcomes : kit::LivenessCaptureDelegate {
    std::vector<std::string> events;
    fnd::Bytes blob;
    std::vector<kit::LivenessFrame> frames;
    int errorType = 0;
    void livenessDidSuccessfulGetData(const fnd::Bytes& b, const std::vector<kit::LivenessFrame>& f) override {
        events.push_back("success");
        blob = b;
        frames = f;
    }
    void livenessDidFailWithErrorType(int type, int kind, int index, const fnd::Bytes&,
                                      const std::vector<kit::LivenessFrame>&) override {
        // The event reads "fail type kind index". For example, "fail 3 1 0" is error type 3 on
        // motion kind 1, which is the first motion at index 0.
        events.push_back("fail " + std::to_string(type) + " " + std::to_string(kind) + " " + std::to_string(index));
        errorType = type;
    }
    void livenessDidCancelWithDetectionType(int kind, int index) override {
        events.push_back("cancel " + std::to_string(kind) + " " + std::to_string(index));
    }
    void livenessDidStartDetectionWithDetectionType(int kind, int index) override {
        events.push_back("start " + std::to_string(kind) + " " + std::to_string(index));
    }
};

// A resource the bundle lacks gives an empty string, because value_or falls back to an empty path.
std::string resource(const std::string& name, const std::string& ext) {
    return fnd::Bundle::pathForResource(name, ext).value_or(std::filesystem::path()).string();
}

std::string bundlePath() {
    return (fnd::Bundle::resourceRoot() / "liveness" / "LivenessKit.bundle").string();
}

// Set-up always runs in one order: init with a 10-second duration, delegate with its queue and
// motion sequence, output type, then voice prompt. The contract test checks this exact order.
std::shared_ptr<LivenessCaptureController> makeKit(const std::shared_ptr<LivenessOutcomes>& outcomes,
                                                   LivenessCaptureController::CallbackQueue queue,
                                                   std::string bundle = bundlePath()) {
    auto kit = LivenessCaptureController::initWithDuration(10.0, std::move(bundle), resource("track", "model"),
                                                           resource("liveness", "model"));
    // The motions run in the order 1, 3, 2, 4. The local run expects the prompts 请眨眼, 请张嘴, 请点头,
    // 请摇头 in that order.
    kit->setDelegate(outcomes, std::move(queue), {1, 3, 2, 4});
    kit->setOutputType(1, 1);
    kit->setBVoicePrompt(true);
    return kit;
}

class LivenessKitContractTest : public kvntest::KitTest {};

// While ScriptedLivenessCapture exists, initWithDuration hands back its double. That lets the test
// compare the returned kit by pointer and read back what set-up recorded.
TEST_F(LivenessKitContractTest, SetUpOrderAndCallbackQueue) {
    kvntest::ScriptedLivenessCapture scripted;
    auto outcomes = std::make_shared<LivenessOutcomes>();
    std::vector<std::function<void()>> queued;
    // The queue only stores each block, so the test decides when a callback actually reaches the
    // delegate.
    auto kit = makeKit(outcomes, [&](std::function<void()> block) { queued.push_back(std::move(block)); });
    ASSERT_EQ(scripted.kits().size(), 1u);
    EXPECT_EQ(kit, scripted.kits()[0]);
    EXPECT_EQ(kit->setUpCalls(),
              (std::vector<std::string>{"initWithDuration", "setDelegate", "setOutputType", "setBVoicePrompt"}));
    EXPECT_EQ(kit->duration(), 10.0);
    EXPECT_EQ(kit->sequence(), (std::vector<int>{1, 3, 2, 4}));
    EXPECT_TRUE(kit->voicePrompt());

    // succeed(4) produces four frames. Nothing reaches the delegate until the queued block runs.
    scripted.kits()[0]->succeed(4);
    EXPECT_TRUE(outcomes->events.empty()) << "delivered through the queue only";
    ASSERT_EQ(queued.size(), 1u);
    queued[0]();
    ASSERT_EQ(outcomes->events, std::vector<std::string>{"success"});
    ASSERT_EQ(outcomes->frames.size(), 4u);
    // Frame 1 carries kind 3, the second entry of the sequence given in makeKit.
    EXPECT_EQ(outcomes->frames[1].motionKind, 3);
    EXPECT_TRUE(outcomes->frames[3].image);
}

// The front camera sees the configured face scenes.
class LocalLivenessKitTest : public kvntest::KitTest {
protected:
    // The camera is authorized, and each motion takes 1.5 seconds, well inside the 10-second
    // duration from makeKit. With those settings a normal run completes.
    void SetUp() override {
        // Log output is dropped for the test. TearDown restores it by setting an empty sink.
        fnd::AppLog::setSink([](const std::string&) {});
        settings.set("CameraSensorSize", "320x240");
        settings.set("CameraAccess", "authorized");
        settings.set("LivenessMotionSeconds", 1.5);
        window = ui::Window::create();
        outcomes = std::make_shared<LivenessOutcomes>();
    }
    void TearDown() override { fnd::AppLog::setSink({}); }

    // The maker is installed only around makeKit, so this one creation builds a local controller
    // on the fixture's recorder. Clearing it afterwards leaves later creations untouched.
    // dynamic_pointer_cast gives null if the maker was not used.
    std::shared_ptr<kit::LocalLivenessCaptureController> show(std::string bundle = bundlePath()) {
        kit::LivenessCaptureController::setMaker(
            [this] { return std::shared_ptr<LivenessCaptureController>(kit::LocalLivenessCaptureController::create(recorder)); });
        auto made = std::dynamic_pointer_cast<kit::LocalLivenessCaptureController>(
            makeKit(outcomes, fnd::dispatch::main, std::move(bundle)));
        kit::LivenessCaptureController::setMaker({});
        // The kit becomes the window's root so its buttons and labels exist on screen. advance(0)
        // runs pending main-queue work before any tap.
        window->setRootViewController(made);
        window->makeKeyAndVisible();
        advance(0);
        return made;
    }

    // Writes a PNG of the window into "screens" under the working directory. The expectation fails
    // if rendering fails.
    void screenshot(const std::string& name) {
        const auto dir = std::filesystem::current_path() / "screens";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(ui::renderToFile(*window, (dir / (name + ".png")).string()));
    }

    kvntest::ScopedSettings settings;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<LivenessOutcomes> outcomes;
};

TEST_F(LocalLivenessKitTest, RunAsksForEachMotionAndHandsOverSignedFrames) {
    auto kit = show();
    EXPECT_FALSE(kit->isRunning());
    EXPECT_FALSE(kit->startButton()->isHidden());
    EXPECT_EQ(kit->startButton()->currentTitle(), "开始检测");
    EXPECT_EQ(kit->backButton()->currentTitle(), "返回");
    screenshot("liveness_idle");

    kit->startButton()->simulateTap();
    advance(0);
    EXPECT_TRUE(kit->isRunning());
    EXPECT_TRUE(kit->startButton()->isHidden());
    EXPECT_EQ(kit->promptLabel()->text(), "请眨眼");
    // The countdown starts from the 10-second duration passed in makeKit.
    EXPECT_EQ(kit->countdownLabel()->text(), "10");
    screenshot("liveness_running");

    // The countdown ticks on while a frame is taken on the capture worker, so the
    // virtual time allowed is generous: it bounds real waiting, not the run.
    ASSERT_TRUE(kvntest::VirtualClock::runUntil(
        [&] { return !outcomes->events.empty() && !outcomes->events.back().starts_with("start"); }, 600))
        << "the check's end";
    // Each motion reports its kind and index as it starts, following the sequence 1, 3, 2, 4.
    // Success comes after the fourth motion.
    EXPECT_EQ(outcomes->events, (std::vector<std::string>{"start 1 0", "start 3 1", "start 2 2", "start 4 3", "success"}));
    std::vector<std::string> prompts;
    // The first argument of each recorded "Liveness" call is the prompt text shown for that
    // motion.
    for (const auto& call : recorder->calls("Liveness")) prompts.push_back(call.args[0].get<std::string>());
    EXPECT_EQ(prompts, (std::vector<std::string>{"请眨眼", "请张嘴", "请点头", "请摇头"}));

    ASSERT_EQ(outcomes->frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(outcomes->frames[i].motionIndex, i);
        ASSERT_TRUE(outcomes->frames[i].image);
    }
    // Frame 2 carries kind 2, the third entry of the sequence.
    EXPECT_EQ(outcomes->frames[2].motionKind, 2);
    // The blob is read with the "LivenessKitKey" setting. ASSERT_TRUE requires that it opens with
    // that key.
    const auto blob = kit::LivenessBlob::read(outcomes->blob, fnd::Settings::shared().string("LivenessKitKey"));
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->sequence, (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(blob->outputType, 1);
    ASSERT_EQ(blob->frames.size(), 4u);
    EXPECT_TRUE(ui::Image::fromData(blob->frames[0].jpeg));

    // After success the kit returns to idle with the start button shown again. A second tap must
    // therefore run a full check that also ends in success.
    EXPECT_FALSE(kit->isRunning()) << "idle again";
    EXPECT_FALSE(kit->startButton()->isHidden());
    outcomes->events.clear();
    kit->startButton()->simulateTap();
    ASSERT_TRUE(kvntest::VirtualClock::runUntil([&] { return !outcomes->events.empty() && outcomes->events.back() == "success"; }, 600))
        << "a second run";
}

// Each failure comes at start, before any motion, so kind is 1 and index is 0. Type 1 means the
// camera was denied. Type 2 covers both a bundle path that does not exist and an empty key.
TEST_F(LocalLivenessKitTest, StartFailsWithoutCameraOrResources) {
    settings.set("CameraAccess", "denied");
    auto kit = show();
    kit->startButton()->simulateTap();
    advance(0);
    EXPECT_EQ(outcomes->events, std::vector<std::string>{"fail 1 1 0"});
    EXPECT_FALSE(kit->isRunning());

    settings.set("CameraAccess", "authorized");
    outcomes->events.clear();
    kit = show((home() / "missing.bundle").string());
    kit->startButton()->simulateTap();
    advance(0);
    EXPECT_EQ(outcomes->events, std::vector<std::string>{"fail 2 1 0"});

    settings.set("LivenessKitKey", "");
    outcomes->events.clear();
    kit = show();
    kit->startButton()->simulateTap();
    advance(0);
    EXPECT_EQ(outcomes->events, std::vector<std::string>{"fail 2 1 0"});
}

// With 12 seconds per motion, the first motion cannot finish within the 10-second countdown. At
// 9.5 seconds the label shows "1", and one second later the run fails with type 3.
TEST_F(LocalLivenessKitTest, SlowMotionFailsAfterTheSecondsPerMotion) {
    settings.set("LivenessMotionSeconds", 12);
    auto kit = show();
    kit->startButton()->simulateTap();
    advance(9.5);
    EXPECT_EQ(outcomes->events, std::vector<std::string>{"start 1 0"});
    EXPECT_EQ(kit->countdownLabel()->text(), "1");
    advance(1);
    EXPECT_EQ(outcomes->events.back(), "fail 3 1 0");
    EXPECT_FALSE(kit->isRunning());
}

// Back is tapped one second in, while the first motion is still pending. The cancel reports kind 1
// at index 0.
TEST_F(LocalLivenessKitTest, BackCancelsTheRunAndLateFramesAreDropped) {
    auto kit = show();
    kit->startButton()->simulateTap();
    advance(1);   // before the first motion is seen
    kit->backButton()->simulateTap();
    advance(0);
    EXPECT_EQ(outcomes->events.back(), "cancel 1 0");
    EXPECT_FALSE(kit->isRunning());
    // runUntil returns false when its condition stays false for the 5 virtual seconds. That shows
    // that no frame finished after the cancel produces another callback.
    EXPECT_FALSE(kvntest::VirtualClock::runUntil([&] { return outcomes->events.back() != "cancel 1 0"; }, 5))
        << "nothing after the cancel";
    EXPECT_EQ(outcomes->events.back(), "cancel 1 0") << "nothing after the cancel";
}

}  // namespace
