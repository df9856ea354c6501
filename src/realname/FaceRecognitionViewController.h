#pragma once
// The liveness screen: runs the face-liveness kit inside its own view, checks the kit's
// blob against the police register's photo for the name and ID number (score at least
// 0.7), uploads the eight face pictures (LivenessImageSet), reports the score and the
// eight addresses ("logonin/jvrlivingscan") and opens the real-name result page.
// Every failure ends in an alert or a toast; the HUD never outlives a step.

#include "platform/foundation/Bytes.h"
#include "platform/kits/LivenessCaptureController.h"
#include "shell/MySuperViewController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
class ProgressHUD;
}  // namespace ui

namespace kvn {

// The eight pictures sent after a passed check, from the first four kit frames: each
// frame decoded at half its size, one frame at a time; img1-4 plain, img5-8 with the
// watermark, each as one-line JPEG text of quality 1.0.
struct LivenessImageSet {
    std::array<std::string, 8> images;
    // None with fewer than four frames or a picture that does not encode.
    static std::optional<LivenessImageSet> build(const std::vector<kit::LivenessFrame>& frames);
    // The half-size frame; a large JPEG frame is decoded at that size, never whole.
    static std::shared_ptr<ui::Image> halfSize(const std::shared_ptr<ui::Image>& frame);
};

class FaceRecognitionViewController : public MySuperViewController, public kit::LivenessCaptureDelegate {
public:
    static constexpr const char* kClassName = "FaceRecognitionViewController";
    static constexpr const char* kMismatchTitle = "识别失败";
    static constexpr const char* kMismatchMessage =
        "人脸识别结果与证件照片匹配度较低，请重新识别。如有疑问请拨打10958咨询";

    static std::shared_ptr<FaceRecognitionViewController> create();

    std::optional<std::string> cerName;
    std::optional<std::string> cerNumber;

    // The score report's body: keys in the report's order, every value a text.
    std::string reportBody() const;
    // A score report's body for any sender: `addresses` in upload order (img1-img8).
    static std::string reportBody(const std::string& phone, const std::string& userId, const std::string& score,
                                  const std::array<std::string, 8>& addresses);
    // The addresses of the upload reply stored in reply order.
    void storeAddresses(const std::vector<std::string>& addresses);

    void livenessbaseSet();
    void gotojvrCertiSuccessVC();

    void livenessDidSuccessfulGetData(const fnd::Bytes& blob, const std::vector<kit::LivenessFrame>& frames) override;
    void livenessDidFailWithErrorType(int errorType, int motionKind, int motionIndex, const fnd::Bytes& blob,
                                      const std::vector<kit::LivenessFrame>& frames) override;
    void livenessDidCancelWithDetectionType(int motionKind, int motionIndex) override;
    void livenessTimeDidPast(double, double) override {}

    // ---- state ----
    float verify_score = 0;
    std::string imgPath;
    std::string nsyTtCertiHtUrl, nsyYtCertiHtUrl, nsyDtCertiHtUrl, nsyZyCertiHtUrl;
    std::string ttCertiHtUrl, ytCertiHtUrl, dtCertiHtUrl, zyCertiHtUrl;
    const std::shared_ptr<kit::LivenessCaptureController>& livenessController() const { return kit_; }
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }

    void viewDidLoad() override;

private:
    void showHud();
    void hideHud();
    void toastAndDismiss(const std::string& text);
    void showAlert(const std::string& title, const std::string& message);

    std::shared_ptr<kit::LivenessCaptureController> kit_;
    std::shared_ptr<ui::ProgressHUD> hud_;
};

}  // namespace kvn
