#pragma once
// The desktop's clipboard text, read when the person pastes and only as far as the paste
// can use it (X11). The owner is asked on our own requestor window; a large copy comes in
// pieces (the INCR transfer), and once enough has come the window goes, which ends the
// transfer: the rest is never sent, nor held in memory. Main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace display {

enum class ClipboardOwner { Nobody, App, Other };

// Who owns the desktop's clipboard now; none where it cannot be told (not on X11).
std::optional<ClipboardOwner> clipboardOwner();

// Asks the clipboard's owner for its text as of `time` (the paste's key event time; 0:
// now) and calls `done` with at most `mostBytes` bytes of it as UTF-8 (cut before a
// character the limit would split). `done` hears only the owner's own text: when the
// owner has no text, refuses, answers with something else (a picture), goes away, or
// lets kClipboardPatience seconds pass without an answer or the next piece of a large
// text, the paste gets nothing and `done` is never called. False, and `done` never
// called, when the display is not X11.
bool readClipboardText(std::uint32_t time, std::size_t mostBytes, std::function<void(std::string)> done);

// Ends every read still waiting for its owner, without an answer: the window that pasted
// is gone. A read holds the loop's clock as work in flight until it ends.
void dropClipboardReads();

// How long an owner gets for its answer, and then for each further piece of a large
// text (on the main run loop's clock).
inline constexpr unsigned kClipboardPatience = 5;

// The first `mostBytes` bytes of `text`, without a character the cut would split.
std::string cutAtCharacter(std::string text, std::size_t mostBytes);

}  // namespace display
