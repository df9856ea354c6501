/*
 * Lays out the chat input bar and keeps its height in step with its text, the keyboard and the two
 * panels. The constructor enforces the minimum height, and setup adds the background and the row
 * and subscribes to keyboard frame changes. The buttons, text view and panels are built only when
 * the bar first gets a superview. Height changes go through willShowBottomHeight (panel or
 * keyboard under the row) or willShowInputTextViewToHeight (text growth); both move the top edge,
 * keep the bottom and report through reportHeight. activityButtomView_, the panel on show, is
 * shared by buttonAction, willShowBottomView and the keyboard handler.
 */
#include "chat/DXMessageToolBar.h"

#include "chat/DXChatBarMoreView.h"
#include "chat/XHMessageTextView.h"
#include "platform/foundation/TextCut.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace kvn {

namespace {

// The text less its last code point (never half of a surrogate pair).
std::string withoutLastCodePoint(const std::string& text) {
    // Cuts off as many bytes as the last element from codePoints holds: "ab" followed by a
    // four-byte emoji loses 4 bytes and gives "ab". Empty text stays empty.
    const auto points = fnd::codePoints(text);
    return points.empty() ? std::string() : text.substr(0, text.size() - points.back().size());
}

}  // namespace

std::shared_ptr<DXMessageToolBar> DXMessageToolBar::initWithFrame(ui::Rect frame) {
    return ui::View::make<DXMessageToolBar>(frame);
}

DXMessageToolBar::DXMessageToolBar(ui::Rect frame) : ui::View(frame) {
    // The negated comparison also raises a NaN height. The base setFrame is called by name; the
    // override applies the same raise later.
    if (!(frame.size.height >= kDefaultHeight)) {
        frame.size.height = kDefaultHeight;
        ui::View::setFrame(frame);
    }
}

DXMessageToolBar::~DXMessageToolBar() {
    // Detaching the text view's delegate stops it calling back into this object once it is
    // destroyed.
    delegate.reset();
    if (inputTextView_) inputTextView_->setDelegate({});
}

void DXMessageToolBar::setFrame(const ui::Rect& frame) {
    ui::Rect raised = frame;
    // Same raise as in the constructor, applied to every frame set afterwards, including by height
    // changes.
    if (!(raised.size.height >= kDefaultHeight)) raised.size.height = kDefaultHeight;
    ui::View::setFrame(raised);
}

void DXMessageToolBar::setMaxTextInputViewHeight(double height) {
    // Only lowers the cap: 300 becomes 200, 120 stays 120, and there is no lower bound.
    maxTextInputViewHeight_ = std::min(height, kMaxTextHeight);
}

void DXMessageToolBar::setup() {
    ui::View::setup();
    setupConfigure();
}

void DXMessageToolBar::setupConfigure() {
    maxTextInputViewHeight_ = kMaxTextHeight;
    activityButtomView_.reset();
    const double width = frame().width();
    backgroundImageView_ = ui::ImageView::create(ui::Rect::make(0, 0, width, kBackgroundHeight));
    backgroundImageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    backgroundImageView_->setBackgroundColor(ui::Color::clear());
    if (auto image = ui::Image::named("输入框背景")) {
        const ui::Size size = image->size();
        // Both insets are clamped at zero so a small image gives no negative inset: an image 20
        // wide and 40 tall gives {10, 0, 29, 19}.
        backgroundImageView_->setImage(image->resizableImage(
            ui::EdgeInsets{10, 0, std::max(0.0, size.height - 11), std::max(0.0, size.width - 1)}));
    }
    addSubview(backgroundImageView_);
    toolbarView_ = ui::View::create(ui::Rect::make(0, 0, width, kDefaultHeight));
    toolbarView_->setBackgroundColor(ui::Color::clear());
    toolbarView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    addSubview(toolbarView_);
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The closure holds the bar weakly, so the subscription alone does not keep the bar alive; the
    // token is kept in keyboardObserver_.
    keyboardObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kKeyboardWillChangeFrameNotification, [weak](const fnd::Notification& notification) {
            if (auto self = std::dynamic_pointer_cast<DXMessageToolBar>(weak.lock()))
                self->keyboardWillChangeFrame(notification);
        });
}

