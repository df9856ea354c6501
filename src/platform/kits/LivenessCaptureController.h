#pragma once
// The face-liveness kit: a capture screen that shows the front camera, asks for a
// series of face motions and hands back a signed result blob (LivenessBlob.h) with one
// frame per motion. Set up in this order:
//
//     auto kit = kit::LivenessCaptureController::initWithDuration(10, bundle, track, liveness);
//     kit->setDelegate(weakSelf, fnd::dispatch::main, {1, 3, 2, 4});
//     kit->setOutputType(1, 1);
//     kit->setBVoicePrompt(true);
//
// A run starts when the user taps the start control; every callback arrives through the
// callback queue given with the delegate. After success, failure or cancel the screen
// is idle again (start control shown) and stays until its owner removes it.
//
// initWithDuration makes a LocalLivenessCaptureController unless a test installs
// another maker (setMaker).

#include "platform/foundation/Bytes.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace kit {

// The motions: 1 blink, 2 nod, 3 open mouth, 4 shake head.
enum LivenessMotion : int { LivenessMotionBlink = 1, LivenessMotionNod = 2, LivenessMotionOpenMouth = 3, LivenessMotionShakeHead = 4 };

// Why a run failed.
enum LivenessErrorType : int {
    LivenessErrorCameraUnavailable = 1,  // no camera access or no front camera
    LivenessErrorResources = 2,          // the bundle or a model file is missing
    LivenessErrorTimeout = 3,            // a motion took longer than the seconds per motion
    LivenessErrorCapture = 4,            // the camera gave no frame
};

struct LivenessFrame {
    std::shared_ptr<ui::Image> image;
    int motionIndex = 0;
    int motionKind = 0;
};

class LivenessCaptureDelegate {
public:
    virtual ~LivenessCaptureDelegate() = default;
    virtual void livenessDidSuccessfulGetData(const fnd::Bytes& blob, const std::vector<LivenessFrame>& frames) = 0;
    virtual void livenessDidFailWithErrorType(int errorType, int motionKind, int motionIndex, const fnd::Bytes& blob,
                                              const std::vector<LivenessFrame>& frames) = 0;
    virtual void livenessDidCancelWithDetectionType(int motionKind, int motionIndex) = 0;
    virtual void livenessTimeDidPast(double /*elapsed*/, double /*perMotion*/) {}
    virtual void livenessDidStartDetectionWithDetectionType(int /*motionKind*/, int /*motionIndex*/) {}
};

class LivenessCaptureController : public ui::ViewController {
public:
    // Runs a block on the queue the callbacks are delivered on.
    using CallbackQueue = std::function<void(std::function<void()>)>;
    using Maker = std::function<std::shared_ptr<LivenessCaptureController>()>;

    // `duration`: seconds per motion; the resource bundle's path and the paths of the
    // tracking and liveness models.
    static std::shared_ptr<LivenessCaptureController> initWithDuration(double duration, std::string bundlePath,
                                                                       std::string trackModelPath,
                                                                       std::string livenessModelPath);
    // Replaces the maker initWithDuration uses; an empty one goes back to the local kit.
    static void setMaker(Maker maker);

    void setDelegate(std::weak_ptr<LivenessCaptureDelegate> delegate, CallbackQueue queue, std::vector<int> sequence);
    void setOutputType(int outputType, int complexity);
    void setBVoicePrompt(bool on);

    // What the kit was given, in the order of the set-up calls ("initWithDuration",
    // "setDelegate", "setOutputType", "setBVoicePrompt").
    const std::vector<std::string>& setUpCalls() const { return setUpCalls_; }
    double duration() const { return duration_; }
    const std::string& bundlePath() const { return bundlePath_; }
    const std::string& trackModelPath() const { return trackModelPath_; }
    const std::string& livenessModelPath() const { return livenessModelPath_; }
    const std::vector<int>& sequence() const { return sequence_; }
    int outputType() const { return outputType_; }
    int complexity() const { return complexity_; }
    bool voicePrompt() const { return voicePrompt_; }

protected:
    std::shared_ptr<LivenessCaptureDelegate> delegate() const { return delegate_.lock(); }
    // Runs `call` with the delegate on the callback queue (the main loop when none was given).
    void deliver(std::function<void(LivenessCaptureDelegate&)> call) const;

private:
    std::vector<std::string> setUpCalls_;
    double duration_ = 10;
    std::string bundlePath_, trackModelPath_, livenessModelPath_;
    std::weak_ptr<LivenessCaptureDelegate> delegate_;
    CallbackQueue queue_;
    std::vector<int> sequence_;
    int outputType_ = 0;
    int complexity_ = 0;
    bool voicePrompt_ = false;
};

}  // namespace kit
