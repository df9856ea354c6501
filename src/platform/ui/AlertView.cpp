#include "platform/ui/AlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kTextInset = 16;
constexpr double kTextTop = 20;
constexpr double kTextGap = 4;
constexpr double kTextBottom = 20;
constexpr double kSeparator = 0.5;
const Color kSeparatorColor = Color::hex(0xDBDBDF);
const Color kDimColor = Color::white(0, 0.4);

std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

}  // namespace

std::shared_ptr<AlertView> AlertView::create(const std::string& title, const std::string& message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             const std::optional<std::string>& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles) {
    auto alert = View::make<AlertView>();
    alert->setTitle(title);
    alert->setMessage(message);
    alert->setDelegate(std::move(delegate));
    if (cancelButtonTitle) alert->setCancelButtonIndex(alert->addButtonWithTitle(*cancelButtonTitle));
    for (const auto& t : otherButtonTitles) alert->addButtonWithTitle(t);
    return alert;
}

void AlertView::setup() {
    View::setup();
    setBackgroundColor(kDimColor);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    box_ = View::create();
    box_->setBackgroundColor(Color::white());
    box_->setCornerRadius(12);
    box_->setClipsToBounds(true);
    addSubview(box_);

    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::boldSystem(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    box_->addSubview(titleLabel_);

    messageLabel_ = Label::create();
    messageLabel_->setFont(Font::system(13));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    box_->addSubview(messageLabel_);
}

void AlertView::setTitle(const std::string& title) {
    title_ = title;
    titleLabel_->setText(title);
    setNeedsLayout();
}

void AlertView::setMessage(const std::string& message) {
    message_ = message;
    messageLabel_->setText(message);
    setNeedsLayout();
}

int AlertView::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    rebuildButtons();
    return numberOfButtons() - 1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttonTitles_[static_cast<std::size_t>(index)];
}

void AlertView::setCancelButtonIndex(int index) {
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

std::shared_ptr<Button> AlertView::buttonAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

std::vector<int> AlertView::displayOrder() const {
    std::vector<int> order;
    const int n = numberOfButtons();
    if (n == 2) return {0, 1};
    for (int i = 0; i < n; ++i)
        if (i != cancelIndex_) order.push_back(i);
    if (cancelIndex_ >= 0) order.push_back(cancelIndex_);
    return order;
}

void AlertView::rebuildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    for (auto& s : separators_) s->removeFromSuperview();
    buttons_.clear();
    separators_.clear();
    std::weak_ptr<View> weak = weak_from_this();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = Button::create(ButtonType::System);
        button->setTitle(buttonTitles_[static_cast<std::size_t>(i)]);
        button->setFont(i == cancelIndex_ ? Font::boldSystem(17) : Font::system(17));
        button->addTarget(
            [weak, i](Control&) {
                if (auto self = std::static_pointer_cast<AlertView>(weak.lock())) self->buttonTapped(i);
            },
            ControlEventTouchUpInside);
        box_->addSubview(button);
        buttons_.push_back(button);
    }
    const int lines = numberOfButtons() == 2 ? 2 : numberOfButtons();
    for (int i = 0; i < lines; ++i) {
        auto line = View::create();
        line->setBackgroundColor(kSeparatorColor);
        line->setUserInteractionEnabled(false);
        box_->addSubview(line);
        separators_.push_back(line);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    if (auto parent = superview()) {
        const Rect host = parent->bounds();
        if (frame() != host) setFrame(host);
    }
    const Rect b = bounds();
    const double inner = kBoxWidth - 2 * kTextInset;
    double y = 0;
    const bool hasText = !title_.empty() || !message_.empty();
    if (hasText) y += kTextTop;
    titleLabel_->setHidden(title_.empty());
    messageLabel_->setHidden(message_.empty());
    if (!title_.empty()) {
        const double h = titleLabel_->sizeThatFits(Size{inner, 0}).height;
        titleLabel_->setFrame(Rect::make(kTextInset, y, inner, h));
        y += h;
    }
    if (!title_.empty() && !message_.empty()) y += kTextGap;
    if (!message_.empty()) {
        const double h = messageLabel_->sizeThatFits(Size{inner, 0}).height;
        messageLabel_->setFrame(Rect::make(kTextInset, y, inner, h));
        y += h;
    }
    if (hasText) y += kTextBottom;

    const auto order = displayOrder();
    if (order.size() == 2) {
        const double half = kBoxWidth / 2;
        separators_[0]->setFrame(Rect::make(0, y, kBoxWidth, kSeparator));
        separators_[1]->setFrame(Rect::make(half, y, kSeparator, kButtonHeight));
        buttons_[static_cast<std::size_t>(order[0])]->setFrame(Rect::make(0, y, half, kButtonHeight));
        buttons_[static_cast<std::size_t>(order[1])]->setFrame(Rect::make(half, y, half, kButtonHeight));
        y += kButtonHeight;
    } else {
        for (std::size_t k = 0; k < order.size(); ++k) {
            separators_[k]->setFrame(Rect::make(0, y, kBoxWidth, kSeparator));
            buttons_[static_cast<std::size_t>(order[k])]->setFrame(Rect::make(0, y, kBoxWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    box_->setFrame(Rect::make(b.x() + (b.width() - kBoxWidth) / 2, b.y() + (b.height() - y) / 2, kBoxWidth, y));
}

void AlertView::show() {
    if (visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    visible_ = true;
    shownAlerts().push_back(self);
    if (auto window = Application::shared().keyWindow()) {
        setFrame(window->bounds());
        window->addSubview(self);
    } else {
        setFrame(Screen::main().bounds());
    }
    setNeedsLayout();
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) { dismiss(index, false); }

void AlertView::buttonTapped(int index) { dismiss(index, true); }

// The alert leaves at once; the animated flag only changes the look on the phone.
void AlertView::dismiss(int index, bool clicked) {
    if (!visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (clicked)
        if (auto d = delegate()) d->clickedButtonAtIndex(*this, index);
    if (!visible_) return;  // the delegate dismissed it already
    if (auto d = delegate()) d->willDismissWithButtonIndex(*this, index);
    if (!visible_) return;
    visible_ = false;
    auto& alerts = shownAlerts();
    alerts.erase(std::remove(alerts.begin(), alerts.end(), self), alerts.end());
    removeFromSuperview();
    if (auto d = delegate()) d->didDismissWithButtonIndex(*this, index);
}

bool AlertView::simulateTapButton(int index) {
    auto button = buttonAtIndex(index);
    if (!button || !visible_) return false;
    auto self = shared_from_this();
    rootView()->layoutIfNeeded();
    button->simulateTap();
    return !visible_;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shownAlerts(); }

void AlertView::removeAllVisibleAlerts() {
    auto alerts = std::move(shownAlerts());
    shownAlerts().clear();
    for (auto& alert : alerts) {
        alert->visible_ = false;
        alert->removeFromSuperview();
    }
}

}  // namespace ui
