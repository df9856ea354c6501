#pragma once
// The number activation form ("号码激活"): the number to activate, the card's ICCID and
// a contact phone; "下一步" asks the carrier's server whether the number and card can
// be activated ("selectnetwork/checknumactive", number and ICCID only) and, when it
// agrees, opens the ID photo screen with the three texts as typed. A refused or
// unreadable check shows the toast "号码验证失败". Needs no login.

#include "platform/foundation/NotificationCenter.h"
#include "realname/ActivationKit.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Color;
class Image;
class TextField;
class View;
}  // namespace ui

namespace kvn {

class NumberActivationViewController : public MySuperViewController {
public:
    static constexpr const char* kClassName = "NumberActivationViewController";
    static constexpr const char* kCheckPath = "/app/selectnetwork/checknumactive";
    static constexpr const char* kFailureText = "号码验证失败";
    static constexpr int kToastTag = 0x4E41;

    static std::shared_ptr<NumberActivationViewController> create();

    // Copies of the fields' texts, taken when "下一步" is tapped.
    std::string deviceNumber, iccId, mobile;

    // The card check's body: "deviceNumber" and "iccId" (the contact phone is not sent).
    static fnd::Json checkBody(const std::string& deviceNumber, const std::string& iccId);
    // Whether the active button shows: all three fields hold text (spaces count).
    static bool isFilled(const std::string& number, const std::string& iccid, const std::string& contact);

    void createBottomButton();
    void createRedBottonBtn() { nextButtons_.createRedBottonBtn(); }
    void createGrayBottonBtn() { nextButtons_.createGrayBottonBtn(); }
    void textFieldChange();
    void nextClick();
    void numberVerification();
    void gotoTakePhotoVC();
    // The failure toast on the key window: x 100, y half the screen, screen width - 200
    // wide, 50 high, black at 0.8, fading to 0.01 over 2 seconds and then removed.
    void setAnimation();
    static std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color) {
        return ActivationNextButtons::imageWithColor(color);
    }

    // ---- views ----
    const std::shared_ptr<ui::TextField>& telephoneTextField() const { return telephone_; }
    const std::shared_ptr<ui::TextField>& iccidTextField() const { return iccid_; }
    const std::shared_ptr<ui::TextField>& secondContactInfoTextField() const { return contact_; }
    const std::shared_ptr<ui::Button>& redBottomBtn() const { return nextButtons_.redBottomBtn(); }
    const std::shared_ptr<ui::Button>& grayBottomBtn() const { return nextButtons_.grayBottomBtn(); }
    bool isChecking() const { return checking_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<ui::TextField> addRow(double top, const std::string& caption, const std::string& placeholder);

    std::shared_ptr<ui::TextField> telephone_, iccid_, contact_;
    ActivationNextButtons nextButtons_;
    fnd::ObserverToken textToken_;
    bool checking_ = false;
};

}  // namespace kvn
