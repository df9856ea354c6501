/*
 * Applies desktop keyboard edits to the first responder when it is a text field or text view that
 * is editing. withInput finds that input and calls a generic lambda with it and with whether it is
 * one-line, so press, insert, compose, paste and inputRect share one path. pressOn maps each edit
 * key onto selection changes, deleteBackward and insertText on the input. Character steps come
 * from the keyboard's own keystroke splitting. Pasted text goes through cleanPastedText, which
 * decodes UTF-8 with decodeOne and encodes it again with appendUtf8.
 */
#include "platform/display/TextKeys.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace display {

namespace {

// The next character after `location` (a key's worth: an emoji with its joiners is one).
std::size_t nextCharacterLength(const std::string& text, std::size_t location) {
    // Locations are UTF-16 offsets; a location past the text gives no rest, and so a length of 0.
    const auto rest = fnd::utf16SubstringFrom(text, location);
    if (!rest || rest->empty()) return 0;
    const auto keys = ui::Keyboard::keystrokes(*rest);
    // The first keystroke's UTF-16 length: an emoji written as a surrogate pair counts 2.
    return keys.empty() ? 0 : fnd::utf16Length(keys.front());
}

std::size_t previousCharacterLength(const std::string& text, std::size_t location) {
    // Asks the keyboard what backspace would remove at a collapsed caret, and uses only the
    // length.
    return ui::Keyboard::deleteBackwardRange(text, fnd::TextRange{location, 0}).length;
}

template <class Input>
std::string selectedText(const Input& input) {
    const auto range = input.selectedRange();
    // A selection outside the text yields an empty string.
    return fnd::utf16Substring(input.text(), range.location, range.length).value_or("");
}

template <class Input>
bool pasteInto(Input& input, std::string_view text, bool oneLine) {
    const std::string clean = TextKeys::cleanPastedText(text, oneLine);
    if (clean.empty()) return false;
    // The whole text is tried first. Only if it is refused is it sent keystroke by keystroke,
    // stopping at the first refusal; the result tells whether any of it went in.
    if (input.insertText(clean)) return true;
    bool any = false;
    for (const auto& key : ui::Keyboard::keystrokes(clean)) {
        if (!input.insertText(key)) break;
        any = true;
    }
    return any;
}

template <class Input>
bool pressOn(Input& input, EditKey key, bool secure, bool oneLine) {
    const std::string& text = input.text();
    const fnd::TextRange selection = input.selectedRange();
    const std::size_t length = fnd::utf16Length(text);
    switch (key) {
        case EditKey::Backspace: return input.deleteBackward();
        case EditKey::Delete: {
            if (selection.length == 0) {
                const std::size_t next = nextCharacterLength(text, selection.location);
                if (next == 0) return false;
                // Forward delete selects the next character and reuses backspace, which removes a
                // selection; at the end of the text nothing is deleted.
                input.setSelectedRange(fnd::TextRange{selection.location, next});
            }
            return input.deleteBackward();
        }
        case EditKey::Left: {
            // A selection collapses to its start; a caret steps back one character.
            const std::size_t to = selection.length > 0 ? selection.location
                                                       : selection.location -
                                                             previousCharacterLength(text, selection.location);
            input.setSelectedRange(fnd::TextRange{to, 0});
            return true;
        }
        case EditKey::Right: {
            const std::size_t end = selection.location + selection.length;
            // Mirrors Left: a selection collapses to its end, and a caret steps over the next
            // character.
            const std::size_t to = selection.length > 0 ? end : end + nextCharacterLength(text, end);
            input.setSelectedRange(fnd::TextRange{to, 0});
            return true;
        }
        case EditKey::Home: input.setSelectedRange(fnd::TextRange{0, 0}); return true;
        case EditKey::End: input.setSelectedRange(fnd::TextRange{length, 0}); return true;
        case EditKey::SelectAll: input.setSelectedRange(fnd::TextRange{0, length}); return true;
        case EditKey::Copy:
        case EditKey::Cut: {
            if (secure || selection.length == 0) return false;
            ui::Pasteboard::general().setString(selectedText(input));
            // Cut replaces the selection with nothing; copy needs only the pasteboard write.
            return key == EditKey::Copy || input.insertText("");
        }
        case EditKey::Paste: {
            const auto pasted = ui::Pasteboard::general().string();
            return pasted && pasteInto(input, *pasted, oneLine);
        }
        // Return never gets here from press, which handles it before calling withInput.
        case EditKey::Return: return false;
    }
    return false;
}

// Calls `f` with the first responder as the text field or text view it is.
template <class F>
auto withInput(F&& f) -> decltype(f(std::declval<ui::TextField&>(), true)) {
    const auto responder = ui::View::currentFirstResponder();
    if (auto field = std::dynamic_pointer_cast<ui::TextField>(responder); field && field->isEditing())
        return f(*field, true);
    if (auto view = std::dynamic_pointer_cast<ui::TextView>(responder); view && view->isEditing())
        return f(*view, false);
    // A default value: false for the bool callers, none for inputRect.
    return {};
}

// Appends the code point as UTF-8.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        // For example, U+00E9 is below 0x800 and becomes the two bytes 0xC3 0xA9.
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The next code point of `text` from `i` (moved past it); U+FFFD for a byte that
// starts no valid sequence (overlong forms and surrogates included).
char32_t decodeOne(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    int extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // A sequence whose continuation bytes would run past the end is replaced.
    if (i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte after it is decoded on its own.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // For example, C0 80 decodes to 0, which is below least (0x80), so the overlong form is
    // replaced.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

}  // namespace

std::string TextKeys::cleanPastedText(std::string_view text, bool oneLine) {
    std::string clean;
    clean.reserve(std::min<std::size_t>(text.size(), kMostPastedUnits * 4));
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size() && units < kMostPastedUnits;) {
        char32_t c = decodeOne(text, i);
        // CR LF and a lone CR both become one LF: "a\r\nb" gives "a\nb", or "a b" in a one-line
        // input.
        if (c == '\r') {
            if (i < text.size() && text[i] == '\n') ++i;
            c = '\n';
        }
        if (c == '\n' || c == '\t') {
            if (oneLine) c = ' ';
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            continue;
        }
        // Counted in UTF-16 units, with a code point at or above 0x10000 taking a pair. The loop
        // breaks instead of skipping, so nothing past the cut comes in, and an emoji at 4095 units
        // is left out whole rather than split.
        const std::size_t width = c >= 0x10000 ? 2 : 1;
        if (units + width > kMostPastedUnits) break;
        appendUtf8(clean, c);
        units += width;
    }
    return clean;
}

bool TextKeys::hasTextInput() {
    return withInput([](auto&, bool) { return true; });
}

bool TextKeys::press(EditKey key) {
    // Return uses the input's own return handling instead of pressOn, and counts as applied
    // whenever an editing input exists.
    if (key == EditKey::Return) {
        const auto responder = ui::View::currentFirstResponder();
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(responder); field && field->isEditing()) {
            field->simulateReturn();
            return true;
        }
        if (auto view = std::dynamic_pointer_cast<ui::TextView>(responder); view && view->isEditing()) {
            view->simulateReturn();
            return true;
        }
        return false;
    }
    return withInput([key](auto& input, bool oneLine) {
        bool secure = false;
        // Only a text field has secure entry; a text view is never treated as secure.
        if constexpr (std::is_same_v<std::decay_t<decltype(input)>, ui::TextField>) secure = input.isSecureTextEntry();
        // Holds a reference for the whole edit, so the input stays alive even if something the
        // edit calls lets go of it.
        auto keep = input.shared_from_this();
        return pressOn(input, key, secure, oneLine);
    });
}

bool TextKeys::insert(const std::string& text) {
    if (text.empty()) return false;
    return withInput([&text](auto& input, bool) {
        auto keep = input.shared_from_this();
        return input.insertText(text);
    });
}

bool TextKeys::compose(const std::string& text) {
    return withInput([&text](auto& input, bool) {
        auto keep = input.shared_from_this();
        // Empty text with nothing composed has nothing to clear, so it is reported as not applied.
        if (text.empty() && input.markedTextRange().length == 0) return false;
        return input.setMarkedText(text);
    });
}

bool TextKeys::paste(std::string_view text) {
    return withInput([text](auto& input, bool oneLine) {
        auto keep = input.shared_from_this();
        return pasteInto(input, text, oneLine);
    });
}

std::optional<ui::Rect> TextKeys::inputRect() {
    return withInput([](auto& input, bool) -> std::optional<ui::Rect> {
        // The null target converts the rect into the window's points.
        return input.convertRectTo(input.bounds(), nullptr);
    });
}

}  // namespace display