void DXMessageToolBar::didMoveToSuperview() {
    // built_ makes the row be built once only, even if the bar moves to another superview; removal
    // from a superview does nothing here.
    if (superview() && !built_) setupSubviews();
}

void DXMessageToolBar::setupSubviews() {
    built_ = true;
    const double width = frame().width();
    std::weak_ptr<ui::View> weak = weak_from_this();
    // Every button is 24 by 24 at y 9. Its selected image is the keyboard image, matching
    // buttonAction, where tapping a selected button returns to the keyboard.
    auto makeButton = [&](double x, const char* image, const char* pressed, int tag) {
        auto button = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(x, 9, 24, 24));
        button->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleTopMargin);
        button->setImage(ui::Image::named(image), ui::ControlStateNormal);
        button->setImage(ui::Image::named(pressed), ui::ControlStateHighlighted);
        button->setImage(ui::Image::named("键盘"), ui::ControlStateSelected);
        button->setTag(tag);
        button->addTarget(
            [weak](ui::Control& sender) {
                if (auto self = std::dynamic_pointer_cast<DXMessageToolBar>(weak.lock()))
                    self->buttonAction(static_cast<ui::Button&>(sender));
            },
            ui::ControlEventTouchUpInside);
        return button;
    };
    moreButton_ = makeButton(width - 29, "加号", "加号-点击", kMoreTag);
    // Placed 7.5 points left of the more button: with width 375, more is at 346 and face at 346 -
    // 24 - 7.5 = 314.5.
    faceButton_ = makeButton(moreButton_->frame().x() - 24 - 7.5, "笑脸", "笑脸-点击", kFaceTag);

    // With width 375 the text view is 293.5 wide from x 12, ending at 305.5, 9 points short of the
    // face button.
    inputTextView_ = XHMessageTextView::create(ui::Rect::make(12, 6, width - 81.5, 30));
    inputTextView_->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    inputTextView_->setScrollEnabled(true);
    inputTextView_->setReturnKeyType(ui::ReturnKeyType::Send);
    inputTextView_->setEnablesReturnKeyAutomatically(true);
    inputTextView_->setBackgroundColor(ui::Color::white());
    inputTextView_->setBorderColor(ui::Color::hex(0xDFDFDF));
    inputTextView_->setBorderWidth(1);
    inputTextView_->setCornerRadius(6);
    inputTextView_->setDelegate(std::dynamic_pointer_cast<ui::TextViewDelegate>(shared_from_this()));
    // Baseline that later height changes are measured against; it is measured after the width is
    // set because the fitted height depends on it.
    previousTextViewContentHeight_ = getTextViewContentH(*inputTextView_);

    // The panels are created but not added. willShowBottomView adds one when it is shown and moves
    // it below the background.
    if (!moreView_) {
        moreView_ = DXChatBarMoreView::initWithFrame(ui::Rect::make(0, kDefaultHeight, width, DXChatBarMoreView::kHeight));
        moreView_->setBackgroundColor(ui::Color::hex(0xF6F6F6));
        moreView_->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin);
    }
    if (!faceView_) {
        faceView_ = DXFaceView::initWithFrame(ui::Rect::make(0, kDefaultHeight, width, kFacePanelHeight));
        // The face panel reports keys to this bar, which edits the text itself.
        faceView_->delegate = std::dynamic_pointer_cast<DXFaceDelegate>(shared_from_this());
        faceView_->setBackgroundColor(ui::Color::rgba(220 / 255.0, 221 / 255.0, 221 / 255.0));
        faceView_->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin);
    }
    toolbarView_->addSubview(moreButton_);
    toolbarView_->addSubview(faceButton_);
    toolbarView_->addSubview(inputTextView_);
}

bool DXMessageToolBar::endEditing(bool force) {
    const bool result = ui::View::endEditing(force);
    if (faceButton_) faceButton_->setSelected(false);
    if (moreButton_) moreButton_->setSelected(false);
    // Passing null closes any panel and shrinks the bar to its row height.
    willShowBottomView(nullptr);
    return result;
}

