#pragma once
// The form of the password reset's two steps. Type 0 takes a phone number and an SMS
// code, with "获取验证码" and its 60-second countdown; type 1 takes the new password
// twice and applies the password rule. It sends nothing itself: its buttons run the
// screen's two blocks once the form's own tests pass, and it shows the screen's HUDs.
// Lengths are counted in UTF-16 units.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Timer;
}

namespace ui {
class Button;
class Label;
class ProgressHUD;
class TextField;
}  // namespace ui

namespace kvn {

class VerifyPhoneView : public ui::View {
public:
    // The HUD modes, numbered as the progress HUD numbers them.
    enum HubMode : int { HubSpinner = 0, HubCustomImage = 4, HubTextOnly = 5 };
    static constexpr double kRowHeight = 56;
    static constexpr double kBlockTop = 16;
    static constexpr int kCountdownSeconds = 60;
    static constexpr const char* kPasswordPattern = "^(?![0-9]+$)(?![a-zA-Z]+$)[0-9A-Za-z]{6,18}$";
    static constexpr const char* kPasswordRule = "密码为6-18位数字、字母组合";

    // A form of `type` laid out in `frame` (the screen sets the type before the build).
    static std::shared_ptr<VerifyPhoneView> create(ui::Rect frame, int type);
    explicit VerifyPhoneView(ui::Rect frame = {}) : ui::View(frame) {}
    ~VerifyPhoneView() override;

    int type = 0;
    std::function<void()> getCodeBtnBlock;
    std::function<void()> submitBtnBlock;

    bool isVerifyPhone() const { return type == 0; }
    std::string getPhoneText() const;
    std::string getVeriCodeText() const;

    // Removes the previous HUD at once and shows a new one on the key window.
    void showHubText(const std::string& text, int mode, bool hide);
    void showHubOnlyText(const std::string& text);
    // Hides the HUD, allows the next submit, and shows a non-empty text for 1.5 s.
    void restNextBtn(const std::optional<std::string>& text);

    void startTimer();
    void restTimer();
    void codeTimerCliked();
    // Stops the countdown for good (the screen is going away).
    void removeView();

    void textFieldDidChange();
    void getCodeBtnCliked();
    void submitBtnCliked();
    void tapCliked();

    // Whether `password` follows the password rule as a whole.
    static bool matchesPasswordRule(const std::string& password);

    // ---- state (for the screen and tests) ----
    const std::shared_ptr<ui::TextField>& phoneTextField() const { return phoneTextField_; }
    const std::shared_ptr<ui::TextField>& veriCodeTextField() const { return veriCodeTextField_; }
    const std::shared_ptr<ui::Button>& getCodeBtn() const { return getCodeBtn_; }
    const std::shared_ptr<ui::Button>& submitBtn() const { return submitBtn_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }
    const std::shared_ptr<fnd::Timer>& codeTimer() const { return codeTimer_; }
    int codeCount() const { return codeCount_; }
    bool beginTimer() const { return beginTimer_; }
    bool isCloseNextBtn() const { return isCloseNextBtn_; }

private:
    void creatView();
    std::shared_ptr<ui::TextField> makeField(double y, double width, const std::string& title, double titleWidth,
                                             const std::string& placeholder);
    std::shared_ptr<ui::Button> makeButton(ui::Rect frame, const std::string& title, double fontSize);
    void setCountdownTitle(const std::string& title);

    std::shared_ptr<ui::TextField> phoneTextField_;
    std::shared_ptr<ui::TextField> veriCodeTextField_;
    std::shared_ptr<ui::Button> getCodeBtn_;
    std::shared_ptr<ui::Button> submitBtn_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::ProgressHUD> hud_;
    std::shared_ptr<fnd::Timer> codeTimer_;
    int codeCount_ = 0;
    bool beginTimer_ = false;
    bool isCloseNextBtn_ = false;
};

}  // namespace kvn
