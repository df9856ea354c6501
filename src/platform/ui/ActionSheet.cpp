#include "platform/ui/ActionSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kSeparator = 0.5;
constexpr double kTitlePadding = 14;
const Color kSeparatorColor = Color::hex(0xDBDBDF);
const Color kDimColor = Color::white(0, 0.4);
const Color kGroupColor = Color::white(1, 0.97);
const Color kTitleColor = Color::hex(0x8F8F8F);
const Color kActionColor = Color::hex(0x007AFF);
const Color kDestructiveColor = Color::hex(0xFF3B30);

std::vector<std::shared_ptr<ActionSheet>>& shownSheets() {
    static std::vector<std::shared_ptr<ActionSheet>> sheets;
    return sheets;
}

}  // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                                                 const std::optional<std::string>& cancelButtonTitle,
                                                 const std::optional<std::string>& destructiveButtonTitle,
                                                 const std::vector<std::string>& otherButtonTitles) {
    auto sheet = View::make<ActionSheet>();
    sheet->setTitle(title);
    sheet->setDelegate(std::move(delegate));
    if (destructiveButtonTitle) sheet->setDestructiveButtonIndex(sheet->addButtonWithTitle(*destructiveButtonTitle));
    for (const auto& t : otherButtonTitles) sheet->addButtonWithTitle(t);
    if (cancelButtonTitle) sheet->setCancelButtonIndex(sheet->addButtonWithTitle(*cancelButtonTitle));
    return sheet;
}

void ActionSheet::setup() {
    View::setup();
    setBackgroundColor(kDimColor);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    group_ = View::create();
    group_->setBackgroundColor(kGroupColor);
    group_->setCornerRadius(13);
    group_->setClipsToBounds(true);
    addSubview(group_);
    cancelGroup_ = View::create();
    cancelGroup_->setBackgroundColor(Color::white());
    cancelGroup_->setCornerRadius(13);
    cancelGroup_->setClipsToBounds(true);
    addSubview(cancelGroup_);

    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::system(13));
    titleLabel_->setTextColor(kTitleColor);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    group_->addSubview(titleLabel_);
}

void ActionSheet::setTitle(const std::string& title) {
    title_ = title;
    titleLabel_->setText(title);
    setNeedsLayout();
}

int ActionSheet::addButtonWithTitle(const std::string& title) {
    buttonTitles_.push_back(title);
    rebuildButtons();
    return numberOfButtons() - 1;
}

std::optional<std::string> ActionSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttonTitles_[static_cast<std::size_t>(index)];
}

void ActionSheet::setCancelButtonIndex(int index) {
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

void ActionSheet::setDestructiveButtonIndex(int index) {
    destructiveIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

std::shared_ptr<Button> ActionSheet::buttonAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

void ActionSheet::rebuildButtons() {
    for (auto& b : buttons_) b->removeFromSuperview();
    for (auto& s : separators_) s->removeFromSuperview();
    buttons_.clear();
    separators_.clear();
    std::weak_ptr<View> weak = weak_from_this();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto button = Button::create(ButtonType::System);
        button->setTitle(buttonTitles_[static_cast<std::size_t>(i)]);
        button->setFont(i == cancelIndex_ ? Font::boldSystem(20) : Font::system(20));
        button->setTitleColor(i == destructiveIndex_ ? kDestructiveColor : kActionColor);
        button->addTarget(
            [weak, i](Control&) {
                if (auto self = std::static_pointer_cast<ActionSheet>(weak.lock())) self->dismiss(i, true);
            },
            ControlEventTouchUpInside);
        (i == cancelIndex_ ? cancelGroup_ : group_)->addSubview(button);
        buttons_.push_back(button);
        if (i != cancelIndex_) {
            auto line = View::create();
            line->setBackgroundColor(kSeparatorColor);
            line->setUserInteractionEnabled(false);
            group_->addSubview(line);
            separators_.push_back(line);
        }
    }
    setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
    if (auto parent = superview()) {
        const Rect host = parent->bounds();
        if (frame() != host) setFrame(host);
    }
    const Rect b = bounds();
    const double width = std::max(0.0, b.width() - 2 * kMargin);
    double bottom = b.maxY() - kMargin;

    cancelGroup_->setHidden(cancelIndex_ < 0);
    if (cancelIndex_ >= 0) {
        cancelGroup_->setFrame(Rect::make(b.x() + kMargin, bottom - kButtonHeight, width, kButtonHeight));
        buttons_[static_cast<std::size_t>(cancelIndex_)]->setFrame(Rect::make(0, 0, width, kButtonHeight));
        bottom -= kButtonHeight + kMargin;
    }

    double y = 0;
    titleLabel_->setHidden(title_.empty());
    if (!title_.empty()) {
        const double inner = std::max(0.0, width - 2 * kTitlePadding);
        const double h = titleLabel_->sizeThatFits(Size{inner, 0}).height;
        titleLabel_->setFrame(Rect::make(kTitlePadding, kTitlePadding, inner, h));
        y = h + 2 * kTitlePadding;
    }
    std::size_t line = 0;
    bool first = title_.empty();
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_) continue;
        auto& sep = separators_[line++];
        sep->setHidden(first);
        sep->setFrame(Rect::make(0, y, width, kSeparator));
        buttons_[static_cast<std::size_t>(i)]->setFrame(Rect::make(0, y, width, kButtonHeight));
        y += kButtonHeight;
        first = false;
    }
    group_->setHidden(y <= 0);
    group_->setFrame(Rect::make(b.x() + kMargin, bottom - y, width, y));
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    if (visible_ || !view) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    std::shared_ptr<View> host = view->window();
    if (!host) host = view->rootView();
    visible_ = true;
    shownSheets().push_back(self);
    setFrame(host->bounds());
    host->addSubview(self);
    setNeedsLayout();
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) { dismiss(index, false); }

// The sheet leaves at once; the animated flag only changes the look on the phone.
void ActionSheet::dismiss(int index, bool clicked) {
    if (!visible_) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (clicked)
        if (auto d = delegate()) d->clickedButtonAtIndex(*this, index);
    if (!visible_) return;
    if (auto d = delegate()) d->willDismissWithButtonIndex(*this, index);
    if (!visible_) return;
    visible_ = false;
    auto& sheets = shownSheets();
    sheets.erase(std::remove(sheets.begin(), sheets.end(), self), sheets.end());
    removeFromSuperview();
    if (auto d = delegate()) d->didDismissWithButtonIndex(*this, index);
}

void ActionSheet::touchesEnded(const Touch& touch) {
    // Only the dimmed area reaches here: the groups' buttons take their own touches.
    const Point p = touch.locationIn(*this);
    if (!pointInside(p) || group_->frame().contains(p) || cancelGroup_->frame().contains(p)) return;
    if (cancelIndex_ >= 0) dismiss(cancelIndex_, true);
}

bool ActionSheet::simulateTapButton(int index) {
    auto button = buttonAtIndex(index);
    if (!button || !visible_) return false;
    auto self = shared_from_this();
    rootView()->layoutIfNeeded();
    button->simulateTap();
    return !visible_;
}

void ActionSheet::simulateTapOutside() {
    if (!visible_) return;
    auto self = shared_from_this();
    rootView()->layoutIfNeeded();
    simulateTapAt(Point{bounds().midX(), bounds().y() + 1});
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return shownSheets(); }

void ActionSheet::removeAllVisibleSheets() {
    auto sheets = std::move(shownSheets());
    shownSheets().clear();
    for (auto& sheet : sheets) {
        sheet->visible_ = false;
        sheet->removeFromSuperview();
    }
}

}  // namespace ui
