/*
 * Checks the app's file layer against a temporary home: the standard folders and their owner-only
 * modes, atomic writes that replace a whole file or leave the old state, reading, listing and
 * removing, how the default home is chosen from the environment, moving a broken file aside, the
 * bundle's resource lookup, and the lock that lets one instance hold a home. Forked children act
 * as other instances: ChildGuard kills and reaps a child on any way out of a test, and
 * OtherInstance locks the home in a child, answers through one pipe and holds the lock until its
 * other pipe is closed.
 */
#include "platform/foundation/AppPaths.h"
#include "support/TestUtil.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace {

using kvntest::modeOf;
using kvntest::ScopedEnv;

namespace fs = std::filesystem;
using fnd::AppPaths;
using fnd::Bundle;



// The ASSERT sits in a void helper, so a failed write returns from this helper only and the
// calling test goes on.
void writePlain(const fs::path& path, const std::string& bytes) {
    ASSERT_TRUE(AppPaths::writeFileAtomically(path, bytes)) << path;
}

class AppPathsTest : public kvntest::TempHomeTest {};

// A forked child, ended and reaped on every path out of the test.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid) : pid_(pid) {}
    ~ChildGuard() {
        // A pid of zero or less means nothing to reap: wait() sets -1 once it has reaped the
        // child, so the destructor neither kills nor reaps it a second time.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    // The child's wait status.
    int wait() {
        int status = 0;
        // Retries when a signal interrupts the wait; pid_ is cleared only after the child is
        // reaped.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

TEST_F(AppPathsTest, StandardFoldersLiveUnderTheHomeAndArePrivate) {
    EXPECT_EQ(AppPaths::home(), home());
    const struct { fs::path path; fs::path expected; } cases[] = {
        {AppPaths::documents(), home() / "Documents"},
        {AppPaths::library(), home() / "Library"},
        {AppPaths::preferences(), home() / "Library" / "Preferences"},
        {AppPaths::caches(), home() / "Library" / "Caches"},
        {AppPaths::tmp(), home() / "tmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.path, c.expected);
        EXPECT_TRUE(AppPaths::isDirectory(c.path)) << c.path;
        // Each folder exists and is the owner's alone.
        EXPECT_EQ(modeOf(c.path), 0700u) << c.path;
    }
}

TEST_F(AppPathsTest, AtomicWriteReplacesWholeFilePrivatelyAndLeavesNoTemporary) {
    const fs::path file = home() / "a" / "b" / "data.json";
    // The write makes the missing parent folders, each owner-only.
    writePlain(file, "first version, rather long");
    EXPECT_EQ(modeOf(home() / "a"), 0700u);
    EXPECT_EQ(modeOf(home() / "a" / "b"), 0700u);

    // The file is opened to group and others first, so the mode check after the rewrite shows that
    // the write sets 0600 rather than keeping the old mode.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    writePlain(file, "second");
    EXPECT_EQ(AppPaths::readFile(file), "second");
    EXPECT_EQ(modeOf(file), 0600u);
    // Only the file is left in its folder: the temporary used for the write is gone.
    EXPECT_EQ(AppPaths::listRecursive(home() / "a" / "b"), std::vector<fs::path>{file});

    // Bytes go through untouched, NUL and invalid UTF-8 included.
    const std::string binary("\0\xff\xfe\n\0", 5);
    writePlain(file, binary);
    EXPECT_EQ(AppPaths::readFile(file), binary);
    // An empty write leaves an empty file, which reads as an empty string, not as none.
    writePlain(file, "");
    EXPECT_EQ(AppPaths::readFile(file), "");
}

TEST_F(AppPathsTest, FailedAtomicWriteKeepsTheOldStateAndNoTemporary) {
    const fs::path folder = home() / "folder";
    ASSERT_TRUE(AppPaths::createDirectories(folder / "inner"));
    // A write over a folder fails and leaves the folder and its contents in place.
    EXPECT_FALSE(AppPaths::writeFileAtomically(folder, "over a folder"));
    EXPECT_TRUE(AppPaths::isDirectory(folder / "inner"));

    const fs::path file = home() / "plain";
    writePlain(file, "kept");
    // A path below a plain file cannot be made; the file keeps its old bytes.
    EXPECT_FALSE(AppPaths::writeFileAtomically(file / "child", "under a file"));
    EXPECT_EQ(AppPaths::readFile(file), "kept");

    // The listing holds only what was there before, so neither failed write left a temporary.
    EXPECT_EQ(AppPaths::listRecursive(home()), (std::vector<fs::path>{folder, folder / "inner", file}));
}

TEST_F(AppPathsTest, ReadFileGivesNoneForMissingAndFolders) {
    EXPECT_EQ(AppPaths::readFile(home() / "missing"), std::nullopt);
    // A folder cannot be read as a file, yet fileExists holds for it.
    EXPECT_EQ(AppPaths::readFile(home()), std::nullopt);
    EXPECT_FALSE(AppPaths::fileExists(home() / "missing"));
    EXPECT_TRUE(AppPaths::fileExists(home()));
    EXPECT_FALSE(AppPaths::isDirectory(home() / "missing"));
}

TEST_F(AppPathsTest, CreateDirectoriesOverAFileFails) {
    const fs::path file = home() / "file";
    writePlain(file, "x");
    EXPECT_FALSE(AppPaths::createDirectories(file));
    EXPECT_FALSE(AppPaths::createDirectories(file / "below"));
    // A trailing separator leaves an empty last part, which is accepted.
    EXPECT_TRUE(AppPaths::createDirectories(home() / "x" / "y" / ""));
    EXPECT_TRUE(AppPaths::createDirectories(home() / "x" / "y"));  // already there
}

TEST_F(AppPathsTest, ListRemoveAndEmptyFolders) {
    const fs::path root = home() / "root";
    writePlain(root / "b.txt", "b");
    writePlain(root / "a" / "deep" / "c.txt", "c");
    // The listing is depth-first in name order, each folder before its contents, and holds folders
    // as well as files.
    EXPECT_EQ(AppPaths::listRecursive(root),
              (std::vector<fs::path>{root / "a", root / "a" / "deep", root / "a" / "deep" / "c.txt", root / "b.txt"}));
    // Listing a plain file or a missing path gives nothing rather than failing.
    EXPECT_TRUE(AppPaths::listRecursive(root / "b.txt").empty());
    EXPECT_TRUE(AppPaths::listRecursive(home() / "missing").empty());

    // removeContents empties the folder but keeps it; on a missing folder it reports failure,
    // unlike removeItem below.
    EXPECT_TRUE(AppPaths::removeContents(root));
    EXPECT_TRUE(AppPaths::isDirectory(root));
    EXPECT_TRUE(AppPaths::listRecursive(root).empty());
    EXPECT_FALSE(AppPaths::removeContents(home() / "missing"));

    writePlain(root / "a" / "c.txt", "c");
    EXPECT_TRUE(AppPaths::removeItem(root));
    EXPECT_FALSE(AppPaths::fileExists(root));
    EXPECT_TRUE(AppPaths::removeItem(root));  // nothing there is success
}

TEST_F(AppPathsTest, DefaultHomeFollowsTheEnvironment) {
    // Order of choice: a non-empty KORVENA_HOME as is; else an absolute XDG_DATA_HOME with korvena
    // added; else HOME's .local/share/korvena. An empty KORVENA_HOME counts as unset, and a
    // relative XDG_DATA_HOME is passed over.
    const struct {
        std::optional<std::string> korvenaHome, xdgDataHome, userHome;
        fs::path expected;
    } cases[] = {
        {"/srv/k", "/data", "/home/u", "/srv/k"},
        {std::nullopt, "/data", "/home/u", "/data/korvena"},
        {"", "/data", "/home/u", "/data/korvena"},
        {std::nullopt, "relative/data", "/home/u", "/home/u/.local/share/korvena"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/korvena"},
    };
    for (const auto& c : cases) {
        ScopedEnv k("KORVENA_HOME", c.korvenaHome), x("XDG_DATA_HOME", c.xdgDataHome), h("HOME", c.userHome);
        EXPECT_EQ(AppPaths::defaultHome(), c.expected) << c.expected;
    }
}

TEST_F(AppPathsTest, SettingHomeMovesEveryFolderAndEmptyGoesBackToTheDefault) {
    // setHome raises the home generation, and the new home's standard folders exist at once.
    const auto generation = AppPaths::homeGeneration();
    AppPaths::setHome(home() / "other");
    EXPECT_GT(AppPaths::homeGeneration(), generation);
    EXPECT_EQ(AppPaths::documents(), home() / "other" / "Documents");
    EXPECT_TRUE(AppPaths::isDirectory(home() / "other" / "Documents"));

    ScopedEnv k("KORVENA_HOME", (home() / "from-env").string());
    // An empty home falls back to defaultHome, here read from KORVENA_HOME, and that folder is
    // made owner-only.
    AppPaths::setHome({});
    EXPECT_EQ(AppPaths::home(), home() / "from-env");
    EXPECT_EQ(modeOf(home() / "from-env"), 0700u);
}

TEST_F(AppPathsTest, MoveAsideKeepsTheFileUnderATimestampedName) {
    fnd::Clock::useVirtual(1767225600.5);
    const fs::path file = home() / "store.json";
    writePlain(file, "one");
    // The aside name carries the clock's whole seconds, the half second dropped.
    EXPECT_EQ(AppPaths::moveAside(file), home() / "store.json.broken-1767225600");
    writePlain(file, "two");
    // A second move in the same second adds -1 rather than overwrite the first copy.
    EXPECT_EQ(AppPaths::moveAside(file), home() / "store.json.broken-1767225600-1");
    fnd::Clock::useReal();

    EXPECT_FALSE(AppPaths::fileExists(file));
    EXPECT_EQ(AppPaths::readFile(home() / "store.json.broken-1767225600"), "one");
    EXPECT_EQ(AppPaths::readFile(home() / "store.json.broken-1767225600-1"), "two");
    // With nothing at the path there is nothing to move, and the answer is none.
    EXPECT_EQ(AppPaths::moveAside(file), std::nullopt);
}

TEST(Bundle, IdentityComesFromTheSourceTreeInfoFile) {
    ScopedEnv resources("KORVENA_RESOURCES", std::nullopt);
    // With KORVENA_RESOURCES unset, the identity is read from the Info file of the source tree's
    // resources.
    EXPECT_EQ(Bundle::bundleIdentifier(), "com.korvena.selfservice");
    EXPECT_FALSE(Bundle::shortVersion().empty());
    EXPECT_EQ(Bundle::pathForResource("Info", "json"), Bundle::resourceRoot() / "Info.json");
}

TEST_F(AppPathsTest, BundleFindsResourcesOnlyInsideItsRoot) {
    const fs::path root = home() / "resources";
    // The Info file gives identity and version; the other files are resources, while outside.txt
    // lies in the home beside the root, not inside it.
    writePlain(root / "Info.json", R"({"BundleIdentifier":"org.example.test","ShortVersion":"9.8.7"})");
    writePlain(root / "page.html", "root");
    writePlain(root / "web" / "page.html", "nested");
    writePlain(root / "images" / "icon.png", "png");
    writePlain(root / "images" / "README", "no extension");
    writePlain(home() / "outside.txt", "secret");
    ScopedEnv resources("KORVENA_RESOURCES", root.string());

    EXPECT_EQ(Bundle::bundleIdentifier(), "org.example.test");
    EXPECT_EQ(Bundle::shortVersion(), "9.8.7");

    // A bare name is looked for in the root first, then in subfolders; a name with a slash is a
    // path from the root; an empty extension means a file with none. Names that climb out with ..,
    // absolute paths and the empty name give none.
    const struct { std::string name, ext; std::optional<fs::path> expected; } cases[] = {
        {"page", "html", root / "page.html"},  // the root comes before subfolders
        {"icon", "png", root / "images" / "icon.png"},
        {"README", "", root / "images" / "README"},
        {"images/icon", "png", root / "images" / "icon.png"},
        {"icon", "jpg", std::nullopt},
        {"images", "", std::nullopt},  // a folder is not a resource
        {"../outside", "txt", std::nullopt},
        {"images/../../outside", "txt", std::nullopt},
        {(home() / "outside").string(), "txt", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bundle::pathForResource(c.name, c.ext), c.expected) << c.name << "." << c.ext;
    // resourcePath takes a path from the root and does not search subfolders, so icon.png, only
    // under images, is not found.
    EXPECT_EQ(Bundle::resourcePath("web/page.html"), root / "web" / "page.html");
    EXPECT_EQ(Bundle::resourcePath("icon.png"), std::nullopt);
}

TEST_F(AppPathsTest, BundleWithBrokenInfoFileHasNoIdentity) {
    // An Info file that does not parse, is not an object, or gives values that are not strings
    // leaves identity and version empty.
    const struct { const char* name; const char* info; } cases[] = {
        {"broken", "{\"BundleIdentifier\": "},
        {"array", "[\"com.korvena.selfservice\"]"},
        {"wrong-types", R"({"BundleIdentifier": 7, "ShortVersion": ["3"]})"},
    };
    for (const auto& c : cases) {
        const fs::path root = home() / c.name;
        writePlain(root / "Info.json", c.info);
        ScopedEnv resources("KORVENA_RESOURCES", root.string());
        EXPECT_EQ(Bundle::bundleIdentifier(), "") << c.name;
        EXPECT_EQ(Bundle::shortVersion(), "") << c.name;
    }
}

}  // namespace

// The size limit is set in a forked child only, so it never reaches the test process; the child's
// exit code carries the result back.
TEST_F(AppPathsTest, AWritePastTheFileSizeLimitFailsAndKeepsTheOldFile) {
    const fs::path file = home() / "Library" / "big";
    writePlain(file, "kept");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child: 16 KiB of file at most, then a write of 1 MiB.
        const rlimit limit{16 << 10, 16 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        AppPaths::failOversizedWrites();
        // The write is 1 MiB against a limit of 16 KiB, so it cannot finish; the child exits 0
        // only if the write reported failure and the old bytes remain.
        const bool failed = !AppPaths::writeFileAtomically(file, std::string(1 << 20, 'x'));
        ::_exit(failed && AppPaths::readFile(file) == "kept" ? 0 : 3);
    }
    // wait() reaps the child below; the guard only acts if an assertion leaves before that.
    ChildGuard child(pid);
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(AppPaths::readFile(file), "kept");
    // The folder holds only the file, so the partial temporary was removed.
    EXPECT_EQ(AppPaths::listRecursive(file.parent_path()), std::vector<fs::path>{file}) << "no temporary left";
}

TEST_F(AppPathsTest, OneHomeIsLockedByOneInstanceAtATime) {
    // Unlocks on every way out, an early ASSERT return included, so later tests find the home
    // free.
    struct Unlock {
        ~Unlock() { AppPaths::unlockHome(); }
    } unlock;
    const fs::path lockFile = home() / AppPaths::kLockFileName;
    // Another instance is an independent open of the lock file.
    auto otherInstanceLocks = [&] {
        // A separate open makes a separate open file description, so flock conflicts with the
        // app's lock even inside this process.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return locked;
    };

    ASSERT_TRUE(AppPaths::lockHome());
    EXPECT_EQ(modeOf(lockFile), 0600u);
    EXPECT_TRUE(AppPaths::lockHome()) << "the holder asking again";
    EXPECT_FALSE(otherInstanceLocks());

    // Once unlocked, the lock is taken through the other open, so lockHome must fail until that
    // descriptor is closed.
    AppPaths::unlockHome();
    const int other = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(AppPaths::lockHome()) << "a second instance is refused";
    ::close(other);
    EXPECT_TRUE(AppPaths::lockHome()) << "free again once the first has ended";
}

namespace {

// Another instance of the app: a child process that locks the current home and holds it
// until this object ends. With `unprivileged`, a root test runs it as "nobody", for whom
// file modes are not waived.
class OtherInstance {
public:
    explicit OtherInstance(bool unprivileged = false) {
        int answer[2];
        int release[2];
        // If a pipe or the fork fails, the constructor returns with no child and locked() false.
        if (::pipe2(answer, O_CLOEXEC) != 0) return;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(answer[0]);
            ::close(answer[1]);
            return;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            for (int fd : {answer[0], answer[1], release[0], release[1]}) ::close(fd);
            return;
        }
        if (pid == 0) {
            ::close(answer[0]);
            ::close(release[1]);
            // Groups, then gid, then uid: once the uid is no longer 0 the other two calls are
            // refused. Any failure exits 2 without answering.
            if (unprivileged && ::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                                                     ::setuid(kNobody) != 0))
                ::_exit(2);
            // The child answers 'y' or 'n', then blocks until the parent closes its release end,
            // which read sees as end of file; whatever it locked stays held until it exits.
            const char locked = AppPaths::lockHome() ? 'y' : 'n';
            [[maybe_unused]] const ssize_t sent = ::write(answer[1], &locked, 1);
            char byte = 0;
            // Retries on EINTR; end of file gives 0 and ends the wait.
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(answer[1]);
        ::close(release[0]);
        // Only the parent's ends stay open here, so each side sees end of file once the other's
        // end closes.
        release_ = release[1];
        child_.emplace(pid);
        char locked = 0;
        // If the child exits without answering, read gives 0, locked stays 0, and locked() is
        // false.
        while (::read(answer[0], &locked, 1) < 0 && errno == EINTR) {
        }
        ::close(answer[0]);
        locked_ = locked == 'y';
    }
    ~OtherInstance() {
        // Closing comes first: the child blocks on this pipe, so waiting before closing would
        // never return. Once wait returns, the child's lock is free.
        if (release_ >= 0) ::close(release_);
        if (child_) child_->wait();
    }
    OtherInstance(const OtherInstance&) = delete;
    OtherInstance& operator=(const OtherInstance&) = delete;

    bool locked() const { return locked_; }

    static constexpr uid_t kNobody = 65534;

private:
    std::optional<ChildGuard> child_;
    int release_ = -1;
    bool locked_ = false;
};

}  // namespace

TEST_F(AppPathsTest, ASecondInstanceIsRefusedWhateverStandsInPlaceOfTheLockFile) {
    const fs::path outside = home() / "outside";
    writePlain(outside, "not the lock");
    // Makes the home read-only for an unprivileged instance (owned by it when the test is root).
    auto readOnly = [](const fs::path& dir) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(dir.c_str(), OtherInstance::kNobody, OtherInstance::kNobody), 0);
        }
        ::chmod(dir.c_str(), 0500);
    };
    // Each case puts something odd at .lock in a fresh home. keptAside says whether it should end
    // up under a .lock.broken- name; in a read-only home nothing can be moved, and unprivileged
    // makes a root run subject to the modes.
    const struct {
        const char* name;
        std::function<void(const fs::path& dir)> damage;
        bool keptAside;
        bool unprivileged;
    } cases[] = {
        {"a folder", [](const fs::path& dir) { fs::create_directories(dir / ".lock" / "inside"); }, true, false},
        {"a link to a file", [&](const fs::path& dir) { fs::create_symlink(outside, dir / ".lock"); }, true, false},
        {"a dangling link", [](const fs::path& dir) { fs::create_symlink(dir / "gone", dir / ".lock"); }, true, false},
        {"a FIFO", [](const fs::path& dir) { ::mkfifo((dir / ".lock").c_str(), 0600); }, true, false},
        {"nothing, in a read-only home", readOnly, false, true},
        {"a read-only file, in a read-only home",
         [&](const fs::path& dir) {
             writePlain(dir / ".lock", "");
             if (::geteuid() == 0) ::chown((dir / ".lock").c_str(), OtherInstance::kNobody, OtherInstance::kNobody);
             ::chmod((dir / ".lock").c_str(), 0400);
             readOnly(dir);
         },
         false, true},
    };
    for (const auto& c : cases) {
        const fs::path dir = home() / "instances" / c.name;
        ASSERT_TRUE(AppPaths::createDirectories(dir));
        ::chmod(home().c_str(), 0755);  // "nobody" passes through to its home
        ::chmod((home() / "instances").c_str(), 0755);
        c.damage(dir);
        AppPaths::setHome(dir);
        {
            // The first instance must lock despite what stands at .lock, and a second, while the
            // first still holds it, must not; the braces end both before the next starts.
            OtherInstance first(c.unprivileged);
            EXPECT_TRUE(first.locked()) << c.name;
            OtherInstance second(c.unprivileged);
            EXPECT_FALSE(second.locked()) << "a second instance runs beside the first, with " << c.name;
        }
        // After both children have exited, a third must lock again, so neither left the home
        // unlockable.
        OtherInstance afterwards(c.unprivileged);
        EXPECT_TRUE(afterwards.locked()) << "free again once both have ended, with " << c.name;
        ::chmod(dir.c_str(), 0700);
        int aside = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with(".lock.broken-")) ++aside;
        // Exactly one .lock.broken- entry where the case expects one, so no later instance moved
        // the working lock file aside again.
        EXPECT_EQ(aside, c.keptAside ? 1 : 0) << c.name;
    }
    // The home goes back to the fixture's folder so later tests start there.
    AppPaths::setHome(home());
    EXPECT_EQ(AppPaths::readFile(outside), "not the lock") << "a link's target is left alone";
}
