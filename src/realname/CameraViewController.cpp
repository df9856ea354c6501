/*
 * Runs a document camera screen on a single shared capture object. CameraImageHelper is created
 * lazily under a global mutex, and every static call goes through sharedInstance, so the first of
 * these calls sets up the camera. The screen lays out turned labels over a clipped preview
 * container. It starts the session and embeds the preview once on appearing, and it stops the
 * session on disappearing and on closing. The closing_ flag lets only the first shutter press or
 * cancel act. A shot's picture is converted by pageText and handed to `block` after dismissal has
 * begun.
 */
#include "realname/CameraViewController.h"

#include "core/IdImageHelper.h"
#include "platform/device/CaptureSession.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <numbers>

namespace kvn {

namespace {

// A quarter turn in radians, used to turn the hint and the "取消" label.
constexpr double kQuarterTurn = std::numbers::pi / 2;
constexpr double kHintLength = 240;
constexpr double kHintThickness = 22;
constexpr double kHintRightGap = 30;
constexpr double kBottomGap = 67;
constexpr double kCancelLeft = 9;
constexpr double kCancelWidth = 46;
constexpr double kCancelHeight = 54;

// Guards only the creation and replacement of gHelper; each helper's own mutex guards its picture
// and preview.
std::mutex gHelperMutex;
std::shared_ptr<CameraImageHelper> gHelper;

std::shared_ptr<ui::Label> whiteLabel(const std::string& text) {
    auto label = ui::Label::create(ui::Rect{});
    label->setText(text);
    label->setFont(ui::Font::system(16));
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

}  // namespace

// ---- CameraImageHelper ----

CameraImageHelper::CameraImageHelper() {
    session_ = device::CaptureSession::create();
    session_->setSessionPreset("photo");
    device::CaptureError error;
    auto camera = device::CaptureDevice::defaultVideoDevice();
    // `error` is filled only when a camera exists, which is why the log line below uses "no
    // camera" otherwise.
    auto input = camera ? device::CaptureDeviceInput::create(camera, &error) : nullptr;
    if (!input) {
        fnd::AppLog::log("Error: " + (camera ? error.description : std::string("no camera")));
        // On failure the session keeps no input and captureOutput_ stays null, so a later
        // CaptureStillImage finds no connection and answers with no picture.
        return;
    }
    session_->addInput(input);
    captureOutput_ = device::StillImageOutput::create();
    captureOutput_->setCodec("jpeg");
    session_->addOutput(captureOutput_);
}

CameraImageHelper& CameraImageHelper::sharedInstance() {
    std::lock_guard lock(gHelperMutex);
    if (!gHelper) gHelper = std::make_shared<CameraImageHelper>();
    return *gHelper;
}

void CameraImageHelper::resetSharedInstance() {
    std::shared_ptr<CameraImageHelper> old;
    // `old` is declared before the lock, so it is destroyed after the lock is released; the old
    // helper's teardown therefore runs without gHelperMutex held.
    std::lock_guard lock(gHelperMutex);
    old = std::move(gHelper);
}

// Each of these goes through sharedInstance, so calling any of them first also sets up the camera.
void CameraImageHelper::startRunning() { sharedInstance().session_->startRunning(); }
void CameraImageHelper::stopRunning() { sharedInstance().session_->stopRunning(); }
bool CameraImageHelper::isRunning() { return sharedInstance().session_->isRunning(); }

std::shared_ptr<ui::Image> CameraImageHelper::image() {
    auto& helper = sharedInstance();
    // Read under the helper's mutex because the capture completion writes image_.
    std::lock_guard lock(helper.mutex_);
    return helper.image_;
}

std::shared_ptr<ui::CaptureVideoPreviewView> CameraImageHelper::preview() const {
    std::lock_guard lock(mutex_);
    // preview_ is weak, so this returns null once nothing else holds the preview view.
    return preview_.lock();
}

void CameraImageHelper::CaptureStillImage(Shot completion) {
    auto& helper = sharedInstance();
    std::shared_ptr<device::CaptureConnection> connection;
    if (helper.captureOutput_) {
        // Takes the first connection that carries video and stops looking.
        for (const auto& candidate : helper.captureOutput_->connections()) {
            if (candidate && candidate->carriesVideo()) {
                connection = candidate;
                break;
            }
        }
    }
    // A null output or one with no video connection both lead here.
    if (!connection) {
        // No camera input: no shot; the answer still comes on a later loop turn.
        fnd::dispatch::main([completion] {
            if (completion) completion(nullptr);
        });
        return;
    }
    helper.captureOutput_->captureStillImageAsynchronously(
        connection, [completion](std::optional<fnd::Bytes> jpeg, std::optional<device::CaptureError> error) {
            // An error is only logged; if data came back with it, a picture is still decoded from
            // them.
            if (error) fnd::AppLog::log("document shot failed: " + error->description);
            // The shot keeps the sensor's own layout: the recorded orientation is dropped.
            auto picture = jpeg ? ui::Image::fromData(*jpeg, 1, ui::Orientation::Ignore) : nullptr;
            if (picture) {
                // The shared helper is looked up again when the capture answers, rather than being
                // captured when the shot starts.
                auto& shared = sharedInstance();
                std::lock_guard lock(shared.mutex_);
                shared.image_ = picture;
            }
            if (completion) completion(picture);
        });
}

void CameraImageHelper::embedPreviewInView(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    auto& helper = sharedInstance();
    // The preview takes the view's bounds at this moment, so the view must already be laid out.
    auto preview = ui::CaptureVideoPreviewView::create(helper.session_, view->bounds());
    preview->setVideoGravity(ui::VideoGravity::ResizeAspectFill);
    // Touches pass through the live picture instead of being taken by it.
    preview->setUserInteractionEnabled(false);
    view->addSubview(preview);
    std::lock_guard lock(helper.mutex_);
    // Each call replaces the remembered preview with the newest one; earlier previews stay in the
    // views they were added to.
    helper.preview_ = preview;
}

// ---- CameraViewController ----

std::shared_ptr<CameraViewController> CameraViewController::create() {
    return ViewController::make<CameraViewController>();
}

std::shared_ptr<ui::Image> CameraViewController::addImage(const std::shared_ptr<ui::Image>& image,
                                                          const std::shared_ptr<ui::Image>& addMsakImage,
                                                          ui::Rect msakRect) {
    return IdImageHelper::addImage(image, addMsakImage, msakRect);
}

std::optional<std::string> CameraViewController::pageText(const std::shared_ptr<ui::Image>& shot) {
    // A 1200 × 1600 shot becomes 100 × about 133 points, and the watermark is then laid over that
    // whole scaled picture.
    auto scaled = IdImageHelper::scaledBy(shot, kScale);
    if (!scaled) return std::nullopt;
    const auto size = scaled->size();
    auto marked = addImage(scaled, ui::Image::named(IdImageHelper::kWatermarkName),
                           ui::Rect::make(0, 0, size.width, size.height));
    return IdImageHelper::pageImageText(marked);
}

void CameraViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Layout follows the screen size, not the view's bounds.
    const auto screen = ui::Screen::main().size();
    const double W = screen.width, H = screen.height;
    view()->setBackgroundColor(ui::Color::white(1.0 / 3));

