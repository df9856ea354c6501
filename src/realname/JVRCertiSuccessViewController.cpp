#include "realname/JVRCertiSuccessViewController.h"

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/RealNameRecord.h"
#include "core/TypeJugdmentManager.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace kvn {

namespace {

constexpr double kBandTop = 64;
constexpr double kInfoHeight = 144;
constexpr double kRowHeight = 48;
constexpr double kLevelBarWidth = 16;
constexpr double kLevelBarHeight = 8;
constexpr double kLevelBarStep = 20;
constexpr const char* kAsterisks = "**************";

const ui::Color kGrey240 = ui::Color::hex(0xF0F0F0);
const ui::Color kLine = ui::Color::hex(0xE5E5E5);
const ui::Color kLabelGrey = ui::Color::hex(0x333333);
const ui::Color kValueGrey = ui::Color::hex(0x666666);

JVRCertiSuccessViewController::WebPageReturn& webPageReturn() {
    static JVRCertiSuccessViewController::WebPageReturn hook;
    return hook;
}

// A record value that exists, is not null and is not the empty text.
bool isFilled(const fnd::Json& value) {
    return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty());
}

fnd::Json field(const fnd::Json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? fnd::Json(nullptr) : *it;
}

}  // namespace

int SafetyLevel::of(const std::string& tele, const std::string& id, const std::string& face, const std::string& bank) {
    return static_cast<int>(fnd::utf16Length(tele + id + face + bank));
}

std::array<ui::Color, 4> SafetyLevel::barColors(int level) {
    const auto grey = ui::Color::hex(0xE6E6E6);
    ui::Color lit = grey;
    switch (level) {
    case 1: lit = ui::Color::hex(0xF64141); break;
    case 2: lit = ui::Color::hex(0xFF9600); break;
    case 3: lit = ui::Color::hex(0xC3E322); break;
    case 4: lit = ui::Color::hex(0x23E279); break;
    default: break;
    }
    std::array<ui::Color, 4> colors{grey, grey, grey, grey};
    for (int i = 0; i < std::clamp(level, 0, 4); ++i) colors[static_cast<std::size_t>(i)] = lit;
    return colors;
}

std::shared_ptr<JVRCertiSuccessViewController> JVRCertiSuccessViewController::create() {
    return ViewController::make<JVRCertiSuccessViewController>();
}

void JVRCertiSuccessViewController::setWebPageReturn(WebPageReturn hook) { webPageReturn() = std::move(hook); }

std::string JVRCertiSuccessViewController::maskedName(const std::optional<std::string>& name) {
    if (!name || name->empty()) return "";
    return fnd::utf16Mask(*name, 0, 1).value_or("");
}

std::string JVRCertiSuccessViewController::maskedIdNumber(const std::optional<std::string>& idNumber) {
    if (!idNumber || idNumber->empty()) return "";
    const std::size_t length = fnd::utf16Length(*idNumber);
    if (length < 2) return kAsterisks;
    // A cut inside a surrogate pair hides that character.
    const std::string head = fnd::utf16CutTo(*idNumber, 2);
    std::size_t tailStart = length - 2;
    if (const auto unit = fnd::utf16CharacterAt(*idNumber, tailStart); unit && *unit >= 0xDC00 && *unit <= 0xDFFF)
        ++tailStart;
    return head + kAsterisks + fnd::utf16SubstringFrom(*idNumber, tailStart).value_or("");
}

void JVRCertiSuccessViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    getRealNameInfo();
    createUI();
}

void JVRCertiSuccessViewController::getRealNameInfo() {
    fnd::Json body = fnd::Json::object();
    body["token"] = fnd::describe(UserLoginDataManager::getToken());
    body["userId"] = fnd::describe(UserLoginDataManager::getJvr_user_id());
    const auto sender = RealNameRecord::currentSender();
    std::weak_ptr<JVRCertiSuccessViewController> weak =
        std::static_pointer_cast<JVRCertiSuccessViewController>(shared_from_this());
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + kPath, fnd::writeJson(body), CommonFunc::bodyKey(),
        [weak, sender](const fnd::Bytes& reply) {
            if (reply.empty()) {
                fnd::AppLog::log("real-name reload: no reply");
                return;
            }
            RealNameRecord::mergeCertification(PostHttpRequest::getResultData(reply), sender,
                                               CertificationVariant::ResultPage);
            auto self = weak.lock();
            if (!self || !self->infoView_) return;
            self->getUserInfo();
            self->initSafeLevelLabel();
        },
        [](const net::HttpError& error) { fnd::AppLog::log("real-name reload failed: " + error.description); });
}

