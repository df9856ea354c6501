/*
 * Collects three ID photos (front, back and hand-held), then runs a chain of server checks on
 * them. Each slot opens an action sheet and then an image picker; the chosen picture is halved,
 * watermarked, saved and shown in the slot. Once all three slots are filled, startVerify uploads
 * them, sends the front and back addresses for OCR, then compares the OCR's number and name with
 * the hand-held photo. A passing comparison shows a success alert, and only closing that alert
 * turns on the red "下一步", which opens the liveness screen. Every new chain increments chain_, and
 * inChain drops replies from older chains; the HUD belongs to the running chain and is hidden at
 * each of its ends.
 */
#include "realname/DucomentsTakingpicturesViewController.h"

#include "core/EBF.h"
#include "core/IdImageHelper.h"
#include "core/PostHttpRequest.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/SuccessViewController.h"
#include "realname/UploadFileRequest.h"

#include <cmath>
#include <limits>

namespace kvn {

namespace {

constexpr const char* kTitle = "证件拍照";
constexpr double kHeaderHeight = 40;
constexpr double kSideMargin = 16;
constexpr double kPictureGap = 12;
constexpr double kPromptHeight = 30;
constexpr double kButtonGap = 44;
constexpr double kButtonHeight = 44;
constexpr int kSuccessAlertTag = 1;
constexpr int kFailureAlertTag = 2;
const ui::Color kBandGrey = ui::Color::hex(0xF5F5F5);

}  // namespace

// Wraps a reply handler so that it gets the screen by reference followed by the reply's arguments,
// but only while the screen lives and its chain is still current.
template <class F>
auto DucomentsTakingpicturesViewController::inChain(F handler) {
    std::weak_ptr<DucomentsTakingpicturesViewController> weak =
        std::static_pointer_cast<DucomentsTakingpicturesViewController>(shared_from_this());
    return [weak, chain = chain_, handler](const auto&... args) {
        auto self = weak.lock();
        // A reply of an earlier chain, overtaken by a newer photo, changes nothing.
        if (!self || self->chain_ != chain) return;
        handler(*self, args...);
    };
}

std::shared_ptr<DucomentsTakingpicturesViewController> DucomentsTakingpicturesViewController::create() {
    return ViewController::make<DucomentsTakingpicturesViewController>();
}

// ---- bodies and the comparison's rule ----

fnd::Json DucomentsTakingpicturesViewController::ocrBody(const std::string& front, const std::string& back) {
    // Produces {"linkFace":[{"selfieFile":front,"selfieAutoRotate":"0","side":"front"},{the same
    // for back}]}, always with the front entry first.
    fnd::Json sides = fnd::Json::array();
    for (const auto& [file, side] : {std::pair{front, "front"}, std::pair{back, "back"}}) {
        fnd::Json entry = fnd::Json::object();
        entry["selfieFile"] = file;
        entry["selfieAutoRotate"] = "0";
        entry["side"] = side;
        sides.push_back(std::move(entry));
    }
    fnd::Json body = fnd::Json::object();
    body["linkFace"] = std::move(sides);
    return body;
}

fnd::Json DucomentsTakingpicturesViewController::compareBody(const std::string& certNbr, const std::string& name,
                                                            const std::string& selfie) {
    // A single linkFace entry that pairs the OCR's number and name with the hand-held photo's
    // address; the rotate flag is sent as the text "0".
    fnd::Json entry = fnd::Json::object();
    entry["certNbr"] = certNbr;
    entry["name"] = name;
    entry["selfieFile"] = selfie;
    entry["selfieAutoRotate"] = "0";
    fnd::Json body = fnd::Json::object();
    body["linkFace"] = fnd::Json::array({std::move(entry)});
    return body;
}

// Reduces the reply's confidence to a whole number. A missing value gives 0, text goes through
// fnd::integerValue, and a float is truncated toward zero, so 79.9 gives 79. Any other JSON type
// (null, bool, object, array) gives 0.
std::int64_t DucomentsTakingpicturesViewController::confidenceValue(const std::optional<fnd::Json>& confidence) {
    if (!confidence) return 0;
    if (confidence->is_string()) return fnd::integerValue(confidence->get_ref<const std::string&>());
    if (confidence->is_number_integer()) return confidence->get<std::int64_t>();
    if (confidence->is_number_unsigned()) {
        const auto value = confidence->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(value);
    }
    if (confidence->is_number_float()) {
        const double value = std::trunc(confidence->get<double>());
        if (std::isnan(value)) return 0;
        // The bound 9.2e18 is a little below the int64 maximum of about 9.22e18, so the cast below
        // can never overflow.
        if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(value);
    }
    return 0;
}

bool DucomentsTakingpicturesViewController::comparisonPasses(const std::optional<fnd::Json>& envelope) {
    // Both conditions are needed: a success code carrying a confidence of 79.9 passes only if 79
    // reaches kPassingConfidence.
    return PostHttpRequest::getRespCodeisSuccess(envelope) &&
           confidenceValue(ActivationRequest::field(envelope, "CONFIDENCE")) >= kPassingConfidence;
}

std::shared_ptr<ui::Image> DucomentsTakingpicturesViewController::addImage(const std::shared_ptr<ui::Image>& image,
                                                                          const std::shared_ptr<ui::Image>& addMsakImage,
                                                                          ui::Rect msakRect) {
    return IdImageHelper::addImage(image, addMsakImage, msakRect);
}

// ---- the screen ----

void DucomentsTakingpicturesViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    // The three flags are cleared on every load, so a rebuilt view starts with no photos counted.
    firstPick = secondPick = thirdPick = false;
    const double W = view()->bounds().width(), H = view()->bounds().height();
    view()->setBackgroundColor(ui::Color::white());
    setTitle(kTitle);
    createNavigationBarWithTitle(kTitle, true);

