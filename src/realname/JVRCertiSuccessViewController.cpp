/*
 * Builds the real-name result screen as three stacked bands: a grey band with the success picture,
 * a white info area with the masked name and ID rows, a safety-level row of bars with an arrow
 * button, and a grey area holding the confirm button. viewDidLoad starts an asynchronous reload of
 * the certification record and then builds the layout. createThirdView reads the stored login
 * record and fills the info area. When the reload answers, its callback re-reads the record and
 * redraws the bars. Confirm posts "updateRealName" and pops either to a web page screen at stack
 * position 1 or to the root.
 */
#include "realname/JVRCertiSuccessViewController.h"

#include "realname/JVRSafeLevelViewController.h"
#include "realname/UserRealNameDataManager.h"

#include "core/RealNameRecord.h"
#include "core/TypeJugdmentManager.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace kvn {

namespace {

// Height left clear above the picture; the picture starts at this offset inside the grey band.
constexpr double kBandTop = 64;
constexpr double kInfoHeight = 144;
constexpr double kRowHeight = 48;
// Fourteen asterisks that the ID mask places between the visible ends of the number.
constexpr const char* kAsterisks = "**************";

const ui::Color kGrey240 = ui::Color::hex(0xF0F0F0);
const ui::Color kLine = ui::Color::hex(0xE5E5E5);
const ui::Color kLabelGrey = ui::Color::hex(0x333333);
const ui::Color kValueGrey = ui::Color::hex(0x666666);

// A function-local static is built on first use and shared by every instance, so one hook
// installed through setWebPageReturn serves every result screen.
JVRCertiSuccessViewController::WebPageReturn& webPageReturn() {
    static JVRCertiSuccessViewController::WebPageReturn hook;
    return hook;
}

// Answers JSON null when the record is not an object or lacks the key, so callers can store the
// result without further checks.
fnd::Json field(const fnd::Json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? fnd::Json(nullptr) : *it;
}

}  // namespace

std::shared_ptr<JVRCertiSuccessViewController> JVRCertiSuccessViewController::create() {
    return ViewController::make<JVRCertiSuccessViewController>();
}

void JVRCertiSuccessViewController::setWebPageReturn(WebPageReturn hook) { webPageReturn() = std::move(hook); }

std::string JVRCertiSuccessViewController::maskedName(const std::optional<std::string>& name) {
    return RealNameMask::name(name);
}

std::string JVRCertiSuccessViewController::maskedIdNumber(const std::optional<std::string>& idNumber) {
    return RealNameMask::ends(idNumber, kAsterisks);
}

// The reload is requested before the layout exists. Its callback ignores replies while infoView_
// is still empty, because createThirdView reads the stored record itself when it builds the info
// area.
void JVRCertiSuccessViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    getRealNameInfo();
    createUI();
}

// The callback captures only a weak pointer, so a pending reload does not keep a closed screen
// alive. The reply itself is ignored; the callback re-reads the stored login record instead.
void JVRCertiSuccessViewController::getRealNameInfo() {
    std::weak_ptr<JVRCertiSuccessViewController> weak =
        std::static_pointer_cast<JVRCertiSuccessViewController>(shared_from_this());
    UserRealNameDataManager::reloadCertification(CertificationVariant::ResultPage,
                                                  [weak](const std::optional<fnd::Json>&) {
                                                      auto self = weak.lock();
                                                      if (!self || !self->infoView_) return;
                                                      self->getUserInfo();
                                                      self->initSafeLevelLabel();
                                                  });
}

void JVRCertiSuccessViewController::getUserInfo() {
    // With no stored record an empty object is used, which gives a null time limit and factors
    // read from an empty object.
    const auto record = UserLoginDataManager::getUserLoginDictionary().value_or(fnd::Json::object());
    timeLimit_ = field(record, RealNameRecord::kTimeLimit);
    factors_ = SafetyFactors::from(record);
}

void JVRCertiSuccessViewController::createUI() {
    createFirstView();
    createSecondView();
    createThirdView();
}

void JVRCertiSuccessViewController::createFirstView() {
    const double W = view()->bounds().width();
    // The picture keeps a 75:40 ratio. For W = 375 it is 200 tall and the band is 264 tall.
    auto band = ui::View::create(ui::Rect::make(0, 0, W, kBandTop + W * 40 / 75));
    band->setBackgroundColor(kGrey240);
    auto picture = ui::ImageView::create(ui::Rect::make(0, kBandTop, W, W * 40 / 75));
    picture->setImage(ui::Image::named("verify_pic_success"));
    band->addSubview(picture);
    view()->addSubview(band);
}

