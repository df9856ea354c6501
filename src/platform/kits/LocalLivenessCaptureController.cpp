/*
 * Runs a scripted liveness check on the front camera. viewDidLoad builds the title, the back and
 * start buttons, a round camera preview, and labels for the prompt and countdown. startTapped
 * checks the resources and camera access, then walks through the motion sequence. For each motion
 * the controller shows a prompt, tells the delegates, and after the "LivenessMotionSeconds"
 * setting takes one still picture; each picture moves on to the next motion, and after the last
 * one succeed() writes a LivenessBlob using the key setting and hands it to the delegates. A
 * one-second timer drives the countdown, and run_ numbers the runs so that late blocks from an
 * ended run do nothing.
 */
#include "platform/kits/LocalLivenessCaptureController.h"

#include "platform/device/Authorization.h"
#include "platform/device/CaptureSession.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/CallRecorder.h"
#include "platform/kits/LivenessBlob.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cmath>
#include <filesystem>

namespace kit {

namespace {

constexpr double kPreviewSide = 260;
constexpr double kPreviewTop = 110;
constexpr double kTick = 1;

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool isFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The value must be a finite number of at least 0. A missing setting falls back to
// kDefaultMotionSeconds silently; any other bad value is logged first.
double motionSeconds() {
    const auto value = fnd::Settings::shared().value("LivenessMotionSeconds");
    if (value && value->is_number() && value->get<double>() >= 0 && std::isfinite(value->get<double>()))
        return value->get<double>();
    if (value) fnd::AppLog::log("LivenessMotionSeconds is not a number of seconds; 1.5 is used");
    return LocalLivenessCaptureController::kDefaultMotionSeconds;
}

}  // namespace

std::shared_ptr<LocalLivenessCaptureController> LocalLivenessCaptureController::create(
    std::shared_ptr<CallRecorder> recorder) {
    // The controller comes from ViewController::make, so it is owned by a shared_ptr, which the
    // later shared_from_this calls need. A null recorder falls back to the shared one.
    auto kit = ViewController::make<LocalLivenessCaptureController>();
    kit->recorder_ = recorder ? std::move(recorder) : CallRecorder::shared();
    return kit;
}

// Any other kind gets the default prompt, including the 0 that motionAt returns past the end of
// the sequence.
std::string LocalLivenessCaptureController::promptFor(int motionKind) {
    switch (motionKind) {
    case LivenessMotionBlink: return "请眨眼";
    case LivenessMotionNod: return "请点头";
    case LivenessMotionOpenMouth: return "请张嘴";
    case LivenessMotionShakeHead: return "请摇头";
    default: return "请正对屏幕";
    }
}

void LocalLivenessCaptureController::viewDidLoad() {
    LivenessCaptureController::viewDidLoad();
    auto root = view();
    const ui::Rect b = root->bounds();
    root->setBackgroundColor(ui::Color::hex(0x1B1B1B));
    // Button targets and timers hold only a weak pointer, so they never keep the controller alive.
    const auto weak = std::weak_ptr<LocalLivenessCaptureController>(
        std::static_pointer_cast<LocalLivenessCaptureController>(shared_from_this()));

    auto title = ui::Label::create(ui::Rect::make(80, 20, b.width() - 160, 44));
    title->setText("活体检测");
    title->setTextColor(ui::Color::white());
    title->setFont(ui::Font::boldSystem(17));
    title->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(title);

    back_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(8, 24, 60, 36));
    back_->setTitle("返回");
    back_->setTitleColor(ui::Color::white());
    back_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->backTapped();
    }, ui::ControlEventTouchUpInside);
    root->addSubview(back_);

    // The front camera, shown in a round window.
    session_ = device::CaptureSession::create();
    output_ = device::StillImageOutput::create();
    // The preview is centred horizontally. Example: with a width of 375, x is (375 - 260) / 2 =
    // 57.5. A corner radius of half the side makes it a circle.
    preview_ = ui::CaptureVideoPreviewView::create(
        session_, ui::Rect::make((b.width() - kPreviewSide) / 2, kPreviewTop, kPreviewSide, kPreviewSide));
    preview_->setVideoGravity(ui::VideoGravity::ResizeAspectFill);
    preview_->setCornerRadius(kPreviewSide / 2);
    preview_->setClipsToBounds(true);
    preview_->setBorderWidth(3);
    preview_->setBorderColor(ui::Color::white(0.9));
    root->addSubview(preview_);

    prompt_ = ui::Label::create(ui::Rect::make(20, kPreviewTop + kPreviewSide + 30, b.width() - 40, 30));
    prompt_->setTextColor(ui::Color::white());
    prompt_->setFont(ui::Font::system(20));
    prompt_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(prompt_);

    countdown_ = ui::Label::create(ui::Rect::make(20, kPreviewTop + kPreviewSide + 70, b.width() - 40, 44));
    countdown_->setTextColor(ui::Color::hex(0xFFC849));
    countdown_->setFont(ui::Font::boldSystem(36));
    countdown_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(countdown_);

    start_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(40, b.height() - 110, b.width() - 80, 46));
    start_->setTitle("开始检测");
    start_->setTitleColor(ui::Color::white());
    start_->setBackgroundColor(ui::Color::hex(0xF64141));
    start_->setCornerRadius(23);
    start_->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->startTapped();
    }, ui::ControlEventTouchUpInside);
    root->addSubview(start_);
    // This runs after the labels and the start button exist, so becomeIdle sets the idle prompt
    // and shows the start button.
    becomeIdle();
}

