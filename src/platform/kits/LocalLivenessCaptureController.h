#pragma once
// The liveness kit on this machine, over the device layer's front camera: a dark
// screen with the round live preview, the motion prompt ("请眨眼", "请张嘴", "请点头",
// "请摇头"), a countdown of the seconds left for the motion, "开始检测" and "返回".
//
// A run needs camera access, a front camera, the resource bundle and both model files
// and the setting "LivenessKitKey"; without them it fails at once. Each motion is
// "detected" after "LivenessMotionSeconds" (default 1.5 s), with the frame the camera
// then sees; a motion that would take longer than the seconds per motion fails. A
// spoken prompt (voice prompts on) is recorded as "Liveness.voicePrompt(text)".

#include "platform/kits/LivenessCaptureController.h"

#include <memory>
#include <vector>

namespace device {
class CaptureSession;
class StillImageOutput;
}

namespace fnd {
class Timer;
}

namespace ui {
class Button;
class CaptureVideoPreviewView;
class Label;
}

namespace kit {

class CallRecorder;

class LocalLivenessCaptureController : public LivenessCaptureController {
public:
    static constexpr double kDefaultMotionSeconds = 1.5;

    static std::shared_ptr<LocalLivenessCaptureController> create(std::shared_ptr<CallRecorder> recorder = nullptr);
    // The prompt shown and spoken for a motion kind.
    static std::string promptFor(int motionKind);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // --- what a person sees and touches (for tests) ---
    bool isRunning() const { return running_; }
    const std::shared_ptr<ui::Button>& startButton() const { return start_; }
    const std::shared_ptr<ui::Button>& backButton() const { return back_; }
    const std::shared_ptr<ui::Label>& promptLabel() const { return prompt_; }
    const std::shared_ptr<ui::Label>& countdownLabel() const { return countdown_; }
    const std::shared_ptr<ui::CaptureVideoPreviewView>& previewView() const { return preview_; }

    LocalLivenessCaptureController() = default;  // for make(); use create()

private:
    struct Captured {
        LivenessFrame frame;
        fnd::Bytes jpeg;
    };

    void startTapped();
    void backTapped();
    void beginMotion(std::size_t index);
    void tick();
    void capture(std::size_t index, unsigned run);
    void succeed();
    void fail(int errorType);
    void becomeIdle();
    int motionAt(std::size_t index) const;
    // Adds the front camera to the session once; false without access or a front camera.
    // With `mayAsk` an undetermined access is settled first (the phone's prompt).
    bool attachFrontCamera(bool mayAsk);
    // Why a run cannot start; 0 when it can.
    int startProblem();

    std::shared_ptr<CallRecorder> recorder_;
    std::shared_ptr<device::CaptureSession> session_;
    std::shared_ptr<device::StillImageOutput> output_;
    std::shared_ptr<ui::CaptureVideoPreviewView> preview_;
    std::shared_ptr<ui::Label> prompt_, countdown_;
    std::shared_ptr<ui::Button> start_, back_;
    std::shared_ptr<fnd::Timer> ticker_;

    bool running_ = false;
    unsigned run_ = 0;  // bumped by every start and stop, so late work of an old run is dropped
    std::size_t index_ = 0;
    double motionStart_ = 0;
    std::vector<Captured> captured_;
};

}  // namespace kit