void DXMessageToolBar::reportHeight(double height) {
    if (auto target = delegate.lock()) target->didChangeFrameToHeight(height);
}

void DXMessageToolBar::willShowBottomHeight(double bottomHeight) {
    const ui::Rect current = frame();
    // Example: a row of 42 with a 200 panel gives 242. A frame at y 625 with height 42 (bottom
    // 667) becomes y 425, height 242, keeping the bottom at 667.
    const double toHeight = toolbarView_->frame().height() + bottomHeight;
    // Nothing below and already at row height: no frame change and no report.
    if (bottomHeight == 0 && current.height() == toolbarView_->frame().height()) return;
    setFrame(ui::Rect::make(current.x(), current.maxY() - toHeight, current.width(), toHeight));
    reportHeight(toHeight);
}

void DXMessageToolBar::willShowBottomView(const std::shared_ptr<ui::View>& bottomView) {
    // Showing the panel already on show again does nothing.
    if (bottomView && bottomView == activityButtomView_) return;
    if (bottomView) {
        willShowBottomHeight(bottomView->frame().height());
        ui::Rect placed = bottomView->frame();
        // The panel goes just below the background image, whose height follows the row's.
        placed.origin.y = backgroundImageView_->frame().height();
        bottomView->setFrame(placed);
        addSubview(bottomView);
    } else {
        willShowBottomHeight(0);
    }
    // The previous panel is removed only when another one, or none, takes its place.
    if (activityButtomView_ && activityButtomView_ != bottomView) activityButtomView_->removeFromSuperview();
    activityButtomView_ = bottomView;
}

// Three cases, compared by exact equality. A keyboard rising from the screen's bottom edge
// replaces any panel, so the panel is removed and forgotten. A keyboard leaving to the bottom edge
// shrinks the bar to its row. Any other move, such as a resize, follows the new keyboard height.
void DXMessageToolBar::willShowKeyboardFromFrame(ui::Rect beginFrame, ui::Rect toFrame) {
    const double screenHeight = ui::Screen::main().size().height;
    if (beginFrame.y() == screenHeight) {
        willShowBottomHeight(toFrame.height());
        if (activityButtomView_) activityButtomView_->removeFromSuperview();
        activityButtomView_.reset();
    } else if (toFrame.y() == screenHeight) {
        willShowBottomHeight(0);
    } else {
        willShowBottomHeight(toFrame.height());
    }
}

void DXMessageToolBar::keyboardWillChangeFrame(const fnd::Notification& notification) {
    const auto begin = ui::Keyboard::beginFrame(notification);
    const auto end = ui::Keyboard::endFrame(notification);
    // Without both frames, or before the row exists, the change is ignored.
    if (!begin || !end || !toolbarView_) return;
    const double duration = ui::Keyboard::animationDuration(notification).value_or(0);
    ui::AnimationOptions options;
    options.curve = ui::Keyboard::animationCurve(notification).value_or(0);
    options.beginFromCurrentState = true;
    std::weak_ptr<ui::View> weak = weak_from_this();
    // The frames are copied into the animation block. The bar is held weakly, so a bar gone by
    // then is skipped.
    ui::Animation::animate(duration, 0, options, [weak, b = *begin, e = *end] {
        if (auto self = std::dynamic_pointer_cast<DXMessageToolBar>(weak.lock())) self->willShowKeyboardFromFrame(b, e);
    });
}

double DXMessageToolBar::getTextViewContentH(ui::TextView& textView) const {
    // Rounds up, so 33.4 becomes 34 and nearly equal heights compare equal in
    // willShowInputTextViewToHeight.
    return std::ceil(textView.sizeThatFits(ui::Size{textView.frame().width(), 0}).height);
}

