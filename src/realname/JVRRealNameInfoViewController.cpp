/*
 * The real-name information screen: it reads the stored login record (name, ID number, address,
 * validity, match score, safety factors) and shows it in a table whose layout depends on whether a
 * match score exists. With no score (realNameType 0) the table has a face-scan row, the four
 * identity rows and a completeness row; with a score (type 1) it has the identity rows, then
 * completeness and match-rate rows. Each appearance asks for the certification again, and an
 * expired status raises an alert that leads to the document upload screen. The matching alert
 * opens the image picker, uploads the chosen portrait, reports its address for matching and then
 * opens the success screen.
 */
#include "realname/JVRRealNameInfoViewController.h"

#include "core/CommonFunc.h"
#include "core/IdImageHelper.h"
#include "core/PostHttpRequest.h"
#include "core/RealNameRecord.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/JVRSafeLevelViewController.h"
#include "realname/JVRUploadSucessViewController.h"
#include "realname/RealNameToast.h"
#include "realname/UploadFileRequest.h"
#include "realname/UserRealNameDataManager.h"
#include "shell/AppDelegate.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

namespace {

const ui::Color kInfoGrey240 = ui::Color::hex(0xF0F0F0);
const ui::Color kInfoLine = ui::Color::hex(0xE6E6E6);
const ui::Color kInfoTitle = ui::Color::hex(0x333333);
const ui::Color kInfoValue = ui::Color::hex(0x666666);
const ui::Color kInfoRed = ui::Color::hex(0xF64141);
const ui::Color kRateGreen = ui::Color::hex(0x2FDE80);
const ui::Color kRateGrey = ui::Color::hex(0xE6E6E6);
constexpr const char* kArrowImage = "my-右箭头.png";
constexpr double kValueInset = 16;
constexpr double kArrowInset = 8;
// Bars and rate marks are placed by their distance from the row's right edge, so they keep their
// place on any table width.
constexpr double kBarsFromRight = 116;
constexpr double kBarsTop = 19;
constexpr double kMarksFromRight = 141;
constexpr double kMarksTop = 20;
constexpr double kMarkStep = 2;
constexpr double kToastHeight = 40;

// Returns JSON null for a non-object or an absent key, so chained lookups such as
// infoField(infoField(record, "certificationInfo"), key) give null instead of failing when the
// outer key is missing.
fnd::Json infoField(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? fnd::Json(nullptr) : *it;
}

// A value shown in an identity row: a non-empty text; anything else is missing.
std::optional<std::string> shownText(const fnd::Json& value) {
    // An empty string counts as missing here, so the identity row falls back to its placeholder
    // text.
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
    return value.get<std::string>();
}

// Unlike shownText, an empty string is kept; only non-string values become nullopt.
std::optional<std::string> textOrNone(const fnd::Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

std::shared_ptr<JVRRealNameInfoViewController> JVRRealNameInfoViewController::create() {
    return ViewController::make<JVRRealNameInfoViewController>();
}

// The score may arrive as a number or as text; text is parsed with fnd::doubleValue, and null or
// any other type gives 0, which turns no marks green.
double JVRRealNameInfoViewController::rateOf(const fnd::Json& matchRate) {
    if (matchRate.is_number()) return matchRate.get<double>();
    if (matchRate.is_string()) return fnd::doubleValue(matchRate.get_ref<const std::string&>());
    return 0;
}

// Counts the indices i in [0, kRateMarks) with i below rate * kRateMarks, i.e. the ceiling of that
// product capped at kRateMarks: a rate of 0 or below gives 0 marks, a rate of 1 or more gives all
// kRateMarks.
int JVRRealNameInfoViewController::greenMarks(double rate) {
    int green = 0;
    for (int i = 0; i < kRateMarks; ++i)
        if (static_cast<double>(i) < rate * kRateMarks) ++green;
    return green;
}

// No address gives an empty string; the percent-decoded text is used when decoding succeeds,
// otherwise the raw text, and the result is then masked with "****".
std::string JVRRealNameInfoViewController::maskedAddress(const std::optional<std::string>& address) {
    if (!address) return "";
    return RealNameMask::ends(fnd::percentUnescape(*address).value_or(*address), "****");
}

// readRecord must run before isFaceorNot because the layout flag comes from the stored score, and
// the table is built last so its first data-source calls see that flag and the row titles.
void JVRRealNameInfoViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("实名信息", true);
    view()->setBackgroundColor(kInfoGrey240);
    readRecord();
    isFaceorNot();
    createTabelData();
    createTable();
}

// The stored login dictionary's top-level "status" is read here, while the certification reply
// later replaces it with certificationInfo.status; the expiry alert uses the stored value.
void JVRRealNameInfoViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    getRealNameInfo();
    status = infoField(UserLoginDataManager::getUserLoginDictionary().value_or(fnd::Json::object()), "status");
    if (isExpired()) upExpiredAlert();
}

