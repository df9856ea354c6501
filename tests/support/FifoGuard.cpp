/*
 * Runs an action with a FIFO standing at a path and tells whether it finished in time; the action
 * runs on a worker thread through a packaged task whose future is first timed, then polled.
 */
#include "support/FifoGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace kvntest {

bool returnsPromptlyWithFifoAt(const std::filesystem::path& path, const std::function<void()>& action,
                               double seconds) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    // The old file is removed first so mkfifo finds the path free; any failure returns false
    // before the action runs.
    if (::mkfifo(path.c_str(), 0600) != 0) return false;
    std::packaged_task<void()> task(action);
    auto done = task.get_future();
    std::thread worker(std::move(task));
    const bool prompt = done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // A reader waits for a writer and a writer for a reader: be both, briefly.
        for (const int flags : {O_WRONLY | O_NONBLOCK, O_RDONLY | O_NONBLOCK}) {
            const int fd = ::open(path.c_str(), flags);
            if (fd >= 0) ::close(fd);
        }
    }
    worker.join();
    return prompt;
}

}  // namespace kvntest
