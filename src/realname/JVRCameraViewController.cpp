/*
 * Runs the ID-card camera. setUpSession connects the default camera and a JPEG still output to a
 * capture session; buildOverlay then lays out the preview area, the bottom bar, the turned labels,
 * the buttons, the guide view and the gestures. A tap focuses through changeDeviceProperty. A
 * pinch scales the preview and stores effectiveScale_, which reaches the capture connection only
 * when takePicture runs. takePicture and cancel share the shot_ flag, so the first of them wins;
 * the capture result passes through deliver and cropShot to the delegate on the main loop.
 */
#include "realname/JVRCameraViewController.h"

#include "platform/device/DeviceInfo.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewView.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvn {

namespace {

// Radians used to turn both labels and the cancel button.
constexpr double kQuarterTurn = std::numbers::pi / 2;
constexpr double kTextWhite = 254.0 / 255.0;
constexpr double kFocusAlpha = 0.6;
// Seconds the focus cursor stays; kFocusFade is the further wait before it is removed.
constexpr double kFocusHold = 1.0;
constexpr double kFocusFade = 0.5;
// Fallback side of the shutter when its image is missing.
constexpr double kShutterSide = 66;

// The capture orientations 1-4; the holds without one (unknown, face up, face down)
// count as portrait.
int captureOrientation(int deviceOrientation) {
    // Example: 3 stays 3, while 0, 5 or 6 become 1.
    return deviceOrientation >= 1 && deviceOrientation <= 4 ? deviceOrientation : 1;
}

// A label running down a margin, turned a quarter turn clockwise, centred on `centre`.
std::shared_ptr<ui::Label> turnedLabel(const std::string& text, double width, double fontSize, ui::Point centre) {
    // The 16-point height is the label's thickness; after the turn its width runs down the margin.
    auto label = ui::Label::create(ui::Rect::make(0, 0, width, 16));
    label->setText(text);
    label->setFont(ui::Font::system(fontSize));
    label->setTextColor(ui::Color::white(kTextWhite));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setCenter(centre);
    label->setTransformAngle(kQuarterTurn);
    return label;
}

}  // namespace

std::shared_ptr<JVRCameraViewController> JVRCameraViewController::create() {
    return ViewController::make<JVRCameraViewController>();
}

ui::Rect JVRCameraViewController::guideFrame(ui::Size screen) {
    // Example: a 375 x 812 screen gives (48, 48, 279, 628), since 812 - 88 - 96 = 628.
    return ui::Rect::make(kFrameInset, kFrameInset, screen.width - 2 * kFrameInset,
                          screen.height - kBarHeight - 2 * kFrameInset);
}

bool JVRCameraViewController::isInsideGuide(ui::Point p, ui::Size screen) {
    // The comparisons are strict, so a tap exactly on the border, such as x = 48, counts as
    // outside.
    return p.x > kFrameInset && p.x < screen.width - kFrameInset && p.y > kFrameInset &&
           p.y < screen.height - kBarHeight - kFrameInset;
}

double JVRCameraViewController::clampedZoom(double gestureScale, double maxFactor) {
    // The negated test also turns NaN into 1.0. Example: 0.8 gives 1.0; 3.0 with a maxFactor of 2
    // gives 2.0; a maxFactor of 0.5 gives 1.0.
    double zoom = 1.0 * gestureScale;
    if (!(zoom >= 1.0)) zoom = 1.0;
    if (zoom > maxFactor) zoom = std::max(1.0, maxFactor);
    return zoom;
}

std::shared_ptr<ui::Image> JVRCameraViewController::image(const std::shared_ptr<ui::Image>& picture,
                                                         ui::Size scaleToSize) {
    if (!picture) return nullptr;
    return picture->redrawn(scaleToSize, 1);
}

std::shared_ptr<ui::Image> JVRCameraViewController::imageFromImage(const std::shared_ptr<ui::Image>& picture,
                                                                  ui::Rect inRect) {
    if (!picture) return nullptr;
    return picture->cropped(inRect);
}

std::shared_ptr<ui::Image> JVRCameraViewController::cropShot(const fnd::Bytes& jpeg, ui::Size screen) {
    const auto guide = guideFrame(screen);
    // A screen whose guide collapses, for example a width of 96 or less, returns nothing before
    // any decoding.
    if (jpeg.empty() || guide.width() < 1 || guide.height() < 1) return nullptr;
    auto picture = ui::Image::fromData(jpeg);
    if (!picture) return nullptr;
    // Stretching to the preview area at scale 1 makes pixel coordinates equal preview-area points,
    // so the guide rectangle can cut directly. Example: 375 x 812 gives a 375 x 724 picture, cut
    // at (48, 48, 279, 628).
    auto stretched = image(picture, ui::Size{screen.width, screen.height - kBarHeight});
    return imageFromImage(stretched, guide);
}

void JVRCameraViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::black());
    // The session must exist first, because buildOverlay creates the preview from session_.
    setUpSession();
    buildOverlay();
}

void JVRCameraViewController::setUpSession() {
    session_ = device::CaptureSession::create();
    auto camera = device::CaptureDevice::defaultVideoDevice();
    if (camera) {
        camera->lockForConfiguration();
        camera->setFlashMode(device::FlashMode::Auto);
        camera->unlockForConfiguration();
    }
    device::CaptureError error;
    // Without a camera, videoInput_ stays null: nothing is added as input, and later focus changes
    // only log.
    videoInput_ = camera ? device::CaptureDeviceInput::create(camera, &error) : nullptr;
    if (!videoInput_) fnd::AppLog::log(camera ? error.description : std::string("no camera"));
    stillImageOutput_ = device::StillImageOutput::create();
    // JPEG is what cropShot decodes and what the album receives.
    stillImageOutput_->setCodec("jpeg");
    if (videoInput_ && session_->canAddInput(videoInput_)) session_->addInput(videoInput_);
    if (session_->canAddOutput(stillImageOutput_)) session_->addOutput(stillImageOutput_);
}

void JVRCameraViewController::buildOverlay() {
    const auto screen = ui::Screen::main().size();
    const double W = screen.width, H = screen.height;

    // Half-transparent backing for the area above the bar; clipping keeps the zoomed preview
    // inside it.
    backView_ = ui::View::create(ui::Rect::make(0, 0, W, H - kBarHeight));
    backView_->setBackgroundColor(ui::Color::white(0, 0.5));
    backView_->setClipsToBounds(true);
    previewLayer_ = ui::CaptureVideoPreviewView::create(session_, backView_->bounds());
    previewLayer_->setVideoGravity(ui::VideoGravity::ResizeAspectFill);
    // The preview takes no touches, so taps and pinches reach backView_'s recognizers.
    previewLayer_->setUserInteractionEnabled(false);
    // Index 0 keeps the preview under the guide view and the focus cursor added later.
    backView_->insertSubview(previewLayer_, 0);
    view()->addSubview(backView_);

    bottomView_ = ui::View::create(ui::Rect::make(0, H - kBarHeight, W, kBarHeight));
    bottomView_->setBackgroundColor(ui::Color::black());
    view()->addSubview(bottomView_);

    const auto guide = guideFrame(screen);
    const double guideMidY = guide.midY();
    // The hint is centred in the left margin (x = 24) at the guide's middle height; the title sits
    // in the right margin. isBackSide is read only here, so it must be set before the view loads.
    hintLabel_ = turnedLabel(kHint, 368, 14, ui::Point{kFrameInset / 2, guideMidY});
    view()->addSubview(hintLabel_);
    titleLabel_ = turnedLabel(isBackSide ? kBackTitle : kFrontTitle, 128, 16, ui::Point{W - kFrameInset / 2, guideMidY});
    view()->addSubview(titleLabel_);

    auto shutterImage = ui::Image::named("camera_btn_capture_n");
    // The shutter takes its image's size, or 66 x 66, and is centred in the bar.
    const auto shutterSize = shutterImage ? shutterImage->size() : ui::Size{kShutterSide, kShutterSide};
    shutterBtn_ = ui::Button::create(ui::ButtonType::Custom,
                                     ui::Rect::make((W - shutterSize.width) / 2, (kBarHeight - shutterSize.height) / 2,
                                                    shutterSize.width, shutterSize.height));
    shutterBtn_->setBackgroundImage(shutterImage);
    // Buttons and recognizers capture this weak pointer, so they do not keep the controller alive.
    std::weak_ptr<JVRCameraViewController> weak =
        std::static_pointer_cast<JVRCameraViewController>(shared_from_this());
    shutterBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->takePicture(); },
                           ui::ControlEventTouchUpInside);
    bottomView_->addSubview(shutterBtn_);

    cancelBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(10, (kBarHeight - 50) / 2, 50, 50));
    cancelBtn_->setTitle("取消");
    cancelBtn_->setTitleColor(ui::Color::white(kTextWhite));
    cancelBtn_->setFont(ui::Font::system(14));
    cancelBtn_->setTransformAngle(kQuarterTurn);
    cancelBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->cancel(); },
                          ui::ControlEventTouchUpInside);
    bottomView_->addSubview(cancelBtn_);

    backView_->addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer& tap) {
        // Acts only once the tap has ended; the location is in backView_ coordinates, the same
        // space as guideFrame.
        if (tap.state() != ui::GestureState::Ended) return;
        if (auto self = weak.lock()) self->handleTap(tap.locationInView(self->backView_.get()));
    }));

    // The guide view takes no touches, so a tap inside it still reaches backView_.
    validImgView_ = ui::View::create(guide);
    validImgView_->setClipsToBounds(true);
    validImgView_->setUserInteractionEnabled(false);
    validImgView_->setBorderWidth(0.5);
    validImgView_->setBorderColor(ui::Color::hex(0x00FF00));
    backView_->addSubview(validImgView_);
    imageRect_ = validImgView_->frame();

    backView_->addGestureRecognizer(ui::PinchGestureRecognizer::create([weak](ui::GestureRecognizer& recognizer) {
        auto self = weak.lock();
        if (!self) return;
        auto& pinch = static_cast<ui::PinchGestureRecognizer&>(recognizer);
        // Only began and changed steps act, so effectiveScale_ keeps the last value after the
        // fingers lift.
        if (pinch.state() != ui::GestureState::Began && pinch.state() != ui::GestureState::Changed) return;
        std::vector<ui::Point> touches;
        for (int i = 0; i < pinch.numberOfTouches(); ++i)
            touches.push_back(pinch.locationOfTouch(i, self->backView_.get()));
        self->handlePinch(pinch.scale(), touches);
    }));
    // Both start at 1.0: no zoom until a pinch changes it.
    beginGestureScale_ = 1.0;
    effectiveScale_ = 1.0;
}

void JVRCameraViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // The camera runs only while the screen is visible and stops when it disappears.
    if (session_) session_->startRunning();
}

void JVRCameraViewController::viewDidDisappear(bool animated) {
    MySuperViewController::viewDidDisappear(animated);
    if (session_) session_->stopRunning();
}

void JVRCameraViewController::handleTap(ui::Point p) {
    // Any earlier cursor goes first, even when the new tap lands outside the frame.
    if (focusCursor_) {
        focusCursor_->removeFromSuperview();
        focusCursor_.reset();
    }
    if (!isInsideGuide(p, ui::Screen::main().size())) return;
    // The preview maps the point into device coordinates, taking its aspect fill into account;
    // without a preview, a default point is used.
    const auto interest = previewLayer_ ? previewLayer_->captureDevicePointOfInterestForPoint(p) : device::CapturePoint{};

    // The tap point becomes the cursor's top-left corner, so the 80 x 80 cursor extends down and
    // to the right.
    focusCursor_ = ui::ImageView::create(ui::Rect::make(p.x, p.y, kFocusSize, kFocusSize));
    focusCursor_->setImage(ui::Image::named("camera_ic_focus@2x.png"));
    focusCursor_->setAlpha(kFocusAlpha);
    backView_->addSubview(focusCursor_);
    // Each tap raises the generation; an older tap's timer then finds a mismatch and leaves the
    // newer cursor in place.
    const unsigned generation = ++focusGeneration_;
    std::weak_ptr<JVRCameraViewController> weak =
        std::static_pointer_cast<JVRCameraViewController>(shared_from_this());
    // Both animations have empty bodies and act only as delays, 1.0 then 0.5 seconds; removal
    // needs the second to finish and the controller to be alive.
    ui::Animation::animate(kFocusHold, 0, [] {}, [weak, generation](bool) {
        ui::Animation::animate(kFocusFade, 0, [] {}, [weak, generation](bool finished) {
            auto self = weak.lock();
            if (!self || !finished || generation != self->focusGeneration_ || !self->focusCursor_) return;
            self->focusCursor_->removeFromSuperview();
            self->focusCursor_.reset();
        });
    });
    focusWithMode(device::FocusMode::AutoFocus, device::ExposureMode::AutoExpose, interest);
}

void JVRCameraViewController::focusWithMode(device::FocusMode focusMode, device::ExposureMode exposureMode,
                                            device::CapturePoint atPoint) {
    // Each setting is applied only where the camera supports it; capturing by reference works
    // because the change runs before changeDeviceProperty returns.
    changeDeviceProperty([&](device::CaptureDevice& camera) {
        if (camera.isFocusModeSupported(focusMode)) camera.setFocusMode(focusMode);
        if (camera.isFocusPointOfInterestSupported()) camera.setFocusPointOfInterest(atPoint);
        if (camera.isExposureModeSupported(exposureMode)) camera.setExposureMode(exposureMode);
        if (camera.isExposurePointOfInterestSupported()) camera.setExposurePointOfInterest(atPoint);
    });
}