    // The scroll area begins below the bar, and its content is kExtraScroll taller than the view
    // so the lower part can be scrolled into reach.
    scroll_ = ui::ScrollView::create(ui::Rect::make(0, kBarHeight, W, H - kBarHeight));
    scroll_->setShowsVerticalScrollIndicator(false);
    scroll_->setContentSize(ui::Size{W, H + kExtraScroll});
    scroll_->setBackgroundColor(ui::Color::white());
    view()->addSubview(scroll_);

    auto header = ui::View::create(ui::Rect::make(0, 0, W, kHeaderHeight));
    header->setBackgroundColor(kBandGrey);
    auto caption = ui::Label::create(ui::Rect::make(15, 0, W - 30, kHeaderHeight));
    caption->setText("拍照上传证件照片");
    caption->setFont(ui::Font::system(14));
    caption->setTextColor(ui::Color::hex(0x999999));
    header->addSubview(caption);
    scroll_->addSubview(header);

    // Pictures keep a 343:208 shape; with W of 375 each is 343 × 208.
    const double pictureHeight = (W - 2 * kSideMargin) * 208 / 343;
    double top = kHeaderHeight + kPictureGap;
    firstBtn_ = addPictureButton(top, "default_account_front", &DucomentsTakingpicturesViewController::firstBtnClick);
    sencondBtn_ = addPictureButton(top += pictureHeight + kPictureGap, "default_account_back",
                                   &DucomentsTakingpicturesViewController::secondBtnClick);
    thirdBtn_ = addPictureButton(top += pictureHeight + kPictureGap, "default_account_handing",
                                 &DucomentsTakingpicturesViewController::thirdBtnClick);
    top += pictureHeight;

