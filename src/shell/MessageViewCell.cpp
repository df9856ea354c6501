/*
 * Shows one row of the message centre: either a stored notification or a customer-service chat
 * message. Each row has an icon, an optional bold title and a multi-line detail above a one-point
 * separator. setCellForModel fills the views from the row. computeLayout places the views from the
 * current texts and icon size. layoutSubviews calls it with the content view's height;
 * contentHeight calls it with no height and returns the height the row needs, so the model must be
 * set first.
 */
#include "shell/MessageViewCell.h"

#include <algorithm>

#include "core/NewInfomationModel.h"
#include "core/PushPayload.h"
#include "platform/foundation/text.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/kits/InstantMessage.h"
#include "shell/CustomView.h"
#include "shell/RoutingServices.h"

namespace kvn {

namespace {

constexpr uint32_t kTextColor = 0x555555;
constexpr uint32_t kLineColor = 0xECECEC;
constexpr double kIconLeft = 15;
constexpr double kTitleGap = 15;  // icon's right to the title
constexpr double kTitleTop = 10;
constexpr double kDetailGap = 5;          // title's bottom to the detail
constexpr double kDetailGapNoTitle = 15;  // added when the title is empty
constexpr double kDetailBottom = 12;
constexpr double kDetailWidthInset = 75;  // the detail is the screen width less this
constexpr double kLineHeight = 1;

// An empty text takes no height, so a missing title or detail adds nothing to the stack.
double textHeight(const ui::Label& label, double width) {
    if (label.text().empty()) return 0;
    return label.sizeThatFits(ui::Size{width, 0}).height;
}

}  // namespace

std::shared_ptr<MessageViewCell> MessageViewCell::create(ui::TableViewCellStyle style,
                                                         const std::string& reuseIdentifier) {
    return ui::View::make<MessageViewCell>(style, reuseIdentifier);
}

MessageViewCell::MessageViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

void MessageViewCell::setup() {
    ui::TableViewCell::setup();
    const auto& content = contentView();

    iconImageView_ = ui::ImageView::create();
    content->addSubview(iconImageView_);

    titleLab_ = CustomView::creatLabForColorBold(ui::Color::hex(kTextColor), 14, ui::TextAlignment::Left, content);

    detailLab_ = CustomView::creatLabForColor(ui::Color::hex(kTextColor), 13, ui::TextAlignment::Left, content);
    detailLab_->setNumberOfLines(0);

    lineView_ = ui::View::create();
    lineView_->setBackgroundColor(ui::Color::hex(kLineColor));
    content->addSubview(lineView_);
}

void MessageViewCell::setIcon(const std::string& name, double width, double height) {
    iconName_ = name;
    iconImageView_->setImage(name.empty() ? nullptr : ui::Image::named(name));
    iconSize_ = ui::Size{width, height};
    setNeedsLayout();
}

void MessageViewCell::setCellForModel(const MessageRow& model) {
    // A null pointer of either kind falls through to the last branch, which clears the row.
    if (const auto* stored = std::get_if<std::shared_ptr<NewInfomationModel>>(&model); stored && *stored) {
        const NewInfomationModel& message = **stored;
        // State 1 picks the dot icon and every other state the plain one. The title stays empty,
        // so the detail sits 15 points lower.
        setIcon(message.state == 1 ? "customerMsg_dot" : "customerMsg", 26, 24);
        titleLab_->setText("");
        detailLab_->setText(message.contentDesc.value_or(""));
        // The row highlights on selection only when jumpPage parses to the web-page jump; a
        // missing or different value gives no highlight.
        const bool opensPage = message.jumpPage && fnd::integerValue(*message.jumpPage) == PushPayload::kJumpWebPage;
        setSelectionStyle(opensPage ? ui::TableViewCellSelectionStyle::Gray : ui::TableViewCellSelectionStyle::None);
    } else if (const auto* chat = std::get_if<std::shared_ptr<kit::Message>>(&model); chat && *chat) {
        const kit::Message& message = **chat;
        setIcon(message.isRead ? "customerS" : "customerS_dot", 23, 20);
        titleLab_->setText(kChatTitle);
        std::string detail;
        // Only the first body is shown. A text body goes through the emoticon conversion, any
        // other kind shows kPictureText, and a message with no bodies shows an empty detail.
        if (!message.messageBodies.empty()) {
            const kit::MessageBody& body = message.messageBodies.front();
            detail = body.type == kit::kMessageBodyText
                         ? RoutingServices::shared().convertToSystemEmoticons(body.text)
                         : std::string(kPictureText);
        }
        detailLab_->setText(detail);
        setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    } else {
        setIcon("", 22, 22);
        titleLab_->setText("");
        detailLab_->setText("");
    }
    setNeedsLayout();
}

MessageViewCell::Layout MessageViewCell::computeLayout(double cellHeight) const {
    Layout layout;
    const bool hasTitle = !titleLab_->text().empty();
    // With the 26-point notification icon: 15 + 26 + 15 = 56, which is the left edge of both
    // texts.
    const double left = kIconLeft + iconSize_.width + kTitleGap;
    // The width comes from the screen, not the cell: 375 points give 300, and the result is never
    // below 0.
    const double detailWidth = std::max(0.0, ui::Screen::main().size().width - kDetailWidthInset);

    const double titleHeight = textHeight(*titleLab_, 0);
    const double titleWidth = hasTitle ? titleLab_->sizeThatFits(ui::Size{0, 0}).width : 0;
    const double titleTop = hasTitle ? kTitleTop : 0;
    layout.title = ui::Rect::make(left, titleTop, titleWidth, titleHeight);

    // With no title: 0 + 0 + 5 + 15 = 20. With a 17-point title: 10 + 17 + 5 = 32.
    const double detailTop = titleTop + titleHeight + kDetailGap + (hasTitle ? 0 : kDetailGapNoTitle);
    const double detailHeight = textHeight(*detailLab_, detailWidth);
    layout.detail = ui::Rect::make(left, detailTop, detailWidth, detailHeight);
    // For example, a 32-point detail with no title gives 20 + 32 + 12 = 64.
    layout.height = detailTop + detailHeight + kDetailBottom;

    // With 0, the icon centres on the computed height; a real layout centres it on the content
    // view, for example (64 - 24) / 2 = 20.
    const double height = cellHeight > 0 ? cellHeight : layout.height;
    layout.icon = ui::Rect::make(kIconLeft, (height - iconSize_.height) / 2, iconSize_.width, iconSize_.height);
    return layout;
}

double MessageViewCell::contentHeight() const { return computeLayout(0).height; }

void MessageViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect bounds = contentView()->bounds();
    const Layout layout = computeLayout(bounds.height());
    iconImageView_->setFrame(layout.icon);
    titleLab_->setFrame(layout.title);
    detailLab_->setFrame(layout.detail);
    // The separator is the bottom point of the content view and spans its full width.
    lineView_->setFrame(ui::Rect::make(0, bounds.height() - kLineHeight, bounds.width(), kLineHeight));
}

}  // namespace kvn