void JVRCameraViewController::changeDeviceProperty(const std::function<void(device::CaptureDevice&)>& change) {
    auto camera = videoInput_ ? videoInput_->device() : nullptr;
    device::CaptureError error;
    // When the lock fails, the change is skipped and the error is logged.
    if (!camera || !camera->lockForConfiguration(&error)) {
        fnd::AppLog::log("设置设备属性过程发生错误，错误信息：" + (camera ? error.description : std::string("no camera")));
        return;
    }
    change(*camera);
    camera->unlockForConfiguration();
}

void JVRCameraViewController::handlePinch(double gestureScale, const std::vector<ui::Point>& touches) {
    if (!previewLayer_) return;
    for (const auto& touch : touches) {
        const auto p = previewLayer_->convertPointFrom(touch, backView_.get());
        const auto bounds = previewLayer_->bounds();
        // A single touch outside the preview ignores the whole step, keeping the earlier zoom and
        // transform.
        if (p.x < bounds.minX() || p.x > bounds.maxX() || p.y < bounds.minY() || p.y > bounds.maxY()) return;
    }
    auto connection = stillImageOutput_ ? stillImageOutput_->connectionWithVideo() : nullptr;
    // Without a connection the limit is 1.0, which pins the zoom at 1.
    const double maxFactor = connection ? connection->videoMaxScaleAndCropFactor() : 1.0;
    // Example: a begin of 1, a pinch of 2.5 and a limit of 2 give 2.
    effectiveScale_ = clampedZoom(beginGestureScale_ * gestureScale, maxFactor);
    const double zoom = effectiveScale_;
    // Only the preview is scaled here, over 0.025 s; the capture zoom is applied in takePicture.
    ui::Animation::animate(kZoomTransaction, 0, [preview = previewLayer_, zoom] {
        preview->setTransform(ui::AffineTransform::scale(zoom, zoom));
    });
}

void JVRCameraViewController::takePicture() {
    if (shot_) return;  // the camera is already going
    // Once set, both the shutter and cancel do nothing.
    shot_ = true;
    auto connection = stillImageOutput_ ? stillImageOutput_->connectionWithVideo() : nullptr;
    if (connection) {
        connection->setVideoOrientation(captureOrientation(device::DeviceInfo::current()->orientation()));
        // The pinch zoom reaches the actual capture here, together with the current hold mapped to
        // 1-4.
        connection->setVideoScaleAndCropFactor(effectiveScale_);
    }
    std::weak_ptr<JVRCameraViewController> weak =
        std::static_pointer_cast<JVRCameraViewController>(shared_from_this());
    // The completion holds a strong reference, so the controller lives on after dismissal until
    // deliver runs.
    auto self = std::static_pointer_cast<JVRCameraViewController>(shared_from_this());
    stillImageOutput_->captureStillImageAsynchronously(
        connection, [self](std::optional<fnd::Bytes> jpeg, std::optional<device::CaptureError> error) {
            // An error is only logged; deliver still runs and stops when there is no JPEG.
            if (error) fnd::AppLog::log("ID card shot failed: " + error->description);
            self->deliver(jpeg);
        });
    // Dismissal does not wait for the capture result.
    dismissViewController(true);
}

void JVRCameraViewController::deliver(const std::optional<fnd::Bytes>& jpeg) {
    auto picture = jpeg ? cropShot(*jpeg, ui::Screen::main().size()) : nullptr;
    if (!picture) {
        fnd::AppLog::log("ID card shot gave no picture");
        return;
    }
    // Copied as a weak pointer and locked only on the main loop, where the opener may already be
    // gone.
    const auto delegate = jvrCameraDelegate;
    fnd::dispatch::main([delegate, picture, jpeg = *jpeg] {
        if (auto target = delegate.lock()) target->imageChooseFinish(picture);
        // Album access is checked on every shot; any status other than restricted or denied goes
        // on to write the full, uncut JPEG, and the write's result is ignored.
        const auto access = device::PhotoLibrary::authorizationStatus();
        if (access == device::AuthorizationStatus::Restricted || access == device::AuthorizationStatus::Denied) return;
        device::PhotoLibrary::shared()->writeImageDataToSavedPhotosAlbum(jpeg, [](auto, auto) {});
    });
}

void JVRCameraViewController::cancel() {
    // A cancel after the shutter is ignored, and a cancel also blocks a later shutter.
    if (shot_) return;
    shot_ = true;
    dismissViewController(true);
}

}  // namespace kvn
