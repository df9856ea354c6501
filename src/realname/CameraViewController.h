#pragma once
// The document camera that a web page opens ("getCamera"): a plain full-screen live
// picture with a shutter and "取消". The shutter hands over the picture of that very
// shot, a twelfth of its size, watermarked, as line-broken JPEG text through `block`;
// a shot that yields no picture closes the screen and calls `block` once without
// text. Cancelling calls nothing.
//
// The camera runs on CameraImageHelper, one capture session for the whole run. The
// session runs only while the screen is open: it starts when the screen appears and
// stops whenever the screen closes, after a shot as after cancel.

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace device {
class CaptureSession;
class StillImageOutput;
}  // namespace device

namespace ui {
class Button;
class CaptureVideoPreviewView;
class Image;
class Label;
class View;
}  // namespace ui

namespace kvn {

// The shared capture object: one session with the photo preset, the default camera's
// input and a JPEG still output (neither without camera access: set-up failures are
// only logged), the last picture taken and the newest preview.
class CameraImageHelper {
public:
    using Shot = std::function<void(std::shared_ptr<ui::Image> picture)>;

    // Made once, on first use, thread-safely.
    static CameraImageHelper& sharedInstance();

    static void startRunning();
    static void stopRunning();
    static bool isRunning();
    // Takes one picture. On the main loop, once the capture has finished, `image` is set
    // to the shot (decoded as the sensor laid it out, the recorded orientation dropped)
    // and `completion` gets it; it gets none when the shot yields no picture (no camera
    // input, the camera failed, the data do not decode), and `image` then stays as it was.
    static void CaptureStillImage(Shot completion);
    // The last picture taken; none before the first.
    static std::shared_ptr<ui::Image> image();
    // Puts a new live preview of the session, aspect-filled, into `view`.
    static void embedPreviewInView(const std::shared_ptr<ui::View>& view);

    const std::shared_ptr<device::CaptureSession>& session() const { return session_; }
    const std::shared_ptr<device::StillImageOutput>& captureOutput() const { return captureOutput_; }
    std::shared_ptr<ui::CaptureVideoPreviewView> preview() const;

    // Tests: the next sharedInstance() is a new one (the camera set up again).
    static void resetSharedInstance();

    CameraImageHelper();

private:
    std::shared_ptr<device::CaptureSession> session_;
    std::shared_ptr<device::StillImageOutput> captureOutput_;
    mutable std::mutex mutex_;   // guards the two below
    std::shared_ptr<ui::Image> image_;
    std::weak_ptr<ui::CaptureVideoPreviewView> preview_;
};

class CameraViewController : public ui::ViewController {
public:
    static constexpr const char* kClassName = "CameraViewController";
    // The class operation by which an opener made by name sets `block`.
    static constexpr const char* kSetBlock = "setBlock";
    using SetBlock = std::function<void(ui::ViewController&, std::function<void(const std::optional<std::string>&)>)>;

    static constexpr double kPreviewInsetY = 106;
    static constexpr double kPreviewInsetX = 37;
    static constexpr double kShutterSide = 60;
    static constexpr double kScale = 1.0 / 12;
    static constexpr const char* kHint = "请将证件置于相框内";

    static std::shared_ptr<CameraViewController> create();

    // Set by the opener before presenting: the picture's text, or none for a shot
    // without picture.
    std::function<void(const std::optional<std::string>&)> block;

    // The watermark picture laid over `msakRect` of `image` (the ID-image overlay).
    static std::shared_ptr<ui::Image> addImage(const std::shared_ptr<ui::Image>& image,
                                               const std::shared_ptr<ui::Image>& addMsakImage, ui::Rect msakRect);
    // A shot as the page gets it: a twelfth of the size, watermarked, JPEG 0.5 text in
    // 64-character lines. None without a picture.
    static std::optional<std::string> pageText(const std::shared_ptr<ui::Image>& shot);

    // ---- user actions ----
    void takePicture();
    void cancel();

    // ---- what a person sees (for tests) ----
    const std::shared_ptr<ui::View>& previewContainer() const { return previewContainer_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<ui::Label>& cancelLabel() const { return cancelLabel_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelBtn_; }
    const std::shared_ptr<ui::View>& shutterCircle() const { return shutterCircle_; }
    const std::shared_ptr<ui::Button>& shutterButton() const { return shutterBtn_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

private:
    void finishShot(const std::shared_ptr<ui::Image>& shot);
    void close();

    std::shared_ptr<ui::View> previewContainer_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::Label> cancelLabel_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::shared_ptr<ui::View> shutterCircle_;
    std::shared_ptr<ui::Button> shutterBtn_;
    bool previewEmbedded_ = false;
    bool closing_ = false;
};

}  // namespace kvn
