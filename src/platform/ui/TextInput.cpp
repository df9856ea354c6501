/*
 * Implements the editing shared by the one-line field and the text view. The text, cursor and
 * composed range live here, and every change of the text bumps textVersion_. Becoming first
 * responder asks shouldBeginEditing, hands the responder over under a Keyboard::Handover, then
 * sets editing_ and puts the cursor at the end; resigning ends in finishEditing. Each key goes
 * through applyEdit, which asks shouldChangeText and re-reads the range if the delegate changed
 * the text meanwhile. setText, clearText and setSelectedRange bypass the delegate and report only
 * through cursorWasSet.
 */
#include "platform/ui/TextInput.h"

#include "platform/ui/Keyboard.h"

#include <utility>

namespace ui {

template <class Base>
void TextInput<Base>::setText(const std::string& text) {
    // Any composition is dropped first, since its range need not fit the new text.
    marked_ = fnd::TextRange{0, 0};
    text_ = text;
    // A delegate that calls setText inside shouldChangeText is detected by applyEdit through this
    // counter.
    ++textVersion_;
    // Lengths are UTF-16 units of the UTF-8 text, so "héllo" puts the cursor at {5, 0}.
    selection_ = fnd::TextRange{fnd::utf16Length(text_), 0};
    cursorWasSet();
}

template <class Base>
void TextInput<Base>::setSelectedRange(fnd::TextRange range) {
    selection_ = Keyboard::clampSelection(text_, range);
    cursorWasSet();
}

template <class Base>
void TextInput<Base>::clearText() {
    marked_ = fnd::TextRange{0, 0};
    text_.clear();
    ++textVersion_;
    selection_ = fnd::TextRange{0, 0};
    cursorWasSet();
}

template <class Base>
bool TextInput<Base>::acceptsKeys() const {
    return editing_ && this->isFirstResponder();
}

// --- first responder ---

template <class Base>
bool TextInput<Base>::becomeFirstResponder() {
    if (this->isFirstResponder()) return true;
    if (!this->canBecomeFirstResponder()) return false;
    // Holds a reference so a delegate callback that drops the last owner cannot destroy the input
    // mid-call.
    auto keep = this->shared_from_this();
    if (!shouldBeginEditing()) return false;
    bool became = false;
    {
        // The handover lives only across the base call, so the previous responder gives way while
        // it is in scope.
        Keyboard::Handover handover;
        became = Base::becomeFirstResponder();
    }
    if (!became) return false;
    editing_ = true;
    editingWillBegin();
    // Placed after editingWillBegin so a text change made there is already counted.
    selection_ = fnd::TextRange{fnd::utf16Length(text_), 0};
    didBeginEditing();
    // A delegate that ended the editing as it began leaves the keyboard down.
    if (this->isFirstResponder()) Keyboard::inputDidBegin();
    return true;
}

template <class Base>
bool TextInput<Base>::resignFirstResponder() {
    // Nothing to end; editing_ is cleared anyway and resigning reports success.
    if (!this->isFirstResponder()) {
        editing_ = false;
        return true;
    }
    auto keep = this->shared_from_this();
    if (!shouldEndEditing()) return false;
    finishEditing();
    return true;
}

template <class Base>
void TextInput<Base>::forceResignFirstResponder() {
    if (!this->isFirstResponder()) return;
    auto keep = this->shared_from_this();
    finishEditing();
}

template <class Base>
void TextInput<Base>::finishEditing() {
    marked_ = fnd::TextRange{0, 0};   // what was composed stays as text
    // The base resigns before editing_ drops, so didEndEditing already sees isEditing() false.
    Base::resignFirstResponder();
    editing_ = false;
    didEndEditing();
    Keyboard::inputDidEnd();
}

// --- editing ---

template <class Base>
bool TextInput<Base>::applyEdit(Edit kind, const std::string& replacement) {
    if (!acceptsKeys()) return false;
    auto keep = this->shared_from_this();
    auto rangeNow = [&]() {
        return kind == Edit::Insert ? Keyboard::clampSelection(text_, selection_)
                                    : Keyboard::deleteBackwardRange(text_, selection_);
    };
    fnd::TextRange range = rangeNow();
    // At the start of the text the backward range is empty: nothing to delete, and the delegate is
    // not asked.
    if (kind == Edit::DeleteBackward && range.length == 0) return false;
    const unsigned before = textVersion_;
    if (!shouldChangeText(range, replacement)) return false;
    // The delegate rewrote the text: the key applies where the cursor is now.
    if (textVersion_ != before) {
        range = rangeNow();
        if (kind == Edit::DeleteBackward && range.length == 0) return false;
    }
    auto next = fnd::utf16ReplaceRange(text_, range, replacement);
    if (!next) return false;
    text_ = std::move(*next);
    ++textVersion_;
    // The cursor lands after the replacement: range {3, 2} replaced by "ab" gives {5, 0}.
    selection_ = fnd::TextRange{range.location + fnd::utf16Length(replacement), 0};
    textDidChange();
    return true;
}

template <class Base>
bool TextInput<Base>::insertText(const std::string& replacement) {
    // Characters committed for a composition take its place.
    if (marked_.length > 0 && acceptsKeys()) {
        // The committed characters replace the composed range: marked {4, 3} plus "你好" replaces
        // those 3 units.
        selection_ = marked_;
        marked_ = fnd::TextRange{0, 0};
    }
    return applyEdit(Edit::Insert, replacement);
}

template <class Base>
bool TextInput<Base>::setMarkedText(const std::string& marked) {
    if (!acceptsKeys()) return false;
    auto keep = this->shared_from_this();
    // A new composition replaces the previous one: "ab" with the cursor at 2 and marked "ni" gives
    // "abni" and marked {2, 2}; then "nih" replaces {2, 2} and gives marked {2, 3}.
    const fnd::TextRange range = marked_.length > 0 ? marked_ : Keyboard::clampSelection(text_, selection_);
    auto next = fnd::utf16ReplaceRange(text_, range, marked);
    if (!next) return false;
    text_ = std::move(*next);
    ++textVersion_;
    const std::size_t length = fnd::utf16Length(marked);
    marked_ = fnd::TextRange{range.location, length};
    selection_ = fnd::TextRange{range.location + length, 0};
    textDidChange();
    return true;
}

template <class Base>
bool TextInput<Base>::unmarkText() {
    if (!acceptsKeys() || marked_.length == 0) return false;
    auto keep = this->shared_from_this();
    // The text stays as it is and textVersion_ is not bumped; only the mark goes.
    marked_ = fnd::TextRange{0, 0};
    textDidChange();
    return true;
}

template <class Base>
bool TextInput<Base>::deleteBackward() {
    // Deleting ends any composition first, then deletes at the selection.
    if (acceptsKeys()) marked_ = fnd::TextRange{0, 0};
    return applyEdit(Edit::DeleteBackward, {});
}

template <class Base>
void TextInput<Base>::simulateTyping(const std::string& text) {
    if (!this->isFirstResponder() && !becomeFirstResponder()) return;
    auto keep = this->shared_from_this();
    // Each keystroke goes separately through insertText; a refused key does not stop the ones
    // after it.
    for (const auto& key : Keyboard::keystrokes(text)) insertText(key);
}

template <class Base>
void TextInput<Base>::simulateDeleteBackward() {
    if (!this->isFirstResponder() && !becomeFirstResponder()) return;
    deleteBackward();
}

template class TextInput<ScrollView>;
template class TextInput<Control>;

}  // namespace ui
