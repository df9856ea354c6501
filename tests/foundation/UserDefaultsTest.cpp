/*
 * Checks the shared preferences store against a temporary home folder. Values set through the
 * store are written to a JSON file under the preferences folder and compared after reloadFromDisk
 * by type, key order and content. The fixture binds a reference to the single standard() instance,
 * so every test drives the same object, and the TempHomeTest base supplies the folder it reads.
 * Tests that point AppPaths at another home set home() back before they end. The cases cover
 * strict and loosely converting getters, deletion, skipping unchanged writes, damaged and
 * oversized files, failed writes retried by synchronize, background writes and concurrent setters.
 */
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fnd::AppPaths;
using fnd::Json;
using fnd::UserDefaults;

// Each test starts in the temporary home of the base class, and the store follows whichever home
// AppPaths currently points at.
class UserDefaultsTest : public kvntest::TempHomeTest {
protected:
    // This is a reference to the process-wide store, not a copy, so state the store caches in
    // memory is shared by every test in the run.
    UserDefaults& defaults = UserDefaults::standard();

    // Every file in the preferences folder, by name.
    std::vector<std::string> preferenceFiles() const {
        std::vector<std::string> names;
        // Only file names are kept, so any extra file anywhere under the preferences folder, such
        // as an aside copy or a leftover temporary, shows up as an extra entry.
        for (const auto& path : AppPaths::listRecursive(AppPaths::preferences())) names.push_back(path.filename());
        return names;
    }
};

// Eight values of different JSON kinds, including nested objects, a null inside an array and
// non-ASCII text, must come back equal after a reload from the file.
TEST_F(UserDefaultsTest, ValuesSurviveARestartWithTheirTypes) {
    const Json values = {
        {"text", "1"}, {"integer", 1}, {"real", 1.5}, {"whole real", 2.0}, {"flag", true},
        {"list", Json::array({1, "two", nullptr})}, {"dict", {{"z", 1}, {"a", {{"nested", "yes"}}}}},
        {"chinese", "中文 😀"},
    };
    // Each set() writes the file at once, so the reload below reads what is on disk rather than
    // what the store holds in memory.
    for (const auto& [key, value] : values.items()) defaults.set(key, value);

    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.dictionaryRepresentation(), values);
    for (const auto& [key, value] : values.items()) {
        auto stored = defaults.object(key);
        // ASSERT ends the test on a missing key, because the checks below dereference stored.
        ASSERT_TRUE(stored) << key;
        // 1, 1.0 and "1" are not the same value (the sign of an integer may change its storage kind).
        EXPECT_EQ(stored->is_number_integer(), value.is_number_integer()) << key;
        EXPECT_EQ(stored->is_number_float(), value.is_number_float()) << key;
        EXPECT_EQ(stored->is_string(), value.is_string()) << key;
    }
    // The dict value was given "z" before "a", so finding "z" first shows the file keeps insertion
    // order instead of sorting keys.
    EXPECT_EQ(defaults.dictionary("dict")->begin().key(), "z");  // key order is kept

    // The file is named after the bundle identifier with ".json" and sits directly in the
    // preferences folder.
    EXPECT_EQ(defaults.filePath(), AppPaths::preferences() / (fnd::Bundle::bundleIdentifier() + ".json"));
    struct stat info {};
    ASSERT_EQ(::stat(defaults.filePath().c_str(), &info), 0);
    // Masking with 07777 keeps the setuid, setgid and sticky bits as well, so the file must be
    // exactly owner read and write and nothing more.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Exactly one name must be listed, so writing must leave no extra file behind.
    EXPECT_EQ(preferenceFiles(), std::vector<std::string>{defaults.filePath().filename()});  // no temporaries
    // Nothing is pending here, so synchronize() reports success.
    EXPECT_TRUE(defaults.synchronize());
}

