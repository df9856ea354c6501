#include "app/launcher/AppProgram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kvn::launcher {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAppName = "korvena-app";

// The program `name` (no slash in it) as the shell found it: the first executable file
// of that name in the folders of `searchPath`, in order (an empty entry is the current
// folder). Empty when there is none.
fs::path searchFor(std::string_view name, const char* searchPath) {
    if (!searchPath) return {};
    std::string_view folders = searchPath;
    for (;;) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        const fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / std::string(name);
        struct stat about {};
        if (::stat(candidate.c_str(), &about) == 0 && S_ISREG(about.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos) return {};
        folders.remove_prefix(colon + 1);
    }
}

// The running program's own file, resolved as the system resolves it: from `selfLink`,
// else from the name it was started by. Empty with `problem` set when it cannot be told.
fs::path ownFile(const char* argv0, const char* searchPath, const std::string& selfLink, std::string& problem) {
    std::error_code error;
    fs::path own = fs::read_symlink(selfLink, error);
    if (!error && own.is_absolute()) return own;
    const std::string_view name = argv0 ? argv0 : "";
    if (name.empty()) {
        problem = "cannot tell where this program is (the system does not say, and it was started without a "
                  "name); start it by its full path";
        return {};
    }
    own = name.find('/') != std::string_view::npos ? fs::path(name) : searchFor(name, searchPath);
    if (own.empty()) {
        problem = "cannot tell where this program is (the system does not say, and " + std::string(name) +
                  " is not in PATH); start it by its full path";
        return {};
    }
    own = fs::canonical(own, error);
    if (error) {
        problem = "cannot tell where this program is (" + std::string(name) + ": " + error.message() +
                  "); start it by its full path";
        return {};
    }
    return own;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

AppProgram findAppProgram(const char* argv0, const char* searchPath, const std::string& selfLink) {
    AppProgram program;
    const fs::path own = ownFile(argv0, searchPath, selfLink, program.problem);
    if (own.empty()) return program;
    const fs::path app = own.parent_path() / kAppName;
    // A korvena-app that is this launcher (a link to it, or a copy started as
    // korvena-app) would run itself again and again.
    if (sameFile(app, own)) {
        program.problem = app.string() + " is this launcher, not the app program";
        return program;
    }
    program.path = app.string();
    return program;
}

}  // namespace kvn::launcher
