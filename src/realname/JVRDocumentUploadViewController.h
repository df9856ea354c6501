#pragma once
// The account real-name certification screen ("实名验证"): the front and then the back
// of the ID card through the ID-card camera, each read by the cloud recognition; the
// name and number shown and correctable; with both sides accepted the police check,
// the four pictures' upload and the certification ("logonin/jvrcertification"); once
// the server accepts it "updateRealName" goes out and "下一步" opens the liveness check.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "realname/JVRCameraViewController.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Image;
class Label;
class ProgressHUD;
class TextField;
class View;
}  // namespace ui

namespace kvn {

class JVRDocumentUploadViewController : public MySuperViewController, public JVRCameraControllerDelegate {
public:
    static constexpr const char* kClassName = "JVRDocumentUploadViewController";
    static constexpr const char* kPath = "/app/logonin/jvrcertification";
    static constexpr int kFront = 100;
    static constexpr int kBack = 101;
    static constexpr double kToastHeight = 60;

    static std::shared_ptr<JVRDocumentUploadViewController> create();

    // ---- screen state ----
    int pickNum = kFront;
    bool firstPick = false, secondPick = false;
    bool isfrontSucess = false, isbackSucess = false;
    bool firstIsSure = true, secondIsSure = true;
    bool isPostPics = true;
    bool isCnNameSuccees = false;
    std::string name, idNumber, address, sex, nation, birthdate;
    std::string timelimit, authority;
    std::string jvrImageStr, jvrImgStr;
    std::string ftpFirstStr, ftpThirdStr, ftpSecondStr, ftpFourthStr;
    std::string imgPath;
    std::string certiZmUrl, certiFmUrl, nsyCertiZmUrl, nsyCertiFmUrl;
    // The web page that opened the screen; kept, not passed on.
    std::optional<std::string> backUrl;

    // ---- the camera's delegate ----
    void imageChooseFinish(const std::shared_ptr<ui::Image>& image) override;

    // ---- user actions ----
    void firstBtnClick();
    void secondBtnClick();
    void firstImgTap();
    void secondImgTap();
    void firstModifyBtnClick();
    void secondModifyBtnClick();
    void nextBtnClick();

    // ---- requests ----
    void frontIdcardInterface(const std::shared_ptr<ui::Image>& picture);
    void backIdcardInterface(const std::shared_ptr<ui::Image>& picture);
    void idNumberNameInterface();
    void postPics();
    void realNameAuthentication();
    // The certification's body, keys in the server's order.
    std::string certificationBody() const;

    // ---- other operations ----
    void presentViewController();
    void createNextBtnwithColor(const ui::Color& color);
    void upWeakAlertwithTitle(const std::string& text, double KAlertHeight);
    void addFirstRemakeView();
    void addSecondRemakeView();
    void updateLabelText();
    void upSuccessAlert();
    void upFailAlert(const std::string& title, const std::string& message, const std::string& button = "知道了");
    void textFieldChange();

    // ---- views ----
    const std::shared_ptr<ui::Button>& nextBtn() const { return nextBtn_; }
    const std::shared_ptr<ui::Button>& firstButton() const { return firstBtn_; }
    const std::shared_ptr<ui::Button>& secondButton() const { return secondBtn_; }
    const std::shared_ptr<ui::Button>& firstRemakeButton() const { return firstRemake_; }
    const std::shared_ptr<ui::Button>& secondRemakeButton() const { return secondRemake_; }
    const std::shared_ptr<ui::Button>& firstModifyButton() const { return firstModify_; }
    const std::shared_ptr<ui::Button>& secondModifyButton() const { return secondModify_; }
    const std::shared_ptr<ui::TextField>& nameField() const { return nameField_; }
    const std::shared_ptr<ui::TextField>& idNumberField() const { return idField_; }
    const std::shared_ptr<ui::View>& nameRow() const { return nameRow_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }
    bool isNextActive() const;

    // The root view ends editing when a touch reaches it (a touch outside the fields).
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void buildContent();
    void showHud();
    void hideHud();
    void setRowsHidden(bool hidden);
    void afterEditCheck(bool nameRow);
    std::shared_ptr<ui::Button> addRemake(const std::shared_ptr<ui::Button>& over, bool front);

    std::shared_ptr<ui::Button> nextBtn_, firstBtn_, secondBtn_, firstRemake_, secondRemake_;
    std::shared_ptr<ui::Button> firstModify_, secondModify_;
    std::shared_ptr<ui::TextField> nameField_, idField_;
    std::shared_ptr<ui::View> nameRow_, idRow_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::ProgressHUD> hud_;
    fnd::ObserverToken textToken_, showToken_, hideToken_;
};

}  // namespace kvn
