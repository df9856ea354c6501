#pragma once
// Small helpers the suites share: bytes of a text, a path's permission bits, an
// environment variable set for one scope.

#include "platform/foundation/Bytes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvntest {

inline fnd::Bytes bytesOf(std::string_view text) { return fnd::Bytes(text.begin(), text.end()); }

// The permission bits of `path` itself (links not followed); 0 when it is missing.
inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Sets (or unsets, with none) an environment variable, restored when the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ScopedEnv(const char* name, const char* value)
        : ScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt) {}
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(old_); }

    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    void set(const char* value) { set(value ? std::optional<std::string>(value) : std::nullopt); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace kvntest
