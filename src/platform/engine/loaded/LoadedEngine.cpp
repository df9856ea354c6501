// The engine's modules as the program loads them when it first needs them: each module
// beside the program, else where the build put it (a program copied elsewhere, or a test
// program in its own folder). Either is loaded only when its file passes the check of
// ModuleFile.h (this build's stamp among others), and the log names the file loaded.
// The loads run on threads of their own (see Engine.cpp); the main thread only asks
// whether one has ended.
#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/EngineStamp.h"
#include "platform/engine/ModuleFile.h"
#include "platform/foundation/AppLog.h"

namespace {

std::vector<std::string> candidates(const char* name) {
    std::vector<std::string> paths;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) paths.push_back((program.parent_path() / name).string());
#ifdef KVN_ENGINE_MODULE_DIR
    const auto built = (std::filesystem::path(KVN_ENGINE_MODULE_DIR) / name).string();
    if (paths.empty() || paths.front() != built) paths.push_back(built);
#endif
    return paths;
}

// The entry point `entry` of module `name`; null when it cannot be loaded (the log says
// that `what` could not, why for each file tried, and `so`).
void* load(const char* name, const char* entry, const char* what, const char* so) {
    std::string why;
    const auto refuse = [&why](const std::string& path, const std::string& reason) {
        why += (why.empty() ? "" : "; ") + path + ": " + reason;
    };
    for (const auto& path : candidates(name)) {
        // The file checked is the file loaded: a file put in its place meanwhile is not.
        engine::ModuleFile file(path);
        if (const auto problem = file.problem(KVN_ENGINE_STAMP)) {
            refuse(path, *problem);
            continue;
        }
        // Its symbols stay its own; it finds the app's (views, run loop) in the program.
        // (The web module finds the window module, which it needs, by its name: loaded
        // first, it is not loaded again.)
        std::string error;
        void* module = file.load(RTLD_NOW | RTLD_LOCAL, error);
        if (!module) {
            refuse(path, error);
            continue;
        }
        if (void* found = ::dlsym(module, entry)) {
            // (A file passed over on the way is named too: it is not the one expected.)
            fnd::AppLog::log(std::string("engine: ") + what + " loaded from " + path +
                             (why.empty() ? "" : " (passed over: " + why + ")"));
            return found;
        }
        refuse(path, "it has no entry point");
        ::dlclose(module);
    }
    if (why.empty()) why = "no module found";
    fnd::AppLog::log(std::string("engine: ") + what + " could not be loaded (" + why + "); " + so);
    return nullptr;
}

template <typename Table>
const Table* call(void* entry) {
    using Entry = const Table* (*)();
    return entry ? reinterpret_cast<Entry>(entry)() : nullptr;
}

}  // namespace

// Each loaded once, by whichever thread asks first (the main thread, or the worker of
// loadWindowInBackground); a caller that does not load sees it once it is whole.
const engine::WindowTable* engine::windowTable(bool loadIt) {
    static std::once_flag once;
    static std::atomic<const WindowTable*> loaded{nullptr};
    if (loadIt)
        std::call_once(once, [] {
            loaded = call<WindowTable>(
                load("libkorvena-window.so", "kvnWindowTable", "the window module", "no window will open"));
        });
    return loaded;
}

const engine::WebTable* engine::webTable(bool loadIt) {
    static std::once_flag once;
    static std::atomic<const WebTable*> loaded{nullptr};
    if (loadIt)
        std::call_once(once, [] {
            constexpr const char* kNoPages = "web pages will not show";
            if (!windowTable(true)) {
                fnd::AppLog::log(std::string("engine: the web engine needs the window module; ") + kNoPages);
                return;
            }
            loaded = call<WebTable>(load("libkorvena-web.so", "kvnWebTable", "the web module", kNoPages));
        });
    return loaded;
}
