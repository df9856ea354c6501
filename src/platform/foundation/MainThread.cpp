#include "platform/foundation/MainThread.h"

#include <cstdio>
#include <cstdlib>

#include <pthread.h>
#include <unistd.h>

namespace fnd {
namespace {

// Whether this thread is the process's first, asked once a thread: the loop asks at each
// post, and the two system calls added up in every frame. -1 until asked; a fork's child
// asks again (its one thread is its first, whichever thread it was in the parent).
thread_local int mainThread = -1;

void forgetInChild() { mainThread = -1; }

}  // namespace

bool isMainThread() {
    if (mainThread < 0) {
        static const bool registered = [] { return ::pthread_atfork(nullptr, nullptr, forgetInChild) == 0; }();
        (void)registered;
        mainThread = ::gettid() == ::getpid() ? 1 : 0;
    }
    return mainThread == 1;
}

void mainThreadCheckFailed(const char* file, int line, const char* function) {
    std::fprintf(stderr, "%s:%d: %s called off the main thread\n", file, line, function);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fnd
