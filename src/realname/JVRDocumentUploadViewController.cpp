/*
 * Runs the ID-card step of real-name verification. The user shoots the front and then the back of
 * the card. Each picture is redrawn, watermarked, base64-encoded both plain and marked, saved, and
 * sent for recognition. Front recognition fills the name and number fields; back recognition reads
 * validity and checks expiry. Once both sides succeed, a name–number match check either uploads
 * the four encoded pictures and posts the certification, or, after a manual edit, only re-enables
 * the next button. The red next button pushes the liveness screen. Editing is limited to one row
 * at a time through firstIsSure and secondIsSure.
 */
#include "realname/JVRDocumentUploadViewController.h"

#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "core/IdImageHelper.h"
#include "core/PostHttpRequest.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "realname/FaceCloudClient.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/ImagePickerViewController.h"
#include "realname/RealNameToast.h"
#include "realname/UploadFileRequest.h"

namespace kvn {

namespace {

// File name under which the watermarked picture is saved.
constexpr const char* kSavedName = "jvrImage";
// JPEG quality used to re-encode the picture sent for recognition.
constexpr double kSaveQuality = 0.5;
const ui::Color kBrandRed = ui::Color::hex(0xF64141);
const ui::Color kGreyButton = ui::Color::hex(0xCCCCCC);

double screenHeight() { return ui::Screen::main().size().height; }

// The screen's root view: a touch that reaches it (no field, button or other control
// took it) ends editing.
class EditingEndingView : public ui::View {
public:
    explicit EditingEndingView(ui::Rect frame = {}) : View(frame) {}
    void touchesBegan(const ui::Touch& touch) override {
        endEditing(true);
        View::touchesBegan(touch);
    }
};

// A MESSAGE shown as the server sent it when it is not text or does not decode.
std::string decodedMessage(const std::optional<fnd::Json>& envelope) {
    // Answers an empty string for a missing envelope, a non-object, a missing key or a null
    // MESSAGE. Other non-string values are written as JSON, so the number 12 becomes "12". When
    // percent-decoding fails, the raw text is returned.
    if (!envelope || !envelope->is_object() || !envelope->contains("MESSAGE")) return "";
    const auto& message = (*envelope)["MESSAGE"];
    if (!message.is_string()) return message.is_null() ? "" : fnd::writeJson(message);
    const auto& text = message.get_ref<const std::string&>();
    return fnd::percentUnescape(text).value_or(text);
}

}  // namespace

std::shared_ptr<JVRDocumentUploadViewController> JVRDocumentUploadViewController::create() {
    return ViewController::make<JVRDocumentUploadViewController>();
}

void JVRDocumentUploadViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    // State is reset before the layout is built. Rows stay hidden until a front picture is
    // recognised. Both IsSure flags true means no row is being edited. isPostPics true makes the
    // first successful match check upload the pictures.
    firstPick = secondPick = isfrontSucess = isbackSucess = false;
    view()->setBackgroundColor(ui::Color::hex(0xF0F0F0));
    setTitle("实名验证");
    createNavigationBarWithTitle("实名验证", true);
    buildContent();
    setRowsHidden(true);
    firstIsSure = secondIsSure = isPostPics = true;
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    // Any text change, in either row, greys and disables the next button through textFieldChange.
    textToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->textFieldChange();
        });
}

void JVRDocumentUploadViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    auto& centre = fnd::NotificationCenter::defaultCenter();
    // Keyboard observers are set on each appearance and their tokens reset on disappearance. On
    // narrow screens the view moves up by half the keyboard height, so a 260 keyboard puts the
    // view at y -130. The duration falls back to 0.25 when the notification has none.
    showToken_ = centre.addObserver(ui::kKeyboardWillShowNotification, [weak](const fnd::Notification& note) {
        auto self = weak.lock();
        if (!self || !isNarrowScreen()) return;
        const auto frame = ui::Keyboard::endFrame(note);
        const double shift = frame ? frame->height() / 2 : 0;
        auto view = self->view();
        auto target = view->frame();
        target.origin.y = -shift;
        ui::Animation::animate(ui::Keyboard::animationDuration(note).value_or(0.25), 0,
                               [view, target] { view->setFrame(target); });
    });
    // Restores the origin on every screen, whether or not the show handler moved it.
    hideToken_ = centre.addObserver(ui::kKeyboardWillHideNotification, [weak](const fnd::Notification& note) {
        auto self = weak.lock();
        if (!self) return;
        auto view = self->view();
        auto target = view->frame();
        target.origin.y = 0;
        ui::Animation::animate(ui::Keyboard::animationDuration(note).value_or(0.25), 0,
                               [view, target] { view->setFrame(target); });
    });
}