    auto prompt = ui::Label::create(ui::Rect::make(kSideMargin, top, W - 2 * kSideMargin, kPromptHeight));
    prompt->setText("请确保以上照片内容清晰可识别");
    prompt->setFont(ui::Font::system(12));
    prompt->setTextColor(ui::Color::hex(0x999999));
    prompt->setTextAlignment(ui::TextAlignment::Right);
    scroll_->addSubview(prompt);
    top += kPromptHeight;

    std::weak_ptr<DucomentsTakingpicturesViewController> weak =
        std::static_pointer_cast<DucomentsTakingpicturesViewController>(shared_from_this());
    // With W of 375 the prompt sits at 700 and the buttons at y 774. The buttons are made inside
    // the scroll area, and the screen starts with the grey one.
    nextButtons_ = ActivationNextButtons(
        scroll_, ui::Rect::make(kSideMargin, top + kButtonGap, W - 2 * kSideMargin, kButtonHeight), [weak] {
            if (auto self = weak.lock()) self->nextClick();
        });
    createGrayBottonBtn();
}

std::shared_ptr<ui::Button> DucomentsTakingpicturesViewController::addPictureButton(
    double top, const std::string& placeholder, void (DucomentsTakingpicturesViewController::*action)()) {
    const double width = view()->bounds().width() - 2 * kSideMargin;
    // Uses the same 343:208 ratio as pictureHeight, so the stacking in viewDidLoad matches each
    // button's height.
    auto button = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(kSideMargin, top, width, width * 208 / 343));
    button->setBackgroundImage(ui::Image::named(placeholder));
    button->setCornerRadius(8);
    button->setClipsToBounds(true);
    std::weak_ptr<DucomentsTakingpicturesViewController> weak =
        std::static_pointer_cast<DucomentsTakingpicturesViewController>(shared_from_this());
    button->addTarget([weak, action](ui::Control&) {
        // Calls the member function given for this slot on the live screen.
        if (auto self = weak.lock()) ((*self).*action)();
    }, ui::ControlEventTouchUpInside);
    scroll_->addSubview(button);
    return button;
}

void DucomentsTakingpicturesViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // This screen keeps the platform bar, which the base screen has just hidden.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
    // Each appearance scrolls back to the top.
    if (scroll_) scroll_->setContentOffset(ui::Point{0, 0});
}

// ---- choosing photos ----

void DucomentsTakingpicturesViewController::firstBtnClick() { showChoice(1); }
void DucomentsTakingpicturesViewController::secondBtnClick() { showChoice(2); }
void DucomentsTakingpicturesViewController::thirdBtnClick() { showChoice(3); }

void DucomentsTakingpicturesViewController::showChoice(int picture) {
    // Remembers the slot that the picked image will fill; imageChooseFinish reads it later.
    pickNum = picture;
    auto sheet = ui::ActionSheet::create(
        "", std::static_pointer_cast<DucomentsTakingpicturesViewController>(shared_from_this()), std::string("取消"),
        std::nullopt, {"拍照", "从手机相册选择"});
    sheet->showInView(scroll_);
}

void DucomentsTakingpicturesViewController::clickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    // Index 0 ("拍照") and 1 ("从手机相册选择") are passed on as the picker style; any other index does
    // nothing.
    if (buttonIndex == 0 || buttonIndex == 1) presentViewController(buttonIndex);
}

void DucomentsTakingpicturesViewController::presentViewController(int style) {
    auto picker = ImagePickerViewController::initWithImagePickerStyle(style);
    // Set as the delegate so that the chosen image comes back through imageChooseFinish.
    picker->pickDelegate = std::static_pointer_cast<DucomentsTakingpicturesViewController>(shared_from_this());
    ui::ViewController::presentViewController(picker, true);
}

