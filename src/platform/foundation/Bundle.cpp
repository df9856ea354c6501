/*
 * Reads the bundle's identity from Info.json under the resource root and finds resource files
 * below that root. info() keeps the parsed object for one root behind a mutex and reads the file
 * again only when resourceRoot() names a different root, for example after KORVENA_RESOURCES
 * changes; the string getters read keys from a copy of it. resourcePath() turns down names that
 * would leave the root, and pathForResource() tries the root first and then the listing of its
 * subfolders.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"

#include <cstdlib>
#include <mutex>

#include "KvnBuildPaths.h"

namespace fnd {

namespace fs = std::filesystem;

namespace {

// Info.json of the current resource root, read once per root.
Json info() {
    static std::mutex mutex;
    static fs::path cachedRoot;
    static Json cached;
    static bool loaded = false;

    fs::path root = Bundle::resourceRoot();
    std::lock_guard lock(mutex);
    // A root equal to the cached one returns the cache even when the earlier read failed, so a
    // missing or broken Info.json is logged once per root, not on every call.
    if (loaded && root == cachedRoot) return cached;
    cachedRoot = root;
    loaded = true;
    // Reset before reading, so a failed read leaves an empty object and every key lookup then
    // yields an empty string.
    cached = Json::object();
    std::optional<std::string> text = AppPaths::readFile(root / "Info.json");
    if (!text) {
        AppLog::log("Bundle: no Info.json under " + root.string());
        return cached;
    }
    std::optional<Json> parsed = parseJson(*text);
    if (!parsed || !parsed->is_object()) {
        AppLog::log("Bundle: Info.json under " + root.string() + " is not a JSON object");
        return cached;
    }
    cached = std::move(*parsed);
    return cached;
}

std::string infoString(const char* key) {
    Json all = info();
    auto it = all.find(key);
    // A missing key, or one whose value is not a string, gives an empty string: "ShortVersion": 3
    // yields "".
    return it != all.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

std::string Bundle::shortVersion() { return infoString("ShortVersion"); }
std::string Bundle::bundleIdentifier() { return infoString("BundleIdentifier"); }

Bundle::Path Bundle::resourceRoot() {
    if (const char* root = std::getenv("KORVENA_RESOURCES"); root && *root) return Path(root);
    return Path(KVN_SOURCE_DIR) / "resources";
}

std::optional<Bundle::Path> Bundle::resourcePath(const std::string& name) {
    Path relative = Path(name).lexically_normal();
    if (name.empty() || relative.is_absolute() || relative.empty()) return std::nullopt;
    // lexically_normal keeps leading "..", so "a/../../x" becomes "../x" and is refused here.
    for (const Path& part : relative)
        if (part == "..") return std::nullopt;
    Path path = resourceRoot() / relative;
    if (!isRegularFile(path)) return std::nullopt;
    return path;
}

std::optional<Bundle::Path> Bundle::pathForResource(const std::string& name, const std::string& ext) {
    std::string fileName = ext.empty() ? name : name + "." + ext;
    // A name with '/' is looked up only at that exact relative path and is never searched for by
    // file name.
    if (fileName.empty() || fileName.find('/') != std::string::npos) return resourcePath(fileName);
    if (auto atRoot = resourcePath(fileName)) return atRoot;
    // The first regular file with that exact file name wins, in the order listRecursive returns.
    for (const Path& entry : AppPaths::listRecursive(resourceRoot()))
        if (entry.filename() == fileName && isRegularFile(entry)) return entry;
    return std::nullopt;
}

}  // namespace fnd