void JVRDocumentUploadViewController::viewWillDisappear(bool animated) {
    MySuperViewController::viewWillDisappear(animated);
    showToken_ = {};
    hideToken_ = {};
}

void JVRDocumentUploadViewController::buildContent() {
    const double W = view()->bounds().width();
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    auto notice = ui::Label::create(ui::Rect::make(15, kBarHeight + 10, W - 30, 54));
    notice->setNumberOfLines(0);
    notice->setFont(ui::Font::system(13));
    notice->setTextColor(ui::Color::hex(0x999999));
    notice->setLineSpacing(6);
    notice->setText("实名认证仅用于Korvena通信身份验证，不会用作其他用途，身份一旦认证成功，将不可更改");
    view()->addSubview(notice);

    // Two pictures fill the width with 15 margins at both sides and between them. For W = 375 each
    // is 165 wide and 103.95 tall. Rows are 44 tall on a 45 step, which leaves a one-point gap.
    const double pictureWidth = (W - 45) / 2, pictureHeight = pictureWidth * 0.63, pictureTop = kBarHeight + 74;
    firstBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(15, pictureTop, pictureWidth, pictureHeight));
    firstBtn_->setBackgroundImage(ui::Image::named("default_verify_front"));
    firstBtn_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->firstBtnClick(); },
                         ui::ControlEventTouchUpInside);
    view()->addSubview(firstBtn_);
    secondBtn_ = ui::Button::create(ui::ButtonType::Custom,
                                    ui::Rect::make(30 + pictureWidth, pictureTop, pictureWidth, pictureHeight));
    secondBtn_->setBackgroundImage(ui::Image::named("default_verify_back"));
    secondBtn_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->secondBtnClick(); },
                          ui::ControlEventTouchUpInside);
    view()->addSubview(secondBtn_);

    double y = pictureTop + pictureHeight + 15;
    const struct { const char* title; bool front; } rows[] = {{"姓名", true}, {"证件号", false}};
    for (const auto& row : rows) {
        auto rowView = ui::View::create(ui::Rect::make(0, y, W, 44));
        rowView->setBackgroundColor(ui::Color::white());
        auto title = ui::Label::create(ui::Rect::make(15, 0, 70, 44));
        title->setText(row.title);
        title->setFont(ui::Font::system(15));
        title->setTextColor(ui::Color::hex(0x333333));
        rowView->addSubview(title);
        auto field = ui::TextField::create(ui::Rect::make(85, 0, W - 85 - 54, 44));
        field->setFont(ui::Font::system(15));
        field->setTextColor(ui::Color::hex(0x666666));
        // Fields accept no input until their row's edit button is pressed.
        field->setUserInteractionEnabled(false);
        rowView->addSubview(field);
        auto edit = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(W - 49, 0, 44, 44));
        edit->setImage(ui::Image::named("verify_ic_edit_n"));
        const bool front = row.front;
        // The captured front value routes the button to the name row or the ID row.
        edit->addTarget([weak, front](ui::Control&) {
            if (auto s = weak.lock()) front ? s->firstModifyBtnClick() : s->secondModifyBtnClick();
        }, ui::ControlEventTouchUpInside);
        rowView->addSubview(edit);
        view()->addSubview(rowView);
        (front ? nameRow_ : idRow_) = rowView;
        (front ? nameField_ : idField_) = field;
        (front ? firstModify_ : secondModify_) = edit;
        y += 45;
    }
    hintLabel_ = ui::Label::create(ui::Rect::make(15, y + 4, W - 30, 20));
    hintLabel_->setText("如信息有误，请重新上传照片");
    hintLabel_->setFont(ui::Font::system(12));
    hintLabel_->setTextColor(ui::Color::hex(0x999999));
    view()->addSubview(hintLabel_);
    nextBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(15, y + 44, W - 30, 44));
    nextBtn_->setTitle("下一步");
    nextBtn_->setTitleColor(ui::Color::white());
    nextBtn_->setCornerRadius(4);
    nextBtn_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->nextBtnClick(); },
                        ui::ControlEventTouchUpInside);
    view()->addSubview(nextBtn_);
    // The next button starts grey and disabled.
    createNextBtnwithColor(kGreyButton);
}