// The typed getters do not convert between kinds: the number 1 gives no string, a dict gives no
// array, and a missing key gives nullopt as well.
TEST_F(UserDefaultsTest, TypedAccessorsOnlyAnswerForTheirKind) {
    defaults.set("text", "1");
    defaults.set("number", 1);
    defaults.set("list", Json::array({1}));
    defaults.set("dict", Json::object({{"k", 1}}));

    EXPECT_EQ(defaults.string("text"), "1");
    EXPECT_EQ(defaults.string("number"), std::nullopt);
    EXPECT_EQ(defaults.string("missing"), std::nullopt);
    EXPECT_EQ(defaults.array("list"), Json::array({1}));
    EXPECT_EQ(defaults.array("dict"), std::nullopt);
    EXPECT_EQ(defaults.dictionary("dict"), Json::object({{"k", 1}}));
    EXPECT_EQ(defaults.dictionary("list"), std::nullopt);
    EXPECT_EQ(defaults.dictionary("text"), std::nullopt);
}

// Each row gives a stored value and what integer(), doubleValue() and boolValue() must return.
// Reals truncate toward zero (-3.9 gives -3), and out-of-range values clamp to the int64 maximum.
// A string is read from its leading number after spaces, so " -7.5e1x" gives -7 as an integer but
// -75 as a double. Only "YES" and "true" make a non-numeric string true, and containers read as
// zero and false.
TEST_F(UserDefaultsTest, NumbersAndFlagsFollowThePhoneRules) {
    const struct { Json value; std::int64_t integer; double real; bool flag; } cases[] = {
        {42, 42, 42, true},
        {0, 0, 0, false},
        {-3.9, -3, -3.9, true},
        {0.25, 0, 0.25, true},
        {1e300, std::numeric_limits<std::int64_t>::max(), 1e300, true},
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::max(), 1.8446744073709552e19,
         true},
        {true, 1, 1, true},
        {false, 0, 0, false},
        {"42abc", 42, 42, true},
        {" -7.5e1x", -7, -75, true},
        {"YES", 0, 0, true},
        {"true", 0, 0, true},
        {"NO", 0, 0, false},
        {"0", 0, 0, false},
        {"00001", 1, 1, true},
        {"abc", 0, 0, false},
        {"", 0, 0, false},
        {Json::array({1}), 0, 0, false},
        {Json::object({{"a", 1}}), 0, 0, false},
    };
    // The same key is overwritten on every round, and dump() labels a failure with the value that
    // caused it.
    for (const auto& c : cases) {
        defaults.set("key", c.value);
        EXPECT_EQ(defaults.integer("key"), c.integer) << c.value.dump();
        EXPECT_DOUBLE_EQ(defaults.doubleValue("key"), c.real) << c.value.dump();
        EXPECT_EQ(defaults.boolValue("key"), c.flag) << c.value.dump();
    }
    // Missing keys answer zero and false rather than failing.
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_EQ(defaults.doubleValue("missing"), 0);
    EXPECT_FALSE(defaults.boolValue("missing"));
}

// Setting null deletes the key just as remove() does, and removing a key that was never stored is
// silently accepted.
TEST_F(UserDefaultsTest, NullOrRemoveDeletesTheKeyOnDisk) {
    defaults.set("a", "kept");
    defaults.set("b", 1);
    defaults.set("c", 2);
    defaults.set("b", nullptr);
    defaults.remove("c");
    defaults.remove("never there");

    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.dictionaryRepresentation(), Json::object({{"a", "kept"}}));
}