// Each field keeps the raw JSON value, null when absent; only the score is read from inside
// "certificationInfo". This also runs for every cell built, so rows reflect the latest stored
// record.
void JVRRealNameInfoViewController::readRecord() {
    const auto record = UserLoginDataManager::getUserLoginDictionary().value_or(fnd::Json::object());
    matchRate = infoField(infoField(record, "certificationInfo"), RealNameRecord::kScore);
    cerName = infoField(record, RealNameRecord::kName);
    cerNumber = infoField(record, "idNumber");
    cerAddress = infoField(record, RealNameRecord::kAddress);
    timelimit = infoField(record, RealNameRecord::kTimeLimit);
    factors = SafetyFactors::from(record);
}

void JVRRealNameInfoViewController::isFaceorNot() {
    // Type 1 only when a score is present and is not the literal string "null"; type 1 swaps the
    // face-scan row for a match-rate row.
    realNameType = !matchRate.is_null() && matchRate != fnd::Json("null") ? 1 : 0;
}

void JVRRealNameInfoViewController::createTabelData() {
    // The titles are indexed by identity row, so their order must match the cases 0 to 3 in
    // identityValue.
    nameArray = {"姓名", "证件号", "地址", "有效期"};
    tabelData = {nameArray};
}

void JVRRealNameInfoViewController::createTable() {
    const auto bounds = view()->bounds();
    // The table fills the view below the navigation bar height kBarHeight.
    cnTable_ = ui::TableView::create(ui::Rect::make(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
    cnTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    cnTable_->setBackgroundColor(kInfoGrey240);
    // shared_from_this requires the controller to be owned by a shared_ptr, as create() provides;
    // the table gets only weak references to it.
    auto self = std::static_pointer_cast<JVRRealNameInfoViewController>(shared_from_this());
    cnTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    cnTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    view()->addSubview(cnTable_);
}

void JVRRealNameInfoViewController::getRealNameInfo() {
    std::weak_ptr<JVRRealNameInfoViewController> weak =
        std::static_pointer_cast<JVRRealNameInfoViewController>(shared_from_this());
    UserRealNameDataManager::reloadCertification(
        CertificationVariant::InfoPage, [weak](const std::optional<fnd::Json>& envelope) {
            const auto message = RealNameRecord::messageObject(envelope);
            auto self = weak.lock();
            if (!self) return;
            // The reply counter grows even for a reply without a message, before the
            // missing-message return.
            ++self->mergedReplies_;
            if (!message) return;
            self->status = infoField(infoField(*message, "certificationInfo"), "status");
            // The layout follows the rate read when the rows were last built.
            self->isFaceorNot();
            if (self->cnTable_) self->cnTable_->reloadData();
        });
}

// Only the string "1" means expired; a numeric 1 or any other value does not.
bool JVRRealNameInfoViewController::isExpired() const { return status == fnd::Json("1"); }

// Type 0: section 0 is the face scan, section 1 rows 0-3 the identity, section 2 completeness.
// Type 1: section 0 is identity, section 1 row 0 completeness and row 1 match rate. This must
// agree with the section and row counts below.
JVRRealNameInfoViewController::RowKind JVRRealNameInfoViewController::rowKind(const ui::IndexPath& indexPath) const {
    if (realNameType == 0) {
        if (indexPath.section == 0) return RowKind::FaceScan;
        return indexPath.section == 1 ? RowKind::Identity : RowKind::Completeness;
    }
    if (indexPath.section == 0) return RowKind::Identity;
    return indexPath.row == 0 ? RowKind::Completeness : RowKind::MatchRate;
}

// Type 0 gives three sections (1, 4 and 1 rows); type 1 gives two (4 and 2 rows).
int JVRRealNameInfoViewController::numberOfSectionsInTableView(ui::TableView&) { return realNameType == 0 ? 3 : 2; }

int JVRRealNameInfoViewController::numberOfRowsInSection(ui::TableView&, int section) {
    if (realNameType == 0) return section == 1 ? 4 : 1;
    return section == 0 ? 4 : 2;
}

double JVRRealNameInfoViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

double JVRRealNameInfoViewController::heightForHeaderInSection(ui::TableView&, int section) {
    // The face-scan section of type 0 has no header; every other section gets a grey spacer of
    // kHeaderHeight.
    return realNameType == 0 && section == 0 ? 0 : kHeaderHeight;
}

std::shared_ptr<ui::View> JVRRealNameInfoViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                                 int section) {
    if (realNameType == 0 && section == 0) return nullptr;
    auto header = ui::View::create(ui::Rect::make(0, 0, tableView.bounds().width(), kHeaderHeight));
    header->setBackgroundColor(kInfoGrey240);
    return header;
}

// Rows 0-2 show masked values or placeholders; any row from 3 up shows the validity, where an
// expired status overrides the stored text.
std::string JVRRealNameInfoViewController::identityValue(int row) const {
    switch (row) {
    case 0: {
        const auto name = shownText(cerName);
        return name ? RealNameMask::name(name) : "暂无姓名";
    }
    case 1: {
        const auto number = shownText(cerNumber);
        // Type 1 tells a missing number ("暂无身份证号码") apart from the "未绑定" marker ("暂无身份证号"); type 0
        // shows the same placeholder for both.
        if (realNameType == 1) {
            if (!number) return "暂无身份证号码";
            if (*number == "未绑定") return "暂无身份证号";
        } else if (!number || *number == "未绑定") {
            return "暂无身份证号";
        }
        return RealNameMask::ends(number, "**************");
    }
    case 2: {
        const auto address = shownText(cerAddress);
        return address ? maskedAddress(address) : "暂无地址";
    }
    default:
        if (isExpired()) return "已过期";
        return shownText(timelimit).value_or("暂无有效期");
    }
}

void JVRRealNameInfoViewController::evaluateMarks() {
    // Each factor string is "0" when its factor is satisfied and empty otherwise; the strings feed
    // SafetyLevel::of and are handed to the safety-level screen.
    teleString = idString = faceString = bankString = "";
    if (factors.phoneSatisfied()) teleString = "0";
    if (factors.idCardSatisfied()) idString = "0";
    if (factors.faceSatisfied()) faceString = "0";
    if (factors.bankSatisfied()) bankString = "0";
}

std::shared_ptr<ui::TableViewCell> JVRRealNameInfoViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Every row reads the stored record again.
    readRecord();
    const double W = tableView.bounds().width();
    // Narrow screens use a font one point smaller for titles and values.
    const bool narrow = isNarrowScreen();
    const RowKind kind = rowKind(indexPath);
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default);
    cell->setBackgroundColor(ui::Color::white());
    auto content = cell->contentView();

    auto title = ui::Label::create(ui::Rect::make(16, 0, W / 2, kRowHeight));
    title->setTag(kTitleTag);
    title->setFont(ui::Font::system(narrow ? 15 : 16));
    title->setTextColor(kInfoTitle);
    content->addSubview(title);

    auto arrowImage = ui::Image::named(kArrowImage);
    // When the arrow image is missing the arrow is laid out as 8 by 14, right-aligned kArrowInset
    // from the edge and centred vertically.
    const ui::Size arrowSize = arrowImage ? arrowImage->size() : ui::Size{8, 14};
    auto arrow = ui::ImageView::create(ui::Rect::make(W - kArrowInset - arrowSize.width,
                                                      (kRowHeight - arrowSize.height) / 2, arrowSize.width,
                                                      arrowSize.height));
    arrow->setImage(arrowImage);
    arrow->setTag(kArrowTag);
    content->addSubview(arrow);

    // Only the face-scan and match-rate rows show a selection highlight; the completeness row
    // still handles taps without one.
    bool highlights = false;
    switch (kind) {
    case RowKind::FaceScan:
        title->setFrame(ui::Rect::make(16, 0, W - 48, kRowHeight));
        title->setText(kFaceScanTitle);
        highlights = true;
        break;
    case RowKind::Identity: {
        title->setText(nameArray[static_cast<std::size_t>(indexPath.row)]);
        auto value = ui::Label::create(ui::Rect::make(96, 0, W - 96 - kValueInset, kRowHeight));
        value->setTag(kValueTag);
        value->setText(identityValue(indexPath.row));
        value->setFont(ui::Font::system(narrow ? 13 : 14));
        value->setTextAlignment(ui::TextAlignment::Right);
        // Only an expired validity row turns red and keeps its arrow; the other identity rows hide
        // it, while completeness and match-rate rows keep theirs.
        const bool expired = indexPath.row == 3 && isExpired();
        value->setTextColor(expired ? kInfoRed : kInfoValue);
        content->addSubview(value);
        arrow->setHidden(!expired);
        break;
    }
    case RowKind::Completeness: {
        title->setText(kCompletenessTitle);
        evaluateMarks();
        const int level = SafetyLevel::of(teleString, idString, faceString, bankString);
        for (const auto& bar : SafetyLevel::addBars(*content, W - kBarsFromRight, kBarsTop, level))
            bar->setTag(kBarTag);
        break;
    }
    case RowKind::MatchRate: {
        title->setText(kMatchRateTitle);
        // Marks are 1 point wide, kMarkStep apart from W - kMarksFromRight; the first green of
        // them are green and the rest grey.
        const int green = greenMarks(rateOf(matchRate));
        for (int i = 0; i < kRateMarks; ++i) {
            auto mark = ui::View::create(
                ui::Rect::make(W - kMarksFromRight + kMarkStep * i, kMarksTop, 1, SafetyLevel::kBarHeight));
            mark->setBackgroundColor(i < green ? kRateGreen : kRateGrey);
            mark->setTag(kMarkTag);
            content->addSubview(mark);
        }
        highlights = true;
        break;
    }
    }
    cell->setSelectionStyle(highlights ? ui::TableViewCellSelectionStyle::Default
                                       : ui::TableViewCellSelectionStyle::None);
    // A half-point separator sits on the bottom edge of each row.
    auto line = ui::View::create(ui::Rect::make(0, kRowHeight - 0.5, W, 0.5));
    line->setTag(kLineTag);
    line->setBackgroundColor(kInfoLine);
    content->addSubview(line);
    return cell;
}

void JVRRealNameInfoViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                            const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    switch (rowKind(indexPath)) {
    case RowKind::FaceScan: {
        auto liveness = FaceRecognitionViewController::create();
        // An empty name or number is passed on as an empty string, not as nullopt.
        liveness->cerName = textOrNone(cerName);
        liveness->cerNumber = textOrNone(cerNumber);
        if (auto navigation = navigationController()) navigation->pushViewController(liveness, true);
        break;
    }
    case RowKind::Identity:
        // Among identity rows only an expired validity row reacts, by showing the expiry alert
        // again.
        if (indexPath.row == 3 && isExpired()) upExpiredAlert();
        break;
    case RowKind::Completeness: gotoJvrFaceLevelVC(); break;
    case RowKind::MatchRate: upMatchingAlert(); break;
    }
}

// The strings are those left by the last completeness cell built, which is the row that was
// tapped.
void JVRRealNameInfoViewController::gotoJvrFaceLevelVC() {
    auto next = JVRSafeLevelViewController::create();
    next->teleString = teleString;
    next->idString = idString;
    next->faceString = faceString;
    next->bankString = bankString;
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}

void JVRRealNameInfoViewController::upExpiredAlert() {
    // Both alerts share the same buttons and delegate, so clickedButtonAtIndex tells them apart by
    // title.
    auto alert = ui::AlertView::create(kExpiredTitle, "您的证件已经超过有效期，建议您重新上传认证资料",
                                       std::static_pointer_cast<JVRRealNameInfoViewController>(shared_from_this()),
                                       std::string("再看看"), {"现在就去"});
    alert->setButtonTitleColor(alert->cancelButtonIndex(), kInfoValue);
    alert->show();
}

