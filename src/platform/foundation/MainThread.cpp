#include "platform/foundation/MainThread.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace fnd {

bool isMainThread() { return ::gettid() == ::getpid(); }

void mainThreadCheckFailed(const char* file, int line, const char* function) {
    std::fprintf(stderr, "%s:%d: %s called off the main thread\n", file, line, function);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fnd
