/*
 * Builds the real-name screens' short-lived feedback: progress HUDs on the app window and fading
 * text toasts on the key window. The toasts carry a private tag, so textOf and visibleTexts can
 * find them among the window's subviews.
 */
#include "realname/RealNameToast.h"

#include "platform/foundation/text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "shell/MySuperViewController.h"

#include <vector>

namespace kvn {

namespace {

constexpr int kToastTag = 0x7057;
constexpr double kUnitWidth = 20;
constexpr double kLabelHeight = 18;

}  // namespace

std::shared_ptr<ui::View> realNameHudWindow() {
    // The app delegate's window comes first; the key window is used only when there is no delegate
    // or it has no window.
    if (auto delegate = AppDelegate::shared())
        if (auto window = delegate->window()) return window;
    return ui::Application::shared().keyWindow();
}

std::shared_ptr<ui::ProgressHUD> showRealNameHud(const std::string& text, const ui::Size& minSize) {
    const auto window = realNameHudWindow();
    if (!window) return nullptr;
    auto hud = ui::ProgressHUD::showHUDAddedTo(window, true);
    hud->setLabelText(text);
    hud->setMinSize(minSize);
    // Hiding the HUD also takes it off the window, so callers need not remove it.
    hud->setRemoveFromSuperViewOnHide(true);
    return hud;
}

std::shared_ptr<ui::View> RealNameToast::show(const std::string& text, double top, double height) {
    auto window = ui::Application::shared().keyWindow();
    if (!window) return nullptr;
    // Width grows with the text: "号码验证失败" has 6 UTF-16 units, so the box is 120 wide and, on a
    // 375-wide screen, starts at x 127.5.
    const double width = kUnitWidth * static_cast<double>(fnd::utf16Length(text));
    const double screenWidth = ui::Screen::main().size().width;
    auto box = ui::View::create(ui::Rect::make((screenWidth - width) / 2, top, width, height));
    box->setTag(kToastTag);
    box->setBackgroundColor(ui::Color::black());
    box->setCornerRadius(5);
    box->setAlpha(0.6);
    // Taps pass through the toast to whatever lies beneath.
    box->setUserInteractionEnabled(false);
    // The 18-high label is centred vertically: for a 50-high box its top is at 16.
    auto label = ui::Label::create(ui::Rect::make(0, (height - kLabelHeight) / 2, width, kLabelHeight));
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setLineSpacing(5);
    label->setFont(ui::Font::system(MySuperViewController::isNarrowScreen() ? 15 : 16));
    box->addSubview(label);
    window->addSubview(box);
    ui::Animation::animate(kFadeSeconds, 0, [box] { box->setAlpha(0.01); },
                           [weak = std::weak_ptr<ui::View>(box)](bool) {
                               if (auto view = weak.lock()) view->removeFromSuperview();
                           });
    return box;
}

std::string RealNameToast::textOf(const ui::View& view) {
    // Only a tagged box whose first subview is a label yields text.
    if (view.tag() != kToastTag || view.subviews().empty()) return "";
    if (auto label = std::dynamic_pointer_cast<ui::Label>(view.subviews().front())) return label->text();
    return "";
}

std::vector<std::string> RealNameToast::visibleTexts() {
    std::vector<std::string> texts;
    auto window = ui::Application::shared().keyWindow();
    if (!window) return texts;
    // Toasts that are still fading are counted, in the window's subview order.
    for (const auto& view : window->subviews())
        if (view->tag() == kToastTag) texts.push_back(textOf(*view));
    return texts;
}

}  // namespace kvn
