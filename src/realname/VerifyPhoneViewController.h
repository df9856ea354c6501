#pragma once
// The password reset, two steps on two instances of this screen. Type 0, "身份验证":
// the phone number is checked as registered, an SMS code is sent and checked, the
// account's real-name state and user id are read; a real-named user then passes the
// liveness kit, the cloud check of the face against the ID number, the picture upload,
// the score report and the certification check. Type 1, "重置密码": the new password
// is sent; two seconds after success the app returns to its root screen.
//
// Requests go to the carrier's API host followed directly by their path, enciphered
// with the BodyKey; every value is sent and compared as a text. Failures end in a
// text HUD or the face failure alert; the typed fields stay. No log line shows the
// number, the code or the password.

#include "platform/foundation/Json.h"
#include "platform/kits/LivenessCaptureController.h"
#include "shell/MySuperViewController.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Timer;
}

namespace kvn {

class VerifyPhoneView;

class VerifyPhoneViewController : public MySuperViewController, public kit::LivenessCaptureDelegate {
public:
    static constexpr const char* kClassName = "VerifyPhoneViewController";
    static constexpr const char* kIsUserRegisterPath = "/app/jvr/isuserregister";
    static constexpr const char* kSendMessagePath = "/app/jvr/sendmessage";
    static constexpr const char* kCheckSmsCodePath = "/app/jvr/checksmscodeandphone";
    static constexpr const char* kCheckRealNamePath = "/app/jvr/checkrealname";
    static constexpr const char* kUserIdPath = "/app/jvr/getuseridbymobile";
    static constexpr const char* kCheckCertificationPath = "/app/jvr/checkcertification";
    static constexpr const char* kForgetPasswordPath = "/app/forgetpassword/forgetpasswordlist";
    static constexpr const char* kBusy = "系统繁忙，请稍后再试";
    static constexpr const char* kNetworkError = "网络错误";
    static constexpr const char* kFaceFailureTitle = "人脸识别失败";
    static constexpr const char* kFaceFailureMessage =
        "人脸识别结果与证件照片匹配度较低，请重新识别。如有疑问请拨打10958咨询";
    static constexpr double kPopDelay = 2;

    static std::shared_ptr<VerifyPhoneViewController> create(int type = 0);
    ~VerifyPhoneViewController() override;

    // ---- state ----
    int type = 0;
    std::shared_ptr<VerifyPhoneView> verifyPhoneView;
    std::string isrealname;
    std::string idNumber, cnName;
    std::string userId;
    float score = 0;
    std::string validatecode;
    std::string imgPath;
    std::string nsyTtCertiHtUrl, nsyYtCertiHtUrl, nsyDtCertiHtUrl, nsyZyCertiHtUrl;
    std::string ttCertiHtUrl, ytCertiHtUrl, dtCertiHtUrl, zyCertiHtUrl;
    const std::shared_ptr<fnd::Timer>& pushTimer() const { return pushTimer_; }
    const std::shared_ptr<kit::LivenessCaptureController>& livenessController() const { return kit_; }

    // ---- request bodies, keys in the server's order, every value a text ----
    fnd::Json isUserRegisterBody() const;
    fnd::Json sendMessageBody() const;
    fnd::Json checkSmsCodeBody() const;
    fnd::Json userIdBody() const;
    fnd::Json checkcertificationBody() const;
    fnd::Json forgetPasswordBody() const;
    std::string reportBody() const;
    // `score` with two decimals.
    std::string scoreText() const;

    // ---- the dialogue ----
    void isUserRegister();
    void sendMessage();
    void checkSmsCodeAndPhone();
    void checkRealName();
    void getUseridBymobile();
    void startLiveness();
    void checkcertification();
    void forgetPasswordList();
    void openNewPasswordStep();

    // kit::LivenessCaptureDelegate
    void livenessDidSuccessfulGetData(const fnd::Bytes& blob, const std::vector<kit::LivenessFrame>& frames) override;
    void livenessDidFailWithErrorType(int errorType, int motionKind, int motionIndex, const fnd::Bytes& blob,
                                      const std::vector<kit::LivenessFrame>& frames) override;
    void livenessDidCancelWithDetectionType(int motionKind, int motionIndex) override;

    // MySuperViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void leftBarButtonItemClick(ui::Button& sender) override;

private:
    // How a request ended: the deciphered envelope (none when it does not read as JSON),
    // a success call without bytes, or a transport failure.
    enum class Ended { Reply, NoData, TransportError };
    using Handler = std::function<void(VerifyPhoneViewController&, Ended, const std::optional<fnd::Json>&)>;
    void post(const char* path, const fnd::Json& body, Handler handler);
    void faceFailure();
    bool failedStep(Ended ended, const std::optional<fnd::Json>& envelope);
    bool failedCodeStep(Ended ended, const std::optional<fnd::Json>& envelope);
    void formMessage(const std::optional<std::string>& text);
    void dismissLiveness();
    std::shared_ptr<VerifyPhoneViewController> self();

    std::shared_ptr<fnd::Timer> pushTimer_;
    std::shared_ptr<kit::LivenessCaptureController> kit_;
};

}  // namespace kvn
