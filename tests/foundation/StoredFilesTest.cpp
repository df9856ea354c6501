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

class StoredFilesTest : public kvntest::TempHomeTest {
protected:
    // The entries next to `path` whose names start with its name and ".broken-".
    static int keptAside(const fs::path& path) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().starts_with(path.filename().string() + ".broken-")) ++count;
        return count;
    }
};

TEST_F(StoredFilesTest, ReadFileTakesOnlyRegularFilesOfASaneSize) {
    const fs::path fifo = home() / "pipe";
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(fifo, [&] { EXPECT_FALSE(AppPaths::readFile(fifo)); }));
    EXPECT_FALSE(AppPaths::readFile("/dev/zero")) << "a device is not a file";

    const fs::path big = home() / "big";
    ASSERT_TRUE(AppPaths::writeFileAtomically(big, std::string(1000, 'x')));
    EXPECT_EQ(AppPaths::readFile(big, 1000)->size(), 1000u);
    EXPECT_FALSE(AppPaths::readFile(big, 999));
}

TEST_F(StoredFilesTest, AFifoInPlaceOfTheUserDefaultsIsMovedAsideAndIsNoFirstRun) {
    auto& defaults = fnd::UserDefaults::standard();
    const fs::path path = defaults.filePath();
    EXPECT_FALSE(defaults.startedFromDamagedFile()) << "no file: a first run";
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(path, [&] {
        defaults.reloadFromDisk();
        EXPECT_FALSE(defaults.object("anything"));
    }));
    EXPECT_TRUE(defaults.startedFromDamagedFile());
    EXPECT_EQ(keptAside(path), 1);
    defaults.set("key", "value");
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.string("key"), "value");
    EXPECT_FALSE(defaults.startedFromDamagedFile());
}

TEST_F(StoredFilesTest, AFifoInPlaceOfTheKeychainOrAPropertyListDoesNotBlock) {
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(fnd::Keychain::filePath(), [] {
        EXPECT_FALSE(fnd::Keychain::get("service", "account"));
    }));
    EXPECT_TRUE(fnd::Keychain::set("service", "account", "v"));
    EXPECT_EQ(fnd::Keychain::get("service", "account"), "v");

    const fs::path plist = AppPaths::library() / "token.plist";
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(plist, [&] { EXPECT_FALSE(fnd::PropertyList::read(plist)); }));
}

TEST_F(StoredFilesTest, ReadStoredFileMovesADamagedFileAsideAndKeepsItsBytes) {
    const fs::path path = AppPaths::documents() / "record";
    EXPECT_FALSE(AppPaths::readStoredFile(path, "test")) << "missing";
    ASSERT_TRUE(AppPaths::writeFileAtomically(path, "0123456789"));
    EXPECT_EQ(AppPaths::readStoredFile(path, "test"), "0123456789");
    EXPECT_FALSE(AppPaths::readStoredFile(path, "test", 4)) << "larger than allowed";
    EXPECT_FALSE(AppPaths::fileExists(path));
    ASSERT_EQ(keptAside(path), 1);
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_EQ(AppPaths::readFile(entry.path()), "0123456789");
}

TEST_F(StoredFilesTest, TightenHomeRestoresPrivateModesAndLeavesLinkTargetsAlone) {
    const fs::path folder = AppPaths::documents() / "Individual";
    ASSERT_TRUE(AppPaths::createDirectories(folder));
    ASSERT_TRUE(AppPaths::writeFileAtomically(folder / "record", "x"));
    const fs::path outside = home().parent_path() / (home().filename().string() + "-outside");
    std::ofstream(outside) << "not ours";
    ::chmod(outside.c_str(), 0666);
    fs::create_symlink(outside, AppPaths::documents() / "link");
    for (const fs::path& path : {home(), AppPaths::documents(), folder}) ::chmod(path.c_str(), 0777);
    ::chmod((folder / "record").c_str(), 0666);

    EXPECT_EQ(AppPaths::tightenHome(), 4u);
    for (const fs::path& path : {home(), AppPaths::documents(), folder}) EXPECT_EQ(modeOf(path), 0700u) << path;
    EXPECT_EQ(modeOf(folder / "record"), 0600u);
    EXPECT_EQ(modeOf(outside), 0666u);
    EXPECT_EQ(AppPaths::tightenHome(), 0u);
    fs::remove(outside);
}

}  // namespace
