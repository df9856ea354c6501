/*
 * Builds a two-row form inside the view, wires its fields and buttons back to the form through
 * weak pointers, and keeps the buttons' enabled states in step with the typed lengths. For type 0
 * the code button checks the number and runs getCodeBtnBlock, and the screen answers with
 * startTimer or restTimer; a one-second repeating timer counts codeCount_ up to kCountdownSeconds
 * and is then parked rather than destroyed, so the next startTimer resumes it. Submit sets
 * isCloseNextBtn_ before running submitBtnBlock and ignores further taps until restNextBtn clears
 * it. At most one HUD is kept in hud_, and each new one replaces the last.
 */
#include "realname/VerifyPhoneView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <regex>

namespace kvn {

namespace {

// The hairline between the two rows; the white block is 2 × 56 + 0.5 = 112.5 points high.
constexpr double kSeparator = 0.5;
constexpr double kMargin = 16;
constexpr double kCodeButtonWidth = 88;
constexpr double kCodeButtonHeight = 32;
// The code field is 114 points narrower than the view, leaving room for the 88-point button set 16
// points from the right edge.
constexpr double kCodeFieldShortening = 114;
constexpr double kButtonHeight = 44;
constexpr double kHintHeight = 44;
constexpr double kButtonCap = 10;
constexpr double kHudHide = 1.5;
constexpr const char* kGetCode = "获取验证码";

// Maps a 0–255 level to a white level: grey(102) is 0.4 and grey(230) is about 0.9.
ui::Color grey(int value) { return ui::Color::white(value / 255.0); }

// Lengths count UTF-16 units: an 11-digit number is 11, and a character outside the Basic
// Multilingual Plane counts as 2.
std::size_t units(const std::string& text) { return fnd::utf16Length(text); }

}  // namespace

std::shared_ptr<VerifyPhoneView> VerifyPhoneView::create(ui::Rect frame, int type) {
    // The form is owned by a shared pointer before creatView runs, because creatView and makeField
    // call shared_from_this; `type` is set first because the layout depends on it.
    auto form = ui::View::make<VerifyPhoneView>(frame);
    form->type = type;
    form->creatView();
    std::weak_ptr<VerifyPhoneView> weak = form;
    // A tap on the form's background ends editing; the handler acts only when the gesture reaches
    // Ended.
    form->addGestureRecognizer(ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer& tap) {
        if (tap.state() != ui::GestureState::Ended) return;
        if (auto self = weak.lock()) self->tapCliked();
    }));
    return form;
}

VerifyPhoneView::~VerifyPhoneView() {
    // The timer's block holds only a weak pointer and invalidates itself once the form is gone;
    // stopping it here also covers the case where no further tick comes.
    if (codeTimer_) codeTimer_->invalidate();
}

std::shared_ptr<ui::TextField> VerifyPhoneView::makeField(double y, double width, const std::string& title,
                                                          double titleWidth, const std::string& placeholder) {
    // The row's title is the field's fixed left part.
    auto titleLabel = ui::Label::create(ui::Rect::make(0, y, titleWidth, kRowHeight));
    // The four leading spaces indent the title inside its fixed left part.
    titleLabel->setText("    " + title);
    titleLabel->setFont(ui::Font::system(16));
    titleLabel->setTextColor(grey(102));
    addSubview(titleLabel);
    auto field = ui::TextField::create(ui::Rect::make(titleWidth, y, width - titleWidth, kRowHeight));
    field->setFont(ui::Font::system(16));
    field->setPlaceholder(placeholder);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    // The field is a subview owned by the form, so its target holds the form weakly; a strong
    // capture would make a cycle that never frees.
    std::weak_ptr<VerifyPhoneView> weak = std::static_pointer_cast<VerifyPhoneView>(shared_from_this());
    field->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->textFieldDidChange(); },
                     ui::ControlEventEditingChanged);
    addSubview(field);
    return field;
}

