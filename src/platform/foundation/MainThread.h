#pragma once
// The process's main thread, and a check for code that must run on it.
//
// KVN_ASSERT_MAIN_THREAD() states that the calling code is main-thread only (the run
// loop's turns, screens, the routing hooks, the search front). It is checked in debug
// builds and in every sanitizer build, as the search engine's SEARCH_ASSERT is: called
// on another thread it prints where and ends the process. Otherwise it is nothing.

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KVN_MAIN_THREAD_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KVN_MAIN_THREAD_CHECKS 1
#endif
#endif

namespace fnd {

// True on the thread the process started on (its thread id is the process id), whichever
// thread ran the main run loop last.
bool isMainThread();

// Prints "<file>:<line>: <function> called off the main thread" and aborts.
[[noreturn]] void mainThreadCheckFailed(const char* file, int line, const char* function);

}  // namespace fnd

#ifdef KVN_MAIN_THREAD_CHECKS
#define KVN_ASSERT_MAIN_THREAD() \
    (::fnd::isMainThread() ? (void)0 : ::fnd::mainThreadCheckFailed(__FILE__, __LINE__, __func__))
#else
#define KVN_ASSERT_MAIN_THREAD() ((void)0)
#endif