void DucomentsTakingpicturesViewController::imageChooseFinish(const std::shared_ptr<ui::Image>& image) {
    if (!image) return;
    const auto size = image->size();
    // Halves each side (3000 × 4000 becomes 1500 × 2000) before the watermark covers the whole
    // picture; if any step fails, the slot is left as it was.
    auto half = EBF::imageWithImage(image, ui::Size{size.width / 2, size.height / 2});
    if (!half) return;
    auto marked = addImage(half, ui::Image::named(IdImageHelper::kWatermarkName),
                           ui::Rect::make(0, 0, half->size().width, half->size().height));
    if (!marked) return;
    // Every slot saves under the same kSavedName, and the log line is written whatever the save
    // reports.
    ImagePickerViewController::saveImageToSandbox(marked, kSavedName,
                                                  [](bool) { fnd::AppLog::log("hmjhImage saved"); });
    switch (pickNum) {
    case 1:
        firstBtn_->setBackgroundImage(marked);
        img1 = marked;
        firstPick = true;
        break;
    case 2:
        sencondBtn_->setBackgroundImage(marked);
        img2 = marked;
        secondPick = true;
        break;
    case 3:
        thirdBtn_->setBackgroundImage(marked);
        img3 = marked;
        thirdPick = true;
        break;
    default: break;
    }
    // Once all three are set, every further photo restarts the whole chain; until then "下一步" stays
    // grey.
    if (firstPick && secondPick && thirdPick)
        startVerify();
    else
        createGrayBottonBtn();
}

// ---- the chain of checks ----

void DucomentsTakingpicturesViewController::hideHud() {
    if (!hud_) return;
    hud_->hide(true);
    hud_.reset();
}

void DucomentsTakingpicturesViewController::startVerify() {
    // Advancing the counter makes inChain drop the replies of any chain still running.
    ++chain_;
    // The previous HUD goes away first, so only one is ever shown.
    hideHud();
    // "下一步" comes back only through a passed comparison of this chain.
    createGrayBottonBtn();
    hud_ = showActivationHud();
    postPics();
}

void DucomentsTakingpicturesViewController::postPics() {
    const auto front = IdImageHelper::UIImageToBase64Str(img1);
    const auto back = IdImageHelper::UIImageToBase64Str(img2);
    const auto hand = IdImageHelper::UIImageToBase64Str(img3);
    // If any of the three photos cannot be encoded, no upload is sent and the network-failure
    // alert is shown.
    if (!front || !back || !hand) {
        fnd::AppLog::log("activation photos could not be encoded");
        hideHud();
        upUploadFailAlert();
        return;
    }
    UploadFileRequest::upload(
        *front, *back, *hand,
        inChain([](DucomentsTakingpicturesViewController& self, UploadFileRequest::Outcome outcome,
                   const std::vector<std::string>& addresses) {
            switch (outcome) {
            case UploadFileRequest::Outcome::Accepted:
                self.imgPath.clear();
                // Joins the addresses with commas, for example "a,b,c", as the path handed on to
                // the success page.
                for (std::size_t i = 0; i < addresses.size(); ++i) self.imgPath += (i ? "," : "") + addresses[i];
                // Addresses come back in the order they were sent: front, back, then hand-held.
                self.frontStr = addresses.at(0);
                self.backStr = addresses.at(1);
                self.autoStr = addresses.at(2);
                self.postOcrInterface();
                return;
            case UploadFileRequest::Outcome::NoAddresses:
            case UploadFileRequest::Outcome::NoReply:
                self.hideHud();
                self.upUploadFailAlert();
                return;
            // A transport failure only ends the chain, without an alert.
            case UploadFileRequest::Outcome::TransportError:
                self.hideHud();
                return;
            }
        }));
}

