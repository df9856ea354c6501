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
#include "platform/ui/TextInput.h"
#include "platform/ui/TextMeasure.h"

#include <memory>
#include <string>

namespace ui {

class Image;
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

// The text and selection, the placeholder, the font and colours, the keyboard
// traits and the editing itself (insertText, simulateTyping, ...) are TextInput's.
class TextField : public TextInput<Control> {
public:
    static std::shared_ptr<TextField> create(Rect frame = {});
    // The system font of 17 points.
    explicit TextField(Rect frame = {}) : TextInput(frame, Font::system(17)) {}

    // The text a person sees: a dot per character when secure, else the text.
    std::string displayedText() const;

    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style) { borderStyle_ = style; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure) { secure_ = secure; }
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }
    // A picture drawn in place of the standard clear button (none: the standard one).
    const std::shared_ptr<Image>& clearButtonImage() const { return clearButtonImage_; }
    void setClearButtonImage(std::shared_ptr<Image> image) { clearButtonImage_ = std::move(image); }
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool on) { clearsOnBeginEditing_ = on; }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- editing ---
    // Beginning to edit fires the EditingDidBegin actions after
    // didBeginEditing, ending fires EditingDidEnd after didEndEditing, and each
    // edit EditingChanged and kTextFieldTextDidChangeNotification.
    bool canBecomeFirstResponder() const override;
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
    // The cursor (the end of the selection) in the field's bounds while editing: its x
    // and the text line's top and height.
    Rect caretRect() const;
    // The cursor position (UTF-16 index into the text) nearest `point` in the field's
    // bounds, as the text is shown while editing: at the boundary between two shown
    // characters (two dots when secure) whose cursor x is nearest the point's.
    std::size_t cursorIndexAtPoint(Point point) const;
    // Where the placeholder is drawn (textRect by default), and how.
    virtual Rect placeholderRect() const { return textRect(); }
    virtual void drawPlaceholder(Painter& painter, const std::string& text, const Rect& rect) const;

    // The cursor's colour.
    const Color& tintColor() const { return tintColor_; }
    void setTintColor(const Color& color) { tintColor_ = color; }

    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, const Rect& bounds) const override;
    // A tap: editing begins when it has not, and the cursor goes where the finger landed
    // (the clear button's tap clears instead).
    void touchesEnded(const Touch& touch) override;

protected:
    bool shouldBeginEditing() override;
    void editingWillBegin() override;
    void didBeginEditing() override;
    bool shouldEndEditing() override;
    void didEndEditing() override;
    bool shouldChangeText(fnd::TextRange range, const std::string& replacement) override;
    void textDidChange() override;

private:
    // The shown text's look on its one line.
    TextStyle lineStyle() const;
    // Where the shown text starts (x) and its line's top (y), in the field's bounds.
    Point shownTextOrigin() const;
    // Cursor positions between the text and what is shown of it: the same but for secure
    // entry, which shows a dot per keystroke.
    std::size_t shownIndex(std::size_t textIndex) const;
    std::size_t textIndex(std::size_t shownIndex) const;

    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    bool secure_ = false;
    Color tintColor_ = Color::hex(0x007AFF);
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    std::shared_ptr<Image> clearButtonImage_;
    bool clearsOnBeginEditing_ = false;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace ui
