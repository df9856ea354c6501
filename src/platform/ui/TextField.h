#pragma once
// A one-line text input: text, placeholder, font and colours, border style,
// keyboard and return key types, secure entry (drawn as dots) and a clear
// button. Edits a person makes go through the delegate first, which sees the
// range being replaced in UTF-16 units as the phone counts them.
//
// Becoming first responder raises the keyboard (see Keyboard) and starts
// editing; resigning ends editing and lowers it. Tests type through
// simulateTyping / simulateDeleteBackward / simulateReturn, which take the
// same path as the keyboard's keys.

#include "platform/foundation/text.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"

#include <memory>
#include <string>

namespace ui {

class TextField;

// Posted on the default notification centre after each edit a person makes
// (not after setText); the object is the std::shared_ptr<TextField>.
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Asked before the text in `range` (UTF-16 units) is replaced by
    // `replacement` (empty for a deletion). The delegate may change the text
    // itself before it answers true; the edit then applies at the cursor.
    virtual bool shouldChangeCharactersInRange(TextField&, fnd::TextRange /*range*/,
                                               const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

// When the clear button shows.
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control {
public:
    static std::shared_ptr<TextField> create(Rect frame = {});
    explicit TextField(Rect frame = {}) : Control(frame) {}

    // --- content ---
    const std::string& text() const { return text_; }
    // Replaces the text and puts the cursor at its end; the delegate is not asked.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder) { placeholder_ = placeholder; }
    // The text a person sees: a dot per character when secure, else the text.
    std::string displayedText() const;

    // --- look ---
    const Font& font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    const Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const Color& color) { placeholderColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style) { borderStyle_ = style; }

    // --- keyboard ---
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool on) { clearsOnBeginEditing_ = on; }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- editing ---
    bool isEditing() const { return editing_; }
    // The cursor (length 0) or selection, in UTF-16 units.
    fnd::TextRange selectedRange() const { return selection_; }
    void setSelectedRange(fnd::TextRange range);

    bool canBecomeFirstResponder() const override;
    // Asks the delegate, then starts editing: didBeginEditing, EditingDidBegin
    // actions, keyboard will-show.
    bool becomeFirstResponder() override;
    // Asks the delegate, then ends editing: didEndEditing, EditingDidEnd
    // actions, keyboard will-hide (unless another text input takes over).
    bool resignFirstResponder() override;
    void forceResignFirstResponder() override;

    // One edit as the keyboard makes it: `replacement` replaces the selection,
    // if the delegate agrees. Only while editing. Returns whether it applied.
    bool insertText(const std::string& replacement);
    // The delete key. Returns whether something was deleted.
    bool deleteBackward();

    // A person tapping the field (when it is not editing yet) and typing
    // `text` key by key, each key asked of the delegate.
    void simulateTyping(const std::string& text);
    void simulateDeleteBackward();
    // The return key: asks textFieldShouldReturn; on yes, fires the
    // EditingDidEndOnExit actions and, when there are any, ends editing.
    void simulateReturn();

    // --- clear button ---
    bool isClearButtonVisible() const;
    // Where the clear button sits, in the field's bounds.
    Rect clearButtonRect() const;
    // The clear button's tap: asks textFieldShouldClear, empties the text.
    void simulateTapClearButton();

    // Where the text is drawn, in the field's bounds.
    Rect textRect() const;

    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, const Rect& bounds) const override;
    void touchesEnded(const Touch& touch) override;

private:
    void finishEditing();
    enum class Edit { Insert, DeleteBackward };
    bool applyEdit(Edit kind, const std::string& replacement);
    void textDidChange();

    std::string text_;
    std::string placeholder_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    Color placeholderColor_ = Color::hex(0xC7C7CD);
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool secure_ = false;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    fnd::TextRange selection_{0, 0};
    unsigned textVersion_ = 0;  // bumped by every change of the text
};

}  // namespace ui