void JVRDocumentUploadViewController::setRowsHidden(bool hidden) {
    nameRow_->setHidden(hidden);
    idRow_->setHidden(hidden);
    hintLabel_->setHidden(hidden);
}

bool JVRDocumentUploadViewController::isNextActive() const { return nextBtn_ && nextBtn_->isUserInteractionEnabled(); }

void JVRDocumentUploadViewController::createNextBtnwithColor(const ui::Color& color) {
    if (!nextBtn_) return;
    // Any colour other than the brand red gives the grey, disabled button. Red turns on both user
    // interaction and the enabled state, which isNextActive then reads.
    const bool red = color == kBrandRed;
    nextBtn_->setBackgroundColor(red ? kBrandRed : kGreyButton);
    nextBtn_->setUserInteractionEnabled(red);
    nextBtn_->setEnabled(red);
}

void JVRDocumentUploadViewController::loadView() {
    // Replaces the root view with EditingEndingView so a tap on empty space closes the keyboard.
    setView(ui::View::make<EditingEndingView>(ui::Screen::main().bounds()));
}

void JVRDocumentUploadViewController::textFieldChange() { createNextBtnwithColor(kGreyButton); }

void JVRDocumentUploadViewController::upWeakAlertwithTitle(const std::string& text, double KAlertHeight) {
    // Editing ends before the toast so the keyboard does not cover it. KAlertHeight sets the
    // toast's vertical position.
    view()->endEditing(true);
    RealNameToast::show(text, KAlertHeight, kToastHeight);
}

void JVRDocumentUploadViewController::upFailAlert(const std::string& title, const std::string& message,
                                                  const std::string& button) {
    ui::AlertView::create(title, message, {}, button)->show();
}

void JVRDocumentUploadViewController::showHud() {
    // Without a HUD window nothing is shown. Any earlier HUD is removed first, so only one is ever
    // up.
    if (!realNameHudWindow()) return;
    if (hud_) hud_->removeFromSuperview();
    hud_ = showRealNameHud("识别中...", ui::Size{168, 105});
}

void JVRDocumentUploadViewController::hideHud() {
    if (!hud_) return;
    hud_->hide(true);
    hud_.reset();
}

// ---- taking pictures ----

void JVRDocumentUploadViewController::presentViewController() {
    // This screen becomes the camera's delegate. pickNum decides whether the camera shoots the
    // back side.
    auto camera = JVRCameraViewController::create();
    camera->jvrCameraDelegate = std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    camera->isBackSide = pickNum == kBack;
    ViewController::presentViewController(camera, true);
}

void JVRDocumentUploadViewController::firstBtnClick() {
    // Blocks a second camera from a double tap. Both rows must be confirmed before shooting.
    if (presentedViewController()) return;   // a camera is already up
    if (!firstIsSure) return upWeakAlertwithTitle("请先完成姓名修改!", screenHeight() / 2);
    if (!secondIsSure) return upWeakAlertwithTitle("请先完成证件号修改!", screenHeight() / 2);
    pickNum = kFront;
    presentViewController();
}

void JVRDocumentUploadViewController::firstImgTap() { firstBtnClick(); }

void JVRDocumentUploadViewController::secondBtnClick() {
    if (presentedViewController()) return;
    if (!firstIsSure) return upWeakAlertwithTitle("请先完成姓名修改!", screenHeight() / 2);
    if (!secondIsSure) return upWeakAlertwithTitle("请先完成证件号修改!", screenHeight() / 2);
    // The back may be shot from its picture only after a front picture has been taken.
    if (!firstPick) return upWeakAlertwithTitle("请按图片顺序上传图片", screenHeight() - 105);
    pickNum = kBack;
    presentViewController();
}

