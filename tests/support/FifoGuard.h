#pragma once
// Puts a FIFO where a stored file belongs and runs `action`, which must not block on
// it: true when `action` returned within `seconds` of real time. When it did not, the
// FIFO is opened from both ends to release the blocked call, so the test fails
// rather than hangs.

#include <filesystem>
#include <functional>

namespace kvntest {

bool returnsPromptlyWithFifoAt(const std::filesystem::path& path, const std::function<void()>& action,
                               double seconds = 10);

}  // namespace kvntest