void LocalLivenessCaptureController::viewWillAppear(bool animated) {
    LivenessCaptureController::viewWillAppear(animated);
    // The live picture shows from the start when the camera may be used; without
    // access the preview stays dark until a run is tried.
    if (session_ && attachFrontCamera(false)) session_->startRunning();
}

void LocalLivenessCaptureController::viewDidDisappear(bool animated) {
    LivenessCaptureController::viewDidDisappear(animated);
    // Only the camera is stopped; a run in progress keeps its timer and pending blocks.
    if (session_) session_->stopRunning();
}

int LocalLivenessCaptureController::motionAt(std::size_t index) const {
    // An index past the end of the sequence gives 0.
    return index < sequence().size() ? sequence()[index] : 0;
}

bool LocalLivenessCaptureController::attachFrontCamera(bool mayAsk) {
    const auto status = device::CaptureDevice::authorizationStatus();
    // The check passes only when access is Authorized, or when mayAsk is true and the status is
    // NotDetermined.
    if (status != device::AuthorizationStatus::Authorized &&
        !(mayAsk && status == device::AuthorizationStatus::NotDetermined))
        return false;
    // The input and output are added once and reused on later calls. If several front cameras are
    // listed, the last one is used.
    if (session_->inputs().empty()) {
        std::shared_ptr<device::CaptureDevice> front;
        for (const auto& device : device::CaptureDevice::videoDevices())
            if (device->position() == device::CapturePosition::Front) front = device;
        device::CaptureError error;
        auto input = front ? device::CaptureDeviceInput::create(front, &error) : nullptr;
        if (!input || !session_->canAddInput(input)) return false;
        session_->addInput(input);
        if (session_->canAddOutput(output_)) session_->addOutput(output_);
    }
    // The result is true only when the still output has a video connection.
    return output_->connectionWithVideo() != nullptr;
}

int LocalLivenessCaptureController::startProblem() {
    // Resources are checked before the camera, so a missing model or key is reported as
    // LivenessErrorResources even without camera access.
    if (!isFolder(bundlePath()) || !isFile(trackModelPath()) || !isFile(livenessModelPath()) ||
        fnd::Settings::shared().string(LivenessBlob::kKeySetting).empty())
        return LivenessErrorResources;
    if (!attachFrontCamera(true)) return LivenessErrorCameraUnavailable;
    return 0;
}

void LocalLivenessCaptureController::startTapped() {
    if (running_) return;
    if (const int problem = startProblem()) {
        fnd::AppLog::log("Liveness: the run cannot start (" + std::to_string(problem) + ")");
        // run_ is bumped even when the run cannot start, so blocks still pending from an earlier
        // run stop matching it.
        ++run_;
        fail(problem);
        return;
    }
    running_ = true;
    ++run_;
    captured_.clear();
    start_->setHidden(true);
    session_->startRunning();
    const auto weak = std::weak_ptr<LocalLivenessCaptureController>(
        std::static_pointer_cast<LocalLivenessCaptureController>(shared_from_this()));
    ticker_ = fnd::Timer::scheduled(kTick, true, [weak](fnd::Timer&) {
        if (auto self = weak.lock()) self->tick();
    });
    // The ticker starts before the first motion, and the first countdown refresh comes one kTick
    // later.
    beginMotion(0);
}

void LocalLivenessCaptureController::beginMotion(std::size_t index) {
    index_ = index;
    // With an empty sequence, the run succeeds at once with no frames.
    if (index >= sequence().size()) {
        succeed();
        return;
    }
    const int kind = motionAt(index);
    const std::string prompt = promptFor(kind);
    prompt_->setText(prompt);
    motionStart_ = fnd::Clock::now();
    // The countdown shows the duration rounded up. Example: 4.2 s shows "5".
    countdown_->setText(std::to_string(static_cast<long long>(std::ceil(duration()))));
    if (voicePrompt()) recorder_->record("Liveness", "voicePrompt", fnd::Json::array({prompt}));
    deliver([kind, index](LivenessCaptureDelegate& d) {
        d.livenessDidStartDetectionWithDetectionType(kind, static_cast<int>(index));
    });

    const auto weak = std::weak_ptr<LocalLivenessCaptureController>(
        std::static_pointer_cast<LocalLivenessCaptureController>(shared_from_this()));
    const unsigned run = run_;
    const double seen = motionSeconds();
    // If the capture delay is longer than a motion's duration, no picture is taken. The motion
    // fails with LivenessErrorTimeout after duration() seconds, unless the run has already ended
    // or changed. Example: a delay of 1.5 s with a duration of 1 s times out at 1 s.
    if (seen > duration()) {
        fnd::RunLoop::main().performAfter(duration(), [weak, run] {
            auto self = weak.lock();
            if (self && self->running_ && self->run_ == run) self->fail(LivenessErrorTimeout);
        });
        return;
    }
    fnd::RunLoop::main().performAfter(seen, [weak, run, index] {
        auto self = weak.lock();
        // The index check drops a capture whose motion has already moved on.
        if (self && self->running_ && self->run_ == run && self->index_ == index) self->capture(index, run);
    });
}

