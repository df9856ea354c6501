#include "platform/net/CurlLibrary.h"

#include "platform/foundation/AppLog.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace net {

namespace {

constexpr const char* kDefaultFile = "libcurl.so.4";

struct Loader {
    std::once_flag opened;
    std::once_flag started;
    std::atomic<bool> loading{false};
    std::string file = kDefaultFile;
    std::optional<CurlLibrary> library;
    // Until the load ends: what is to run once it has.
    std::mutex mutex;
    bool loaded = false;
    std::vector<std::function<void()>> waiting;
};

Loader& loader() {
    static Loader* instance = new Loader();  // the library stays loaded for the whole run
    return *instance;
}

// Takes `name` from `handle` into `function`; false when the library lacks it.
template <class Function>
bool take(void* handle, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!function && missing.empty()) missing = name;
    return function != nullptr;
}

std::optional<CurlLibrary> open(const std::string& file, std::string& why) {
    // Its own symbols stay its own: nothing else in the program sees them.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        why = error ? error : file + " cannot be opened";
        return std::nullopt;
    }
    CurlLibrary curl;
    std::string missing;
    bool all = take(handle, "curl_global_init", curl.global_init, missing);
    all &= take(handle, "curl_free", curl.free, missing);
    all &= take(handle, "curl_url", curl.url, missing);
    all &= take(handle, "curl_url_set", curl.url_set, missing);
    all &= take(handle, "curl_url_get", curl.url_get, missing);
    all &= take(handle, "curl_url_cleanup", curl.url_cleanup, missing);
    all &= take(handle, "curl_easy_init", curl.easy_init, missing);
    all &= take(handle, "curl_easy_setopt", curl.easy_setopt, missing);
    all &= take(handle, "curl_easy_getinfo", curl.easy_getinfo, missing);
    all &= take(handle, "curl_easy_cleanup", curl.easy_cleanup, missing);
    all &= take(handle, "curl_slist_append", curl.slist_append, missing);
    all &= take(handle, "curl_slist_free_all", curl.slist_free_all, missing);
    all &= take(handle, "curl_multi_init", curl.multi_init, missing);
    all &= take(handle, "curl_multi_setopt", curl.multi_setopt, missing);
    all &= take(handle, "curl_multi_add_handle", curl.multi_add_handle, missing);
    all &= take(handle, "curl_multi_remove_handle", curl.multi_remove_handle, missing);
    all &= take(handle, "curl_multi_socket_action", curl.multi_socket_action, missing);
    all &= take(handle, "curl_multi_info_read", curl.multi_info_read, missing);
    all &= take(handle, "curl_multi_cleanup", curl.multi_cleanup, missing);
    if (!all) {
        why = file + " has no " + missing;
        ::dlclose(handle);
        return std::nullopt;
    }
    return curl;
}

// The library loaded (on any thread): mapped, linked and its functions taken.
std::optional<CurlLibrary>& opened(Loader& state) {
    std::vector<std::function<void()>> then;
    std::call_once(state.opened, [&state, &then] {
        state.loading = true;
        std::string why;
        state.library = open(state.file, why);
        if (!state.library)
            fnd::AppLog::log("net: the HTTP library could not be loaded (" + why + "); requests fail");
        std::lock_guard lock(state.mutex);
        state.loaded = true;
        then.swap(state.waiting);
    });
    for (auto& work : then) work();
    return state.library;
}

}  // namespace

const CurlLibrary* CurlLibrary::shared() {
    auto& state = loader();
    // Started on the thread of the first request, not on the loading worker: the TLS
    // library it sets up keeps per-thread state that only a thread living until the
    // process's end gives back in time.
    std::call_once(state.started, [&state] {
        auto& library = opened(state);
        if (!library) return;
        // Not thread-safe in libcurl: once, here, before any handle exists.
        if (const CURLcode code = library->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
            fnd::AppLog::log("net: the HTTP library did not start (" + std::to_string(static_cast<int>(code)) +
                             "); requests fail");
            library.reset();
        }
    });
    return state.library ? &*state.library : nullptr;
}

std::function<void()> CurlLibrary::loading() {
    auto& state = loader();
    if (state.loading.exchange(true)) return {};
    return [&state] { opened(state); };
}

bool CurlLibrary::whenLoaded(std::function<void()> then) {
    auto& state = loader();
    std::lock_guard lock(state.mutex);
    if (!state.loading.load() || state.loaded) return false;
    state.waiting.push_back(std::move(then));
    return true;
}

void CurlLibrary::useFile(std::string file) { loader().file = std::move(file); }

}  // namespace net