std::shared_ptr<ui::Button> VerifyPhoneView::makeButton(ui::Rect frame, const std::string& title, double fontSize) {
    auto button = ui::Button::create(ui::ButtonType::Custom, frame);
    button->setTitle(title);
    button->setTitleColor(ui::Color::white());
    button->setFont(ui::Font::system(fontSize));
    const ui::EdgeInsets caps{kButtonCap, kButtonCap, kButtonCap, kButtonCap};
    // Without the app's button pictures, plain red and grey ones of the same caps stand in.
    const ui::Size capSize{2 * kButtonCap + 1, 2 * kButtonCap + 1};
    auto normal = ui::Image::named("common_btn_bg_n");
    if (!normal) normal = ui::Image::filled(ui::Color::hex(0xF64141), capSize);
    auto disabled = ui::Image::named("common_btn_bg_d");
    if (!disabled) disabled = ui::Image::filled(ui::Color::hex(0xCCCCCC), capSize);
    button->setBackgroundImage(normal->resizableImage(caps));
    button->setBackgroundImage(disabled->resizableImage(caps), ui::ControlStateDisabled);
    // Buttons start disabled; textFieldDidChange enables them once the typed lengths allow.
    button->setEnabled(false);
    addSubview(button);
    return button;
}

void VerifyPhoneView::creatView() {
    const double W = bounds().width();
    const bool verify = isVerifyPhone();
    // Type 1's titles are longer, so its left part is 119 points wide against 87.5.
    const double titleWidth = verify ? 87.5 : 119;

    auto block = ui::View::create(ui::Rect::make(0, kBlockTop, W, 2 * kRowHeight + kSeparator));
    block->setBackgroundColor(ui::Color::white());
    addSubview(block);
    auto line = ui::View::create(ui::Rect::make(0, kBlockTop + kRowHeight, W, kSeparator));
    line->setBackgroundColor(grey(230));
    addSubview(line);

    const double secondY = kBlockTop + kRowHeight + kSeparator;
    phoneTextField_ = makeField(kBlockTop, W, verify ? "手机号" : "新密码", titleWidth,
                                verify ? "请输入手机号码" : "请输入新密码");
    veriCodeTextField_ = makeField(secondY, verify ? W - kCodeFieldShortening : W, verify ? "验证码" : "确认新密码",
                                   titleWidth, verify ? "请输入短信验证码" : "请确认新密码");
    if (verify) {
        phoneTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
        veriCodeTextField_->setKeyboardType(ui::KeyboardType::NumberPad);
        // The code field stays disabled until the number field has text (textFieldDidChange).
        veriCodeTextField_->setEnabled(false);
        // With W = 375 the button sits at x = 375 − 16 − 88 = 271, centred in the second row at
        // secondY + (56 − 32) / 2 = secondY + 12.
        getCodeBtn_ = makeButton(ui::Rect::make(W - kMargin - kCodeButtonWidth,
                                                secondY + (kRowHeight - kCodeButtonHeight) / 2, kCodeButtonWidth,
                                                kCodeButtonHeight),
                                 kGetCode, 14);
        std::weak_ptr<VerifyPhoneView> weak = std::static_pointer_cast<VerifyPhoneView>(shared_from_this());
        getCodeBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->getCodeBtnCliked(); },
                               ui::ControlEventTouchUpInside);
    } else {
        phoneTextField_->setSecureTextEntry(true);
        veriCodeTextField_->setSecureTextEntry(true);
        hintLabel_ = ui::Label::create(ui::Rect::make(kMargin, secondY + kRowHeight, W - 2 * kMargin, kHintHeight));
        hintLabel_->setText(kPasswordRule);
        hintLabel_->setFont(ui::Font::system(12));
        hintLabel_->setTextColor(grey(153));
        addSubview(hintLabel_);
    }
    // secondY is 16 + 56 + 0.5 = 72.5, so submit starts at 72.5 + 56 + 44 = 172.5 for type 0, and
    // at 220.5 for type 1, below the 44-point hint.
    const double submitY = secondY + kRowHeight + (verify ? 44 : 92);
    submitBtn_ = makeButton(ui::Rect::make(kMargin, submitY, W - 2 * kMargin, kButtonHeight), verify ? "下一步" : "提交", 16);
    std::weak_ptr<VerifyPhoneView> weak = std::static_pointer_cast<VerifyPhoneView>(shared_from_this());
    submitBtn_->addTarget([weak](ui::Control&) { if (auto self = weak.lock()) self->submitBtnCliked(); },
                          ui::ControlEventTouchUpInside);
}

