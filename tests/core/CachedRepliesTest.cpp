// The cached replies' files when the home is damaged: a plain file where their folder
// belongs, and writes that fail.

#include "core/CachedReplies.h"

#include "platform/foundation/AppPaths.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;
using fnd::AppPaths;
using kvn::CachedReplies;

// Each test runs with kvntest::TempHomeTest's home, so AppPaths::caches() resolves inside it.
class CachedRepliesTest : public kvntest::TempHomeTest {
protected:
    // How often `text` occurs in `log`.
    static int count(const std::string& log, const std::string& text) {
        int found = 0;
        // The search restarts one character after each match, so overlapping matches are counted:
        // "aa" is found twice in "aaa".
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
        return found;
    }
};

TEST_F(CachedRepliesTest, APlainFileInPlaceOfTheFolderIsMovedAsideAndRepliesAreKeptAgain) {
    kvntest::LogCapture log;
    const fs::path folder = AppPaths::caches() / "Activities";
    // A plain file takes the Activities folder's path, so storing a reply has to move it aside
    // before the folder can be made.
    ASSERT_TRUE(AppPaths::writeFileAtomically(folder, "in the way"));

    CachedReplies::store("key_activity_unlogin_home", "reply");
    // Every check below reads the disk, and only does so after waitUntilWritten has returned.
    CachedReplies::waitUntilWritten();
    EXPECT_TRUE(AppPaths::isDirectory(folder));
    EXPECT_EQ(AppPaths::readFile(CachedReplies::file("key_activity_unlogin_home")), "reply");
    int kept = 0;
    // Copies moved aside are named "Activities.broken-" followed by a suffix. Exactly one must
    // exist, and it must still hold the old file's text.
    for (const auto& entry : fs::directory_iterator(folder.parent_path())) {
        if (!entry.path().filename().string().starts_with("Activities.broken-")) continue;
        ++kept;
        EXPECT_EQ(AppPaths::readFile(entry.path()), "in the way");
    }
    EXPECT_EQ(kept, 1);
    // The move is logged once, and no "could not be" failure follows it, so the reply really was
    // written.
    EXPECT_EQ(count(log.text(), "was not a folder"), 1) << log.text();
    EXPECT_EQ(count(log.text(), "could not be"), 0) << log.text();
}

TEST_F(CachedRepliesTest, AFailedWriteIsLoggedOnceUntilAWriteSucceedsAgain) {
    kvntest::LogCapture log;
    // A name too long for the file system: every write of it fails.
    const std::string unwritable(300, 'k');
    // Counts the failure line in the captured log; each run of failed writes should add exactly
    // one.
    auto failures = [&] { return count(log.text(), "CachedReplies: a cached reply could not be written"); };

    CachedReplies::store(unwritable, "first");
    CachedReplies::waitUntilWritten();
    CachedReplies::store(unwritable, "second");
    CachedReplies::waitUntilWritten();
    // Two failures in a row produce only one log line.
    EXPECT_EQ(failures(), 1) << log.text();

    CachedReplies::store("key_activity_unlogin_my", "fine");
    CachedReplies::waitUntilWritten();
    EXPECT_EQ(AppPaths::readFile(CachedReplies::file("key_activity_unlogin_my")), "fine");
    CachedReplies::store(unwritable, "third");
    CachedReplies::waitUntilWritten();
    EXPECT_EQ(failures(), 2) << "a new run of failures is logged again\n" << log.text();
    EXPECT_EQ(log.text().find(unwritable), std::string::npos) << "a reply's name is not logged";
}

TEST_F(CachedRepliesTest, ABoundedWaitAnswersWhetherEverythingIsWritten) {
    // 1 << 20 is 1,048,576 bytes. waitUntilWritten(60.0) returns true only if everything was
    // written within that bound, and the size check then confirms the whole reply reached the
    // file.
    CachedReplies::store("key_activity_unlogin_wealth", std::string(1 << 20, 'x'));
    EXPECT_TRUE(CachedReplies::waitUntilWritten(60.0));
    EXPECT_EQ(AppPaths::readFile(CachedReplies::file("key_activity_unlogin_wealth"))->size(), 1u << 20);
}

}  // namespace
