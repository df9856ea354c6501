#pragma once
// The ID-card camera: a full-screen live picture with a green guide frame; a tap inside
// the frame focuses there, a pinch zooms (each pinch measured from 1.0), and the
// shutter hands the delegate only the part of the shot inside the frame. The card is
// shot lying sideways: the hint and the title are turned a quarter turn.
//
// The camera is dismissed at once on the shutter; the cut picture reaches the delegate
// later, on the main loop, once per shot that yields a picture. The full shot is then
// saved to the album unless the album's access is restricted or denied.

#include "platform/device/CaptureSession.h"
#include "platform/ui/Geometry.h"
#include "shell/MySuperViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class CaptureVideoPreviewView;
class Image;
class ImageView;
class Label;
class View;
}  // namespace ui

namespace kvn {

class JVRCameraControllerDelegate {
public:
    virtual ~JVRCameraControllerDelegate() = default;
    // The picture inside the guide frame.
    virtual void imageChooseFinish(const std::shared_ptr<ui::Image>& image) = 0;
};

class JVRCameraViewController : public MySuperViewController {
public:
    static constexpr double kBarHeight = 88;
    static constexpr double kFrameInset = 48;
    static constexpr double kFocusSize = 80;
    static constexpr double kZoomTransaction = 0.025;
    static constexpr const char* kHint = "请将身份证横置于线框内，确保拍摄完整的证件照片";
    static constexpr const char* kFrontTitle = "上传身份证正面";
    static constexpr const char* kBackTitle = "上传身份证反面";

    static std::shared_ptr<JVRCameraViewController> create();

    std::weak_ptr<JVRCameraControllerDelegate> jvrCameraDelegate;
    // Set by the opener when the back of the card is shot (the title says so).
    bool isBackSide = false;

    // ---- picture operations ----
    // The picture stretched into a new scale-1 bitmap of exactly `size`.
    static std::shared_ptr<ui::Image> image(const std::shared_ptr<ui::Image>& image, ui::Size scaleToSize);
    // The given pixel rectangle of the picture; none when it does not lie inside it.
    static std::shared_ptr<ui::Image> imageFromImage(const std::shared_ptr<ui::Image>& image, ui::Rect inRect);
    // A shot's JPEG turned into the delivered picture for a screen of `screen` points:
    // decoded upright, stretched into W x (H - 88), cut to the guide frame. None when
    // the data do not decode or the cut is empty.
    static std::shared_ptr<ui::Image> cropShot(const fnd::Bytes& jpeg, ui::Size screen);
    // The guide frame for a screen of `screen` points, in preview-area coordinates.
    static ui::Rect guideFrame(ui::Size screen);
    // Whether a point of the preview area lies strictly inside the guide frame.
    static bool isInsideGuide(ui::Point point, ui::Size screen);
    // The zoom a pinch of `gestureScale` gives, from 1.0 and clamped to [1, maxFactor].
    static double clampedZoom(double gestureScale, double maxFactor);

    // ---- user actions ----
    void handleTap(ui::Point pointInBackView);
    // `touches` in preview-area coordinates; a change with a touch outside the preview
    // is ignored.
    void handlePinch(double gestureScale, const std::vector<ui::Point>& touches);
    void takePicture();
    void cancel();

    // ---- internal operations ----
    void focusWithMode(device::FocusMode focusMode, device::ExposureMode exposureMode, device::CapturePoint atPoint);
    void changeDeviceProperty(const std::function<void(device::CaptureDevice&)>& change);

    // ---- state ----
    const std::shared_ptr<device::CaptureSession>& session() const { return session_; }
    const std::shared_ptr<device::CaptureDeviceInput>& videoInput() const { return videoInput_; }
    const std::shared_ptr<device::StillImageOutput>& stillImageOutput() const { return stillImageOutput_; }
    const std::shared_ptr<ui::CaptureVideoPreviewView>& previewLayer() const { return previewLayer_; }
    const std::shared_ptr<ui::View>& backView() const { return backView_; }
    const std::shared_ptr<ui::View>& bottomView() const { return bottomView_; }
    const std::shared_ptr<ui::View>& validImgView() const { return validImgView_; }
    const std::shared_ptr<ui::ImageView>& focusCursor() const { return focusCursor_; }
    const std::shared_ptr<ui::Button>& shutterButton() const { return shutterBtn_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelBtn_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    ui::Rect imageRect() const { return imageRect_; }
    double beginGestureScale() const { return beginGestureScale_; }
    double effectiveScale() const { return effectiveScale_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void setUpSession();
    void buildOverlay();
    void deliver(const std::optional<fnd::Bytes>& jpeg);

    std::shared_ptr<device::CaptureSession> session_;
    std::shared_ptr<device::CaptureDeviceInput> videoInput_;
    std::shared_ptr<device::StillImageOutput> stillImageOutput_;
    std::shared_ptr<ui::CaptureVideoPreviewView> previewLayer_;
    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::View> bottomView_;
    std::shared_ptr<ui::View> validImgView_;
    std::shared_ptr<ui::ImageView> focusCursor_;
    std::shared_ptr<ui::Button> shutterBtn_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> hintLabel_;
    ui::Rect imageRect_;
    double beginGestureScale_ = 1;
    double effectiveScale_ = 1;
    unsigned focusGeneration_ = 0;
    bool shot_ = false;
};

}  // namespace kvn
