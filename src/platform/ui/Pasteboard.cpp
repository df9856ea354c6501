/*
 * Keeps one process-wide copied string behind a mutex; every setString and every clear raises the
 * change count, even when nothing changes.
 */
#include "platform/ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard board;
    return board;
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    return string_;
}

void Pasteboard::setString(const std::string& text) {
    std::lock_guard lock(mutex_);
    string_ = text;
    // Counted even when the same text is set again.
    ++changeCount_;
}

void Pasteboard::clear() {
    std::lock_guard lock(mutex_);
    string_.reset();
    ++changeCount_;
}

std::uint64_t Pasteboard::changeCount() const {
    std::lock_guard lock(mutex_);
    return changeCount_;
}

}  // namespace ui
