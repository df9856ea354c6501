#pragma once
// The general pasteboard: the text copied last, shared by the whole app.
// Kept in memory for the life of the process. Thread-safe.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace ui {

class Pasteboard {
public:
    static Pasteboard& general();

    // The text on the pasteboard; none when nothing was put there.
    std::optional<std::string> string() const;
    void setString(const std::string& text);
    // Empties the pasteboard.
    void clear();
    // Goes up by one with every change.
    std::uint64_t changeCount() const;

private:
    Pasteboard() = default;
    mutable std::mutex mutex_;
    std::optional<std::string> string_;
    std::uint64_t changeCount_ = 0;
};

}  // namespace ui