TEST_F(UserDefaultsTest, StoringTheStoredValueAgainWritesNothingButAnyChangeDoes) {
    const Json reply = {{"CODE", "0000"}, {"list", Json::array({1, "two", {{"k", 1}}})}};
    // A marker put in the file behind the store's back shows whether it was written.
    const auto markFile = [&] { ASSERT_TRUE(AppPaths::writeFileAtomically(defaults.filePath(), "{\"marker\":1}")); };
    const auto fileText = [&] { return AppPaths::readFile(defaults.filePath()).value_or(""); };

    // The first set() writes the file. markFile then replaces the file's text without the store
    // knowing, so an unchanged file after the second set() proves nothing was written.
    defaults.set("cache", reply);
    markFile();
    defaults.set("cache", reply);
    EXPECT_EQ(fileText(), "{\"marker\":1}") << "the same value again is not written";

    // Equal as JSON but stored apart (1.0 is not 1), a new key order, a changed value.
    const Json changed[] = {
        {{"CODE", "0000"}, {"list", Json::array({1.0, "two", {{"k", 1}}})}},
        {{"list", Json::array({1, "two", {{"k", 1}}})}, {"CODE", "0000"}},
        {{"CODE", "0000"}, {"list", Json::array({1, "two", {{"k", 2}}})}},
    };
    // Every changed value must overwrite the marker. dump() compares the text itself, so 1.0
    // against 1 and a changed key order both count as differences after the reload.
    for (const Json& value : changed) {
        markFile();
        defaults.set("cache", value);
        EXPECT_NE(fileText(), "{\"marker\":1}") << value.dump();
        defaults.reloadFromDisk();
        EXPECT_EQ(defaults.object("cache")->dump(), value.dump());
    }
}

// The damaged contents are a truncated object, a top-level array, a top-level string, an empty
// file, and a ten-byte buffer whose explicit length keeps the bytes after its embedded NUL.
TEST_F(UserDefaultsTest, BrokenFileReadsAsEmptyAndIsKeptAside) {
    const std::string broken[] = {
        "{\"unterminated\": ", "[1, 2]", "\"just text\"", "", std::string("\xff\xfe\0garbage", 10),
    };
    for (const std::string& content : broken) {
        // Aside copies made by earlier rounds are cleared, so the count of two below holds for
        // every round.
        AppPaths::removeContents(AppPaths::preferences());
        ASSERT_TRUE(AppPaths::writeFileAtomically(defaults.filePath(), content));
        defaults.reloadFromDisk();
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());

        // The first write after a damaged read creates a new file and leaves the damaged one
        // beside it.
        defaults.set("fresh", 1);
        const auto files = AppPaths::listRecursive(AppPaths::preferences());
        // Two files are expected: the new store file and the aside copy.
        ASSERT_EQ(files.size(), 2u);
        const fs::path& aside = files[0] == defaults.filePath() ? files[1] : files[0];
        // rfind with position 0 is a starts-with test, so the aside name must begin with the store
        // file name followed by ".broken-".
        EXPECT_EQ(aside.filename().string().rfind(defaults.filePath().filename().string() + ".broken-", 0), 0u)
            << aside;
        // The aside copy keeps the damaged bytes unchanged, embedded NUL included.
        EXPECT_EQ(AppPaths::readFile(aside), content);

        defaults.reloadFromDisk();
        EXPECT_EQ(defaults.dictionaryRepresentation(), Json::object({{"fresh", 1}}));
    }
}

TEST_F(UserDefaultsTest, ALargeValidFileIsReadAndOnlyAHostileSizeIsKeptAside) {
    kvntest::LogCapture log;
    // Larger than any the app writes now, as large as older versions wrote with layouts in it.
    const std::string large = R"({"cache":")" + std::string(5u << 20, 'x') + R"(","flag":true})";
    ASSERT_TRUE(AppPaths::writeFileAtomically(defaults.filePath(), large));
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.string("cache").value_or("").size(), 5u << 20);
    EXPECT_TRUE(defaults.boolValue("flag"));
    EXPECT_FALSE(defaults.startedFromDamagedFile());
    // A valid large file is read in place, and no aside copy is made.
    EXPECT_EQ(AppPaths::listRecursive(AppPaths::preferences()), std::vector<fs::path>{defaults.filePath()});

    // Far over anything the app writes: not read, kept aside whole.
    const std::uintmax_t hostile = AppPaths::kMaxFileBytes + 1;
    // resize_file extends the file with zero bytes, and the store must refuse it from its size
    // alone.
    fs::resize_file(defaults.filePath(), hostile);
    defaults.reloadFromDisk();
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_TRUE(defaults.startedFromDamagedFile());
    // The log line must give both the actual size and the limit in bytes.
    EXPECT_NE(log.text().find(std::to_string(hostile) + " bytes (over the limit of " +
                              std::to_string(AppPaths::kMaxFileBytes) + ")"),
              std::string::npos)
        << log.text();
    const auto files = AppPaths::listRecursive(AppPaths::preferences());
    // The oversized file is moved whole rather than copied, so only the aside file remains, with
    // the same size.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0], defaults.filePath());
    EXPECT_EQ(fs::file_size(files[0]), hostile);
}

