// Damaged app homes: special files where stored files belong, oversized files and
// loosened modes. Nothing blocks, nothing stored is overwritten.

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/FifoGuard.h"
#include "support/TempHome.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using fnd::AppPaths;
using kvntest::modeOf;

// Adds keptAside, which counts the copies a damaged stored file leaves next to its own path.
class StoredFilesTest : public kvntest::TempHomeTest {
protected:
    // The entries next to `path` whose names start with its name and ".broken-".
    static int keptAside(const fs::path& path) {
        // Only the prefix is matched, so any text after ".broken-" is accepted. The tests expect
        // exactly one such copy per damaged file.
        int count = 0;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().starts_with(path.filename().string() + ".broken-")) ++count;
        return count;
    }
};

TEST_F(StoredFilesTest, ReadFileTakesOnlyRegularFilesOfASaneSize) {
    const fs::path fifo = home() / "pipe";
    // The outer check requires the call to return promptly with a FIFO at the path, and the inner
    // one requires readFile to refuse it. Opening a FIFO for reading with no writer can block.
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(fifo, [&] { EXPECT_FALSE(AppPaths::readFile(fifo)); }));
    EXPECT_FALSE(AppPaths::readFile("/dev/zero")) << "a device is not a file";

    // A 1000-byte file against the optional size limit: a limit equal to the size is accepted,
    // while a limit one byte smaller refuses the whole file rather than returning a prefix.
    const fs::path big = home() / "big";
    ASSERT_TRUE(AppPaths::writeFileAtomically(big, std::string(1000, 'x')));
    EXPECT_EQ(AppPaths::readFile(big, 1000)->size(), 1000u);
    EXPECT_FALSE(AppPaths::readFile(big, 999));
}

TEST_F(StoredFilesTest, AFifoInPlaceOfTheUserDefaultsIsMovedAsideAndIsNoFirstRun) {
    auto& defaults = fnd::UserDefaults::standard();
    // The path is taken before anything exists there, so the first check sees an ordinary first
    // run and not damage.
    const fs::path path = defaults.filePath();
    EXPECT_FALSE(defaults.startedFromDamagedFile()) << "no file: a first run";
    // With a FIFO in place, reloadFromDisk must return, leave the store empty and flag the start
    // as coming from a damaged file.
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(path, [&] {
        defaults.reloadFromDisk();
        EXPECT_FALSE(defaults.object("anything"));
    }));
    EXPECT_TRUE(defaults.startedFromDamagedFile());
    // The FIFO is moved aside under a .broken- name rather than deleted.
    EXPECT_EQ(keptAside(path), 1);
    // The value read back after a reload shows that set() wrote a real file in the FIFO's place;
    // reading that file clears the damaged flag.
    defaults.set("key", "value");
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.string("key"), "value");
    EXPECT_FALSE(defaults.startedFromDamagedFile());
}

TEST_F(StoredFilesTest, AFifoInPlaceOfTheKeychainOrAPropertyListDoesNotBlock) {
    // Keychain::get must not block on a FIFO at its file and reports no value. A later set then
    // succeeds and reads back.
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(fnd::Keychain::filePath(), [] {
        EXPECT_FALSE(fnd::Keychain::get("service", "account"));
    }));
    EXPECT_TRUE(fnd::Keychain::set("service", "account", "v"));
    EXPECT_EQ(fnd::Keychain::get("service", "account"), "v");

    // A property list read is checked the same way, with the file under library().
    const fs::path plist = AppPaths::library() / "token.plist";
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(plist, [&] { EXPECT_FALSE(fnd::PropertyList::read(plist)); }));
}

