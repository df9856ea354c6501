#pragma once
// What the one-line text field and the multi-line text view share: the text,
// the cursor or selection in UTF-16 units as the phone counts them, the
// placeholder, the look of the text, the keyboard's traits, and the editing
// itself. Becoming first responder asks the delegate, takes the first
// responder over from another input without lowering the keyboard, starts
// editing and raises the keyboard; resigning asks again, ends editing and
// lowers it. Each key a person presses (or a test types) replaces the
// selection only if the delegate agrees.
//
// `Base` is the view the input is (Control for the field, ScrollView for the
// text view). The input keeps its own delegate protocol and answers for it through
// the protected hooks below.

#include "platform/foundation/text.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <string>

namespace ui {

template <class Base>
class TextInput : public Base {
public:
    const std::string& text() const { return text_; }
    // Replaces the text and puts the cursor at its end; the delegate is not asked.
    void setText(const std::string& text);

    bool isEditing() const { return editing_; }
    // The cursor (length 0) or selection, in UTF-16 units.
    fnd::TextRange selectedRange() const { return selection_; }
    // Moved inside the text when it reaches past the end.
    void setSelectedRange(fnd::TextRange range);

    // Shown in the placeholder colour while the text is empty.
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder) { placeholder_ = placeholder; }

    // --- look ---
    const Font& font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    const Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const Color& color) { placeholderColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }

    // --- keyboard ---
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }

    // Asks the delegate, then starts editing and raises the keyboard.
    bool becomeFirstResponder() override;
    // Asks the delegate, then ends editing and lowers the keyboard (unless
    // another text input takes over).
    bool resignFirstResponder() override;
    // Ends editing without asking the delegate.
    void forceResignFirstResponder() override;

    // One edit as the keyboard makes it: `replacement` replaces the selection,
    // if the delegate agrees. Only while editing. Returns whether it applied.
    bool insertText(const std::string& replacement);
    // The delete key. Returns whether something was deleted.
    bool deleteBackward();

    // --- an input method's composition (pinyin typed before the characters) ---
    // The composed part of the text, in UTF-16 units; length 0 when nothing is composed.
    fnd::TextRange markedTextRange() const { return marked_; }
    // The input method shows `marked` in place of the composed part (or of the selection
    // when nothing is composed yet); an empty `marked` takes the composed part away. The
    // delegate is not asked; the edit notice follows as for a key. Only while editing.
    bool setMarkedText(const std::string& marked);
    // The composition ends: the composed part stays as ordinary text (an input method that
    // commits other characters calls insertText, which replaces it). The edit notice follows.
    bool unmarkText();

    // A person tapping the input (when it is not editing yet) and typing
    // `text` key by key, each key asked of the delegate.
    void simulateTyping(const std::string& text);
    void simulateDeleteBackward();

protected:
    // `font` is the input's own default.
    TextInput(Rect frame, const Font& font) : Base(frame), font_(font) {}

    // Whether the keys reach the text now: editing and first responder.
    bool acceptsKeys() const;
    // Empties the text (cursor at the start) without asking the delegate.
    void clearText();

    // --- the input's delegate and its own notices ---
    virtual bool shouldBeginEditing() { return true; }
    // First responder now, the cursor not yet placed: a last change to the text.
    virtual void editingWillBegin() {}
    virtual void didBeginEditing() {}
    virtual bool shouldEndEditing() { return true; }
    virtual void didEndEditing() {}
    // The delegate's consent to replace `range` by `replacement`. It may change
    // the text itself before it answers true; the edit then applies at the cursor.
    virtual bool shouldChangeText(fnd::TextRange /*range*/, const std::string& /*replacement*/) { return true; }
    // After each edit a person makes (not after setText or clearText).
    virtual void textDidChange() {}
    // After setText, clearText or setSelectedRange moved the cursor.
    virtual void cursorWasSet() {}

private:
    enum class Edit { Insert, DeleteBackward };
    bool applyEdit(Edit kind, const std::string& replacement);
    void finishEditing();

    std::string text_;
    std::string placeholder_;
    Font font_;
    Color textColor_ = Color::black();
    Color placeholderColor_ = Color::hex(0xC7C7CD);
    TextAlignment alignment_ = TextAlignment::Left;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool editing_ = false;
    fnd::TextRange selection_{0, 0};
    fnd::TextRange marked_{0, 0};
    unsigned textVersion_ = 0;  // bumped by every change of the text
};

// The two inputs there are; the members are compiled once, in TextInput.cpp.
extern template class TextInput<ScrollView>;
extern template class TextInput<Control>;

}  // namespace ui
