#pragma once
// The activation's ID photos ("证件拍照"): the front and back of the ID card and a
// photo of the user holding it, each taken or picked through the image picker, halved,
// watermarked and saved as "hmjhImage". Once all three are there every further photo
// runs the chain of checks at once: the upload of the three ("uploadFile/upload"), the
// server's reading of both sides ("selectnetwork/linkfaceocr") and its comparison of
// the hand-held photo with the card ("selectnetwork/linkfacecompare", a confidence
// above 30 passes). A passed comparison's alert turns "下一步" active, which opens the
// liveness check with the name and ID number read from the card.
//
// Opened from the activation form with the number, ICCID and contact phone, or from a
// web page with an existing order's number and its phone number ("openWith" of the
// class registry: "modifyOrder", "deviceNumber"). entoSuccessVC builds the activation
// submit page from what the screen holds; nothing in the flow calls it.

#include "platform/foundation/Json.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Geometry.h"
#include "realname/ActivationKit.h"
#include "realname/ImagePickerViewController.h"
#include "shell/MySuperViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Color;
class Image;
class ProgressHUD;
class ScrollView;
}  // namespace ui

namespace kvn {

class DucomentsTakingpicturesViewController : public MySuperViewController,
                                              public RVDImagePickerVCDelegate,
                                              public ui::ActionSheetDelegate,
                                              public ui::AlertViewDelegate {
public:
    static constexpr const char* kClassName = "DucomentsTakingpicturesViewController";
    static constexpr const char* kOcrPath = "/app/selectnetwork/linkfaceocr";
    static constexpr const char* kComparePath = "/app/selectnetwork/linkfacecompare";
    static constexpr const char* kSavedName = "hmjhImage";
    static constexpr double kExtraScroll = 350;
    // The least confidence that passes.
    static constexpr std::int64_t kPassingConfidence = 31;

    static std::shared_ptr<DucomentsTakingpicturesViewController> create();

    // ---- set by the opener ----
    std::optional<std::string> deviceNumber, iccId, mobile, modifyOrder;

    // ---- screen state ----
    int pickNum = 0;
    bool firstPick = false, secondPick = false, thirdPick = false;
    std::shared_ptr<ui::Image> img1, img2, img3;
    std::string imgPath, frontStr, backStr, autoStr;
    // Reply values as received (none when the reply had no such key).
    std::optional<fnd::Json> certNumber, certAddr, name, faceMark;

    // ---- the request bodies and the comparison's rule ----
    static fnd::Json ocrBody(const std::string& front, const std::string& back);
    static fnd::Json compareBody(const std::string& certNbr, const std::string& name, const std::string& selfie);
    // "CONFIDENCE" as an integer: a text's leading integer, a number's whole part, else 0.
    static std::int64_t confidenceValue(const std::optional<fnd::Json>& confidence);
    // A comparison reply passes with "CODE" "0000" and a confidence of at least 31.
    static bool comparisonPasses(const std::optional<fnd::Json>& envelope);

    // ---- user actions ----
    void firstBtnClick();
    void secondBtnClick();
    void thirdBtnClick();
    using ui::ViewController::presentViewController;
    void presentViewController(int style);
    void imageChooseFinish(const std::shared_ptr<ui::Image>& image) override;
    void nextClick();

    // The mask drawn over the whole of `image` at `msakRect` (the ID picture rule).
    static std::shared_ptr<ui::Image> addImage(const std::shared_ptr<ui::Image>& image,
                                               const std::shared_ptr<ui::Image>& addMsakImage, ui::Rect msakRect);

    // ---- the chain of checks ----
    void startVerify();
    void postPics();
    void postOcrInterface();
    void faceContrast();
    void upAlertView();
    void upfailAlert();
    void upUploadFailAlert();

    void createRedBottonBtn() { nextButtons_.createRedBottonBtn(); }
    void createGrayBottonBtn() { nextButtons_.createGrayBottonBtn(); }
    static std::shared_ptr<ui::Image> imageWithColor(const ui::Color& color) {
        return ActivationNextButtons::imageWithColor(color);
    }

    // The activation submit page with what this screen holds, pushed without animation
    // over whatever this screen presents (dismissed first).
    void entoSuccessVC();

    // ---- delegates ----
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    // ---- views ----
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scroll_; }
    const std::shared_ptr<ui::Button>& firstBtn() const { return firstBtn_; }
    const std::shared_ptr<ui::Button>& sencondBtn() const { return sencondBtn_; }
    const std::shared_ptr<ui::Button>& thirdBtn() const { return thirdBtn_; }
    const std::shared_ptr<ui::Button>& redBottomBtn() const { return nextButtons_.redBottomBtn(); }
    const std::shared_ptr<ui::Button>& grayBottomBtn() const { return nextButtons_.grayBottomBtn(); }
    bool isNextActive() const { return nextButtons_.isActive(); }
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<ui::Button> addPictureButton(double top, const std::string& placeholder, void (DucomentsTakingpicturesViewController::*action)());
    void showChoice(int picture);
    void hideHud();
    // A reply handler that runs only while its chain is the latest one.
    template <class F>
    auto inChain(F handler);
    void showAlert(const std::string& title, const std::string& message, int tag);

    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Button> firstBtn_, sencondBtn_, thirdBtn_;
    ActivationNextButtons nextButtons_;
    std::shared_ptr<ui::ProgressHUD> hud_;
    unsigned chain_ = 0;
};

}  // namespace kvn