TEST_F(StoredFilesTest, ReadStoredFileMovesADamagedFileAsideAndKeepsItsBytes) {
    const fs::path path = AppPaths::documents() / "record";
    // A missing file gives nothing. A 10-byte file read with a limit of 4 is refused, removed from
    // its path and kept as a single .broken- copy.
    EXPECT_FALSE(AppPaths::readStoredFile(path, "test")) << "missing";
    ASSERT_TRUE(AppPaths::writeFileAtomically(path, "0123456789"));
    EXPECT_EQ(AppPaths::readStoredFile(path, "test"), "0123456789");
    EXPECT_FALSE(AppPaths::readStoredFile(path, "test", 4)) << "larger than allowed";
    EXPECT_FALSE(AppPaths::fileExists(path));
    ASSERT_EQ(keptAside(path), 1);
    // After the move, every entry in the folder holds the original ten bytes unchanged.
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_EQ(AppPaths::readFile(entry.path()), "0123456789");
}

TEST_F(StoredFilesTest, TightenHomeRestoresPrivateModesAndLeavesLinkTargetsAlone) {
    const fs::path folder = AppPaths::documents() / "Individual";
    ASSERT_TRUE(AppPaths::createDirectories(folder));
    ASSERT_TRUE(AppPaths::writeFileAtomically(folder / "record", "x"));
    // The outside file sits next to the home, not under it, and is reachable only through the
    // symlink in documents.
    const fs::path outside = home().parent_path() / (home().filename().string() + "-outside");
    std::ofstream(outside) << "not ours";
    ::chmod(outside.c_str(), 0666);
    fs::create_symlink(outside, AppPaths::documents() / "link");
    // Three folders and one file are loosened, which are the four changes tightenHome is expected
    // to count.
    for (const fs::path& path : {home(), AppPaths::documents(), folder}) ::chmod(path.c_str(), 0777);
    ::chmod((folder / "record").c_str(), 0666);

    // tightenHome returns how many modes it changed: three folders set to 0700 and one file to
    // 0600. The link's target keeps 0666.
    EXPECT_EQ(AppPaths::tightenHome(), 4u);
    for (const fs::path& path : {home(), AppPaths::documents(), folder}) EXPECT_EQ(modeOf(path), 0700u) << path;
    EXPECT_EQ(modeOf(folder / "record"), 0600u);
    EXPECT_EQ(modeOf(outside), 0666u);
    // A second call finds nothing left to change and returns 0.
    EXPECT_EQ(AppPaths::tightenHome(), 0u);
    fs::remove(outside);
}

// Stray files in the caches (any number of them) are looked at on the first start of a
// version of the app, not at every start; the stored files' folders are, every time.
TEST_F(StoredFilesTest, TightenHomeWalksTheWholeHomeOnceAVersion) {
    const fs::path strays = AppPaths::caches() / "strays";
    ASSERT_TRUE(AppPaths::createDirectories(strays));
    // 300 loose files in a caches subfolder; only a walk of the whole home would reach them.
    constexpr std::size_t kStrays = 300;
    auto loosenStrays = [&] {
        for (std::size_t i = 0; i < kStrays; ++i) ::chmod((strays / std::to_string(i)).c_str(), 0666);
    };
    for (std::size_t i = 0; i < kStrays; ++i) ASSERT_TRUE(AppPaths::writeFileAtomically(strays / std::to_string(i), ""));
    loosenStrays();
    // The first call for this version walks everything and counts exactly the strays, each set to
    // 0600.
    EXPECT_EQ(AppPaths::tightenHome(), kStrays) << "the first start of this version";
    EXPECT_EQ(modeOf(strays / "0"), 0600u);

    // The strays are loosened again, together with one stored file under preferences and the
    // documents folder.
    loosenStrays();
    const fs::path stored = AppPaths::preferences() / "stored.json";
    ASSERT_TRUE(AppPaths::writeFileAtomically(stored, "{}"));
    ::chmod(stored.c_str(), 0644);
    ::chmod(AppPaths::documents().c_str(), 0755);
    EXPECT_EQ(AppPaths::tightenHome(), 2u) << "a later start: the stored file and the folder, no stray";
    EXPECT_EQ(modeOf(stored), 0600u);
    EXPECT_EQ(modeOf(AppPaths::documents()), 0700u);
    // The strays stay loose, because this later call did not look into the caches.
    EXPECT_EQ(modeOf(strays / "0"), 0666u);

    // An Info.json with a different ShortVersion, in the resources folder named by the scoped
    // environment variable, makes the next call count as the first start of a new version, so the
    // caches are walked again.
    const fs::path resources = home() / "resources";
    ASSERT_TRUE(AppPaths::writeFileAtomically(resources / "Info.json", R"({"ShortVersion":"99.0.0"})"));
    kvntest::ScopedEnv newVersion("KORVENA_RESOURCES", resources.string());
    EXPECT_EQ(AppPaths::tightenHome(), kStrays) << "the first start of a new version";
}

