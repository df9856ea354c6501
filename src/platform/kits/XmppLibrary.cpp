#include "platform/kits/XmppLibrary.h"

#include <strophe.h>

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace kit {

namespace {

struct Enrolled {
    std::mutex mutex;
    std::map<std::uint64_t, std::function<void()>> stops;
    std::uint64_t lastKey = 0;
};

// Never destroyed: the exit handler reads it after static destructors may have run.
Enrolled& enrolled() {
    static auto* const all = new Enrolled;
    return *all;
}

void stopAllAtExit() { XmppLibrary::stopAll(); }

}  // namespace

void XmppLibrary::initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        enrolled();
        // OpenSSL registers its clean-up for the exit the first time it is set up, at
        // the latest here; handlers run in the reverse order of registration, so the
        // stop registered after it runs before it.
        xmpp_initialize();
        std::atexit(stopAllAtExit);
    });
}

void XmppLibrary::blockBrokenPipeSignal() {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
}

std::uint64_t XmppLibrary::stopAtExit(std::function<void()> stop) {
    initialize();
    auto& all = enrolled();
    std::lock_guard lock(all.mutex);
    const std::uint64_t key = ++all.lastKey;
    all.stops.emplace(key, std::move(stop));
    return key;
}

void XmppLibrary::withdraw(std::uint64_t key) {
    auto& all = enrolled();
    std::lock_guard lock(all.mutex);
    all.stops.erase(key);
}

void XmppLibrary::stopAll() {
    std::map<std::uint64_t, std::function<void()>> stops;
    {
        auto& all = enrolled();
        std::lock_guard lock(all.mutex);
        stops.swap(all.stops);
    }
    // Outside the lock: a stop may end an object that withdraws its key.
    for (auto& [key, stop] : stops) stop();
}

}  // namespace kit