// An empty text when the field has not been built.
std::string VerifyPhoneView::getPhoneText() const { return phoneTextField_ ? phoneTextField_->text() : ""; }
std::string VerifyPhoneView::getVeriCodeText() const { return veriCodeTextField_ ? veriCodeTextField_->text() : ""; }

bool VerifyPhoneView::matchesPasswordRule(const std::string& password) {
    // Compiled once; regex_match needs the whole string to match, and the look-aheads reject
    // all-digit or all-letter texts: "abc123" passes, "123456" and "abc12" fail.
    static const std::regex rule(kPasswordPattern);
    return std::regex_match(password, rule);
}

// ---- HUDs ----

void VerifyPhoneView::showHubText(const std::string& text, int mode, bool hide) {
    // The previous HUD is removed at once, without animation, so two never overlap.
    if (hud_) {
        hud_->removeFromSuperview();
        hud_.reset();
    }
    // The key window is tried first, then the form's own window; with neither, nothing is shown
    // and hud_ stays empty.
    std::shared_ptr<ui::View> window = ui::Application::shared().keyWindow();
    if (!window) window = this->window();
    if (!window) return;
    hud_ = ui::ProgressHUD::showHUDAddedTo(window, true);
    hud_->setMinSize(ui::Size{150, 48});
    hud_->setLabelText(text);
    // HubSpinner sets no mode, so that HUD keeps its default mode.
    if (mode == HubCustomImage) {
        hud_->setMode(ui::ProgressHUDMode::CustomView);
        hud_->setCustomView(ui::ImageView::create(ui::Image::named("common_ic_complete_white.png")));
    } else if (mode == HubTextOnly) {
        hud_->setMode(ui::ProgressHUDMode::Text);
    }
    hud_->setRemoveFromSuperViewOnHide(true);
    // With `hide` false the HUD stays until restNextBtn or the next HUD removes it.
    if (hide) hud_->hide(true, kHudHide);
}

void VerifyPhoneView::showHubOnlyText(const std::string& text) { showHubText(text, HubTextOnly, true); }

// The one place that clears isCloseNextBtn_; a missing or empty text only hides the HUD and
// reopens submit.
void VerifyPhoneView::restNextBtn(const std::optional<std::string>& text) {
    if (hud_) {
        hud_->hide(true);
        hud_.reset();
    }
    isCloseNextBtn_ = false;
    if (text && !text->empty()) showHubOnlyText(*text);
}

// ---- countdown ----

void VerifyPhoneView::setCountdownTitle(const std::string& title) {
    // Only the disabled-state title changes, because the button is disabled for the whole
    // countdown; the normal title stays the one set when the button was built.
    if (getCodeBtn_) getCodeBtn_->setTitle(title, ui::ControlStateDisabled);
}

void VerifyPhoneView::startTimer() {
    if (getCodeBtn_) getCodeBtn_->setEnabled(false);
    char title[32];
    std::snprintf(title, sizeof title, "重发(%ds)", kCountdownSeconds);
    setCountdownTitle(title);
    // A valid timer here is one parked by restTimer; moving its fire date to now resumes the count
    // without making a second timer.
    if (codeTimer_ && codeTimer_->isValid()) {
        codeTimer_->setFireDate(fnd::Clock::now());   // resumed: the next tick comes at once
        return;
    }
    std::weak_ptr<VerifyPhoneView> weak = std::static_pointer_cast<VerifyPhoneView>(shared_from_this());
    // The block holds a weak pointer, so once the form is gone the next tick invalidates the
    // timer.
    codeTimer_ = fnd::Timer::scheduled(1.0, true, [weak](fnd::Timer& timer) {
        if (auto self = weak.lock()) self->codeTimerCliked();
        else timer.invalidate();
    });
}

