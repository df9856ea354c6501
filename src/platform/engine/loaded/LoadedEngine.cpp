// The engine as a module the program loads when it first needs it: the module beside
// the program, else where the build put it.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/foundation/AppLog.h"

namespace {

constexpr const char* kModuleName = "libkorvena-engine.so";

std::vector<std::string> candidates() {
    std::vector<std::string> paths;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) paths.push_back((program.parent_path() / kModuleName).string());
#ifdef KVN_ENGINE_MODULE
    paths.emplace_back(KVN_ENGINE_MODULE);
#endif
    return paths;
}

const engine::Table* load() {
    std::string why = "no module found";
    for (const auto& path : candidates()) {
        if (::access(path.c_str(), R_OK) != 0) continue;
        // Its symbols stay its own; it finds the app's (views, run loop) in the program.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* error = ::dlerror();
            why = error ? error : path;
            continue;
        }
        using Entry = const engine::Table* (*)();
        if (auto entry = reinterpret_cast<Entry>(::dlsym(module, "kvnEngineTable"))) return entry();
        why = path + " has no entry point";
        ::dlclose(module);
    }
    fnd::AppLog::log("engine: the web engine could not be loaded (" + why + "); web pages will not show");
    return nullptr;
}

}  // namespace

const engine::Table* engine::table(bool loadIt) {
    // Loaded once, by whichever thread asks first (the main thread, or the worker of
    // loadInBackground); a caller that does not load sees it once it is whole.
    static std::once_flag once;
    static std::atomic<const Table*> loaded{nullptr};
    if (loadIt) std::call_once(once, [] { loaded = load(); });
    return loaded;
}
