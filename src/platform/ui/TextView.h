#pragma once
// A multi-line text input: text, placeholder, font and colour, alignment,
// keyboard and return key types, editable. Edits go through the delegate
// first, which sees the range being replaced in UTF-16 units; the return key
// types a line break through the same path (a chat input sends on "\n").
// Becoming first responder raises the keyboard (see Keyboard).

#include "platform/foundation/text.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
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

class TextView : public View {
public:
    static std::shared_ptr<TextView> create(Rect frame = {});
    explicit TextView(Rect frame = {}) : View(frame) {}

    const std::string& text() const { return text_; }
    // Replaces the text and puts the cursor at its end; the delegate is not asked.
    void setText(const std::string& text);
    // Shown in the placeholder colour while the text is empty.
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder) { placeholder_ = placeholder; }

    const Font& font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    const Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const Color& color) { placeholderColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    // Space between the bounds and the text; default top 8, left 5, bottom 8, right 5.
    const EdgeInsets& textContainerInset() const { return inset_; }
    void setTextContainerInset(const EdgeInsets& inset) { inset_ = inset; }

    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    // A view that is not editable never becomes first responder.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isEditing() const { return editing_; }
    fnd::TextRange selectedRange() const { return selection_; }
    void setSelectedRange(fnd::TextRange range);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void forceResignFirstResponder() override;

    // One edit as the keyboard makes it (see TextField::insertText).
    bool insertText(const std::string& replacement);
    bool deleteBackward();
    void simulateTyping(const std::string& text);
    void simulateDeleteBackward();
    // The return key: a line break typed through the delegate.
    void simulateReturn();

    // The size the text takes at the view's width, insets included.
    Size contentSize() const;
    // `size.width` (the view's width when 0) by the height of the text.
    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, const Rect& bounds) const override;
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

private:
    void finishEditing();
    enum class Edit { Insert, DeleteBackward };
    bool applyEdit(Edit kind, const std::string& replacement);
    Size textSize(double width) const;

    std::string text_;
    std::string placeholder_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    Color placeholderColor_ = Color::hex(0xC7C7CD);
    TextAlignment alignment_ = TextAlignment::Left;
    EdgeInsets inset_{8, 5, 8, 5};
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool editable_ = true;
    std::weak_ptr<TextViewDelegate> delegate_;
    bool editing_ = false;
    fnd::TextRange selection_{0, 0};
    unsigned textVersion_ = 0;
};

}  // namespace ui
