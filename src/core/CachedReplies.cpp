#include "core/CachedReplies.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/text.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kvn {

namespace fs = std::filesystem;

namespace {

// A change not in its file yet: the text, or none to remove the file.
struct Pending {
    std::shared_ptr<const std::string> text;
    std::uint64_t change = 0;
};

struct Writer {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<fs::path, Pending> pending;
    std::uint64_t changes = 0;
    bool running = false;
    bool failing = false;  // the last write failed (and was logged)

    void put(const fs::path& path, std::shared_ptr<const std::string> text) {
        std::lock_guard lock(mutex);
        pending[path] = {std::move(text), ++changes};
        if (running) return;
        running = true;
        fnd::dispatch::global([this] { drain(); });
    }

    // Writes one pending change after another; one changed again meanwhile is written again.
    void drain() {
        std::unique_lock lock(mutex);
        while (!pending.empty()) {
            const auto it = pending.begin();
            const fs::path path = it->first;
            const Pending change = it->second;
            lock.unlock();
            const bool done =
                change.text ? fnd::AppPaths::writeFileAtomically(path, *change.text) : fnd::AppPaths::removeItem(path);
            lock.lock();
            // Logged once for a run of failures (a full disk fails every write). Not by
            // name: a signed-in reply's name holds the login number.
            if (done) failing = false;
            else if (!std::exchange(failing, true))
                fnd::AppLog::log(std::string("CachedReplies: a cached reply could not be ") +
                                 (change.text ? "written" : "removed") + " under " + path.parent_path().string());
            if (const auto now = pending.find(path); now != pending.end() && now->second.change == change.change)
                pending.erase(now);
        }
        running = false;
        idle.notify_all();
    }
};

// (Never destroyed: the worker may still be writing while the process exits.)
Writer& writer() {
    static auto* shared = new Writer;
    return *shared;
}

// The replies' folder, made when missing; something else in its place (a plain file) is
// moved aside first, or no reply could ever be kept again.
fs::path folder() {
    const fs::path dir = fnd::AppPaths::caches() / "Activities";
    if (fnd::AppPaths::isDirectory(dir)) return dir;
    if (fnd::AppPaths::fileExists(dir)) {
        if (const auto aside = fnd::AppPaths::moveAside(dir))
            fnd::AppLog::log("CachedReplies: " + dir.filename().string() + " was not a folder; kept as " +
                             aside->filename().string());
    }
    fnd::AppPaths::createDirectories(dir);
    return dir;
}

}  // namespace

fs::path CachedReplies::file(std::string_view key) { return folder() / fnd::percentEscape(key); }

void CachedReplies::store(std::string_view key, std::string text) {
    writer().put(file(key), std::make_shared<const std::string>(std::move(text)));
}

void CachedReplies::remove(std::string_view key) { writer().put(file(key), nullptr); }

std::optional<std::string> CachedReplies::load(std::string_view key) {
    const fs::path path = file(key);
    auto& shared = writer();
    {
        std::lock_guard lock(shared.mutex);
        if (const auto it = shared.pending.find(path); it != shared.pending.end()) {
            if (!it->second.text) return std::nullopt;
            return *it->second.text;
        }
    }
    return fnd::AppPaths::readStoredFile(path, "CachedReplies");
}

void CachedReplies::waitUntilWritten() {
    auto& shared = writer();
    std::unique_lock lock(shared.mutex);
    shared.idle.wait(lock, [&] { return !shared.running; });
}

bool CachedReplies::waitUntilWritten(double seconds) {
    auto& shared = writer();
    std::unique_lock lock(shared.mutex);
    return shared.idle.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !shared.running; });
}

}  // namespace kvn
