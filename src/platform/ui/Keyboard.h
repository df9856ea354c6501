#pragma once
// The on-screen keyboard. There is no real keyboard here: a text field or text
// view that becomes first responder "raises" it and one that resigns "lowers"
// it, and the keyboard announces both on the default notification centre as
// the phone does, with its frame in screen coordinates:
//
//     userInfo = {"beginFrame": [x, y, w, h], "endFrame": [x, y, w, h], "duration": 0.25, "curve": 7}
//
// The keyboard is 216 points high at the bottom of the main screen. When the
// focus moves from one text input to another the keyboard stays up: the new
// input announces will-show again and no will-hide is posted.
//
// It also turns typed text into the keystrokes a person would make, for the
// text inputs' simulateTyping().

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/text.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
// Posted with every will-show and will-hide, after it, with the same user info.
inline constexpr const char* kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
};

enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

class Keyboard {
public:
    static constexpr double kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;
    // The keyboard's own animation curve, as the phone reports it.
    static constexpr int kAnimationCurve = 7;

    static bool isVisible();
    // Where the keyboard is while it is up / down (just below the screen), in screen coordinates.
    static Rect shownFrame();
    static Rect hiddenFrame();
    // Where the keyboard is drawn now: sliding up or down over kAnimationDuration on
    // its curve once raised or lowered, then in place; none once it is down.
    static std::optional<Rect> presentationFrame();
    static bool isSliding();

    // --- for text inputs ---
    // A text input became first responder: posts will-show.
    static void inputDidBegin();
    // A text input stopped being first responder: posts will-hide, unless the
    // keyboard is down already or another text input is taking over.
    static void inputDidEnd();
    // Held by a text input while it takes the first responder over, so the
    // input it replaces does not lower the keyboard.
    class Handover {
    public:
        Handover();
        ~Handover();
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;
    };

    // Down again without a notification (between tests).
    static void reset();

    // --- reading the notifications (none when the entry is missing or not a frame / number) ---
    static std::optional<Rect> beginFrame(const fnd::Notification& notification);
    static std::optional<Rect> endFrame(const fnd::Notification& notification);
    static std::optional<double> animationDuration(const fnd::Notification& notification);
    static std::optional<int> animationCurve(const fnd::Notification& notification);

    // --- typing ---
    // The text as the keys a person presses: one character each, a character
    // being a code point together with the joiners, variation selectors, skin
    // tones and combining marks that follow it ("😀" is one key, two UTF-16 units).
    static std::vector<std::string> keystrokes(std::string_view text);
    // `selection` moved inside the text: its location at most the length, its
    // end at most the end.
    static fnd::TextRange clampSelection(std::string_view text, fnd::TextRange selection);
    // What the delete key removes: a non-empty selection, else the character
    // before the cursor (both units of a surrogate pair). Empty at the start.
    static fnd::TextRange deleteBackwardRange(std::string_view text, fnd::TextRange selection);
};

}  // namespace ui
