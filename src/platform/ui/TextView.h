#pragma once
// A multi-line text input: text, placeholder, font and colour, alignment,
// keyboard and return key types, editable. Edits go through the delegate
// first, which sees the range being replaced in UTF-16 units; the return key
// types a line break through the same path (a chat input sends on "\n").
// Becoming first responder raises the keyboard (see Keyboard).
//
// As on the phone it is a scroll view: a text higher than the view scrolls under a
// finger's drag or the wheel, and a tap puts the cursor where it lands.

#include "platform/foundation/text.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

class TextView;

// Posted on the default notification centre after each edit a person makes
// (not after setText); the object is the std::shared_ptr<TextView>.
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // Asked before the text in `range` (UTF-16 units) is replaced by
    // `replacement` (empty for a deletion, "\n" for the return key). The
    // delegate may change the text itself before it answers true; the edit
    // then applies at the cursor.
    virtual bool shouldChangeTextInRange(TextView&, fnd::TextRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
};

// The text and selection, the placeholder, the font and colours, the keyboard
// traits and the editing itself (insertText, simulateTyping, ...) are TextInput's.
class TextView : public TextInput<ScrollView> {
public:
    static std::shared_ptr<TextView> create(Rect frame = {});
    // The system font of 12 points.
    explicit TextView(Rect frame = {}) : TextInput(frame, Font::system(12)) {}

    // Space between the bounds and the text; default top 8, left 5, bottom 8, right 5.
    const EdgeInsets& textContainerInset() const { return inset_; }
    void setTextContainerInset(const EdgeInsets& inset) { inset_ = inset; }

    // Where the scroll indicator runs, inset from the bounds; default none.
    const EdgeInsets& scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets) { indicatorInsets_ = insets; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    // When on, the return key works only while there is text.
    bool enablesReturnKeyAutomatically() const { return enablesReturnKey_; }
    void setEnablesReturnKeyAutomatically(bool on) { enablesReturnKey_ = on; }
    bool isReturnKeyEnabled() const { return !enablesReturnKey_ || !text().empty(); }

    // A view that is not editable never becomes first responder.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Each edit tells the delegate textViewDidChange, then posts
    // kTextViewTextDidChangeNotification.
    bool canBecomeFirstResponder() const override { return editable_; }
    // The return key: a line break typed through the delegate (nothing while
    // the key is disabled).
    void simulateReturn();

    // `size.width` (the view's width when 0) by the height of the text, insets
    // included. The content size is this at the view's width, kept up to date.
    Size sizeThatFits(Size size) const override;

    // The content offset: a text higher than the view shows the part around the
    // cursor, as the view scrolls to keep the cursor's line in sight after each
    // edit, cursor move and change of size while editing; a drag or the wheel
    // scrolls it anywhere in between.
    // The cursor (the end of the selection) in the view's own coordinates (the
    // content's, so the visible part starts at the content offset): its x and
    // its line's top and height.
    Rect caretRect() const;
    // The cursor position (UTF-16 index) nearest `point` in the view's own
    // coordinates: on the line at its height (the last line below the text, the
    // first above it), before the character whose nearer half holds it.
    std::size_t cursorIndexAtPoint(Point point) const;
    // Scrolls the least that shows the cursor's whole line (to the top line when
    // the view is lower than one line).
    void scrollCaretToVisible();

    void draw(Painter& painter, const Rect& bounds) const override;
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void layoutSubviews() override;

protected:
    bool shouldBeginEditing() override;
    void didBeginEditing() override;
    bool shouldEndEditing() override;
    void didEndEditing() override;
    bool shouldChangeText(fnd::TextRange range, const std::string& replacement) override;
    void textDidChange() override;
    void cursorWasSet() override;

private:
    TextStyle textStyle(bool placeholder) const;
    Size textSize(double width) const;
    double textWidth(double width) const;
    // Takes the text's size at the view's width as the content size and keeps the
    // offset within it.
    void updateContentSize();

    EdgeInsets inset_{8, 5, 8, 5};
    Size laidOutSize_;
    EdgeInsets indicatorInsets_{0, 0, 0, 0};
    bool scrollsToTop_ = true;
    bool enablesReturnKey_ = false;
    bool editable_ = true;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