void JVRDocumentUploadViewController::secondImgTap() {
    // Reached from the retake cover over the back picture. That cover appears only after a back
    // reply, so the front-first check is skipped.
    if (presentedViewController()) return;
    if (!firstIsSure) return upWeakAlertwithTitle("请先完成姓名修改!", screenHeight() / 2);
    if (!secondIsSure) return upWeakAlertwithTitle("请先完成证件号修改!", screenHeight() / 2);
    pickNum = kBack;
    presentViewController();
}

void JVRDocumentUploadViewController::imageChooseFinish(const std::shared_ptr<ui::Image>& image) {
    // A null image is ignored, and nothing changes unless both encodings succeed. jvrImageStr
    // holds the plain encoding and jvrImgStr the watermarked one.
    if (!image) return;
    auto redrawn = EBF::imageWithImage(image, image->size());
    auto marked = IdImageHelper::watermarked(redrawn);
    const auto plainText = IdImageHelper::UIImageToBase64Str(redrawn);
    const auto markedText = IdImageHelper::UIImageToBase64Str(marked);
    if (!plainText || !markedText) {
        fnd::AppLog::log("ID picture could not be encoded");
        return;
    }
    jvrImageStr = *plainText;
    jvrImgStr = *markedText;
    ImagePickerViewController::saveImageToSandbox(marked, kSavedName, [](bool) { fnd::AppLog::log("jvrImage saved"); });
    // The recognition reads the picture as the saved file holds it (JPEG 0.5).
    std::shared_ptr<ui::Image> sent;
    if (const auto jpeg = marked->jpegData(kSaveQuality)) sent = ui::Image::fromData(*jpeg);
    // Falls back to the watermarked image when JPEG encoding or decoding fails.
    if (!sent) sent = marked;

    // The side's success flag is cleared before its request, so the next button cannot act on an
    // earlier result. The picked flag is set and the button shows the watermarked picture.
    if (pickNum == kBack) {
        isbackSucess = false;
        secondPick = true;
        secondBtn_->setBackgroundImage(marked);
        backIdcardInterface(sent);
    } else {
        isfrontSucess = false;
        firstPick = true;
        firstBtn_->setBackgroundImage(marked);
        frontIdcardInterface(sent);
    }
    showHud();
}

// ---- recognition ----

void JVRDocumentUploadViewController::updateLabelText() {
    nameField_->setText(name);
    idField_->setText(idNumber);
}

void JVRDocumentUploadViewController::frontIdcardInterface(const std::shared_ptr<ui::Image>& picture) {
    // Front encodings go to the first and third slots and back encodings to the second and fourth.
    // postPics uploads the slots in that order, so its addresses map to front, back, front marked
    // and back marked.
    ftpFirstStr = jvrImageStr;
    ftpThirdStr = jvrImgStr;
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    FaceCloudClient::recognizeIdCard(picture, "front", [weak](const std::optional<fnd::Bytes>& reply,
                                                              const std::optional<net::HttpError>& error) {
        auto self = weak.lock();
        if (!self) return;
        // A transport error hides the HUD and returns before the retake cover is added.
        if (error) {
            self->hideHud();
            self->upWeakAlertwithTitle("请求失败，请重试", screenHeight() / 2);
            return;
        }
        const auto front = FaceCloudClient::readFront(reply);
        // A failed read hides the rows again and greys the next button.
        if (!front.recognised) {
            self->hideHud();
            self->setRowsHidden(true);
            self->upWeakAlertwithTitle("识别失败，请重新上传", screenHeight() - 105);
            self->createNextBtnwithColor(kGreyButton);
        } else {
            self->setRowsHidden(false);
            // A field the service gives as null keeps what an earlier shot read.
            if (front.name) self->name = *front.name;
            if (front.number) self->idNumber = *front.number;
            if (front.address) self->address = *front.address;
            if (front.sex) self->sex = *front.sex;
            if (front.nation) self->nation = *front.nation;
            // The birthdate is built only when all three parts are present, for example "1990",
            // "01" and "02" give "1990-01-02".
            if (!front.year.empty() && !front.month.empty() && !front.day.empty())
                self->birthdate = front.year + "-" + front.month + "-" + front.day;
            self->updateLabelText();
            self->isfrontSucess = true;
            // When the back has already succeeded, the match check starts and the HUD stays up for
            // it.
            if (self->isbackSucess) {
                self->isPostPics = true;
                self->idNumberNameInterface();
            }
            self->hideHud();
        }
        // The cover is added after any reply that gets this far, recognised or not, and only once.
        self->addFirstRemakeView();
    });
}

