/*
 * Logs the user out of local data: closes the message store, deletes its journal files, renames
 * every Documents entry into a uniquely named tmp/ folder, and queues that folder for deletion.
 */
#include "core/DocumentsCleanup.h"

#include <atomic>
#include <string>
#include <system_error>
#include <vector>

#include "core/FMDBManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"

namespace kvn {

namespace fs = std::filesystem;

std::optional<fs::path> DocumentsCleanup::run() {
    // The store must not write on into files that go away: close it (what it had
    // not written is dropped) together with its journal files.
    FMDBManager::shareInstance().close();
    const fs::path documents = fnd::AppPaths::documents();
    const fs::path database = FMDBManager::databasePath();
    // The journal files sit beside the database under suffixed names, so they are removed one by
    // one once the store is closed.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fnd::AppPaths::removeItem(database.string() + suffix);

    // The counter makes the trash name unique even when two runs read the same clock value.
    static std::atomic<unsigned> counter{0};
    const fs::path trash = fnd::AppPaths::tmp() / ("documents-" + std::to_string(static_cast<long long>(fnd::Clock::now())) +
                                                   "-" + std::to_string(counter.fetch_add(1)));
    // If the folder cannot be made, nothing is moved and none is returned.
    if (!fnd::AppPaths::createDirectories(trash)) return std::nullopt;
    std::error_code error;
    std::vector<fs::path> entries;
    // The listing is collected before any rename, so the directory is not changed while it is
    // being iterated. A listing error stops the loop and leaves only the entries read so far.
    for (fs::directory_iterator it(documents, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::size_t moved = 0;
    for (const auto& entry : entries) {
        std::error_code renameError;
        // An entry whose rename fails stays in Documents and is only left out of the count.
        fs::rename(entry, trash / entry.filename(), renameError);
        if (!renameError) ++moved;
    }
    fnd::AppLog::log("documents clean-up: " + std::to_string(moved) + " entries moved aside");
    // Deletion runs on a global queue, and the folder path is returned at once.
    fnd::dispatch::global([trash] { fnd::AppPaths::removeItem(trash); });
    return trash;
}

}  // namespace kvn