void JVRCertiSuccessViewController::getUserInfo() {
    const auto record = UserLoginDataManager::getUserLoginDictionary().value_or(fnd::Json::object());
    timeLimit_ = field(record, RealNameRecord::kTimeLimit);
    frontUrl_ = field(record, RealNameRecord::kFrontUrl);
    backUrlField_ = field(record, RealNameRecord::kBackUrl);
    faceUrls_ = {field(record, RealNameRecord::kFaceLeftUrl), field(record, RealNameRecord::kFaceMouthUrl),
                 field(record, RealNameRecord::kFaceBlinkUrl), field(record, RealNameRecord::kFaceHeadUrl)};
    bankList_ = field(record, RealNameRecord::kBankList);
    phone_ = field(record, "LOGIN_NBR");
}

void JVRCertiSuccessViewController::createUI() {
    createFirstView();
    createSecondView();
    createThirdView();
}

void JVRCertiSuccessViewController::createFirstView() {
    const double W = view()->bounds().width();
    auto band = ui::View::create(ui::Rect::make(0, 0, W, kBandTop + W * 40 / 75));
    band->setBackgroundColor(kGrey240);
    auto picture = ui::ImageView::create(ui::Rect::make(0, kBandTop, W, W * 40 / 75));
    picture->setImage(ui::Image::named("verify_pic_success"));
    band->addSubview(picture);
    view()->addSubview(band);
}

void JVRCertiSuccessViewController::createSecondView() {
    const double W = view()->bounds().width();
    const double top = kBandTop + W * 40 / 75;
    infoView_ = ui::View::create(ui::Rect::make(0, top, W, kInfoHeight));
    infoView_->setBackgroundColor(ui::Color::white());
    view()->addSubview(infoView_);
    thirdTop_ = top + kInfoHeight;
}

void JVRCertiSuccessViewController::createThirdView() {
    const auto bounds = view()->bounds();
    auto area = ui::View::create(ui::Rect::make(0, thirdTop_, bounds.width(), std::max(0.0, bounds.height() - thirdTop_)));
    area->setBackgroundColor(kGrey240);
    const double buttonTop = isNarrowScreen() ? 20 : 72;
    completeBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(16, buttonTop, bounds.width() - 32, 44));
    completeBtn_->setTitle("确认");
    completeBtn_->setTitleColor(ui::Color::white());
    completeBtn_->setBackgroundColor(ui::Color::hex(0xF64141));
    completeBtn_->setCornerRadius(8);
    std::weak_ptr<JVRCertiSuccessViewController> weak =
        std::static_pointer_cast<JVRCertiSuccessViewController>(shared_from_this());
    completeBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->completeBtnClick(); },
                            ui::ControlEventTouchUpInside);
    area->addSubview(completeBtn_);
    view()->addSubview(area);
    getUserInfo();
    createInfoView();
}