void JVRCertiSuccessViewController::createSecondView() {
    const double W = view()->bounds().width();
    // The info area starts at the band's bottom. thirdTop_ is recorded for createThirdView, so
    // this method must run before it.
    const double top = kBandTop + W * 40 / 75;
    infoView_ = ui::View::create(ui::Rect::make(0, top, W, kInfoHeight));
    infoView_->setBackgroundColor(ui::Color::white());
    view()->addSubview(infoView_);
    thirdTop_ = top + kInfoHeight;
}

void JVRCertiSuccessViewController::createThirdView() {
    const auto bounds = view()->bounds();
    // std::max keeps the height at zero when the screen is shorter than the content above.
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
    // getUserInfo runs before createInfoView so factors_ are current when the flags are first set.
    getUserInfo();
    createInfoView();
}

void JVRCertiSuccessViewController::createInfoView() {
    // Each row is 48 tall and row i starts at i * 48. Its 0.5 separator sits at the row's bottom,
    // for example at 47.5 for row 0. The value label starts at 96 and is W - 112 wide, which
    // leaves a 16 margin on the right.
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
    // The arrow sits at the right end of the third row, which starts at y 96.
    arrowBtn_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(W - 48, 2 * kRowHeight, 48, 48));
    arrowBtn_->setImage(ui::Image::named("右箭头"));
    std::weak_ptr<JVRCertiSuccessViewController> weak =
        std::static_pointer_cast<JVRCertiSuccessViewController>(shared_from_this());
    arrowBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->arrowBtnClick(); },
                         ui::ControlEventTouchUpInside);
    infoView_->addSubview(arrowBtn_);

    // All four flags are cleared, and the phone flag is set only here. A later reload callback
    // therefore re-evaluates ID, face and bank but never the phone factor.
    teleString_ = idString_ = faceString_ = bankString_ = "";
    if (factors_.phoneSatisfied()) teleString_ = "0";
    initSafeLevelLabel();
}

void JVRCertiSuccessViewController::initSafeLevelLabel() {
    // Does nothing before the info area exists. Flags here are only ever set to "0", never
    // cleared.
    if (!infoView_) return;
    if (factors_.idCardSatisfied()) idString_ = "0";
    if (factors_.faceSatisfied()) faceString_ = "0";
    if (factors_.bankSatisfied()) bankString_ = "0";

    // The label is created once; levelLabelCount_ counts how many times it was made.
    if (!levelLabel_) {
        levelLabel_ = ui::Label::create(ui::Rect::make(16, 2 * kRowHeight, 80, kRowHeight));
        levelLabel_->setText("安全等级");
        levelLabel_->setFont(ui::Font::system(isNarrowScreen() ? 14.5 : 15.5));
        levelLabel_->setTextColor(kLabelGrey);
        infoView_->addSubview(levelLabel_);
        ++levelLabelCount_;
    }
    // The old bars are removed before new ones are added, so repeated calls never stack bars. The
    // new bars are centred vertically within the third row.
    for (auto& bar : bars_) bar->removeFromSuperview();
    bars_.clear();
    bars_ = SafetyLevel::addBars(*infoView_, 96, 2 * kRowHeight + (kRowHeight - SafetyLevel::kBarHeight) / 2,
                                 safetyLevel());
}

void JVRCertiSuccessViewController::completeBtnClick() {
    // Posted before the navigation check, so other screens refresh even when this one cannot
    // navigate.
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
    // Position becomes 0 when this screen is not on the stack. Requiring position 2 or more means
    // stack[1] is a screen below this one. The hook must exist and accept the address, otherwise
    // the pop goes to the root with animation.
    const auto position = it == stack.end() ? 0 : it - stack.begin();
    if (position >= 2 && webPageReturn() && webPageReturn()(*stack[1], *backUrl)) {
        navigation->popToViewController(stack[1], false);
        return;
    }
    navigation->popToRootViewController(true);
}

void JVRCertiSuccessViewController::arrowBtnClick() {
    // Hands the four flag strings to the safety level page so it shows the same factors.
    auto next = JVRSafeLevelViewController::create();
    next->teleString = teleString_;
    next->idString = idString_;
    next->faceString = faceString_;
    next->bankString = bankString_;
    if (auto navigation = navigationController()) navigation->pushViewController(next, true);
}

}  // namespace kvn