// Each home has its own file. After a switch the store reads the new home's file on first use, and
// switching back brings back "first".
TEST_F(UserDefaultsTest, ANewHomeIsReadOnFirstUse) {
    defaults.set("where", "first");
    AppPaths::setHome(home() / "second");
    EXPECT_EQ(defaults.object("where"), std::nullopt);
    defaults.set("where", "second");
    AppPaths::setHome(home());
    EXPECT_EQ(defaults.string("where"), "first");
}

// Replacing the preferences folder with a plain file makes every write fail.
TEST_F(UserDefaultsTest, FailedWriteKeepsTheChangeUntilSynchronizeSucceeds) {
    defaults.set("before", 1);
    const fs::path preferences = AppPaths::preferences();
    ASSERT_TRUE(AppPaths::removeItem(preferences));
    ASSERT_TRUE(AppPaths::writeFileAtomically(preferences, "a file where the folder was"));

    defaults.set("after", 2);
    // The change is still visible in memory although the write failed.
    EXPECT_EQ(defaults.integer("after"), 2);
    EXPECT_FALSE(defaults.synchronize());

    ASSERT_TRUE(AppPaths::removeItem(preferences));
    // With the path free again, synchronize() writes the pending change. The reload then shows
    // both keys, so the folder is created again on write.
    EXPECT_TRUE(defaults.synchronize());
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.dictionaryRepresentation(), Json::object({{"before", 1}, {"after", 2}}));
}

// A value stored in the background reads back at once; the file holds it after
// synchronize(), changes in their order with plain set() calls between them, and before
// another home is read, the file of the home the change was made in.
TEST_F(UserDefaultsTest, BackgroundWritesReachTheFileInOrder) {
    // Reads the file directly, bypassing the store's memory. A missing file reads as an empty
    // object.
    const auto onDisk = [&] {
        return fnd::parseJson(AppPaths::readFile(defaults.filePath()).value_or("{}")).value_or(Json());
    };
    defaults.setInBackground("cache", "one");
    // A background value can be read at once, before any file write.
    EXPECT_EQ(defaults.string("cache"), "one");
    defaults.set("plain", 1);
    defaults.setInBackground("cache", "two");
    defaults.setInBackground("other", Json::array({1, 2}));
    EXPECT_TRUE(defaults.synchronize());
    // "cache" holds the last background value, and the plain set() made between the background
    // calls survives.
    const Json expected = {{"cache", "two"}, {"plain", 1}, {"other", Json::array({1, 2})}};
    EXPECT_EQ(onDisk(), expected);
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.dictionaryRepresentation(), expected);

    defaults.setInBackground("cache", "three");
    // A pending background write is not lost to a reload; the reload keeps the value that was set
    // last.
    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.string("cache"), "three");

    defaults.setInBackground("cache", "four");
    // The write pending for the first home must reach that home's file before the second home is
    // read.
    AppPaths::setHome(home() / "second");
    EXPECT_EQ(defaults.object("cache"), std::nullopt);
    AppPaths::setHome(home());
    EXPECT_EQ(defaults.string("cache"), "four");
    EXPECT_EQ(onDisk()["cache"], "four");

    defaults.setInBackground("cache", nullptr);
    EXPECT_EQ(onDisk().contains("cache"), false);
}

// Four threads write ten distinct keys each, named as thread-key such as "2-7". After the reload
// all 40 must be present, so no write may replace the file with a copy missing another thread's
// keys.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4, kKeys = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = std::to_string(t) + "-" + std::to_string(k);
                defaults.set(key, k);
                EXPECT_EQ(defaults.integer(key), k);
            }
        });
    }
    // All threads are joined before the reload, so every set() has returned.
    for (auto& thread : threads) thread.join();

    defaults.reloadFromDisk();
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), std::size_t(kThreads * kKeys));
}

}  // namespace
