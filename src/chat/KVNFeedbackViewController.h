#pragma once
// The feedback form ("意见反馈"): a text of at most 100 UTF-16 units and one optional
// photo from the camera or the album, posted to the feedback service (photo first,
// then the text); the user's login number goes along as contact information until
// the service has taken it once. The settings screen pushes the form and then gives
// it the login number (class operation "openWith" with {"loginNum"}).

#include "platform/foundation/Json.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TextView.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace ui

namespace kvn {

class KVNFeedbackViewController : public MySuperViewController,
                                  public ui::TextViewDelegate,
                                  public ui::ActionSheetDelegate,
                                  public ui::ImagePickerControllerDelegate {
public:
    static constexpr const char* kClassName = "KVNFeedbackViewController";
    static constexpr std::size_t kMaxLength = 100;
    static constexpr const char* kHint = "请描述您的建议内容，您的建议是我们不断前进的动力~";
    static constexpr double kPopDelay = 2;

    static std::shared_ptr<KVNFeedbackViewController> create();
    // Registers the class and its "openWith" operation.
    static void registerClass();

    const std::optional<std::string>& loginNum() const { return loginNum_; }
    void setLoginNum(std::optional<std::string> number) { loginNum_ = std::move(number); }
    const std::shared_ptr<ui::Image>& image() const { return image_; }
    bool updatedUserInfo() const { return updatedUserInfo_; }

    // The text as posted: tabs and spaces of every kind removed at both ends, line breaks kept.
    static std::string trimmedText(const std::string& text);

    void viewDidLoad() override;

    void onPhotoImgViewTapped();
    bool isForbidCapture(const std::string& kind) const;
    void requestCapture(int choice);
    void takePic();
    void selectPhoto();
    void onDeleteBtnPressed();
    void rightBarButtonItemClick(ui::Button& sender) override;
    // The "提交" button and the return key.
    void submit();
    void updateUserInfo();
    void sendFeedbackType(bool text);

    // --- the form's views ---
    const std::shared_ptr<ui::TextView>& txtView() const { return txtView_; }
    const std::shared_ptr<ui::Label>& placeHolderLabel() const { return placeHolderLabel_; }
    const std::shared_ptr<ui::Label>& limiteLabel() const { return limiteLabel_; }
    const std::shared_ptr<ui::ImageView>& photoImgView() const { return photoImgView_; }
    const std::shared_ptr<ui::Button>& deleteBtn() const { return deleteBtn_; }
    const std::shared_ptr<ui::ImagePickerController>& picker() const { return picker_; }

    bool shouldChangeTextInRange(ui::TextView& view, fnd::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& view) override;
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                    const ui::ImagePickerInfo& info) override;

private:
    std::shared_ptr<KVNFeedbackViewController> self();
    void openSource(int choice);
    void refreshTextState();
    void showPhoto(const std::shared_ptr<ui::Image>& image);

    std::optional<std::string> loginNum_;
    std::shared_ptr<ui::Image> image_;
    std::shared_ptr<ui::Image> postedImage_;  // the photo the service has taken, if any
    bool updatedUserInfo_ = false;
    std::shared_ptr<ui::ImagePickerController> picker_;
    std::shared_ptr<ui::View> bgView_, gapImgView_;
    std::shared_ptr<ui::TextView> txtView_;
    std::shared_ptr<ui::Label> placeHolderLabel_, limiteLabel_;
    std::shared_ptr<ui::ImageView> photoImgView_;
    std::shared_ptr<ui::Button> deleteBtn_;
    std::weak_ptr<ui::ActionSheet> sheet_;
};

}  // namespace kvn
