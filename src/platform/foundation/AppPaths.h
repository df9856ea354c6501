#pragma once
// The app home and its standard folders, and the few file operations the app needs.
//
// The home is chosen once at start: the app passes `--home DIR` to setHome();
// otherwise KORVENA_HOME, otherwise $XDG_DATA_HOME/korvena or ~/.local/share/korvena.
// Folders are created on first use with mode 0700; every file is written whole to a
// temporary name in the same folder and renamed over the old one, mode 0600.
// Nothing here throws: failures come back as false / none.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

class AppPaths {
public:
    using Path = std::filesystem::path;

    // Sets the app home. An empty path goes back to the default choice (environment,
    // then the user's data folder). Stores that keep the home's files in memory
    // (UserDefaults) notice the change and read the new home on their next use.
    static void setHome(const Path& home);
    // The home, created (0700) if missing.
    static Path home();
    // The default home, from the environment alone.
    static Path defaultHome();
    // Goes up by one on every setHome; stores compare it to know the home changed.
    static std::uint64_t homeGeneration();

    static Path documents();    // home/Documents
    static Path library();      // home/Library
    static Path preferences();  // home/Library/Preferences
    static Path caches();       // home/Library/Caches
    static Path tmp();          // home/tmp

    // Writes `bytes` to a temporary file next to `path`, flushes it to disk and renames
    // it over `path` (mode 0600). Missing parent folders are created (0700).
    static bool writeFileAtomically(const Path& path, std::string_view bytes);
    // Files larger than this are not read (nothing the app stores comes near it).
    static constexpr std::size_t kMaxFileBytes = 64u << 20;
    // The whole content of a regular file of at most `maxBytes`; none if missing,
    // unreadable, larger, or not a regular file (a FIFO or device is never waited on).
    static std::optional<std::string> readFile(const Path& path, std::size_t maxBytes = kMaxFileBytes);
    // A file the app stored: its content; none when it is missing, or when it cannot
    // be read as above, in which case it is moved aside (kept, see moveAside) and the
    // move is logged under `owner`.
    static std::optional<std::string> readStoredFile(const Path& path, const std::string& owner,
                                                     std::size_t maxBytes = kMaxFileBytes);
    static bool fileExists(const Path& path);   // any kind of entry
    static bool isDirectory(const Path& path);
    // Creates `path` and its missing parents with mode 0700; true if it is a folder afterwards.
    static bool createDirectories(const Path& path);
    // Every file and folder below `dir` (full paths, sorted); empty if `dir` is not a folder.
    static std::vector<Path> listRecursive(const Path& dir);
    // Removes a file or a whole folder; true if nothing is left at `path`.
    static bool removeItem(const Path& path);
    // Removes everything inside `dir` and keeps `dir`; true if it is empty afterwards.
    static bool removeContents(const Path& dir);
    // Renames a file that could not be read to "<name>.broken-<seconds since 1970>" next to
    // it (a further "-N" when that name is taken), so it is kept rather than overwritten.
    // Returns the new name; none if the rename failed.
    static std::optional<Path> moveAside(const Path& path);
    // Sets folders back to 0700 and regular files to 0600; symbolic links are never
    // followed (a link is left as it is, and so is what it points at). The first call for
    // a version of the app (Bundle::shortVersion) in a home walks the whole home and marks
    // it so in kModesFileName; later ones look at the folders the app makes, the entries
    // directly in the home and in Library, and the folders that hold secrets whole, up to
    // kMaxSecretEntries entries in all (the caches may hold any number of files, and are
    // not looked into). Returns how many were changed.
    static std::size_t tightenHome();
    static constexpr const char* kModesFileName = ".modes";
    // The folders below the home that hold secrets: the login files, the message store and
    // the pictures taken for the real-name checks (Documents), the user defaults
    // (Library/Preferences), each chat account's store (Library/IM), the web engine's
    // cookies and website data (Library/WebKit, Library/Cookies). The keychain file is
    // directly in Library.
    static constexpr const char* kSecretFolders[] = {"Documents", "Library/Preferences", "Library/IM",
                                                     "Library/WebKit", "Library/Cookies"};
    static constexpr std::size_t kMaxSecretEntries = 4096;

    // ---- the process ----

    // Holds an exclusive lock (flock) on the home's lock file, kLockFileName (0600), until
    // unlockHome() or the end of the process, so two instances never share one home. An
    // entry there that is not a regular file (a folder, a link) is moved aside (see
    // moveAside) and a new file made; in a home where no lock file can be made (read-only)
    // the home folder itself is locked. False only when another process (or another open
    // of the file) holds the lock; when nothing can be locked at all (the home cannot be
    // opened, the file system has no locks) it is logged and the run goes on. Calling it
    // again for the home it holds is a no-op; for another home, the old lock is let go first.
    static bool lockHome();
    static void unlockHome();
    static constexpr const char* kLockFileName = ".lock";

    // Writes past the process's file-size limit (ulimit -f) then fail with EFBIG and take
    // the caller's write-failure path, rather than SIGXFSZ ending the process. Once, at start.
    static void failOversizedWrites();
};

}  // namespace fnd
