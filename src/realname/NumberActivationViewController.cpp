/*
 * Runs the number activation form. It has three fields (number, ICCID, contact phone) and a bottom
 * button that is red or grey depending on whether all three are filled. A check request sends the
 * number and ICCID; success pushes the document photo screen with all three values, and failure
 * shows a two-second toast. The text notification, the tap recognizer and the button callbacks all
 * hold the controller weakly. checking_ keeps checks from overlapping.
 */
#include "realname/NumberActivationViewController.h"

#include "core/PostHttpRequest.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "realname/DucomentsTakingpicturesViewController.h"

namespace kvn {

namespace {

constexpr const char* kTitle = "号码激活";
constexpr double kHeaderHeight = 40;
constexpr double kRowHeight = 50;
constexpr double kCaptionWidth = 80;
constexpr double kButtonGap = 30;
constexpr double kButtonHeight = 44;
constexpr double kToastSeconds = 2;
const ui::Color kBandGrey = ui::Color::hex(0xF5F5F5);
const ui::Color kLineGrey = ui::Color::hex(0xE5E5E5);

}  // namespace

std::shared_ptr<NumberActivationViewController> NumberActivationViewController::create() {
    return ViewController::make<NumberActivationViewController>();
}

// The contact phone is not part of the check.
fnd::Json NumberActivationViewController::checkBody(const std::string& deviceNumber, const std::string& iccId) {
    fnd::Json body = fnd::Json::object();
    body["deviceNumber"] = deviceNumber;
    body["iccId"] = iccId;
    return body;
}

// A field counts as filled when it is non-empty, so whitespace alone counts.
bool NumberActivationViewController::isFilled(const std::string& number, const std::string& iccid,
                                              const std::string& contact) {
    return !number.empty() && !iccid.empty() && !contact.empty();
}

void NumberActivationViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    const double W = view()->bounds().width(), H = view()->bounds().height();
    view()->setBackgroundColor(ui::Color::white());
    setTitle(kTitle);
    createNavigationBarWithTitle(kTitle, true);

    auto header = ui::View::create(ui::Rect::make(0, kBarHeight, W, kHeaderHeight));
    header->setBackgroundColor(kBandGrey);
    auto caption = ui::Label::create(ui::Rect::make(15, 0, W - 30, kHeaderHeight));
    caption->setText("开卡信息");
    caption->setFont(ui::Font::system(14));
    caption->setTextColor(ui::Color::hex(0x999999));
    header->addSubview(caption);
    view()->addSubview(header);

    // The rows stack 50 points apart below the header; the band starts 150 points below the
    // header's bottom edge.
    double top = kBarHeight + kHeaderHeight;
    telephone_ = addRow(top, "手机号", "需要激活的手机号码");
    iccid_ = addRow(top += kRowHeight, "ICCID", "待激活手机卡上的iccid号");
    contact_ = addRow(top += kRowHeight, "联系手机", "用于接受开户进度短信");
    top += kRowHeight;

    // The grey band fills the rest of the view; the height is clamped at zero when the rows reach
    // past the bottom.
    auto band = ui::View::create(ui::Rect::make(0, top, W, std::max(0.0, H - top)));
    band->setBackgroundColor(kBandGrey);
    view()->addSubview(band);

    std::weak_ptr<NumberActivationViewController> weak =
        std::static_pointer_cast<NumberActivationViewController>(shared_from_this());
    nextButtons_ = ActivationNextButtons(view(), ui::Rect::make(15, top + kButtonGap, W - 30, kButtonHeight), [weak] {
        if (auto self = weak.lock()) self->nextClick();
    });
    // At load the fields are empty, so this takes the grey path.
    createBottomButton();

    // A tap outside the fields closes the keyboard.
    auto tap = ui::TapGestureRecognizer::create([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->view()->endEditing(true);
    });
    // Taps still reach the fields and buttons; the recognizer only closes the keyboard as well.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);

    // The observer is not tied to one field, so a text change in any field re-checks the button.
    // The stored token holds the observation.
    textToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextFieldTextDidChangeNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->textFieldChange();
        });
}