void LocalLivenessCaptureController::tick() {
    if (!running_) return;
    const double elapsed = fnd::Clock::now() - motionStart_;
    // The remaining time is clamped at 0. Running past the duration does not fail the motion here.
    const double left = std::max(0.0, duration() - elapsed);
    countdown_->setText(std::to_string(static_cast<long long>(std::ceil(left))));
    const double perMotion = duration();
    deliver([elapsed, perMotion](LivenessCaptureDelegate& d) { d.livenessTimeDidPast(elapsed, perMotion); });
}

void LocalLivenessCaptureController::capture(std::size_t index, unsigned run) {
    auto connection = output_->connectionWithVideo();
    if (!connection) {
        fail(LivenessErrorCapture);
        return;
    }
    connection->setVideoOrientation(1);
    const auto weak = std::weak_ptr<LocalLivenessCaptureController>(
        std::static_pointer_cast<LocalLivenessCaptureController>(shared_from_this()));
    output_->captureStillImageAsynchronously(connection, [weak, index, run](std::optional<fnd::Bytes> jpeg,
                                                                            std::optional<device::CaptureError>) {
        auto self = weak.lock();
        // Callbacks from a cancelled or earlier run, or from an earlier motion, are ignored.
        if (!self || !self->running_ || self->run_ != run || self->index_ != index) return;
        auto image = jpeg ? ui::Image::fromData(*jpeg) : nullptr;
        if (!image) {
            self->fail(LivenessErrorCapture);
            return;
        }
        // The frame keeps the decoded image, its index and its motion kind, next to the raw JPEG,
        // which is moved in only after decoding.
        self->captured_.push_back({{image, static_cast<int>(index), self->motionAt(index)}, std::move(*jpeg)});
        self->beginMotion(index + 1);
    });
}

void LocalLivenessCaptureController::succeed() {
    LivenessBlob blob;
    blob.sequence = sequence();
    blob.outputType = outputType();
    blob.complexity = complexity();
    std::vector<LivenessFrame> frames;
    for (const auto& c : captured_) {
        // The blob stores each motion kind with its JPEG, while the delegates get the
        // LivenessFrame list.
        blob.frames.push_back({c.frame.motionKind, c.jpeg});
        frames.push_back(c.frame);
    }
    const auto bytes = blob.write(fnd::Settings::shared().string(LivenessBlob::kKeySetting));
    // becomeIdle clears captured_, so the bytes and frames are built first. The controller is idle
    // before any delegate hears of the success.
    becomeIdle();
    deliver([bytes, frames](LivenessCaptureDelegate& d) { d.livenessDidSuccessfulGetData(bytes, frames); });
}

void LocalLivenessCaptureController::fail(int errorType) {
    // The kind and index are read before becomeIdle resets index_ to 0.
    const int kind = motionAt(index_);
    const int index = static_cast<int>(index_);
    std::vector<LivenessFrame> frames;
    for (const auto& c : captured_) frames.push_back(c.frame);
    becomeIdle();
    deliver([errorType, kind, index, frames](LivenessCaptureDelegate& d) {
        // A failure always comes with empty bytes and the frames captured so far.
        d.livenessDidFailWithErrorType(errorType, kind, index, fnd::Bytes{}, frames);
    });
}

void LocalLivenessCaptureController::backTapped() {
    const int kind = motionAt(index_);
    const int index = static_cast<int>(index_);
    // run_ is bumped so that pending capture and timeout blocks do nothing. The cancel is
    // delivered even when no run is in progress.
    ++run_;
    becomeIdle();
    deliver([kind, index](LivenessCaptureDelegate& d) { d.livenessDidCancelWithDetectionType(kind, index); });
}

void LocalLivenessCaptureController::becomeIdle() {
    running_ = false;
    // invalidate stops the repeating timer, and reset drops the controller's reference to it.
    if (ticker_) ticker_->invalidate();
    ticker_.reset();
    index_ = 0;
    captured_.clear();
    // The null checks allow this to run before viewDidLoad has created the views.
    if (prompt_) prompt_->setText("请正对屏幕，点击开始检测");
    if (countdown_) countdown_->setText("");
    if (start_) start_->setHidden(false);
}

}  // namespace kit