void JVRCertiSuccessViewController::createInfoView() {
    const double W = infoView_->bounds().width();
    const bool narrow = isNarrowScreen();
    const double labelSize = narrow ? 14.5 : 15.5, valueSize = narrow ? 13 : 14;
    const struct { const char* title; std::string value; } rows[] = {
        {"姓名", maskedName(name)},
        {"证件号", maskedIdNumber(idNumber)},
    };
    for (int i = 0; i < 2; ++i) {
        auto title = ui::Label::create(ui::Rect::make(16, i * kRowHeight, 80, kRowHeight));
        title->setText(rows[i].title);
        title->setFont(ui::Font::system(labelSize));
        title->setTextColor(kLabelGrey);
        infoView_->addSubview(title);
        auto value = ui::Label::create(ui::Rect::make(96, i * kRowHeight, W - 112, kRowHeight));
        value->setText(rows[i].value);
        value->setFont(ui::Font::system(valueSize));
        value->setTextColor(kValueGrey);
        value->setTextAlignment(ui::TextAlignment::Right);
        infoView_->addSubview(value);
        (i == 0 ? nameValue_ : idValue_) = value;
        auto line = ui::View::create(ui::Rect::make(16, (i + 1) * kRowHeight - 0.5, W - 16, 0.5));
        line->setBackgroundColor(kLine);
        infoView_->addSubview(line);
    }
    arrowBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(W - 48, 2 * kRowHeight, 48, 48));
    arrowBtn_->setImage(ui::Image::named("右箭头"));
    std::weak_ptr<JVRCertiSuccessViewController> weak =
        std::static_pointer_cast<JVRCertiSuccessViewController>(shared_from_this());
    arrowBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->arrowBtnClick(); },
                         ui::ControlEventTouchUpInside);
    infoView_->addSubview(arrowBtn_);

    teleString_ = idString_ = faceString_ = bankString_ = "";
    if (phone_.is_string() && !phone_.get_ref<const std::string&>().empty()) teleString_ = "0";
    initSafeLevelLabel();
}

void JVRCertiSuccessViewController::initSafeLevelLabel() {
    if (!infoView_) return;
    if (isFilled(frontUrl_) && isFilled(backUrlField_)) idString_ = "0";
    if (std::none_of(faceUrls_.begin(), faceUrls_.end(),
                     [](const fnd::Json& url) { return TypeJugdmentManager::isEmptyString(url); }))
        faceString_ = "0";
    if (bankList_.is_array() && !bankList_.empty()) bankString_ = "0";

    if (!levelLabel_) {
        levelLabel_ = ui::Label::create(ui::Rect::make(16, 2 * kRowHeight, 80, kRowHeight));
        levelLabel_->setText("安全等级");
        levelLabel_->setFont(ui::Font::system(isNarrowScreen() ? 14.5 : 15.5));
        levelLabel_->setTextColor(kLabelGrey);
        infoView_->addSubview(levelLabel_);
        ++levelLabelCount_;
    }
    for (auto& bar : bars_) bar->removeFromSuperview();
    bars_.clear();
    const auto colors = SafetyLevel::barColors(safetyLevel());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        auto bar = ui::View::create(ui::Rect::make(96 + kLevelBarStep * static_cast<double>(i),
                                                   2 * kRowHeight + (kRowHeight - kLevelBarHeight) / 2, kLevelBarWidth,
                                                   kLevelBarHeight));
        bar->setBackgroundColor(colors[i]);
        infoView_->addSubview(bar);
        bars_.push_back(bar);
    }
}

void JVRCertiSuccessViewController::completeBtnClick() {
    fnd::NotificationCenter::defaultCenter().post("updateRealName");
    auto navigation = navigationController();
    if (!navigation) return;
    if (TypeJugdmentManager::isEmptyString(backUrl)) {
        navigation->popToRootViewController(true);
        return;
    }
    const auto stack = navigation->viewControllers();
    const auto self = shared_from_this();
    const auto it = std::find(stack.begin(), stack.end(), self);
    const auto position = it == stack.end() ? 0 : it - stack.begin();
    if (position >= 2 && webPageReturn() && webPageReturn()(*stack[1], *backUrl)) {
        navigation->popToViewController(stack[1], false);
        return;
    }
    navigation->popToRootViewController(true);
}

void JVRCertiSuccessViewController::arrowBtnClick() {
    auto& registry = ui::ClassRegistry::shared();
    auto next = registry.createViewController(kSafeLevelClassName);
    if (!next) return;
    // The safety level page takes the four marks through its "openWith" operation.
    if (const auto entry = registry.entry(kSafeLevelClassName)) {
        const auto it = entry->operations.named.find("openWith");
        using OpenWith = std::function<void(ui::ViewController&, const fnd::Json&)>;
        if (it != entry->operations.named.end())
            if (const auto* openWith = std::any_cast<OpenWith>(&it->second))
                (*openWith)(*next, fnd::Json{{"teleString", teleString_},
                                             {"idString", idString_},
                                             {"faceString", faceString_},
                                             {"bankString", bankString_}});
    }
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}

}  // namespace kvn