void DXMessageToolBar::willShowInputTextViewToHeight(double toHeight) {
    if (toHeight < kMinTextHeight) toHeight = kMinTextHeight;
    if (toHeight > maxTextInputViewHeight_) toHeight = maxTextInputViewHeight_;
    // Heights are clamped to [30, cap] first; an unchanged result returns without a report.
    // Example: content 48 after 34 gives change 14, so the top moves up 14 and the frame and row
    // grow by 14.
    if (toHeight == previousTextViewContentHeight_) return;
    const double change = toHeight - previousTextViewContentHeight_;
    ui::Rect rect = frame();
    rect.origin.y -= change;
    rect.size.height += change;
    setFrame(rect);
    ui::Rect row = toolbarView_->frame();
    row.size.height += change;
    toolbarView_->setFrame(row);
    ui::Rect background = backgroundImageView_->frame();
    background.size.height = row.height();
    // The background is kept as tall as the row, which is where willShowBottomView places panels.
    backgroundImageView_->setFrame(background);
    previousTextViewContentHeight_ = toHeight;
    reportHeight(frame().height());
}

void DXMessageToolBar::buttonAction(ui::Button& button) {
    // Toggles the tapped button. The tag picks the other button and the panel; any other tag
    // leaves only the toggle done.
    button.setSelected(!button.isSelected());
    std::shared_ptr<ui::Button> other;
    std::shared_ptr<ui::View> panel;
    if (button.tag() == kFaceTag) {
        other = moreButton_;
        panel = faceView_;
    } else if (button.tag() == kMoreTag) {
        other = faceButton_;
        panel = moreView_;
    } else {
        return;
    }
    // Selecting deselects the other button, drops the keyboard and shows the panel. Deselecting
    // brings the keyboard back, and willShowKeyboardFromFrame removes the panel when the keyboard
    // rises from the bottom edge.
    if (button.isSelected()) {
        if (other) other->setSelected(false);
        inputTextView_->resignFirstResponder();
        willShowBottomView(panel);
    } else {
        inputTextView_->becomeFirstResponder();
    }
}

void DXMessageToolBar::selectedFacialView(const std::optional<std::string>& face, bool isDelete) {
    std::string text = inputTextView_->text();
    // An absent or empty face counts as delete. If the last four bytes are a panel emoji they go
    // together; otherwise one code point goes. Example: "hi" plus a panel emoji becomes "hi".
    if (isDelete || !face || face->empty()) {
        const std::size_t units = fnd::utf16Length(text);
        // A panel emoji is one code point of two units, four bytes of UTF-8.
        if (units >= 2 && text.size() >= 4 && DXFaceView::stringIsFace(text.substr(text.size() - 4)))
            text.resize(text.size() - 4);
        else if (!text.empty())
            text = withoutLastCodePoint(text);
    } else {
        text += *face;
    }
    inputTextView_->setText(text);
    // Runs the height update directly after the text is set from code.
    textViewDidChange(*inputTextView_);
}

void DXMessageToolBar::sendAndClear() {
    // With no delegate, nothing is sent and the text is kept.
    if (auto target = delegate.lock()) {
        target->didSendText(inputTextView_->text());
        inputTextView_->setText("");
        // Shrinks the bar back to the cleared text's height.
        willShowInputTextViewToHeight(getTextViewContentH(*inputTextView_));
    }
}

void DXMessageToolBar::sendFace() {
    // Empty text sends nothing.
    if (inputTextView_->text().empty()) return;
    sendAndClear();
}

bool DXMessageToolBar::textViewShouldBeginEditing(ui::TextView&) {
    if (auto target = delegate.lock()) target->inputTextViewWillBeginEditing(*inputTextView_);
    // Typing starts with both buttons deselected; any open panel is removed by the keyboard
    // handler.
    faceButton_->setSelected(false);
    moreButton_->setSelected(false);
    return true;
}

void DXMessageToolBar::textViewDidBeginEditing(ui::TextView&) {
    if (auto target = delegate.lock()) target->inputTextViewDidBeginEditing(*inputTextView_);
}

void DXMessageToolBar::textViewDidEndEditing(ui::TextView&) {}

bool DXMessageToolBar::shouldChangeTextInRange(ui::TextView&, fnd::TextRange, const std::string& text) {
    // Only a lone newline, as typed by the Send return key, sends; it is not inserted. Longer
    // pasted text containing a newline is inserted as is.
    if (text != "\n") return true;
    sendAndClear();
    return false;
}

void DXMessageToolBar::textViewDidChange(ui::TextView& textView) {
    willShowInputTextViewToHeight(getTextViewContentH(textView));
}

}  // namespace kvn
