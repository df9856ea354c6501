/*
 * Runs the feedback form: a text view capped at kMaxLength UTF-16 units with a placeholder and a
 * counter, plus one optional photo from the camera or album, reached through an action sheet and
 * an access check. The right bar button or a typed return submits. A photo the service has not yet
 * taken goes first as its own post, and its success chains a text-only post. Success of the text
 * post resets the form and pops the screen after kPopDelay. Every asynchronous answer goes through
 * a weak reference, so a closed form ignores it.
 */
#include "chat/KVNFeedbackViewController.h"

#include "platform/device/Authorization.h"
#include "platform/device/SystemVersion.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"
#include "platform/kits/FeedbackClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "shell/UIViewControllerPregress.h"

#include <functional>

namespace kvn {

namespace {

// Choices count from the sheet's first other button, in the order its titles are given.
constexpr int kCamera = 0;
constexpr int kAlbum = 1;
constexpr double kHintSeconds = 2;
constexpr const char* kTakePic = "take_pic";
using OpenWith = std::function<void(ui::ViewController&, const fnd::Json&)>;

const char* accessKind(int choice) { return choice == kCamera ? "Camera" : "PhotoLibrary"; }

ui::Color counterGrey() { return ui::Color::lightGray(); }

}  // namespace

std::shared_ptr<KVNFeedbackViewController> KVNFeedbackViewController::create() {
    return ui::ViewController::make<KVNFeedbackViewController>();
}

void KVNFeedbackViewController::registerClass() {
    ui::ClassRegistry::Operations operations;
    // Sets the login number from a string "loginNum" field and passes no number when the field is
    // missing or not text. Another screen class or non-object fields change nothing.
    operations.named["openWith"] = OpenWith([](ui::ViewController& screen, const fnd::Json& fields) {
        auto* form = dynamic_cast<KVNFeedbackViewController*>(&screen);
        if (!form || !fields.is_object()) return;
        const auto number = fields.find("loginNum");
        form->setLoginNum(number != fields.end() && number->is_string() ? std::optional(number->get<std::string>())
                                                                         : std::nullopt);
    });
    ui::ClassRegistry::shared().registerViewController<KVNFeedbackViewController>(kClassName, std::move(operations));
}

// Valid only once the controller is owned by a shared pointer, as create does; every delegate and
// callback takes its weak reference from here.
std::shared_ptr<KVNFeedbackViewController> KVNFeedbackViewController::self() {
    return std::static_pointer_cast<KVNFeedbackViewController>(shared_from_this());
}

std::string KVNFeedbackViewController::trimmedText(const std::string& text) { return fnd::trimWhitespace(text); }

// ---- building --------------------------------------------------------------------------------

void KVNFeedbackViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("意见反馈", true);
    createRightBtnForTitle(std::string("提交"), ui::Color::white(), 17);
    view()->setBackgroundColor(ui::Color::rgba(239 / 255.0, 239 / 255.0, 239 / 255.0));
    const double width = view()->bounds().width();
    // Every control is placed from this top: the text view reaches top+125, the counter sits at
    // top+128 and the separator at top+150, and the photo runs from top+160 to top+240, all over a
    // 250-high white background.
    const double top = kBarHeight + 10;

    bgView_ = ui::View::create(ui::Rect::make(0, top, width, 250));
    bgView_->setBackgroundColor(ui::Color::white());
    view()->addSubview(bgView_);

    txtView_ = ui::TextView::create(ui::Rect::make(10, top + 5, width - 20, 120));
    txtView_->setBackgroundColor(ui::Color::clear());
    txtView_->setFont(ui::Font::system(15));
    txtView_->setDelegate(std::weak_ptr<ui::TextViewDelegate>(self()));
    view()->addSubview(txtView_);