void JVRDocumentUploadViewController::backIdcardInterface(const std::shared_ptr<ui::Image>& picture) {
    ftpSecondStr = jvrImageStr;
    ftpFourthStr = jvrImgStr;
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    FaceCloudClient::recognizeIdCard(picture, "back", [weak](const std::optional<fnd::Bytes>& reply,
                                                             const std::optional<net::HttpError>& error) {
        auto self = weak.lock();
        if (!self) return;
        if (error) {
            self->hideHud();
            self->upWeakAlertwithTitle("请求失败，请重试", screenHeight() / 2);
            return;
        }
        // Today's number is passed so the reader can judge expiry.
        const auto back = FaceCloudClient::readBack(reply, FaceCloudClient::todayNumber());
        if (!back.accepted) {
            self->hideHud();
            self->upWeakAlertwithTitle("识别失败，请重新上传", screenHeight() - 105);
            self->createNextBtnwithColor(kGreyButton);
        } else {
            self->timelimit = back.timelimit;
            self->authority = back.authority;
            // An expired card keeps isbackSucess false, so the match check never starts.
            if (back.expired) {
                self->upWeakAlertwithTitle("身份证已过期,请重新上传", screenHeight() - 105);
                self->hideHud();
            } else {
                self->updateLabelText();
                self->isbackSucess = true;
                self->isPostPics = true;
                // The match check runs only when the front has succeeded too; otherwise the HUD is
                // simply hidden.
                if (self->isfrontSucess)
                    self->idNumberNameInterface();
                else
                    self->hideHud();
            }
        }
        self->addSecondRemakeView();
    });
}

std::shared_ptr<ui::Button> JVRDocumentUploadViewController::addRemake(const std::shared_ptr<ui::Button>& over,
                                                                       bool front) {
    // A half-transparent cover is laid over the picture in the root view, with the camera icon
    // centred. If the icon is missing, a 40 × 40 size is used. For a 165 × 103.95 picture that
    // puts the icon at (62.5, 31.975).
    auto cover = ui::View::create(over->frame());
    cover->setBackgroundColor(ui::Color::white(0, 0.5));
    auto icon = ui::Image::named("verify_ic_camera");
    const auto size = icon ? icon->size() : ui::Size{40, 40};
    auto button = ui::Button::create(
        ui::ButtonType::Custom, ui::Rect::make((over->frame().width() - size.width) / 2,
                                               (over->frame().height() - size.height) / 2, size.width, size.height));
    button->setImage(icon);
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    button->addTarget([weak, front](ui::Control&) {
        if (auto s = weak.lock()) front ? s->firstImgTap() : s->secondImgTap();
    }, ui::ControlEventTouchUpInside);
    cover->addSubview(button);
    view()->addSubview(cover);
    return button;
}

void JVRDocumentUploadViewController::addFirstRemakeView() {
    if (!firstRemake_) firstRemake_ = addRemake(firstBtn_, true);
}

void JVRDocumentUploadViewController::addSecondRemakeView() {
    if (!secondRemake_) secondRemake_ = addRemake(secondBtn_, false);
}

// ---- police check, upload, certification ----

