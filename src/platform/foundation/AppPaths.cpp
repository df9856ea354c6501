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

std::size_t AppPaths::tightenHome() {
    const Path root = home();
    std::size_t changed = 0;
    // lstat: a link is left alone, and so is whatever it points at.
    auto tighten = [&changed](const Path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode))) return;
        const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if ((info.st_mode & 07777) != wanted && ::chmod(path.c_str(), wanted) == 0) ++changed;
    };
    std::error_code ec;
    const Path marker = root / kModesFileName;
    const std::string version = Bundle::shortVersion();
    if (readFile(marker, 4096) != version) {
        tighten(root);
        auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) tighten(it->path());
        if (!writeFileAtomically(marker, version)) AppLog::log("AppPaths: the home's modes mark could not be written");
    } else {
        // The folders the app makes, and what the stored files' folders hold directly;
        // the caches' and temporary files are many and not looked at.
        const Path library = root / "Library";
        for (const Path& dir : {root, root / "Documents", library, library / "Preferences"}) {
            tighten(dir);
            for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
                tighten(it->path());
            ec.clear();
        }
        tighten(library / "Caches");
        tighten(root / "tmp");
    }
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