    placeHolderLabel_ = ui::Label::create(ui::Rect::make(15, top + 12, width - 30, 40));
    placeHolderLabel_->setBackgroundColor(ui::Color::clear());
    placeHolderLabel_->setNumberOfLines(0);
    placeHolderLabel_->setFont(ui::Font::system(14));
    placeHolderLabel_->setTextColor(ui::Color::lightGray());
    placeHolderLabel_->setText(kHint);
    // The placeholder sits over the text view, so it lets touches through to it.
    placeHolderLabel_->setUserInteractionEnabled(false);
    view()->addSubview(placeHolderLabel_);

    limiteLabel_ = ui::Label::create(ui::Rect::make(width - 100, top + 128, 85, 16));
    limiteLabel_->setFont(ui::Font::system(12));
    limiteLabel_->setTextAlignment(ui::TextAlignment::Right);
    limiteLabel_->setTextColor(counterGrey());
    limiteLabel_->setText(fnd::format("0/%d", int(kMaxLength)));
    view()->addSubview(limiteLabel_);

    gapImgView_ = ui::View::create(ui::Rect::make(0, top + 150, width, 0.5));
    gapImgView_->setBackgroundColor(ui::Color::rgba(220 / 255.0, 220 / 255.0, 220 / 255.0));
    view()->addSubview(gapImgView_);

    photoImgView_ = ui::ImageView::create(ui::Rect::make(15, top + 160, 80, 80));
    photoImgView_->setImage(ui::Image::named(kTakePic));
    photoImgView_->setUserInteractionEnabled(true);
    const std::weak_ptr<KVNFeedbackViewController> weak = self();
    photoImgView_->addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer&) {
        if (auto form = weak.lock()) form->onPhotoImgViewTapped();
    }));
    view()->addSubview(photoImgView_);

    // Placed over the photo's top-right corner, at x 83-103 against the photo's 15-95; it stays
    // hidden until a photo is shown.
    deleteBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(83, top + 152, 20, 20));
    deleteBtn_->setTitle(std::string("×"));
    deleteBtn_->setTitleColor(ui::Color::white());
    deleteBtn_->setBackgroundColor(ui::Color::hex(0x999999));
    deleteBtn_->setCornerRadius(10);
    deleteBtn_->addTarget(
        [weak](ui::Control&) {
            if (auto form = weak.lock()) form->onDeleteBtnPressed();
        },
        ui::ControlEventTouchUpInside);
    deleteBtn_->setHidden(true);
    view()->addSubview(deleteBtn_);

    // takePic and selectPhoto each replace this picker with a fresh one.
    picker_ = ui::ImagePickerController::create();
    picker_->setDelegate(std::weak_ptr<ui::ImagePickerControllerDelegate>(self()));
}

// ---- typing ----------------------------------------------------------------------------------

bool KVNFeedbackViewController::shouldChangeTextInRange(ui::TextView&, fnd::TextRange, const std::string& replacement) {
    // A typed return submits instead of being inserted. Only a replacement that is exactly one
    // line break is caught, so pasted text containing breaks still goes in.
    if (replacement == "\n") {
        submit();
        return false;
    }
    return true;
}

void KVNFeedbackViewController::textViewDidChange(ui::TextView&) { refreshTextState(); }

void KVNFeedbackViewController::refreshTextState() {
    std::string text = txtView_->text();
    placeHolderLabel_->setHidden(!text.empty());
    // Over the cap, the text is cut back to kMaxLength units and written back, and the counter
    // turns red, showing kMaxLength of kMaxLength until a later change comes under the cap.
    if (fnd::utf16Length(text) > kMaxLength) {
        limiteLabel_->setTextColor(ui::Color::red());
        text = fnd::utf16CutTo(text, kMaxLength);
        txtView_->setText(text);
    } else {
        limiteLabel_->setTextColor(counterGrey());
    }
    limiteLabel_->setText(fnd::format("%ld/%d", long(fnd::utf16Length(text)), int(kMaxLength)));
}

// ---- the photo -------------------------------------------------------------------------------

