/*
 * Fills and lays out the alert box. setup builds the box and two wrapping labels once. setTitle
 * and setMessage keep the full strings but hand the labels only a capped prefix. The placeButton
 * and didPlaceButtons hooks style each button and add one separator per row, or two for a
 * side-by-side pair. layoutSubviews stacks the text, separators and buttons from the top, shrinks
 * the text to the height the screen leaves, and centres the box in the overlay's bounds.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>


namespace ui {

namespace {

// Padding inside the box: at the sides of the text, above it, between the title and message, and
// below the text.
constexpr double kTextInset = 16;
constexpr double kTextTop = 20;
constexpr double kTextGap = 4;
constexpr double kTextBottom = 20;
constexpr double kSeparator = 0.5;

// The first `limit` code points of the text, with "…" when it had more.
std::string shownText(const std::string& text) {
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
    // 11110xxx is 4. A stray continuation byte counts as one point. Clamping i keeps a cut-off
    // last sequence inside the string.
    std::size_t i = 0, points = 0;
    while (i < text.size() && points < AlertView::kMaxShownCharacters) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i = std::min(text.size(), i + len);
        ++points;
    }
    // A text of 4097 ASCII letters gives its first 4096 plus the ellipsis. A text of exactly 4096
    // ends the loop at its end and is returned unchanged.
    return i < text.size() ? text.substr(0, i) + "…" : text;
}

// Fits the label into at most `room` points of height: as many whole lines as fit,
// the last one ending in "…". Returns the height it takes.
double fitLabel(Label& label, double width, double room) {
    // First tries unlimited word wrap. If the natural height fits the room, that height is
    // returned as is.
    label.setNumberOfLines(0);
    label.setLineBreakMode(LineBreakMode::WordWrap);
    const double needed = label.sizeThatFits(Size{width, 0}).height;
    if (needed <= room) return needed;
    // A line that mixes Latin and Chinese text is taller than a Latin one: start from
    // the Latin line's height and drop lines until the text fits.
    int lines = std::max(1, static_cast<int>(std::floor(room / TextMeasure::lineHeight(label.font()))));
    label.setLineBreakMode(LineBreakMode::TruncateTail);
    for (;;) {
        label.setNumberOfLines(lines);
        const double height = label.sizeThatFits(Size{width, 0}).height;
        if (height <= room || lines == 1) return height;
        --lines;
    }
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
    // Adding cancel first gives it index 0, ahead of the other buttons.
    if (cancelButtonTitle) alert->setCancelButtonIndex(alert->addButtonWithTitle(*cancelButtonTitle));
    for (const auto& t : otherButtonTitles) alert->addButtonWithTitle(t);
    return alert;
}

void AlertView::setup() {
    ChoiceOverlay::setup();
    box_ = View::create();
    box_->setBackgroundColor(Color::white());
    box_->setCornerRadius(12);
    box_->setClipsToBounds(true);
    addSubview(box_);

    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::boldSystem(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    // fitLabel resets the line count and break mode on every layout, so these are only the
    // starting values.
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
    titleLabel_->setText(shownText(title));
    setNeedsLayout();
}

void AlertView::setMessage(const std::string& message) {
    message_ = message;
    messageLabel_->setText(shownText(message));
    setNeedsLayout();
}

std::vector<int> AlertView::displayOrder() const {
    std::vector<int> order;
    const int n = numberOfButtons();
    // A pair stays in index order, left then right, whichever of the two is cancel.
    if (n == 2) return {0, 1};
    for (int i = 0; i < n; ++i)
        if (i != cancelButtonIndex()) order.push_back(i);
    if (cancelButtonIndex() >= 0) order.push_back(cancelButtonIndex());
    return order;
}

void AlertView::setButtonTitleColor(int index, const Color& color) {
    // Kept by index even when no button has that index yet, so placeButton can apply it to a
    // button built later.
    buttonTitleColors_[index] = color;
    if (auto button = buttonAtIndex(index)) button->setTitleColor(color);
}

std::optional<Color> AlertView::buttonTitleColor(int index) const {
    const auto it = buttonTitleColors_.find(index);
    return it == buttonTitleColors_.end() ? std::nullopt : std::optional<Color>(it->second);
}

void AlertView::placeButton(const std::shared_ptr<Button>& button, int index) {
    button->setFont(index == cancelButtonIndex() ? Font::boldSystem(17) : Font::system(17));
    if (const auto color = buttonTitleColor(index)) button->setTitleColor(*color);
    box_->addSubview(button);
}

void AlertView::didPlaceButtons() {
    // One separator above each row. A pair needs a horizontal line plus the vertical divider,
    // which also makes 2.
    const int lines = numberOfButtons() == 2 ? 2 : numberOfButtons();
    for (int i = 0; i < lines; ++i) addSeparator(*box_);
}

void AlertView::layoutSubviews() {
    ChoiceOverlay::layoutSubviews();
    const Rect b = bounds();
    const double inner = kBoxWidth - 2 * kTextInset;
    double y = 0;
    const bool hasText = !title_.empty() || !message_.empty();
    if (hasText) y += kTextTop;
    titleLabel_->setHidden(title_.empty());
    messageLabel_->setHidden(message_.empty());
    // The room the text may take: the screen less the margins, the buttons and the insets.
    const int buttonRows = numberOfButtons() == 2 ? 1 : numberOfButtons();
    double room = b.height() > 0 ? b.height() - 2 * kScreenMargin - buttonRows * kButtonHeight - kTextTop - kTextBottom
                                 : HUGE_VAL;
    if (!title_.empty() && !message_.empty()) room -= kTextGap;
    room = std::max(0.0, room);
    if (!title_.empty()) {
        const double h = fitLabel(*titleLabel_, inner, room);
        titleLabel_->setFrame(Rect::make(kTextInset, y, inner, h));
        y += h;
        // The message gets only what the title left over.
        room = std::max(0.0, room - h);
    }
    if (!title_.empty() && !message_.empty()) y += kTextGap;
    if (!message_.empty()) {
        const double h = fitLabel(*messageLabel_, inner, room);
        messageLabel_->setFrame(Rect::make(kTextInset, y, inner, h));
        y += h;
    }
    if (hasText) y += kTextBottom;

    const auto order = displayOrder();
    if (order.size() == 2) {
        const double half = kBoxWidth / 2;
        // separators()[0] runs across the top of the row, and separators()[1] splits it down the
        // middle.
        separators()[0]->setFrame(Rect::make(0, y, kBoxWidth, kSeparator));
        separators()[1]->setFrame(Rect::make(half, y, kSeparator, kButtonHeight));
        buttonAtIndex(order[0])->setFrame(Rect::make(0, y, half, kButtonHeight));
        buttonAtIndex(order[1])->setFrame(Rect::make(half, y, half, kButtonHeight));
        y += kButtonHeight;
    } else {
        for (std::size_t k = 0; k < order.size(); ++k) {
            separators()[k]->setFrame(Rect::make(0, y, kBoxWidth, kSeparator));
            buttonAtIndex(order[k])->setFrame(Rect::make(0, y, kBoxWidth, kButtonHeight));
            y += kButtonHeight;
        }
    }
    // y is now the box's full height, and the box is centred both ways in the bounds.
    box_->setFrame(Rect::make(b.x() + (b.width() - kBoxWidth) / 2, b.y() + (b.height() - y) / 2, kBoxWidth, y));
}

void AlertView::show() { present(Application::shared().keyWindow()); }

void AlertView::tellDelegate(DismissStep step, int buttonIndex) { notify(delegate(), *this, step, buttonIndex); }

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return visibleOfKind<AlertView>(); }

void AlertView::removeAllVisibleAlerts() { removeAllVisibleOfKind<AlertView>(); }

}  // namespace ui
