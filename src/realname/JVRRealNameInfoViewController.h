#pragma once
// The real-name info page ("实名信息") of a verified account: name, ID number, address
// and validity (masked), the completeness of its verification as the safety level's
// bars and, once a face scan has been done, the face match rate as a bar of 50 marks.
// It offers a face scan when none was done, warns when the ID card has expired and
// offers a new certification, and raises the match rate with a portrait photo: the
// photo is uploaded ("uploadFile/jvrUpload"), reported ("logonin/setmatchingrate")
// and the upload success page follows. Every appearance reloads the real-name record
// ("logonin/getjvruserinfo", the info page's certification merge).

#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "realname/ImagePickerViewController.h"
#include "realname/SafetyLevel.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
class ProgressHUD;
}  // namespace ui

namespace kvn {

class JVRRealNameInfoViewController : public MySuperViewController,
                                      public RVDImagePickerVCDelegate,
                                      public ui::AlertViewDelegate {
public:
    static constexpr const char* kClassName = "JVRRealNameInfoViewController";
    static constexpr const char* kMatchingRatePath = "/app/logonin/setmatchingrate";
    static constexpr double kRowHeight = 48;
    static constexpr double kHeaderHeight = 16;
    static constexpr int kRateMarks = 50;
    static constexpr const char* kFaceScanTitle = "进行人脸扫描，提高安全等级";
    static constexpr const char* kCompletenessTitle = "实名完善度";
    static constexpr const char* kMatchRateTitle = "人脸匹配度";
    static constexpr const char* kExpiredTitle = "证件已过期";
    static constexpr const char* kMatchingTitle = "提升匹配度";
    static constexpr const char* kUploadFailed = "图片上传失败，请重试";

    static std::shared_ptr<JVRRealNameInfoViewController> create();

    // What a row shows, for tests.
    enum class RowKind { FaceScan, Identity, Completeness, MatchRate };
    RowKind rowKind(const ui::IndexPath& indexPath) const;
    // The value an identity row (0-3) shows for the values read last.
    std::string identityValue(int row) const;
    // The match rate as a number: a JSON number, or a text by its leading number; else 0.
    static double rateOf(const fnd::Json& matchRate);
    // How many of the 50 marks are green for `rate`.
    static int greenMarks(double rate);
    // The address as shown: percent-decoded (the raw text when it does not decode), masked.
    static std::string maskedAddress(const std::optional<std::string>& address);

    // ---- operations ----
    void getRealNameInfo();
    void isFaceorNot();
    void createTabelData();
    void createTable();
    void gotoJvrFaceLevelVC();
    void upExpiredAlert();
    void upMatchingAlert();
    void gotoJVRCertification();
    using ui::ViewController::presentViewController;
    void presentViewController(int style);
    // The portrait photo: upload, then the match-rate report.
    void imageChooseFinish(const std::shared_ptr<ui::Image>& image) override;
    void postPortrait(const std::string& jpegText);
    void setMatchingRate(const std::string& portraitUrl);

    // ---- state ----
    int realNameType = 0;
    fnd::Json matchRate;
    fnd::Json status;
    fnd::Json cerName, cerNumber, cerAddress, timelimit;
    SafetyFactors factors;
    std::string teleString, idString, faceString, bankString;
    std::vector<std::string> nameArray;
    std::vector<std::vector<std::string>> tabelData;
    const std::shared_ptr<ui::TableView>& cnTable() const { return cnTable_; }
    const std::shared_ptr<ui::ProgressHUD>& hud() const { return hud_; }
    // How many reload replies have been merged so far.
    int mergedReplies() const { return mergedReplies_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    // Tags of a row's parts, for tests.
    static constexpr int kTitleTag = 1, kValueTag = 2, kArrowTag = 3, kLineTag = 4, kBarTag = 5, kMarkTag = 6;

private:
    // Reads the stored record's fields again.
    void readRecord();
    void evaluateMarks();
    bool isExpired() const;
    void showHud();
    void hideHud();
    void uploadFailed();

    std::shared_ptr<ui::TableView> cnTable_;
    std::shared_ptr<ui::ProgressHUD> hud_;
    bool uploading_ = false;
    int mergedReplies_ = 0;
};

}  // namespace kvn
