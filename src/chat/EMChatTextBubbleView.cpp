/*
 * Builds three text bubbles that share one multi-line label. The plain bubble measures text in a
 * 16-point system font, marks detected links as tappable ranges, and turns a tap into a character
 * index. It then routes the first range that holds that index as a URL or menu event. The menu
 * bubble overwrites the model's content with the menu text and swaps the links for the menu items.
 * The rating bubble adds an evaluate button and keeps 75 points below the text for it. Each
 * subclass's setModel runs the base's first and then overrides what it set.
 */
#include "chat/EMChatTextBubbleView.h"

#include "chat/MessageExt.h"
#include "chat/UIResponderRouter.h"
#include "core/NSLocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"

namespace kvn {

// ---- text ----

std::shared_ptr<EMChatTextBubbleView> EMChatTextBubbleView::create() { return ui::View::make<EMChatTextBubbleView>(); }

void EMChatTextBubbleView::setup() {
    EMChatBaseBubbleView::setup();
    textLabel_ = ui::Label::create();
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(ui::LineBreakMode::CharWrap);
    textLabel_->setTextColor(ui::Color::hex(kTextColor));
    textLabel_->setFont(ui::Font::system(kFontSize));
    textLabel_->setBackgroundColor(ui::Color::clear());
    textLabel_->setUserInteractionEnabled(false);
    addSubview(textLabel_);
}

ui::Size EMChatTextBubbleView::textSize(const std::string& text) {
    // On a 375-point screen the text wraps at 238 points.
    return ui::TextMeasure::sizeOfText(text, ui::Font::system(kFontSize), screenWidth() - 137, 0,
                                       ui::LineBreakMode::CharWrap);
}

ui::Size EMChatTextBubbleView::bubbleSizeForText(ui::Size text) {
    // A text 20 or less high gets a fixed height of 43; a taller one gets its height + 28, so a
    // text 60 high gives 88. The width adds 42 to the text's width.
    const double height = text.height > 20 ? text.height + 2 * kViewPadding : 43;
    return ui::Size{text.width + kViewPadding * 3, height};
}

double EMChatTextBubbleView::heightForBubbleWithObject(const MessageModel& model) {
    // No 43-point floor applies here: a one-line text 19 high reserves 47, while bubbleSizeForText
    // would give 43.
    return textSize(model.content).height + 2 * kViewPadding;
}

void EMChatTextBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatBaseBubbleView::setModel(model);
    const std::string content = model ? model->content : std::string();
    std::vector<Tappable> links;
    // Each detected link becomes a link range whose value is its URL. The list is replaced before
    // showText so the marks match the new content.
    for (auto& link : fnd::detectLinks(content)) links.push_back(Tappable{link.range, true, std::move(link.url)});
    tappables_ = std::move(links);
    showText(content);
}

void EMChatTextBubbleView::showText(const std::string& text) {
    ui::AttributedText shown(text);
    for (const auto& tappable : tappables_) {
        // Ranges that were not found are skipped, both here and in hit-testing.
        if (!tappable.range.found()) continue;
        shown.addColor(tappable.range.location, tappable.range.length, ui::Color::hex(kTappableColor));
        shown.addUnderline(tappable.range.location, tappable.range.length);
    }
    textLabel_->setAttributedText(shown);
}

ui::Size EMChatTextBubbleView::sizeThatFits(ui::Size) const {
    return bubbleSizeForText(textSize(model() ? model()->content : std::string()));
}

ui::Rect EMChatTextBubbleView::labelFrameIn(ui::Rect area) const {
    // The arrow width comes off first, then 14 from each side: a 200×88 bubble gets a label 164
    // wide and 60 high. The label sits at x 14 for the sender and x 22 for others, and it always
    // ignores the area's origin.
    area.size.width -= kArrowWidth;
    area = area.insetBy(kViewPadding, kViewPadding);
    const bool sender = model() && model()->isSender;
    return ui::Rect::make(sender ? kViewPadding : kViewPadding + kArrowWidth, kViewPadding, area.width(),
                          area.height());
}

void EMChatTextBubbleView::layoutSubviews() { textLabel_->setFrame(labelFrameIn(bounds())); }

std::optional<std::size_t> EMChatTextBubbleView::characterIndexAtPoint(ui::Point point) const {
    if (!bounds().contains(point)) return std::nullopt;
    const ui::Rect label = textLabel_->frame();
    if (!label.contains(point)) return std::nullopt;
    // Uses the label's plain text when the label has no attributed text.
    const ui::AttributedText text = textLabel_->attributedText().value_or(ui::AttributedText(textLabel_->text()));
    ui::TextStyle style = textLabel_->textStyle();
    // The point is made relative to the label and measured at the label's width, so the wrapping
    // matches what is shown.
    return ui::TextMeasure::characterIndexAtPoint(text, style, label.width(),
                                                  ui::Point{point.x - label.x(), point.y - label.y()});
}

void EMChatTextBubbleView::bubbleViewPressed(ui::Point point) {
    const auto index = characterIndexAtPoint(point);
    if (!index) return;
    for (const auto& tappable : tappables_) {
        const auto& r = tappable.range;
        // Ranges are half-open: with location 4 and length 5, indices 4 to 8 hit and 9 does not.
        if (!r.found() || *index < r.location || *index >= r.location + r.length) continue;
        if (tappable.isLink)
            routeEvent(kRouterEventTextURLTapEventName, {{"url", tappable.value}});
        else
            routeEvent(kRouterEventMenuTapEventName, {{"text", tappable.value}});
        // Only the first matching range is routed; a later overlapping range never fires.
        return;
    }
}