void JVRDocumentUploadViewController::idNumberNameInterface() {
    // An empty reply or a mismatch toasts and greys the button. On a match, isPostPics starts the
    // upload. After a manual edit, the button turns red only if both sides and the certification
    // already succeeded. A network error hides the HUD but leaves the button as it is.
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    FaceCloudClient::verifyIdNumber(
        idNumber, name,
        [weak](const fnd::Bytes& reply) {
            auto self = weak.lock();
            if (!self) return;
            if (!reply.empty() && FaceCloudClient::isNameMatch(reply)) {
                if (self->isPostPics)
                    self->postPics();
                else if (self->isfrontSucess && self->isbackSucess && self->isCnNameSuccees)
                    self->createNextBtnwithColor(kBrandRed);
                return;
            }
            self->hideHud();
            self->upWeakAlertwithTitle("身份证号码与姓名不匹配", screenHeight() / 2);
            self->createNextBtnwithColor(kGreyButton);
        },
        [weak](const net::HttpError&) {
            auto self = weak.lock();
            if (!self) return;
            self->hideHud();
            self->upWeakAlertwithTitle("网络故障，请重试", screenHeight() / 2);
        });
}

void JVRDocumentUploadViewController::postPics() {
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    UploadFileRequest::jvrUpload(
        {ftpFirstStr, ftpSecondStr, ftpThirdStr, ftpFourthStr},
        [weak](UploadFileRequest::Outcome outcome, const std::vector<std::string>& addresses) {
            auto self = weak.lock();
            if (!self) return;
            switch (outcome) {
            case UploadFileRequest::Outcome::Accepted:
                self->imgPath.clear();
                // imgPath joins the addresses with commas, for example "a,b,c,d".
                for (std::size_t i = 0; i < addresses.size(); ++i) self->imgPath += (i ? "," : "") + addresses[i];
                self->certiZmUrl = addresses.at(0);
                self->certiFmUrl = addresses.at(1);
                self->nsyCertiZmUrl = addresses.at(2);
                self->nsyCertiFmUrl = addresses.at(3);
                self->realNameAuthentication();
                return;
            case UploadFileRequest::Outcome::NoAddresses:
                self->hideHud();
                self->upFailAlert("验证失败", "网络原因，请稍后再试");
                return;
            case UploadFileRequest::Outcome::NoReply:
            case UploadFileRequest::Outcome::TransportError:
                self->hideHud();
                self->upFailAlert("认证失败", "网络原因，请稍后再试");
                return;
            }
        });
}

std::string JVRDocumentUploadViewController::certificationBody() const {
    // Phone and user id come from the login data through fnd::describe; the other fields are the
    // recognised or edited values and the uploaded addresses.
    fnd::Json body = fnd::Json::object();
    body["phone"] = fnd::describe(UserLoginDataManager::getLoginNum());
    body["userId"] = fnd::describe(UserLoginDataManager::getJvr_user_id());
    body["certiNbr"] = idNumber;
    body["name"] = name;
    body["sex"] = sex;
    body["nation"] = nation;
    body["birthdate"] = birthdate;
    body["certiAddr"] = address;
    body["authority"] = authority;
    body["timelimit"] = timelimit;
    body["certiZmUrl"] = certiZmUrl;
    body["certiFmUrl"] = certiFmUrl;
    body["nsyCertiZmUr"] = nsyCertiZmUrl;
    body["nsyCertiFmUrl"] = nsyCertiFmUrl;
    return fnd::writeJson(body);
}

void JVRDocumentUploadViewController::realNameAuthentication() {
    std::weak_ptr<JVRDocumentUploadViewController> weak =
        std::static_pointer_cast<JVRDocumentUploadViewController>(shared_from_this());
    // Shared by an empty or unparsable reply and a transport error: hide the HUD, alert and grey
    // the button.
    auto failed = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->hideHud();
        self->upFailAlert("认证失败", "实名认证失败，请重试");
        self->createNextBtnwithColor(kGreyButton);
    };
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + kPath, certificationBody(), CommonFunc::bodyKey(),
        [weak, failed](const fnd::Bytes& reply) {
            auto self = weak.lock();
            if (!self) return;
            const auto envelope = reply.empty() ? std::nullopt : PostHttpRequest::getResultData(reply);
            if (!envelope || !envelope->is_object()) return failed();
            // Success records isCnNameSuccees, which a later match check after editing needs
            // before it turns the button red. A refusal shows the server's decoded MESSAGE.
            if (PostHttpRequest::getRespCodeisSuccess(envelope)) {
                self->hideHud();
                self->isCnNameSuccees = true;
                self->upSuccessAlert();
                return;
            }
            self->isCnNameSuccees = false;
            self->hideHud();
            self->upFailAlert("温馨提示", decodedMessage(envelope), "好的");
            self->createNextBtnwithColor(kGreyButton);
        },
        [failed](const net::HttpError& error) {
            fnd::AppLog::log("certification failed: " + error.description);
            failed();
        });
}