    // On a 375 × 667 screen the container is at (37, 106) with a size of 301 × 455.
    previewContainer_ = ui::View::create(
        ui::Rect::make(kPreviewInsetX, kPreviewInsetY, W - 2 * kPreviewInsetX, H - 2 * kPreviewInsetY));
    previewContainer_->setClipsToBounds(true);
    view()->addSubview(previewContainer_);

    // A strip 22 wide and 240 high, 30 points from the right edge, read turned clockwise.
    hintLabel_ = whiteLabel(kHint);
    hintLabel_->setFrame(ui::Rect::make(0, 0, kHintLength, kHintThickness));
    // The centre's x is W − 30 + 11; with W of 375 it is 356.
    hintLabel_->setCenter(ui::Point{W - kHintRightGap + kHintThickness / 2, H / 2});
    hintLabel_->setTransformAngle(kQuarterTurn);
    view()->addSubview(hintLabel_);

    const std::weak_ptr<CameraViewController> weak = std::static_pointer_cast<CameraViewController>(shared_from_this());
    // The label and the button share one frame: the clear button takes the taps while the turned
    // label shows the text.
    const ui::Rect cancelFrame = ui::Rect::make(kCancelLeft, H - kBottomGap, kCancelWidth, kCancelHeight);
    cancelLabel_ = whiteLabel("取消");
    cancelLabel_->setFrame(cancelFrame);
    cancelLabel_->setTransformAngle(kQuarterTurn);
    view()->addSubview(cancelLabel_);
    cancelBtn_ = ui::Button::create(ui::ButtonType::Custom, cancelFrame);
    cancelBtn_->setBackgroundColor(ui::Color::clear());
    cancelBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->cancel(); },
                          ui::ControlEventTouchUpInside);
    view()->addSubview(cancelBtn_);

    // With W of 375 the 60-point shutter starts at x 157.5, and its top is 67 points above the
    // bottom edge.
    const ui::Rect shutterFrame = ui::Rect::make((W - kShutterSide) / 2, H - kBottomGap, kShutterSide, kShutterSide);
    shutterCircle_ = ui::View::create(shutterFrame);
    shutterCircle_->setBackgroundColor(ui::Color::white());
    // A radius of half the side turns the square into a circle.
    shutterCircle_->setCornerRadius(kShutterSide / 2);
    view()->addSubview(shutterCircle_);
    // A clear button over the circle takes the taps, so the circle itself needs none.
    shutterBtn_ = ui::Button::create(ui::ButtonType::Custom, shutterFrame);
    shutterBtn_->setBackgroundColor(ui::Color::clear());
    shutterBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->takePicture(); },
                           ui::ControlEventTouchUpInside);
    view()->addSubview(shutterBtn_);
}

void CameraViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Once a shot or cancel has begun, appearing again does not restart the camera.
    if (closing_) return;
    CameraImageHelper::startRunning();
    // The live picture goes in once the session runs; the container is laid out already.
    if (previewEmbedded_ || !previewContainer_) return;
    // The flag is set before embedding, so the preview is added once per screen even across
    // repeated appearances.
    previewEmbedded_ = true;
    CameraImageHelper::embedPreviewInView(previewContainer_);
}

void CameraViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    // Every disappearance stops the session, including one caused by another screen covering this
    // one.
    CameraImageHelper::stopRunning();
}

void CameraViewController::takePicture() {
    if (closing_) return;   // one shot per opening
    closing_ = true;
    // A strong pointer keeps the screen alive until the shot answers, even after it has been
    // dismissed.
    auto self = std::static_pointer_cast<CameraViewController>(shared_from_this());
    CameraImageHelper::CaptureStillImage([self](std::shared_ptr<ui::Image> shot) { self->finishShot(shot); });
}

void CameraViewController::finishShot(const std::shared_ptr<ui::Image>& shot) {
    // The text is computed before dismissal; `block` then runs after close() has started the
    // dismissal.
    const auto text = pageText(shot);
    if (!text) fnd::AppLog::log("document camera: the shot gave no picture");
    close();
    if (block) block(text);
}

void CameraViewController::cancel() {
    // A cancel after the shutter is ignored, and cancelling never calls `block`.
    if (closing_) return;
    closing_ = true;
    close();
}

void CameraViewController::close() {
    // The session stops at once, without waiting for viewDidDisappear.
    CameraImageHelper::stopRunning();
    dismissViewController(true);
}

}  // namespace kvn