// ---- robot menu ----

std::shared_ptr<EMChatTextMenuBubbleView> EMChatTextMenuBubbleView::create() {
    return ui::View::make<EMChatTextMenuBubbleView>();
}

bool EMChatTextMenuBubbleView::isMenuMessage(const kit::Message& message) { return RobotMenuExt::isMenu(message.ext); }

std::string EMChatTextMenuBubbleView::_getMessageContent(const kit::Message& message) {
    return RobotMenuExt::shownText(message.ext);
}

double EMChatTextMenuBubbleView::heightForBubbleWithObject(const MessageModel& model) {
    // A model without a message, or with a non-menu message, is measured as plain text.
    if (!model.message || !isMenuMessage(*model.message)) return EMChatTextBubbleView::heightForBubbleWithObject(model);
    return textSize(_getMessageContent(*model.message)).height + 2 * kViewPadding;
}

void EMChatTextMenuBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatTextBubbleView::setModel(model);
    // For non-menu content the link ranges set by the base stay.
    if (!model || !model->message || !isMenuMessage(*model->message)) return;
    // Writes into the shared model, so sizeThatFits, which measures model()->content, now measures
    // the menu text.
    model->content = _getMessageContent(*model->message);
    std::vector<Tappable> items;
    for (auto& item : RobotMenuExt::items(model->message->ext))
        if (item.range.found()) items.push_back(Tappable{item.range, false, std::move(item.text)});
    // Replaces the base's link ranges with the menu items; items whose range was not found are
    // dropped.
    setTappables(std::move(items));
    // Shown again because the base showed the content from before the rewrite, marked with its
    // links.
    showText(model->content);
}

// ---- rating invitation ----

std::shared_ptr<EMChatSatisfactionBubbleView> EMChatSatisfactionBubbleView::create() {
    return ui::View::make<EMChatSatisfactionBubbleView>();
}

bool EMChatSatisfactionBubbleView::isSatisfactionMessage(const kit::Message& message) {
    return RatingInvitationExt::isInvitation(message);
}

void EMChatSatisfactionBubbleView::setup() {
    EMChatTextBubbleView::setup();
    satisfactionBtn_ = ui::Button::create(ui::ButtonType::Custom);
    satisfactionBtn_->setTitle(NSLocalizedString("satisfaction.evaluate"), ui::ControlStateNormal);
    satisfactionBtn_->setTitle(NSLocalizedString("satisfaction.evaluated"), ui::ControlStateSelected);
    satisfactionBtn_->setBackgroundColor(ui::Color::lightGray());
    satisfactionBtn_->setCornerRadius(5);
    satisfactionBtn_->setFont(ui::Font::system(kFontSize));
    // The button's action holds the view only weakly, so a press after the view is gone routes
    // nothing.
    std::weak_ptr<ui::View> weak = weak_from_this();
    satisfactionBtn_->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<EMChatSatisfactionBubbleView>(weak.lock()))
                self->routeEvent(kRouterEventSatisfactionBubbleTapEventName);
        },
        ui::ControlEventTouchUpInside);
    addSubview(satisfactionBtn_);
}

void EMChatSatisfactionBubbleView::setModel(const std::shared_ptr<MessageModel>& model) {
    EMChatTextBubbleView::setModel(model);
    // The links found in the content stay tappable; the label shows the invitation text.
    textLabel()->setText(NSLocalizedString("satisfaction.message"));
    const bool answered = model && model->message && RatingInvitationExt::isAnswered(*model->message);
    // Once answered, the button shows its selected title and takes no touches, so it cannot route
    // again.
    satisfactionBtn_->setSelected(answered);
    satisfactionBtn_->setUserInteractionEnabled(!answered);
}

ui::Size EMChatSatisfactionBubbleView::sizeThatFits(ui::Size) const {
    // The size is measured from the localized "message.satisfaction" string, not from the model's
    // content.
    const ui::Size text = textSize(NSLocalizedString("message.satisfaction"));
    // When text + 28 is over 40, the height is text + 28 + 75 (a text 40 high gives 143);
    // otherwise it is a fixed 115.
    const double height = text.height + 2 * kViewPadding > 40 ? text.height + 2 * kViewPadding + kButtonArea : 115;
    return ui::Size{text.width + kViewPadding * 3, height};
}

double EMChatSatisfactionBubbleView::heightForBubbleWithObject(const MessageModel& model) {
    return textSize(model.content).height + 2 * kViewPadding + kButtonArea;
}

void EMChatSatisfactionBubbleView::layoutSubviews() {
    ui::Rect area = bounds();
    // The label is laid out as if the bubble were 75 points shorter, and the button goes 20 below
    // it, 50 high. The bubble picture covers only the upper part, so the button sits below the
    // picture.
    area.size.height -= kButtonArea;
    const ui::Rect label = labelFrameIn(area);
    textLabel()->setFrame(label);
    satisfactionBtn_->setFrame(ui::Rect::make(label.x(), label.maxY() + 20, label.width(), 50));
    backImageView()->setFrame(ui::Rect::make(0, 0, bounds().width(), bounds().height() - kButtonArea));
}

}  // namespace kvn