void JVRDocumentUploadViewController::upSuccessAlert() {
    // Tells other screens the record changed, then shows the face-recognition notice and enables
    // the next button.
    fnd::NotificationCenter::defaultCenter().post("updateRealName");
    upFailAlert("证件认证成功",
                "我们接下来将对您进行人脸识别,这个过程中会打开摄像头,如果您准备好了，请点击下一步开始");
    createNextBtnwithColor(kBrandRed);
}

void JVRDocumentUploadViewController::nextBtnClick() {
    // The disabled state is checked again in code, and both sides must have passed recognition.
    if (!isNextActive()) return;
    if (!(isfrontSucess && isbackSucess)) {
        upFailAlert("认证失败", "因您上传的身份证照片未通过审核，请重新上传照片");
        return;
    }
    // One liveness screen at a time.
    if (auto navigation = navigationController()) {
        // Returns without pushing when a liveness screen is already on top.
        if (std::dynamic_pointer_cast<FaceRecognitionViewController>(navigation->topViewController())) return;
        auto liveness = FaceRecognitionViewController::create();
        liveness->cerName = name;
        liveness->cerNumber = idNumber;
        navigation->pushViewController(liveness, true);
    }
}

// ---- editing ----

void JVRDocumentUploadViewController::firstModifyBtnClick() {
    // Acts as a toggle. The first tap greys next, shows the done icon, enables the field, focuses
    // it and marks the row as editing. The second tap finishes through afterEditCheck. The other
    // row must not be in edit mode.
    if (!secondIsSure) return upWeakAlertwithTitle("请先完成证件号修改!", screenHeight() / 2);
    if (firstIsSure) {
        createNextBtnwithColor(kGreyButton);
        firstModify_->setImage(ui::Image::named("verify_ic_done_n"));
        nameField_->setUserInteractionEnabled(true);
        nameField_->becomeFirstResponder();
        firstIsSure = false;
        return;
    }
    afterEditCheck(true);
}

void JVRDocumentUploadViewController::secondModifyBtnClick() {
    if (!firstIsSure) return upWeakAlertwithTitle("请先完成姓名修改!", screenHeight() / 2);
    if (secondIsSure) {
        createNextBtnwithColor(kGreyButton);
        secondModify_->setImage(ui::Image::named("verify_ic_done_n"));
        idField_->setUserInteractionEnabled(true);
        idField_->becomeFirstResponder();
        secondIsSure = false;
        return;
    }
    afterEditCheck(false);
}

void JVRDocumentUploadViewController::afterEditCheck(bool nameRow) {
    // The field's text is stored even when empty, and the row counts as confirmed. An empty value
    // toasts and keeps the done icon. A non-empty value restores the edit icon and clears
    // isPostPics, so the match check only re-enables next instead of uploading again.
    auto& field = nameRow ? nameField_ : idField_;
    field->setUserInteractionEnabled(false);
    field->resignFirstResponder();
    (nameRow ? firstIsSure : secondIsSure) = true;
    (nameRow ? name : idNumber) = field->text();
    if (field->text().empty()) {
        upWeakAlertwithTitle(nameRow ? "姓名不能为空!" : "身份证号不能为空!", screenHeight() / 2);
        createNextBtnwithColor(kGreyButton);
        return;
    }
    (nameRow ? firstModify_ : secondModify_)->setImage(ui::Image::named("verify_ic_edit_n"));
    isPostPics = false;
    idNumberNameInterface();
}

}  // namespace kvn
