/*
 * Tests for the Keychain store, which keeps string values by service and account in one file in
 * the library directory. Each test starts from an empty store: the first lookup in the first test
 * finds nothing. The tests check four things. Values come back byte for byte. Removal reports
 * whether an item existed. The file is private to its owner and survives wiping the documents,
 * caches and tmp directories. An unreadable store file is copied aside under a
 * "keychain.json.broken-" name and replaced by an empty store. A final test covers persistent
 * references, which resolve to an item for as long as it exists.
 */
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Keychain.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using fnd::AppPaths;
using fnd::Keychain;

// Adds nothing to kvntest::TempHomeTest; every Keychain and AppPaths path below resolves under
// whatever home that fixture sets up.
class KeychainTest : public kvntest::TempHomeTest {};

TEST_F(KeychainTest, ItemsAreKeptByServiceAndAccount) {
    EXPECT_EQ(Keychain::get("login", "13800000000"), std::nullopt);
    EXPECT_TRUE(Keychain::set("login", "13800000000", "first"));
    EXPECT_TRUE(Keychain::set("login", "13800000000", "replaced"));
    EXPECT_TRUE(Keychain::set("login", "13900000000", "other account"));
    EXPECT_TRUE(Keychain::set("device", "13800000000", "other service"));
    // The value mixes non-ASCII text, an emoji, double quotes, a backslash and a newline, so any
    // escaping in the store file must round-trip exactly.
    EXPECT_TRUE(Keychain::set("device", "uuid", "密码 😀 \"quoted\" \\ \n"));

    EXPECT_EQ(Keychain::get("login", "13800000000"), "replaced");
    EXPECT_EQ(Keychain::get("login", "13900000000"), "other account");
    EXPECT_EQ(Keychain::get("device", "13800000000"), "other service");
    EXPECT_EQ(Keychain::get("device", "uuid"), "密码 😀 \"quoted\" \\ \n");

    EXPECT_TRUE(Keychain::remove("login", "13800000000"));
    // remove reports true only when an item was there, so a second removal of the same item fails,
    // as does one for a service never stored.
    EXPECT_FALSE(Keychain::remove("login", "13800000000"));
    EXPECT_FALSE(Keychain::remove("nobody", "none"));
    EXPECT_EQ(Keychain::get("login", "13800000000"), std::nullopt);
    // Removing one account leaves the other account under the same service in place.
    EXPECT_EQ(Keychain::get("login", "13900000000"), "other account");

    struct stat info {};
    ASSERT_EQ(::stat(Keychain::filePath().c_str(), &info), 0);
    // Masking with 07777 keeps the setuid, setgid and sticky bits as well as the permissions, so
    // this demands exactly owner read and write and nothing more.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Keychain::filePath().parent_path(), AppPaths::library());
}

TEST_F(KeychainTest, ItemsSurviveWipingDocumentsAndCaches) {
    ASSERT_TRUE(Keychain::set("login", "token", "t0k3n"));
    ASSERT_TRUE(AppPaths::writeFileAtomically(AppPaths::documents() / "user.json", "{}"));
    ASSERT_TRUE(AppPaths::writeFileAtomically(AppPaths::caches() / "img", "x"));

    EXPECT_TRUE(AppPaths::removeContents(AppPaths::documents()));
    EXPECT_TRUE(AppPaths::removeContents(AppPaths::caches()));
    EXPECT_TRUE(AppPaths::removeContents(AppPaths::tmp()));
    EXPECT_EQ(Keychain::get("login", "token"), "t0k3n");
}

TEST_F(KeychainTest, BrokenStoreIsKeptAsideAndStartsEmpty) {
    // keptAside says whether the bad file is expected to be copied aside; content is what is
    // written as the store before each case.
    const struct { const char* name; std::string content; bool keptAside; } cases[] = {
        {"not json", "{\"login\": {\"a\": ", true},
        {"not an object", "[\"login\"]", true},
        {"empty", "", true},
        // An object with entries of the wrong kind is readable: those entries just find nothing.
        {"wrong inner types", R"({"login": ["a"], "device": {"uuid": 42}})", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(AppPaths::removeContents(AppPaths::library()));
        ASSERT_TRUE(AppPaths::writeFileAtomically(Keychain::filePath(), c.content));
        EXPECT_EQ(Keychain::get("login", "a"), std::nullopt) << c.name;
        EXPECT_EQ(Keychain::get("device", "uuid"), std::nullopt) << c.name;
        // A set must succeed on top of a broken store, which then behaves as a fresh empty one.
        EXPECT_TRUE(Keychain::set("login", "a", "new")) << c.name;
        EXPECT_EQ(Keychain::get("login", "a"), "new") << c.name;

        std::optional<std::string> aside;
        // rfind with position 0 matches only at the start, so this is a prefix test; whatever
        // follows the prefix is not checked.
        for (const auto& path : AppPaths::listRecursive(AppPaths::library()))
            if (path.filename().string().rfind("keychain.json.broken-", 0) == 0) aside = AppPaths::readFile(path);
        EXPECT_EQ(aside.has_value(), c.keptAside) << c.name;
        if (aside) {
            // The aside copy holds the broken content unchanged, including the empty file.
            EXPECT_EQ(*aside, c.content) << c.name;
        }
    }
}

}  // namespace

namespace {

TEST_F(KeychainTest, PersistentReferencesResolveWhileTheItemExists) {
    // Asking for a reference to an item that does not exist yields nothing.
    EXPECT_FALSE(fnd::Keychain::persistentReference("kvn.ipsec.vpn_config", "PSK")) << "no item, no reference";
    ASSERT_TRUE(fnd::Keychain::set("kvn.ipsec.vpn_config", "PSK", "first"));
    const auto reference = fnd::Keychain::persistentReference("kvn.ipsec.vpn_config", "PSK");
    ASSERT_TRUE(reference);
    EXPECT_EQ(fnd::Keychain::valueForPersistentReference(*reference), "first");
    ASSERT_TRUE(fnd::Keychain::set("kvn.ipsec.vpn_config", "PSK", "second"));
    // The reference resolves to whatever the item holds now, not to the value stored when the
    // reference was taken.
    EXPECT_EQ(fnd::Keychain::valueForPersistentReference(*reference), "second") << "the reference names the item";
    EXPECT_TRUE(fnd::Keychain::remove("kvn.ipsec.vpn_config", "PSK"));
    // Once the item is removed, the same reference resolves to nothing.
    EXPECT_FALSE(fnd::Keychain::valueForPersistentReference(*reference));
    // Each of these is rejected: an empty string, a plain account name, the bare "keychain-ref:"
    // prefix, and the prefix followed by JSON that names no item.
    for (const std::string bad : {"", "PSK", "keychain-ref:", "keychain-ref:[1,2]", "keychain-ref:{\"a\":1}"})
        EXPECT_FALSE(fnd::Keychain::valueForPersistentReference(fnd::Bytes(bad.begin(), bad.end()))) << bad;
}

}  // namespace