std::shared_ptr<ui::TextField> NumberActivationViewController::addRow(double top, const std::string& caption,
                                                                      const std::string& placeholder) {
    const double W = view()->bounds().width();
    auto row = ui::View::create(ui::Rect::make(0, top, W, kRowHeight));
    row->setBackgroundColor(ui::Color::white());
    auto label = ui::Label::create(ui::Rect::make(15, 0, kCaptionWidth, kRowHeight));
    label->setText(caption);
    label->setFont(ui::Font::system(15));
    label->setTextColor(ui::Color::hex(0x333333));
    row->addSubview(label);
    // The field runs from x = 95 to 15 points before the right edge.
    auto field = ui::TextField::create(ui::Rect::make(15 + kCaptionWidth, 0, W - 30 - kCaptionWidth, kRowHeight));
    field->setBorderStyle(ui::TextBorderStyle::None);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setClearButtonImage(ui::Image::named("common_btn_clear_n"));
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::system(15));
    row->addSubview(field);
    auto line = ui::View::create(ui::Rect::make(15, kRowHeight - 0.5, W - 15, 0.5));
    line->setBackgroundColor(kLineGrey);
    row->addSubview(line);
    view()->addSubview(row);
    return field;
}

void NumberActivationViewController::viewWillAppear(bool animated) {
    MySuperViewController::viewWillAppear(animated);
    // This form keeps the platform bar, which the base screen has just hidden.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
    createBottomButton();
}

void NumberActivationViewController::createBottomButton() {
    // Before viewDidLoad the fields do not exist. All three are set together, so checking one is
    // enough.
    if (!telephone_) return;
    if (isFilled(telephone_->text(), iccid_->text(), contact_->text()))
        createRedBottonBtn();
    else
        createGrayBottonBtn();
}

void NumberActivationViewController::textFieldChange() { createBottomButton(); }

void NumberActivationViewController::nextClick() { numberVerification(); }

void NumberActivationViewController::numberVerification() {
    // One check at a time: a check in flight pushes at most one photo screen.
    if (checking_) return;
    // The values are captured when the button is pressed, so later edits do not change what the
    // photo screen receives.
    deviceNumber = telephone_->text();
    iccId = iccid_->text();
    mobile = contact_->text();
    checking_ = true;
    std::weak_ptr<NumberActivationViewController> weak =
        std::static_pointer_cast<NumberActivationViewController>(shared_from_this());
    ActivationRequest::post(kCheckPath, checkBody(deviceNumber, iccId),
                            [weak](ActivationRequest::Outcome outcome, const std::optional<fnd::Json>& envelope) {
                                auto self = weak.lock();
                                if (!self) return;
                                // Cleared on every outcome so the user can retry, but only while
                                // the controller is still alive.
                                self->checking_ = false;
                                // A failed request, as opposed to a reply, neither pushes a screen
                                // nor shows the toast.
                                if (outcome != ActivationRequest::Outcome::Reply) return;
                                if (PostHttpRequest::getRespCodeisSuccess(envelope))
                                    self->gotoTakePhotoVC();
                                else
                                    self->setAnimation();
                            });
}

void NumberActivationViewController::gotoTakePhotoVC() {
    auto photos = DucomentsTakingpicturesViewController::create();
    photos->deviceNumber = deviceNumber;
    photos->iccId = iccId;
    photos->mobile = mobile;
    if (auto navigation = navigationController()) navigation->pushViewController(photos, true);
}

void NumberActivationViewController::setAnimation() {
    // The toast goes on the key window so it stays visible across screens; with no key window it
    // is skipped.
    auto window = ui::Application::shared().keyWindow();
    if (!window) return;
    const auto screen = ui::Screen::main().size();
    // The box is inset 100 points on each side; for example, a 375-point screen gives a box 175
    // points wide whose top edge is at mid-height.
    auto box = ui::View::create(ui::Rect::make(100, screen.height / 2, screen.width - 200, 50));
    box->setTag(kToastTag);
    box->setBackgroundColor(ui::Color::black());
    box->setAlpha(0.8);
    // Touches pass through the toast to whatever lies under it.
    box->setUserInteractionEnabled(false);
    auto label = ui::Label::create(box->bounds());
    label->setText(kFailureText);
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setFont(ui::Font::system(15));
    box->addSubview(label);
    window->addSubview(box);
    // The box fades to 0.01 over two seconds and is then removed. The completion holds the box
    // only weakly.
    ui::Animation::animate(kToastSeconds, 0, [box] { box->setAlpha(0.01); },
                           [weak = std::weak_ptr<ui::View>(box)](bool) {
                               if (auto view = weak.lock()) view->removeFromSuperview();
                           });
}

}  // namespace kvn
