/*
 * Simulates the on-screen keyboard as state shared by the whole process. Text inputs call
 * inputDidBegin and inputDidEnd, which start a slide, set the visible flag and post will-show or
 * will-hide, each followed by will-change-frame. presentationFrame works out the last slide's
 * position from the clock. Handover counts inputs taking the focus over, so the input losing it
 * does not lower the keyboard. The rest reads frames and timing back out of notification user info
 * and splits text into keystrokes and delete ranges by code point and UTF-16 unit.
 */
#include "platform/ui/Keyboard.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace ui {

namespace {

// One shared instance, reached through state(); reset replaces it with these defaults. handovers
// counts live Handover objects, and while it is above zero inputDidEnd does nothing.
struct KeyboardState {
    bool visible = false;
    int handovers = 0;
    // The last slide up or down: its top's start and end (screen points) and timing.
    double fromY = 0, toY = 0;
    AnimationTiming slide;
};

// A function-local static, made on first use.
KeyboardState& state() {
    static KeyboardState s;
    return s;
}

// The order is [x, y, width, height], the same order frameFrom reads back.
fnd::Json frameJson(const Rect& r) { return fnd::Json::array({r.x(), r.y(), r.width(), r.height()}); }

// Accepts only an array of exactly four finite numbers. A user info that is not an object, a
// missing key, a wrong length, a non-number, a NaN or an infinity gives none.
std::optional<Rect> frameFrom(const fnd::Json& userInfo, const char* key) {
    if (!userInfo.is_object()) return std::nullopt;
    auto it = userInfo.find(key);
    if (it == userInfo.end() || !it->is_array() || it->size() != 4) return std::nullopt;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& n = (*it)[i];
        if (!n.is_number()) return std::nullopt;
        v[i] = n.get<double>();
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    return Rect::make(v[0], v[1], v[2], v[3]);
}

// Both notifications carry the same frames, duration and curve. The will-change-frame post comes
// second and takes the info by move, since it is not used again.
void post(const char* name, const Rect& begin, const Rect& end) {
    fnd::Json info = fnd::Json::object();
    info["beginFrame"] = frameJson(begin);
    info["endFrame"] = frameJson(end);
    info["duration"] = Keyboard::kAnimationDuration;
    info["curve"] = Keyboard::kAnimationCurve;
    fnd::NotificationCenter::defaultCenter().post(name, {}, info);
    fnd::NotificationCenter::defaultCenter().post(kKeyboardWillChangeFrameNotification, {}, std::move(info));
}

// Decodes one code point at `i`, moving `i` past it; invalid bytes read as U+FFFD one byte each.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    // Example: bytes E2 82 AC. The lead byte gives extra 2 and cp 0x2, then each continuation adds
    // six bits: (0x2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC, and i moves by 3.
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        // Stray continuation bytes and invalid lead bytes land here, one byte at a time.
        ++i;
        return 0xFFFD;
    }
    // The sequence's last byte sits at i + extra, so a sequence cut short at the end of the text
    // gives U+FFFD for its lead byte. Its remaining bytes then read as replacements of their own.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is consumed, so the next call starts at the byte that broke the
        // sequence.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// Code points that belong to the character before them.
bool extendsPrevious(char32_t cp) {
    // Only these ranges join the previous key; any other combining character starts a key of its
    // own.
    return cp == 0x200D                       // zero width joiner
           || (cp >= 0xFE00 && cp <= 0xFE0F)  // variation selectors
           || (cp >= 0x1F3FB && cp <= 0x1F3FF)  // skin tones
           || cp == 0x20E3                    // enclosing keycap
           || (cp >= 0x0300 && cp <= 0x036F)  // combining diacritical marks
           || (cp >= 0xE0020 && cp <= 0xE007F);  // tag characters
}

}  // namespace

bool Keyboard::isVisible() { return state().visible; }

// Worked out from the current main screen on each call. For a 320 by 568 screen the frame is y =
// 568 - 216 = 352, 320 wide.
Rect Keyboard::shownFrame() {
    const Size screen = Screen::main().size();
    return Rect::make(0, screen.height - kHeight, screen.width, kHeight);
}

Rect Keyboard::hiddenFrame() {
    const Size screen = Screen::main().size();
    return Rect::make(0, screen.height, screen.width, kHeight);
}

namespace {

// The keyboard is shown sliding to `to` from where it is shown now. The slide's end
// is run-loop work, so a display draws the frame that shows it.
void slideTo(const Rect& to) {
    auto& s = state();
    const double now = fnd::Clock::now();
    // The slide starts where the keyboard is drawn now, so reversing in mid-slide continues from
    // there without a jump. When the keyboard is down and still, presentationFrame gives none and
    // the start is hiddenFrame.
    s.fromY = Keyboard::presentationFrame().value_or(Keyboard::hiddenFrame()).y();
    s.toY = to.y();
    s.slide = AnimationTiming{now, Keyboard::kAnimationDuration, Keyboard::kAnimationCurve, std::nullopt};
    fnd::RunLoop::main().performAfter(Keyboard::kAnimationDuration, [] {});
}

}  // namespace

