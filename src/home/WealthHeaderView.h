#pragma once
// The wealth header: total assets and available credit side by side, each with
// its caption button, an eye button that hides or shows the amounts (the choice
// is stored per login number), and a grey band below. The wealth tab and the
// my-wealth page each own one; the screen taps it as a whole.

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace kvn {

class WealthHeaderView : public ui::View {
public:
    static constexpr double kHeight = 80;
    static constexpr const char* kEyeVisible = "common_btn_eye_visible.png";
    static constexpr const char* kEyeInvisible = "common_btn_eye_invisible.png";

    // Full screen width × 80 at (0, 0).
    static std::shared_ptr<WealthHeaderView> create();
    explicit WealthHeaderView(ui::Rect frame) : ui::View(frame) {}

    // The text of a figure: "****" while amounts are hidden, "--" for a negative
    // one, else "￥" and two decimals.
    static std::string figureText(double amount, bool shown);

    void updateCaptital(double amount);
    void updateCredit(double amount);
    // Hidden while logged out; else shown with the eye for the stored choice.
    void updateHideButton();
    // Flips the header's own choice, stores it and redraws the stored figures.
    void onHideButtonClicked();

    bool isShow() const { return isShow_; }
    const std::string& hideImageName() const { return hideImageName_; }
    const std::shared_ptr<ui::Label>& captitalLabel() const { return captitalLabel_; }
    const std::shared_ptr<ui::Button>& captitalDesBtn() const { return captitalDesBtn_; }
    const std::shared_ptr<ui::Label>& creditLabel() const { return creditLabel_; }
    const std::shared_ptr<ui::Button>& creditDesBtn() const { return creditDesBtn_; }
    const std::shared_ptr<ui::Button>& hideBtn() const { return hideBtn_; }

protected:
    void setup() override;

private:
    void showFigure(ui::Label& label, double amount);
    void setEyeImage(bool shown);

    std::shared_ptr<ui::Label> captitalLabel_;
    std::shared_ptr<ui::Button> captitalDesBtn_;
    std::shared_ptr<ui::Label> creditLabel_;
    std::shared_ptr<ui::Button> creditDesBtn_;
    std::shared_ptr<ui::Button> hideBtn_;
    std::string hideImageName_ = kEyeVisible;
    bool isShow_ = true;
};

}  // namespace kvn