void KVNFeedbackViewController::onPhotoImgViewTapped() {
    view()->endEditing(true);
    auto sheet = ui::ActionSheet::create("", std::weak_ptr<ui::ActionSheetDelegate>(self()), std::string("取消"),
                                         std::nullopt, {"拍照", "从相册选择"});
    // The sheet is kept in sheet_ while it is shown; its delegate is this form, held weakly.
    sheet_ = sheet;
    sheet->showInView(view());
}

void KVNFeedbackViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    // Cancel and any button before the other buttons are ignored.
    if (buttonIndex == sheet.cancelButtonIndex() || buttonIndex < sheet.firstOtherButtonIndex()) return;
    const int choice = buttonIndex - sheet.firstOtherButtonIndex();
    if (choice != kCamera && choice != kAlbum) return;
    // From system version 7, any access other than authorized goes to requestCapture instead of
    // opening the picker; below 7 the picker opens with no check.
    if (device::SystemVersion::floatValue() >= 7 && isForbidCapture(accessKind(choice))) return requestCapture(choice);
    openSource(choice);
}

bool KVNFeedbackViewController::isForbidCapture(const std::string& kind) const {
    return device::Authorization::statusOf(kind) != device::AuthorizationStatus::Authorized;
}

void KVNFeedbackViewController::requestCapture(int choice) {
    const std::string kind = accessKind(choice);
    // Only an undetermined access is asked for; any other status ends here with no message.
    if (device::Authorization::statusOf(kind) != device::AuthorizationStatus::NotDetermined) return;
    const std::weak_ptr<KVNFeedbackViewController> weak = self();
    device::Authorization::requestAccess(kind, [weak, choice](bool granted) {
        auto form = weak.lock();
        if (!form) return;
        // On refusal, an alert points to the matching privacy setting.
        if (granted) return form->openSource(choice);
        const std::string setting = choice == kCamera ? "相机" : "照片";
        ui::AlertView::create("没有权限", "请在 “设置->隐私->" + setting + "” 选项中，允许应用访问你的手机" + setting, {},
                              std::string("好的"))
            ->show();
    });
}

void KVNFeedbackViewController::openSource(int choice) {
    if (choice == kCamera) takePic();
    else selectPhoto();
}

void KVNFeedbackViewController::takePic() {
    view()->endEditing(true);
    // An unavailable source, such as a missing camera, shows nothing.
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) return;
    picker_ = ui::ImagePickerController::create();
    picker_->setDelegate(std::weak_ptr<ui::ImagePickerControllerDelegate>(self()));
    picker_->setSourceType(ui::ImagePickerSourceType::Camera);
    presentViewController(picker_, true);
}

void KVNFeedbackViewController::selectPhoto() {
    view()->endEditing(true);
    if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::PhotoLibrary)) return;
    picker_ = ui::ImagePickerController::create();
    picker_->setDelegate(std::weak_ptr<ui::ImagePickerControllerDelegate>(self()));
    picker_->setSourceType(ui::ImagePickerSourceType::PhotoLibrary);
    presentViewController(picker_, true);
}

void KVNFeedbackViewController::imagePickerControllerDidFinishPickingMedia(ui::ImagePickerController& picker,
                                                                          const ui::ImagePickerInfo& info) {
    // A new image differs from postedImage_, so the next submission posts it even if an earlier
    // one went through.
    image_ = info.originalImage;
    picker.dismissViewController(true);
    showPhoto(image_);
}

void KVNFeedbackViewController::showPhoto(const std::shared_ptr<ui::Image>& image) {
    // No image restores the kTakePic image and hides the delete key.
    photoImgView_->setImage(image ? image : ui::Image::named(kTakePic));
    deleteBtn_->setHidden(!image);
}

void KVNFeedbackViewController::onDeleteBtnPressed() {
    // postedImage_ is left as it is; only a successful text post clears it.
    image_.reset();
    showPhoto(nullptr);
}

