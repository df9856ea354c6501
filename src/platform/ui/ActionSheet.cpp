/*
 * An action sheet built on ChoiceOverlay: the destructive and other buttons sit in a rounded group
 * anchored above the bottom margin, with the cancel button alone in a second group beneath it.
 * placeButton styles each button and puts it in its group, adding one separator per non-cancel
 * button, and layoutSubviews stacks the buttons from the bottom up. A tap on the dimmed area
 * outside both groups dismisses with the cancel index when there is one.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kSeparator = 0.5;
constexpr double kTitlePadding = 14;
const Color kGroupColor = Color::white(1, 0.97);
const Color kTitleColor = Color::hex(0x8F8F8F);
const Color kActionColor = Color::hex(0x007AFF);
const Color kDestructiveColor = Color::hex(0xFF3B30);

}  // namespace

// Indices follow the order buttons are added: destructive "Delete", others "A" and "B", and cancel
// "Cancel" give destructive 0, others 1 and 2, and cancel 3.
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

// Both groups clip to their 13-point corners, so buttons and separators inside are cut to the
// rounded shape; the title label wraps over any number of lines.
void ActionSheet::setup() {
    ChoiceOverlay::setup();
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

// An index outside the current buttons becomes -1, meaning none; the buttons are rebuilt so the
// destructive color takes effect.
void ActionSheet::setDestructiveButtonIndex(int index) {
    destructiveIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
}

// The destructive button is excluded on top of whatever the base class already excludes.
bool ActionSheet::isOtherButton(int index) const {
    return ChoiceOverlay::isOtherButton(index) && index != destructiveIndex_;
}

// Only non-cancel buttons add a separator, so layoutSubviews can pair separators()[line] with the
// line-th non-cancel button.
void ActionSheet::placeButton(const std::shared_ptr<Button>& button, int index) {
    const bool cancel = index == cancelButtonIndex();
    button->setFont(cancel ? Font::boldSystem(20) : Font::system(20));
    button->setTitleColor(index == destructiveIndex_ ? kDestructiveColor : kActionColor);
    (cancel ? cancelGroup_ : group_)->addSubview(button);
    if (!cancel) addSeparator(*group_);
}

void ActionSheet::layoutSubviews() {
    ChoiceOverlay::layoutSubviews();
    const Rect b = bounds();
    // Clamped at zero so bounds narrower than both margins never give negative widths.
    const double width = std::max(0.0, b.width() - 2 * kMargin);
    double bottom = b.maxY() - kMargin;

    cancelGroup_->setHidden(cancelButtonIndex() < 0);
    // The cancel group sits on the bottom margin; the main group then ends one margin above it.
    if (cancelButtonIndex() >= 0) {
        cancelGroup_->setFrame(Rect::make(b.x() + kMargin, bottom - kButtonHeight, width, kButtonHeight));
        buttonAtIndex(cancelButtonIndex())->setFrame(Rect::make(0, 0, width, kButtonHeight));
        bottom -= kButtonHeight + kMargin;
    }

    double y = 0;
    titleLabel_->setHidden(title_.empty());
    // The label gets the group width minus padding on both sides, and the buttons start below it
    // with padding above and below: a 20-point-tall label gives y = 48.
    if (!title_.empty()) {
        const double inner = std::max(0.0, width - 2 * kTitlePadding);
        const double h = titleLabel_->sizeThatFits(Size{inner, 0}).height;
        titleLabel_->setFrame(Rect::make(kTitlePadding, kTitlePadding, inner, h));
        y = h + 2 * kTitlePadding;
    }
    std::size_t line = 0;
    // The first separator is hidden only when there is no title, so a title is divided from the
    // first button but the group's top edge never shows a line.
    bool first = title_.empty();
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelButtonIndex()) continue;
        auto& sep = separators()[line++];
        sep->setHidden(first);
        sep->setFrame(Rect::make(0, y, width, kSeparator));
        buttonAtIndex(i)->setFrame(Rect::make(0, y, width, kButtonHeight));
        y += kButtonHeight;
        first = false;
    }
    // y is now the group's full height; with no title and no non-cancel buttons it is zero and the
    // group is hidden.
    group_->setHidden(y <= 0);
    group_->setFrame(Rect::make(b.x() + kMargin, bottom - y, width, y));
}

// Ignored while already showing or with no view; presents over the view's window, or its root view
// when it has no window.
void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    if (isVisible() || !view) return;
    std::shared_ptr<View> host = view->window();
    present(host ? host : view->rootView());
}

void ActionSheet::tellDelegate(DismissStep step, int buttonIndex) { notify(delegate(), *this, step, buttonIndex); }

void ActionSheet::touchesEnded(const Touch& touch) {
    // Only the dimmed area reaches here: the groups' buttons take their own touches.
    const Point p = touch.locationIn(*this);
    // Taps outside the overlay or inside either group are ignored, and a sheet with no cancel
    // button stays up.
    if (!pointInside(p) || group_->frame().contains(p) || cancelGroup_->frame().contains(p)) return;
    if (cancelButtonIndex() >= 0) dismiss(cancelButtonIndex(), true);
}

// self holds the sheet while the simulated tap may dismiss it; layout runs first so the group
// frames are current before the tap lands one point below the top edge.
void ActionSheet::simulateTapOutside() {
    if (!isVisible()) return;
    auto self = shared_from_this();
    rootView()->layoutIfNeeded();
    simulateTapAt(Point{bounds().midX(), bounds().y() + 1});
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return visibleOfKind<ActionSheet>(); }

void ActionSheet::removeAllVisibleSheets() { removeAllVisibleOfKind<ActionSheet>(); }

}  // namespace ui
