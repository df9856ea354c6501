#pragma once
// A scripted input method for the display's tests, in place of ibus or fcitx: each
// lower-case letter key adds to the pre-edit, Backspace takes one back, space commits
// the pre-edit as its conversion ("zhang" is "张", "san" is "三"; otherwise the
// letters themselves) and Escape drops it. Other keys pass through.

namespace kvntest {

// A new GtkIMContext of the script, as a pointer for display::useInputMethod (the
// caller owns the reference).
void* newScriptedInputMethod();
// Lets go of the reference newScriptedInputMethod gave.
void releaseInputMethod(void* context);

}  // namespace kvntest