// After a start of this version, files and folders of the folders that hold secrets set
// loose again (by hand, a restore, another program) are set back at the next start, deep
// down as well: the chat store, the login files, the web engine's cookies and website
// data. A link in them is not followed: what it points at keeps its mode.
TEST_F(StoredFilesTest, TightenHomeSetsBackTheSecretsFoldersAtEveryStart) {
    AppPaths::tightenHome();   // the first start of this version: the whole home
    const fs::path library = AppPaths::library();
    // A folder beside the home, reached from inside it through a folder link and a file link;
    // neither target may change mode.
    const fs::path outside = home().parent_path() / (home().filename().string() + "-outside");
    ASSERT_TRUE(AppPaths::createDirectories(outside));
    ASSERT_TRUE(AppPaths::writeFileAtomically(outside / "file", "not ours"));
    // Folders holding stored secrets under library, documents and preferences, with the files
    // inside them. The stray under caches is the control that must stay loose.
    const std::vector<fs::path> folders = {
        library / "IM" / "17012345678%40korvena.chat", AppPaths::documents() / "Individual",
        library / "WebKit" / "localstorage", library / "WebKit" / "databases" / "indexeddb" / "v1",
        library / "Cookies", AppPaths::preferences()};
    const std::vector<fs::path> files = {
        folders[0] / "chat.db", folders[0] / "chat.db-wal", folders[1] / "UserLoginRecord",
        library / "WebKit" / "cookies.sqlite", folders[2] / "http_127.0.0.1_18080.localstorage",
        folders[3] / "IndexedDB.sqlite3", folders[4] / "Cookies.binarycookies", folders[5] / "standard.json",
        library / "keychain.json"};
    for (const auto& folder : folders) ASSERT_TRUE(AppPaths::createDirectories(folder));
    for (const auto& file : files) ASSERT_TRUE(AppPaths::writeFileAtomically(file, "secret"));
    fs::create_directory_symlink(outside, folders[0] / "linked");
    fs::create_symlink(outside / "file", folders[1] / "linked");
    const fs::path stray = AppPaths::caches() / "ImageCache" / "picture";
    ASSERT_TRUE(AppPaths::writeFileAtomically(stray, ""));
    AppPaths::tightenHome();

    // As chmod -R a+rwX on the home would leave it, and the links' targets loose too.
    ::chmod(home().c_str(), 0777);
    // recursive_directory_iterator does not descend into directory symlinks by default. Symlink
    // entries themselves are skipped because chmod would follow them to outside, which is loosened
    // separately below.
    for (const auto& entry : fs::recursive_directory_iterator(home()))
        if (!entry.is_symlink()) ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    ::chmod(outside.c_str(), 0777);
    ::chmod((outside / "file").c_str(), 0666);

    AppPaths::tightenHome();
    for (const auto& folder : folders)
        for (fs::path path = folder; path != home(); path = path.parent_path()) EXPECT_EQ(modeOf(path), 0700u) << path;
    for (const auto& file : files) EXPECT_EQ(modeOf(file), 0600u) << file;
    EXPECT_EQ(modeOf(home()), 0700u);
    EXPECT_EQ(modeOf(outside), 0777u) << "a linked folder is not entered";
    EXPECT_EQ(modeOf(outside / "file"), 0666u) << "a link's target keeps its mode";
    EXPECT_EQ(modeOf(stray), 0666u) << "the caches are not looked into at every start";
    fs::remove_all(outside);
}

}  // namespace