void Keyboard::inputDidBegin() {
    // When the keyboard is already up because the focus moved between inputs, begin and end are
    // both shownFrame and no slide starts, but will-show is still posted.
    const Rect begin = state().visible ? shownFrame() : hiddenFrame();
    if (!state().visible) slideTo(shownFrame());
    state().visible = true;
    post(kKeyboardWillShowNotification, begin, shownFrame());
}

void Keyboard::inputDidEnd() {
    // Nothing is posted when the keyboard is already down or a Handover is alive.
    if (!state().visible || state().handovers > 0) return;
    // slideTo reads presentationFrame before visible is cleared, so a settled keyboard starts its
    // slide from shownFrame.
    slideTo(hiddenFrame());
    state().visible = false;
    post(kKeyboardWillHideNotification, shownFrame(), hiddenFrame());
}

std::optional<Rect> Keyboard::presentationFrame() {
    const auto& s = state();
    const double now = fnd::Clock::now();
    // Once the slide is over, the frame is shownFrame when the keyboard is up and none when it is
    // down.
    if (now >= s.slide.end()) return s.visible ? std::optional(shownFrame()) : std::nullopt;
    Rect frame = shownFrame();
    // Only y moves; x, width and height come from shownFrame. Example: raising on a 568-point
    // screen at a progress of 0.5 gives 568 + (352 - 568) * 0.5 = 460.
    frame.origin.y = s.fromY + (s.toY - s.fromY) * s.slide.progress(now);
    return frame;
}

bool Keyboard::isSliding() { return fnd::Clock::now() < state().slide.end(); }

// Handover cannot be copied, so each increment here is matched by the one decrement in its
// destructor.
Keyboard::Handover::Handover() { ++state().handovers; }
Keyboard::Handover::~Handover() { --state().handovers; }

// Clears the visible flag, the handover count and the slide together.
void Keyboard::reset() { state() = KeyboardState{}; }

std::optional<Rect> Keyboard::beginFrame(const fnd::Notification& n) { return frameFrom(n.userInfo, "beginFrame"); }

std::optional<Rect> Keyboard::endFrame(const fnd::Notification& n) { return frameFrom(n.userInfo, "endFrame"); }

// The curve must be an integer, while a duration may be any finite number.
std::optional<int> Keyboard::animationCurve(const fnd::Notification& n) {
    if (!n.userInfo.is_object()) return std::nullopt;
    auto it = n.userInfo.find("curve");
    if (it == n.userInfo.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int>();
}

std::optional<double> Keyboard::animationDuration(const fnd::Notification& n) {
    if (!n.userInfo.is_object()) return std::nullopt;
    auto it = n.userInfo.find("duration");
    if (it == n.userInfo.end() || !it->is_number()) return std::nullopt;
    const double d = it->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// Each code point starts a new key unless it extends the previous one or follows U+200D; then its
// bytes are appended to the last key. Example: "e" then U+0301 is one key, and a code point,
// U+200D and another code point are one key. An extender at the very start has no key before it
// and becomes a key of its own.
std::vector<std::string> Keyboard::keystrokes(std::string_view text) {
    std::vector<std::string> keys;
    std::size_t i = 0;
    bool joinNext = false;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(text, i);
        const std::string_view piece = text.substr(start, i - start);
        if (!keys.empty() && (joinNext || extendsPrevious(cp)))
            keys.back().append(piece);
        else
            keys.emplace_back(piece);
        // joinNext holds only for the code point right after a joiner.
        joinNext = cp == 0x200D;
    }
    return keys;
}

// Lengths count UTF-16 units. Example with a text 5 units long: {7, 3} becomes {5, 0} and {3, 10}
// becomes {3, 2}. location is clamped first, so length - location cannot wrap around.
fnd::TextRange Keyboard::clampSelection(std::string_view text, fnd::TextRange selection) {
    const std::size_t length = fnd::utf16Length(text);
    const std::size_t location = selection.location > length ? length : selection.location;
    const std::size_t span = selection.length > length - location ? length - location : selection.length;
    return fnd::TextRange{location, span};
}

fnd::TextRange Keyboard::deleteBackwardRange(std::string_view text, fnd::TextRange selection) {
    const fnd::TextRange sel = clampSelection(text, selection);
    if (sel.length > 0) return sel;
    if (sel.location == 0) return fnd::TextRange{0, 0};
    const auto last = fnd::utf16CharacterAt(text, sel.location - 1);
    // A low surrogate before the cursor with a high surrogate before it removes both: a pair at
    // units 2 and 3 with the cursor at 4 gives {2, 2}. A lone surrogate or any other unit gives
    // one unit, and a keystroke of several code points is not removed whole.
    if (sel.location >= 2 && last && *last >= 0xDC00 && *last <= 0xDFFF) {
        const auto first = fnd::utf16CharacterAt(text, sel.location - 2);
        if (first && *first >= 0xD800 && *first <= 0xDBFF) return fnd::TextRange{sel.location - 2, 2};
    }
    return fnd::TextRange{sel.location - 1, 1};
}

}  // namespace ui