void VerifyPhoneView::codeTimerCliked() {
    // codeCount_ starts at 0 after restTimer: the first tick makes it 1 and shows "重发(59s)"; the
    // sixtieth makes it 60 and resets the button.
    ++codeCount_;
    if (codeCount_ >= kCountdownSeconds) {
        restTimer();
        return;
    }
    char title[32];
    std::snprintf(title, sizeof title, "重发(%ds)", kCountdownSeconds - codeCount_);
    setCountdownTitle(title);
}

void VerifyPhoneView::restTimer() {
    beginTimer_ = false;
    if (getCodeBtn_) getCodeBtn_->setEnabled(true);
    setCountdownTitle(kGetCode);
    codeCount_ = 0;
    // The timer is parked with a distant fire date instead of being invalidated, so startTimer can
    // reuse it.
    if (codeTimer_) codeTimer_->setFireDate(fnd::Timer::kDistantFuture);
}

void VerifyPhoneView::removeView() {
    // Dropping the pointer as well means a later startTimer would schedule a new timer instead of
    // resuming this one.
    if (codeTimer_) codeTimer_->invalidate();
    codeTimer_.reset();
}

// ---- rules ----

void VerifyPhoneView::textFieldDidChange() {
    const auto first = units(getPhoneText()), second = units(getVeriCodeText());
    if (isVerifyPhone()) {
        // The code button needs exactly 11 units and no code request or countdown under way;
        // beginTimer_ is set on the tap and cleared only by restTimer.
        if (getCodeBtn_) getCodeBtn_->setEnabled(first == 11 && !beginTimer_);
        submitBtn_->setEnabled(first >= 11 && second >= 4);
        // The code field opens as soon as the number field holds anything.
        veriCodeTextField_->setEnabled(first > 0);
    } else {
        // Only lengths are compared here: "abc123" and "abc124" enable submit, and the text test
        // in submitBtnCliked then shows "密码不一致".
        submitBtn_->setEnabled(first >= 6 && second >= 6 && first == second);
    }
}

void VerifyPhoneView::getCodeBtnCliked() {
    const auto phone = getPhoneText();
    // Length is tested first, so front() below always has a character to read; it tests the first
    // byte against '1'.
    if (units(phone) != 11) {
        showHubOnlyText("手机号码格式不正确");
        return;
    }
    if (phone.front() != '1') {
        showHubOnlyText("请输入正确的11位手机号码");
        return;
    }
    // Set before the block runs, so textFieldDidChange keeps the button off while the screen's
    // requests are under way.
    beginTimer_ = true;
    if (getCodeBtnBlock) getCodeBtnBlock();
}

void VerifyPhoneView::tapCliked() {
    if (phoneTextField_) phoneTextField_->resignFirstResponder();
    if (veriCodeTextField_) veriCodeTextField_->resignFirstResponder();
}

void VerifyPhoneView::submitBtnCliked() {
    tapCliked();
    // A submit already sent is ignored until restNextBtn reopens it.
    if (isCloseNextBtn_) return;
    const auto first = getPhoneText(), second = getVeriCodeText();
    if (isVerifyPhone()) {
        if (units(first) != 11) {
            showHubOnlyText("手机号码格式不正确");
            return;
        }
    } else {
        // Over-long texts get the rule text before the two are compared.
        if (units(first) > 18 || units(second) > 18) {
            showHubOnlyText(kPasswordRule);
            return;
        }
        if (first != second) {
            showHubOnlyText("密码不一致");
            return;
        }
        if (!matchesPasswordRule(first)) {
            showHubOnlyText(kPasswordRule);
            return;
        }
    }
    // Set before the block, so a second tap while the requests run does nothing.
    isCloseNextBtn_ = true;
    if (submitBtnBlock) submitBtnBlock();
}

}  // namespace kvn
