/*
 * Declares the bar, its delegate interface and its layout constants. Only didChangeFrameToHeight
 * must be implemented; the other callbacks default to empty. The bar is the delegate of both its
 * text view and its face panel, so their events come back into it. It owns its subviews and holds
 * its own delegate weakly. Until it first has a superview, the button, text view and panel getters
 * return null.
 */
#pragma once
// The chat input bar: a text row (text view, face and more buttons) that grows with
// its text, over the keyboard or one of the two panels (faces, more). Its bottom
// edge stays where it is; every change of its height goes to the delegate.

#include "chat/DXFaceView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class ImageView;
}

namespace kvn {

class DXChatBarMoreView;
class XHMessageTextView;

class DXMessageToolBarDelegate {
public:
    virtual ~DXMessageToolBarDelegate() = default;
    virtual void didChangeFrameToHeight(double toHeight) = 0;
    virtual void inputTextViewWillBeginEditing(XHMessageTextView&) {}
    virtual void inputTextViewDidBeginEditing(XHMessageTextView&) {}
    virtual void didSendText(const std::string&) {}
    virtual void didSendFace(const std::string&) {}
};

class DXMessageToolBar : public ui::View, public ui::TextViewDelegate, public DXFaceDelegate {
public:
    // Row height and the lowest height any frame of the bar may have.
    static constexpr double kDefaultHeight = 42;
    // Upper bound for the text area; setMaxTextInputViewHeight can only lower it.
    static constexpr double kMaxTextHeight = 200;
    // Lower bound for the text area height.
    static constexpr double kMinTextHeight = 30;
    // One point taller than the row.
    static constexpr double kBackgroundHeight = 43;
    static constexpr double kFacePanelHeight = 200;
    // Tags tell the two buttons apart in buttonAction; any other tag is ignored there.
    static constexpr int kFaceTag = 1;
    static constexpr int kMoreTag = 2;

    static double defaultHeight() { return kDefaultHeight; }
    static std::shared_ptr<DXMessageToolBar> initWithFrame(ui::Rect frame);
    explicit DXMessageToolBar(ui::Rect frame = {});
    ~DXMessageToolBar() override;

    std::weak_ptr<DXMessageToolBarDelegate> delegate;

    // The height is raised to at least 42.
    void setFrame(const ui::Rect& frame) override;
    double maxTextInputViewHeight() const { return maxTextInputViewHeight_; }
    // Clamped to at most kMaxTextHeight.
    void setMaxTextInputViewHeight(double height);

    const std::shared_ptr<ui::View>& toolbarView() const { return toolbarView_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<XHMessageTextView>& inputTextView() const { return inputTextView_; }
    const std::shared_ptr<ui::Button>& faceButton() const { return faceButton_; }
    const std::shared_ptr<ui::Button>& moreButton() const { return moreButton_; }
    const std::shared_ptr<DXFaceView>& faceView() const { return faceView_; }
    const std::shared_ptr<DXChatBarMoreView>& moreView() const { return moreView_; }
    // The panel currently under the row, or null while the keyboard or nothing is there.
    const std::shared_ptr<ui::View>& activityButtomView() const { return activityButtomView_; }
    // Last clamped text height; each change is measured against it.
    double previousTextViewContentHeight() const { return previousTextViewContentHeight_; }

    // Ends editing, deselects both buttons and closes the panel; the platform's answer.
    bool endEditing(bool force);

    void willShowBottomView(const std::shared_ptr<ui::View>& bottomView);
    // Sets the bar to the row height plus bottomHeight, keeping its bottom edge.
    void willShowBottomHeight(double bottomHeight);
    void willShowKeyboardFromFrame(ui::Rect beginFrame, ui::Rect toFrame);
    // Clamps to [kMinTextHeight, cap] and grows or shrinks the bar upward by the difference.
    void willShowInputTextViewToHeight(double toHeight);
    double getTextViewContentH(ui::TextView& textView) const;
    void buttonAction(ui::Button& button);

    // DXFaceDelegate
    void selectedFacialView(const std::optional<std::string>& face, bool isDelete) override;
    void sendFace() override;

    // ui::TextViewDelegate
    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    void textViewDidBeginEditing(ui::TextView& textView) override;
    void textViewDidEndEditing(ui::TextView& textView) override;
    bool shouldChangeTextInRange(ui::TextView& textView, fnd::TextRange range, const std::string& text) override;
    void textViewDidChange(ui::TextView& textView) override;

protected:
    void setup() override;
    void didMoveToSuperview() override;

private:
    void setupConfigure();
    void setupSubviews();
    void keyboardWillChangeFrame(const fnd::Notification& notification);
    void reportHeight(double height);
    void sendAndClear();

    double maxTextInputViewHeight_ = kMaxTextHeight;
    // Zero until setupSubviews measures the text view.
    double previousTextViewContentHeight_ = 0;
    // Set once the row has been built; it keeps didMoveToSuperview from building it again.
    bool built_ = false;
    std::shared_ptr<ui::View> toolbarView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<XHMessageTextView> inputTextView_;
    std::shared_ptr<ui::Button> faceButton_, moreButton_;
    std::shared_ptr<DXFaceView> faceView_;
    std::shared_ptr<DXChatBarMoreView> moreView_;
    std::shared_ptr<ui::View> activityButtomView_;
    // Token of the keyboard frame subscription made in setupConfigure.
    fnd::ObserverToken keyboardObserver_;
};

}  // namespace kvn
