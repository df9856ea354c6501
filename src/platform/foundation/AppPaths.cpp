#include "platform/foundation/AppPaths.h"
#include "platform/foundation/DatabaseFiles.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace fs = std::filesystem;

namespace {

std::mutex& homeMutex() {
    static std::mutex mutex;
    return mutex;
}

// The home chosen so far; empty until setHome or the first home().
fs::path& chosenHome() {
    static fs::path home;
    return home;
}

std::atomic<std::uint64_t> generation{0};

// The home lock this process holds: its open file and the home it is for.
struct HomeLock {
    std::mutex mutex;
    int fd = -1;
    fs::path home;
};

HomeLock& homeLock() {
    static HomeLock lock;
    return lock;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

fs::path absoluteOrSame(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Makes a rename inside `dir` durable.
void syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

fs::path subfolder(const fs::path& relative) {
    fs::path path = AppPaths::home() / relative;
    AppPaths::createDirectories(path);
    return path;
}

}  // namespace

void AppPaths::setHome(const Path& home) {
    std::lock_guard lock(homeMutex());
    chosenHome() = home.empty() ? fs::path() : absoluteOrSame(home);
    ++generation;
}

AppPaths::Path AppPaths::defaultHome() {
    std::string explicitHome = environment("KORVENA_HOME");
    if (!explicitHome.empty()) return absoluteOrSame(explicitHome);

    std::string dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.empty() && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / "korvena";

    std::string userHome = environment("HOME");
    if (userHome.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) userHome = entry->pw_dir;
    }
    if (userHome.empty()) return absoluteOrSame(".korvena");
    return fs::path(userHome) / ".local" / "share" / "korvena";
}

AppPaths::Path AppPaths::home() {
    fs::path home;
    {
        std::lock_guard lock(homeMutex());
        if (chosenHome().empty()) chosenHome() = defaultHome();
        home = chosenHome();
    }
    createDirectories(home);
    return home;
}

std::uint64_t AppPaths::homeGeneration() { return generation.load(); }

AppPaths::Path AppPaths::documents() { return subfolder("Documents"); }
AppPaths::Path AppPaths::library() { return subfolder("Library"); }
AppPaths::Path AppPaths::preferences() { return subfolder(fs::path("Library") / "Preferences"); }
AppPaths::Path AppPaths::caches() { return subfolder(fs::path("Library") / "Caches"); }
AppPaths::Path AppPaths::tmp() { return subfolder("tmp"); }

bool AppPaths::writeFileAtomically(const Path& path, std::string_view bytes) {
    if (path.empty() || !path.has_filename()) return false;
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    if (!createDirectories(dir)) return false;

    std::string pattern = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;

    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(pattern.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    syncDirectory(dir);
    return true;
}

std::optional<std::string> AppPaths::readFile(const Path& path, std::size_t maxBytes) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        if (content.size() + static_cast<std::size_t>(got) > maxBytes) {  // grew while being read
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

std::optional<std::string> AppPaths::readStoredFile(const Path& path, const std::string& owner, std::size_t maxBytes) {
    if (!fileExists(path)) return std::nullopt;
    if (auto content = readFile(path, maxBytes)) return content;
    if (auto aside = moveAside(path))
        AppLog::log(owner + ": unreadable " + path.filename().string() + " kept as " + aside->filename().string());
    else
        AppLog::log(owner + ": unreadable " + path.filename().string() + " could not be moved aside");
    return std::nullopt;
}

bool AppPaths::fileExists(const Path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool AppPaths::isDirectory(const Path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool AppPaths::createDirectories(const Path& path) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    fs::path partial;
    for (const fs::path& part : path.lexically_normal()) {
        if (part.empty()) continue;  // the trailing "" of "a/b/"
        partial /= part;
        if (isDirectory(partial)) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return isDirectory(path);
}

std::vector<AppPaths::Path> AppPaths::listRecursive(const Path& dir) {
    std::vector<Path> entries;
    if (!isDirectory(dir)) return entries;
    std::error_code ec;
    auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool AppPaths::removeItem(const Path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !fileExists(path);
}

bool AppPaths::removeContents(const Path& dir) {
    if (!isDirectory(dir)) return false;
    std::error_code ec;
    std::vector<Path> children;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        children.push_back(it->path());
    for (const Path& child : children) fs::remove_all(child, ec);
    ec.clear();
    return fs::is_empty(dir, ec) && !ec;
}

std::optional<AppPaths::Path> AppPaths::moveAside(const Path& path) {
    if (!fileExists(path)) return std::nullopt;
    const std::string base =
        path.filename().string() + ".broken-" + std::to_string(static_cast<long long>(Clock::now()));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        Path aside = path.parent_path() / (attempt == 0 ? base : base + "-" + std::to_string(attempt));
        if (fileExists(aside)) continue;
        if (::rename(path.c_str(), aside.c_str()) != 0) return std::nullopt;
        return aside;
    }
    return std::nullopt;
}

bool moveAsideDatabase(const std::filesystem::path& path, const std::string& owner) {
    const auto aside = AppPaths::moveAside(path);
    if (!aside) {
        AppLog::log(owner + ": damaged store could not be moved aside");
        return false;
    }
    AppLog::log(owner + ": damaged store kept as " + aside->filename().string() + "; starting afresh");
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::filesystem::path companion = path.string() + suffix;
        if (AppPaths::fileExists(companion)) AppPaths::moveAside(companion);
    }
    return true;
}

namespace {

// Sets folders to 0700 and regular files to 0600 below a folder, through descriptors of
// the folders walked: a symbolic link is never followed (neither a link met in a folder
// nor one put in place of an entry while it is looked at), whatever it points at stays
// as it is, and a folder is entered only as the folder it was when looked at.
class ModeWalk {
public:
    // `budget`: the most entries looked at (folders and files); the walk stops there.
    explicit ModeWalk(std::size_t budget) : budget_(budget) {}

    static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

    // The entry `relative` below `root` (plain names, "" for `root` itself) and what it
    // holds, `depth` levels down: 0 the entry alone, 1 with the entries directly in it.
    void walk(const fs::path& root, const fs::path& relative = {}, std::size_t depth = kWhole) {
        int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return;
        std::vector<std::string> names;
        for (const auto& part : relative)
            if (!part.empty()) names.push_back(part.string());
        // Down to the entry's folder, never through a link.
        for (std::size_t i = 0; i + 1 < names.size() && dir >= 0; ++i) {
            const int next = ::openat(dir, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(dir);
            dir = next;
        }
        if (dir < 0) return;
        maxDepth_ = depth;
        if (names.empty())
            tightenFolder(dir);
        else
            entry(dir, names.back().c_str(), 0);
        ::close(dir);
    }

    std::size_t changed() const { return changed_; }
    bool exhausted() const { return visited_ >= budget_; }

private:
    // Folders deeper than this are not entered (each level holds a descriptor meanwhile).
    static constexpr std::size_t kDeepest = 64;

    // The entry `name` of the folder `dir` at `depth` (0: the walk's start).
    void entry(int dir, const char* name, std::size_t depth) {
        if (exhausted()) return;
        ++visited_;
        struct stat info {};
        if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISREG(info.st_mode)) {
            setMode(dir, name, info, 0600);
        } else if (S_ISDIR(info.st_mode)) {
            // Made usable first: a folder left without access cannot be opened.
            setMode(dir, name, info, 0700);
            if (depth >= std::min(maxDepth_, kDeepest)) return;
            const int folder = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0) return;
            struct stat opened {};
            // The folder that was looked at, not one put in its place meanwhile.
            if (::fstat(folder, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino)
                entries(folder, depth + 1);
            ::close(folder);
        }
    }

    // The walk's start, the folder `dir` (0700), then what it holds.
    void tightenFolder(int dir) {
        ++visited_;
        struct stat info {};
        if (::fstat(dir, &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 07777) != 0700 &&
            ::fchmod(dir, 0700) == 0)
            ++changed_;
        if (maxDepth_ > 0) entries(dir, 1);
    }

    void entries(int dir, std::size_t depth) {
        const int listed = ::dup(dir);
        if (listed < 0) return;
        DIR* stream = ::fdopendir(listed);
        if (!stream) {
            ::close(listed);
            return;
        }
        std::vector<std::string> names;
        while (const dirent* item = ::readdir(stream)) {
            const std::string_view name = item->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(stream);
        for (const auto& name : names) entry(dir, name.c_str(), depth);
    }

    // Sets `mode` on the entry without following a link put in its place.
    void setMode(int dir, const char* name, const struct stat& info, mode_t mode) {
        if ((info.st_mode & 07777) == mode) return;
        bool set = ::fchmodat(dir, name, mode, AT_SYMLINK_NOFOLLOW) == 0;
        if (!set && errno != EOPNOTSUPP) {
            // A system where that cannot be done (no /proc): through the entry opened without
            // following a link, when it is still the entry looked at.
            const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                struct stat opened {};
                set = ::fstat(fd, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino &&
                      ::fchmod(fd, mode) == 0;
                ::close(fd);
            }
        }
        if (set) ++changed_;
    }

    std::size_t budget_;
    std::size_t maxDepth_ = kWhole;
    std::size_t visited_ = 0;
    std::size_t changed_ = 0;
};

}  // namespace

std::size_t AppPaths::tightenHome() {
    const Path root = home();
    const Path marker = root / kModesFileName;
    const std::string version = Bundle::shortVersion();
    const bool wholeHome = readFile(marker, 4096) != version;
    ModeWalk walk(wholeHome ? ModeWalk::kWhole : kMaxSecretEntries);
    if (wholeHome) {
        walk.walk(root);
        if (!writeFileAtomically(marker, version)) AppLog::log("AppPaths: the home's modes mark could not be written");
    } else {
        // The home and Library with the entries directly in them (the keychain file among
        // them); the caches' and temporary files are many and not looked at.
        walk.walk(root, "", 1);
        walk.walk(root, "Library", 1);
        walk.walk(root, fs::path("Library") / "Caches", 0);
        walk.walk(root, "tmp", 0);
        // The folders that hold secrets, whole.
        for (const char* folder : kSecretFolders) walk.walk(root, folder);
        if (walk.exhausted())
            AppLog::log("AppPaths: the secrets' folders hold more than " + std::to_string(kMaxSecretEntries) +
                        " entries; the rest are looked at with the next version");
    }
    const std::size_t changed = walk.changed();
    if (changed > 0) AppLog::log("AppPaths: tightened the modes of " + std::to_string(changed) + " entries of the home");
    return changed;
}

namespace {

// The home's lock file opened for flock: the regular file there (read-write, or read-only
// where the file or the home cannot be written), else a new one. An entry that is not a
// regular file (a folder, a link, a FIFO) is moved aside first, so that it can never
// leave the home unlocked. -1 when there is no such file and none can be made.
int openLockFile(const fs::path& file) {
    // Not inherited: a process the app starts never keeps the home locked after it.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat entry {};
        if (::lstat(file.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode)) {
            const auto aside = AppPaths::moveAside(file);
            if (!aside) return -1;
            AppLog::log("AppPaths: the home's lock was not a file; kept as " + aside->filename().string());
            continue;
        }
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = ::open(file.c_str(), O_RDONLY | kFlags);
        if (fd < 0) return -1;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
        ::close(fd);  // replaced by something else meanwhile: moved aside on the next pass
    }
    return -1;
}

}  // namespace

bool AppPaths::lockHome() {
    const Path root = home();
    auto& held = homeLock();
    std::lock_guard lock(held.mutex);
    if (held.fd >= 0 && held.home == root) return true;
    if (held.fd >= 0) ::close(std::exchange(held.fd, -1));
    int fd = openLockFile(root / kLockFileName);
    // A home where no lock file can be made (a read-only one): the home folder itself is
    // locked, as every instance in that home then does.
    if (fd < 0) fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        AppLog::log("AppPaths: neither the home's lock file nor the home could be opened; running without a lock");
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;
        AppLog::log("AppPaths: the home could not be locked; running without a lock");
        return true;
    }
    held.fd = fd;
    held.home = root;
    return true;
}

void AppPaths::unlockHome() {
    auto& held = homeLock();
    std::lock_guard lock(held.mutex);
    if (held.fd >= 0) ::close(std::exchange(held.fd, -1));
    held.home.clear();
}

void AppPaths::failOversizedWrites() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace fnd
