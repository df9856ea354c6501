#pragma once
// What the desktop's keyboard does to the first responder: the editing keys, the
// clipboard commands and an input method's composition, applied to the text field
// or text view that is first responder through the edits a person's keyboard makes
// on the phone (each asked of the input's delegate). Without a text input as first
// responder nothing happens. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Geometry.h"

namespace display {

enum class EditKey { Backspace, Delete, Left, Right, Home, End, Return, SelectAll, Copy, Cut, Paste };

// The most UTF-16 units one paste brings in; longer texts are cut there first.
inline constexpr std::size_t kMostPastedUnits = 4096;

class TextKeys {
public:
    // Whether a text field or text view is first responder and editing.
    static bool hasTextInput();
    // The editing key on the first responder; whether the key applied. Copy and cut
    // put the selection on the app's pasteboard (not from a secure field); paste
    // inserts the pasteboard's text as paste() does.
    static bool press(EditKey key);
    // Typed or committed text: replaces the selection (or the composed part).
    static bool insert(const std::string& text);
    // An input method's pre-edit: the composed part becomes `text` (empty: none).
    static bool compose(const std::string& text);
    // Pasted text: made valid UTF-8, without control characters (a one-line field
    // turns line breaks into spaces), cut to kMostPastedUnits; when the input
    // refuses the whole, it takes it key by key up to the first key it refuses.
    static bool paste(std::string_view text);
    // The first responder's text input area in the window's points, for the input
    // method's candidate window; none without a text input.
    static std::optional<ui::Rect> inputRect();
    // The text as the input would take it from the clipboard (see paste()).
    static std::string cleanPastedText(std::string_view text, bool oneLine);
};

}  // namespace display