void JVRRealNameInfoViewController::upMatchingAlert() {
    auto alert = ui::AlertView::create(kMatchingTitle, "您可以上传个人正面照，提升人脸识别匹配度",
                                       std::static_pointer_cast<JVRRealNameInfoViewController>(shared_from_this()),
                                       std::string("再看看"), {"现在就去"});
    alert->setButtonTitleColor(alert->cancelButtonIndex(), kInfoValue);
    alert->show();
}

void JVRRealNameInfoViewController::clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    if (buttonIndex == alert.cancelButtonIndex()) return;
    // Only the non-cancel button acts: the expiry alert opens document upload, the matching alert
    // opens the picker with style 0.
    if (alert.title() == kExpiredTitle) gotoJVRCertification();
    else if (alert.title() == kMatchingTitle) presentViewController(0);
}

void JVRRealNameInfoViewController::gotoJVRCertification() {
    // The shell's tab bar navigation controller is preferred; this screen's own is used only when
    // that is unavailable.
    std::shared_ptr<ui::NavigationController> navigation;
    if (auto delegate = AppDelegate::shared())
        if (auto shell = delegate->tsvBarController()) navigation = shell->navigationController();
    if (!navigation) navigation = navigationController();
    if (navigation) navigation->pushViewController(JVRDocumentUploadViewController::create(), true);
}

