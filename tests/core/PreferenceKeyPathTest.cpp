/*
 * Checks that PreferenceKeyPath splits keys at each bar and builds per-user keys by putting the
 * user after the first part, and that PreferencesMgr's transformToKeys and keyFormat give the same
 * results.
 */
#include "core/PreferenceKeyPath.h"

#include "core/PreferencesMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kvn::PreferenceKeyPath;
using Parts = std::vector<std::string>;

TEST(PreferenceKeyPath, SplitsAtEveryBarKeepingEmptyParts) {
    const struct {
        const char* key;
        Parts parts;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a|b", {"a", "b"}},
        {"a|b|c", {"a", "b", "c"}},
        {"a||b", {"a", "", "b"}},
        {"a|", {"a", ""}},
        {"|a", {"", "a"}},
        {"|", {"", ""}},
        {"key_activity_home|17000000001", {"key_activity_home", "17000000001"}},
    };
    // An empty key yields no parts at all, while a lone bar yields two empty parts.
    for (const auto& c : cases) {
        EXPECT_EQ(PreferenceKeyPath::parts(c.key), c.parts) << '"' << c.key << '"';
        EXPECT_EQ(kvn::PreferencesMgr::transformToKeys(c.key), c.parts) << '"' << c.key << '"';
    }
}

TEST(PreferenceKeyPath, PerUserKeysCarryTheUserAsSecondPart) {
    const struct {
        const char* key;
        const char* user;
        const char* perUser;
    } cases[] = {
        {"RechargeHistoryNumberKey", "17000000001", "RechargeHistoryNumberKey|17000000001"},
        {"a|b", "U", "a|U|b"},
        {"a|b|c", "U", "a|U|b|c"},
        {"a|", "U", "a|U|"},
        {"", "U", "|U"},
        {"k", "", "k|"},
    };
    // forUser puts the user second even when the key has more parts, so parts(...).at(1) reads it
    // back; an empty key gives "|U".
    for (const auto& c : cases) {
        EXPECT_EQ(PreferenceKeyPath::forUser(c.key, c.user), c.perUser) << c.key;
        EXPECT_EQ(kvn::PreferencesMgr::keyFormat(c.key, c.user), c.perUser) << c.key;
        EXPECT_EQ(PreferenceKeyPath::parts(PreferenceKeyPath::forUser(c.key, c.user)).at(1), c.user) << c.key;
    }
}

}  // namespace