void DucomentsTakingpicturesViewController::postOcrInterface() {
    ActivationRequest::post(
        kOcrPath, ocrBody(frontStr, backStr),
        inChain([](DucomentsTakingpicturesViewController& self, ActivationRequest::Outcome outcome,
                   const std::optional<fnd::Json>& envelope) {
            // NoData and TransportError both end the chain silently.
            if (outcome != ActivationRequest::Outcome::Reply) return self.hideHud();
            if (!PostHttpRequest::getRespCodeisSuccess(envelope)) {
                self.hideHud();
                self.upfailAlert();
                return;
            }
            // The raw JSON values are kept: they are sent as text through describe and handed on
            // through textOf.
            self.certNumber = ActivationRequest::field(envelope, "CERTI_NBR");
            self.certAddr = ActivationRequest::field(envelope, "ADDRESS");
            self.name = ActivationRequest::field(envelope, "NAME");
            self.faceContrast();
        }));
}

void DucomentsTakingpicturesViewController::faceContrast() {
    ActivationRequest::post(
        kComparePath,
        compareBody(ActivationRequest::describe(certNumber), ActivationRequest::describe(name), autoStr),
        inChain([](DucomentsTakingpicturesViewController& self, ActivationRequest::Outcome outcome,
                   const std::optional<fnd::Json>& envelope) {
            // This is the last step of the chain, so the HUD is hidden whatever the outcome.
            self.hideHud();
            if (outcome != ActivationRequest::Outcome::Reply) return;
            // The confidence is kept even when the comparison fails.
            self.faceMark = ActivationRequest::field(envelope, "CONFIDENCE");
            if (comparisonPasses(envelope))
                self.upAlertView();
            else
                self.upfailAlert();
        }));
}

void DucomentsTakingpicturesViewController::showAlert(const std::string& title, const std::string& message, int tag) {
    auto alert = ui::AlertView::create(title, message,
                                       std::static_pointer_cast<DucomentsTakingpicturesViewController>(shared_from_this()),
                                       std::string("知道了"));
    alert->setTag(tag);
    alert->show();
}

void DucomentsTakingpicturesViewController::upAlertView() {
    showAlert("证件认证成功",
              "我们接下来将对您进行人脸识别，这个过程中会打开摄像头，如果您准备好了,请点击下一步开始",
              kSuccessAlertTag);
}

void DucomentsTakingpicturesViewController::upfailAlert() {
    showAlert("证件验证失败", "您提供的证件信息和号码不匹配，请按规则提交正确清晰的照片", kFailureAlertTag);
}

void DucomentsTakingpicturesViewController::upUploadFailAlert() {
    showAlert("认证失败", "网络原因，请稍后再试", kFailureAlertTag);
}

void DucomentsTakingpicturesViewController::clickedButtonAtIndex(ui::AlertView& alert, int) {
    // Only the success alert turns on the red button; closing a failure alert leaves the grey one.
    if (alert.tag() == kSuccessAlertTag) createRedBottonBtn();
}

// ---- going on ----

void DucomentsTakingpicturesViewController::nextClick() {
    auto liveness = FaceRecognitionViewController::create();
    // textOf gives none for a missing value or JSON null, so the liveness screen gets no name in
    // those cases.
    liveness->cerName = ActivationRequest::textOf(name);
    liveness->cerNumber = ActivationRequest::textOf(certNumber);
    if (auto navigation = navigationController()) navigation->pushViewController(liveness, true);
}

void DucomentsTakingpicturesViewController::entoSuccessVC() {
    auto page = SuccessViewController::create();
    page->deviceNumber = deviceNumber;
    page->name = ActivationRequest::textOf(name);
    page->mobile = mobile;
    page->iccId = iccId;
    // An empty path is handed on as none.
    page->imgPath = imgPath.empty() ? std::nullopt : std::optional<std::string>(imgPath);
    page->certNumber = ActivationRequest::textOf(certNumber);
    page->certAddr = ActivationRequest::textOf(certAddr);
    page->faceMark = ActivationRequest::textOf(faceMark);
    if (modifyOrder) page->modifyOrder = std::string(*modifyOrder);
    // Anything this screen is presenting is closed without animation before the push.
    if (presentedViewController()) dismissViewController(false);
    if (auto navigation = navigationController()) navigation->pushViewController(page, false);
}

}  // namespace kvn