void JVRRealNameInfoViewController::presentViewController(int style) {
    auto picker = ImagePickerViewController::initWithImagePickerStyle(style);
    // The picker reports the chosen image back through imageChooseFinish.
    picker->pickDelegate = std::static_pointer_cast<JVRRealNameInfoViewController>(shared_from_this());
    ui::ViewController::presentViewController(picker, true);
}

void JVRRealNameInfoViewController::imageChooseFinish(const std::shared_ptr<ui::Image>& image) {
    if (uploading_) return;  // one portrait at a time
    // The flag is cleared only by uploadFailed or by a successful match report, so every failure
    // path must go through uploadFailed.
    uploading_ = true;
    showHud();
    const auto text = IdImageHelper::UIImageToBase64Str(image);
    if (!text) {
        uploadFailed();
        return;
    }
    postPortrait(*text);
}

void JVRRealNameInfoViewController::postPortrait(const std::string& jpegText) {
    std::weak_ptr<JVRRealNameInfoViewController> weak =
        std::static_pointer_cast<JVRRealNameInfoViewController>(shared_from_this());
    // Only the first returned address is used; any outcome other than Accepted, or an empty list,
    // fails the upload.
    UploadFileRequest::jvrUpload({jpegText}, [weak](UploadFileRequest::Outcome outcome,
                                                    const std::vector<std::string>& addresses) {
        auto self = weak.lock();
        if (!self) return;
        if (outcome != UploadFileRequest::Outcome::Accepted || addresses.empty()) {
            self->uploadFailed();
            return;
        }
        self->setMatchingRate(addresses.front());
    });
}

void JVRRealNameInfoViewController::setMatchingRate(const std::string& portraitUrl) {
    // Token and user id are sent as their described text, next to the uploaded portrait address.
    fnd::Json body = fnd::Json::object();
    body["token"] = fnd::describe(UserLoginDataManager::getToken());
    body["userId"] = fnd::describe(UserLoginDataManager::getJvr_user_id());
    body["htImageUrl"] = portraitUrl;
    std::weak_ptr<JVRRealNameInfoViewController> weak =
        std::static_pointer_cast<JVRRealNameInfoViewController>(shared_from_this());
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + kMatchingRatePath, fnd::writeJson(body), CommonFunc::bodyKey(),
        [weak](const fnd::Bytes& reply) {
            auto self = weak.lock();
            if (!self) return;
            const auto envelope = PostHttpRequest::getResultData(reply);
            // Success requires the envelope's "CODE" to be the string "0000"; a missing envelope
            // or any other code fails.
            if (!envelope || infoField(*envelope, "CODE") != fnd::Json("0000")) {
                self->uploadFailed();
                return;
            }
            self->uploading_ = false;
            self->hideHud();
            if (auto navigation = self->navigationController())
                navigation->pushViewController(JVRUploadSucessViewController::create(), true);
        },
        [weak](const net::HttpError& error) {
            // The error is logged even when the screen has gone; the failure handling runs only if
            // it still exists.
            fnd::AppLog::log("match rate report failed: " + error.description);
            if (auto self = weak.lock()) self->uploadFailed();
        });
}

void JVRRealNameInfoViewController::showHud() {
    // Without the HUD window no HUD is shown and hud_ stays empty, so hideHud does nothing.
    if (!realNameHudWindow()) return;
    hud_ = showRealNameHud("上传中...", ui::Size{150, 100});
}

void JVRRealNameInfoViewController::hideHud() {
    if (!hud_) return;
    hud_->hide(true);
    hud_.reset();
}

// Resets the upload flag so another portrait can be chosen, and shows the toast halfway down the
// screen with this file's 40-point height.
void JVRRealNameInfoViewController::uploadFailed() {
    uploading_ = false;
    hideHud();
    RealNameToast::show(kUploadFailed, ui::Screen::main().size().height / 2, kToastHeight);
}

}  // namespace kvn