// ---- submitting ------------------------------------------------------------------------------

void KVNFeedbackViewController::rightBarButtonItemClick(ui::Button&) { submit(); }

void KVNFeedbackViewController::submit() {
    view()->endEditing(true);
    // Text that trims to nothing is refused with a two-second hint, and nothing is posted.
    if (trimmedText(txtView_->text()).empty()) {
        UIViewControllerPregress::showMBStatusInViewController(self(), "反馈内容不能为空", kHintSeconds);
        return;
    }
    // User info is sent on each submission until one update succeeds. The flag is set only in the
    // callback, so submissions made before it answers send the info again.
    if (!updatedUserInfo_) updateUserInfo();
    // The circle stays up across both posts; only a failed post or the final text post hides it.
    // With image A not yet posted, the photo goes first; once postedImage_ is A, a resubmission
    // sends only the text.
    UIViewControllerPregress::showMBCircleInWindow(self());
    // A photo the service already took is not sent again with a resubmission.
    sendFeedbackType(!image_ || image_ == postedImage_);
}

void KVNFeedbackViewController::updateUserInfo() {
    std::optional<fnd::Json> info;
    // Without a login number, the update carries no info.
    if (loginNum_) info = fnd::Json{{"contact", {{"手机号码", *loginNum_}}}};
    const std::weak_ptr<KVNFeedbackViewController> weak = self();
    kit::FeedbackClient::shared()->updateUserInfo(info, [weak](const std::optional<kit::FeedbackError>& error) {
        // A failed update leaves the flag false, so the next submission retries it.
        if (auto form = weak.lock()) form->updatedUserInfo_ = kit::FeedbackClient::succeeded(error);
    });
}

void KVNFeedbackViewController::sendFeedbackType(bool text) {
    kit::FeedbackPost post;
    // A post carries either the text or the image, never both; it carries the image only when text
    // is false and an image exists.
    const bool sendsText = text || !image_;
    if (sendsText) post.content = trimmedText(txtView_->text());
    else post.mediaImage = image_;
    const std::weak_ptr<KVNFeedbackViewController> weak = self();
    // sent captures the posted image itself, so postedImage_ records what went even if image_
    // changes while the post runs.
    kit::FeedbackClient::shared()->post(post, [weak, sendsText, sent = post.mediaImage](
                                                  const std::optional<kit::FeedbackError>& error) {
        auto form = weak.lock();
        if (!form) return;
        // On failure, the text, image_ and postedImage_ are kept, so a resubmission sends only
        // what has not gone through.
        if (!kit::FeedbackClient::succeeded(error)) {
            UIViewControllerPregress::hiddenMBStatus(form);
            UIViewControllerPregress::showMBStatusInViewController(form, "提交失败，请重新提交", kHintSeconds);
            return;
        }
        // A photo's success only records it and chains the text post.
        if (!sendsText) {
            form->postedImage_ = sent;
            return form->sendFeedbackType(true);
        }
        // The text post's success returns the form to the state viewDidLoad left it in.
        UIViewControllerPregress::hiddenMBStatus(form);
        form->image_.reset();
        form->postedImage_.reset();
        form->showPhoto(nullptr);
        form->txtView_->setText("");
        form->placeHolderLabel_->setHidden(false);
        form->limiteLabel_->setTextColor(counterGrey());
        form->limiteLabel_->setText(fnd::format("0/%d", int(kMaxLength)));
        UIViewControllerPregress::showMBStatusInViewController(form, "已收到，感谢您的反馈", kHintSeconds);
        // The pop happens after kPopDelay, and only if the form still exists and sits in a
        // navigation controller.
        fnd::RunLoop::main().performAfter(kPopDelay, [weak] {
            auto later = weak.lock();
            if (!later) return;
            if (auto nav = later->navigationController()) nav->popViewController(true);
        });
    });
}

}  // namespace kvn
