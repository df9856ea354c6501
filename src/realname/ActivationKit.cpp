/*
 * Sends activation requests as JSON to the server and reduces each reply to an outcome plus
 * optional result data, which the field helpers then read apart. It also shows the progress HUD
 * used while activating and manages the "next" button pair. That pair keeps one red (active) and
 * one grey (inactive) button, each made at most once and then shown or hidden so only one is
 * visible. Both are added to a parent held weakly.
 */
#include "realname/ActivationKit.h"

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/View.h"
#include "realname/RealNameToast.h"

namespace kvn {

namespace {

const ui::Color kBrandRed = ui::Color::hex(0xF64141);
const ui::Color kPressedRed = ui::Color::hex(0xC53434);
const ui::Color kInactiveGrey = ui::Color::hex(0xCCCCCC);
constexpr double kCornerRadius = 4;

}  // namespace

// The URL is the "ServerBase" setting plus path. An empty reply gives NoData, any other reply
// gives Reply with its result data, and a transport failure is logged with the path and gives
// TransportError. A null completion still sends the request.
void ActivationRequest::post(const std::string& path, const fnd::Json& body, Completion completion) {
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + path, fnd::writeJson(body), CommonFunc::bodyKey(),
        [completion](const fnd::Bytes& reply) {
            if (!completion) return;
            if (reply.empty()) return completion(Outcome::NoData, std::nullopt);
            completion(Outcome::Reply, PostHttpRequest::getResultData(reply));
        },
        [completion, path](const net::HttpError& error) {
            fnd::AppLog::log("activation request failed: " + path + ": " + error.description);
            if (completion) completion(Outcome::TransportError, std::nullopt);
        });
}

// Gives nullopt when the envelope is missing, is not an object or lacks the key; for example,
// {"code":0} with key "msg" gives nullopt.
std::optional<fnd::Json> ActivationRequest::field(const std::optional<fnd::Json>& envelope, const char* key) {
    if (!envelope || !envelope->is_object()) return std::nullopt;
    const auto it = envelope->find(key);
    if (it == envelope->end()) return std::nullopt;
    return *it;
}

std::string ActivationRequest::describe(const std::optional<fnd::Json>& value) {
    return value ? fnd::describe(*value) : fnd::describe(std::nullopt);
}

// Unlike describe, a missing value or a JSON null gives nullopt rather than a description.
std::optional<std::string> ActivationRequest::textOf(const std::optional<fnd::Json>& value) {
    if (!value || value->is_null()) return std::nullopt;
    return fnd::describe(*value);
}

std::shared_ptr<ui::ProgressHUD> showActivationHud() {
    return showRealNameHud("认证中...", ui::Size{150, 100});
}

// The 1x1 image stretches as the highlighted background, so a pressed red button shows the darker
// red.
std::shared_ptr<ui::Image> ActivationNextButtons::imageWithColor(const ui::Color& color) {
    return ui::Image::filled(color, ui::Size{1, 1});
}

// The handler holds a copy of action_ taken now, so a later change to action_ does not reach an
// existing red button. If the parent is gone, the button is returned but not added to any view.
std::shared_ptr<ui::Button> ActivationNextButtons::make(bool active) {
    auto button = ui::Button::create(ui::ButtonType::Custom, frame_);
    button->setTitle(std::string("下一步"));
    button->setTitleColor(ui::Color::white());
    button->setCornerRadius(kCornerRadius);
    button->setClipsToBounds(true);
    button->setBackgroundColor(active ? kBrandRed : kInactiveGrey);
    if (active) {
        button->setBackgroundImage(imageWithColor(kPressedRed), ui::ControlStateHighlighted);
        button->addTarget([action = action_](ui::Control&) {
            if (action) action();
        }, ui::ControlEventTouchUpInside);
    }
    if (auto parent = parent_.lock()) parent->addSubview(button);
    return button;
}

void ActivationNextButtons::createRedBottonBtn() {
    if (gray_) gray_->setHidden(true);
    if (!red_) red_ = make(true);
    red_->setHidden(false);
}

void ActivationNextButtons::createGrayBottonBtn() {
    if (red_) red_->setHidden(true);
    if (!gray_) gray_ = make(false);
    gray_->setHidden(false);
}

// True only while the red button exists and is not hidden.
bool ActivationNextButtons::isActive() const { return red_ && !red_->isHidden(); }

}  // namespace kvn
