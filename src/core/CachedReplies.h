#pragma once
// Cached server replies (the activity layouts), each in a file of its own under
// Library/Caches/Activities, named by its key percent-escaped: a reply can be as large as
// a reply may be, and the user defaults, written whole on every change, stay small.
//
// store() and remove() take effect at once for every load(); a worker thread writes the
// files (whole, to a temporary name renamed over the old, 0600), newest change last, so
// the frame that shows a reply does not wait for the disk. A write that fails is logged,
// once until a write succeeds again. Thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvn {

class CachedReplies {
public:
    static void store(std::string_view key, std::string text);
    static void remove(std::string_view key);
    // The reply stored under `key`; none when there is none (or its file cannot be read,
    // in which case it is moved aside).
    static std::optional<std::string> load(std::string_view key);
    // Waits until every change so far is in the files.
    static void waitUntilWritten();
    // The same for at most `seconds` (a stop of the app, which a hung disk must not hold
    // up); true when every change is in the files.
    static bool waitUntilWritten(double seconds);
    // The file of `key` under the current home. Its folder is made when missing; anything
    // else in the folder's place is moved aside (kept, see AppPaths::moveAside) first.
    static std::filesystem::path file(std::string_view key);
};

}  // namespace kvn
