/*
 * Keeps the app's preferences. A generic store reads and writes values at "|"-separated key paths
 * inside the user defaults. On top of it sit per-user entries keyed by the current login number, a
 * sub-number token file, layout replies cached in files, and a few device facts. Per-user
 * operations do nothing, or return a default, when no one is logged in. A nested value is written
 * by copying each dictionary level out of the defaults, setting the leaf and storing the top entry
 * again. Layout-reply calls first move any replies still held in the defaults into their files.
 */
#include "core/PreferencesMgr.h"

#include "core/AlertHook.h"
#include "core/AppMethod.h"
#include "core/CachedReplies.h"
#include "core/PreferenceKeyPath.h"
#include "core/UserLoginDataManager.h"
#include "platform/crypto/Hex.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/text.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <utility>

namespace kvn {

using fnd::Json;

namespace {

constexpr const char* kRechargeHistoryKey = "RechargeHistoryNumberKey";
constexpr const char* kHasNewVersionKey = "key_has_new_version";
constexpr const char* kSuperchargeActivityKey = "supercharge_activity";
constexpr const char* kSuperCharageInfoKey = "superCharageInfo";
constexpr const char* kOrderInfoCountKey = "orderInfoCount";
constexpr const char* kOrderInfoIsReadKey = "orderInfoIsRead";
constexpr const char* kXiaoHaoFlagKey = "key_xiao_hao_flag";
constexpr const char* kXiaoHaoRecordKey = "key_xiao_hao_record";
// The sub-number gateway token lives in a property-list file of its own.
constexpr const char* kXiaoHaoTokenFile = "xiaohao.plist";
constexpr const char* kXiaoHaoTokenKey = "token";
constexpr const char* kXiaoHaoTokenNumberKey = "mdn";  // the login number the token was issued for
constexpr const char* kActivityKeyPrefix = "key_activity_";
// This prefix starts with kActivityKeyPrefix, so a test against that shorter prefix also admits
// logged-out keys. moveActivitiesToFiles therefore tests this longer prefix first to tell the two
// apart.
constexpr const char* kUnloginActivityKeyPrefix = "key_activity_unlogin_";
constexpr const char* kCaptitalKey = "key_caifu_captital";
constexpr const char* kCreditKey = "key_caifu_credit";
constexpr const char* kMoneyStatusKey = "key_money_status";
constexpr const char* kGuideOperationKey = "key_guide_operation_status";
// The guide counts as shown only while the stored text equals this version, so a different value
// here makes the guide show again.
constexpr const char* kGuideOperationVersion = "2.6.0";

// Settings.
constexpr const char* kDeviceIdServiceSetting = "DeviceIdKeychainService";
constexpr const char* kPayOrderSaltSetting = "PayOrderSalt";
constexpr const char* kDeviceIdAccount = "uuid";

// The login number when the user counts as logged in for the per-user stores.
std::optional<std::string> currentUser() {
    // An empty login number counts as logged out, so no per-user entry is ever keyed by an empty
    // id.
    auto number = UserLoginDataManager::getLoginNum();
    if (!number || number->empty()) return std::nullopt;
    return number;
}

// The token file sits in the documents folder, apart from the user defaults.
std::filesystem::path xiaoHaoTokenFile() { return fnd::AppPaths::documents() / kXiaoHaoTokenFile; }

std::optional<std::string> textOf(const std::optional<Json>& value) {
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

std::optional<Json> dictionaryOf(std::optional<Json> value) {
    if (value && value->is_object()) return value;
    return std::nullopt;
}

// A boolean as the phone reads one from a stored value.
std::optional<bool> boolOf(const std::optional<Json>& value) {
    return value ? fnd::boolOf(*value) : std::nullopt;
}

std::string activityKey(std::string_view page, bool loggedIn) {
    return std::string(loggedIn ? kActivityKeyPrefix : kUnloginActivityKeyPrefix).append(page);
}

// The cache key of a page's layout reply: the key path the defaults kept it under (the
// user's, or the logged-out one).
std::string activityCacheKey(std::string_view page) {
    // Logged in, the key is "key_activity_<page>|<user>". Logged out, it is
    // "key_activity_unlogin_<page>", a plain key with no user part.
    if (auto user = currentUser()) return PreferencesMgr::keyFormat(activityKey(page, true), *user);
    return activityKey(page, false);
}

// Layout replies that earlier versions kept in the user defaults move to their files,
// once per home: each file is written before its entry leaves the defaults, and an entry
// whose files could not all be written stays where it is.
void moveActivitiesToFiles() {
    // Holds the home generation last handled, and starting at UINT64_MAX makes the first call run.
    // exchange stores and compares in one step, so callers for the same home start the move at
    // most once between them.
    static std::atomic<std::uint64_t> movedFor{UINT64_MAX};
    const std::uint64_t home = fnd::AppPaths::homeGeneration();
    if (movedFor.exchange(home) == home) return;
    auto& defaults = fnd::UserDefaults::standard();
    const Json all = defaults.dictionaryRepresentation();
    for (const auto& [key, value] : all.items()) {
        if (!key.starts_with(kActivityKeyPrefix)) continue;
        bool moved = true;
        // A logged-out entry holds the reply text itself.
        if (key.starts_with(kUnloginActivityKeyPrefix)) {
            if (!value.is_string()) continue;
            moved = fnd::AppPaths::writeFileAtomically(CachedReplies::file(key), value.get<std::string>());
        } else {
            // A per-user entry is a dictionary from user to reply. Each reply goes to the file of
            // "<key>|<user>", the same key activityCacheKey builds for that user.
            if (!value.is_object()) continue;
            // moved comes last in the &&, so every user's write is attempted even after one fails.
            // Non-text replies are skipped and do not block the removal.
            for (const auto& [user, reply] : value.items())
                if (reply.is_string())
                    moved = fnd::AppPaths::writeFileAtomically(
                                CachedReplies::file(PreferencesMgr::keyFormat(key, user)), reply.get<std::string>()) &&
                            moved;
        }
        // Entries whose value had the wrong type were skipped by the continue statements above, so
        // they stay in the defaults.
        if (moved) defaults.remove(key);
    }
}

void saveFigure(const char* key, double value) {
    // Logged out, nothing is saved.
    if (auto user = currentUser()) PreferencesMgr::saveObject(Json(value), key, *user);
}

double getFigure(const char* key) {
    auto user = currentUser();
    // -1 stands for no figure: logged out, nothing stored, or a stored value that is not a number.
    if (!user) return -1;
    auto value = PreferencesMgr::getObject(key, *user);
    if (value && value->is_number()) return value->get<double>();
    return -1;
}

std::string superCharageInfoKey() {
    // The user id is appended directly with no "|", so each user gets a separate top-level
    // defaults entry rather than a user part in a key path.
    return fnd::format("%@%@", kSuperCharageInfoKey, UserLoginDataManager::getUserId());
}

// The contact list stored for `user`: none when nothing is stored, or a value that is
// not a list (kept as it is; the list operations then refuse to touch it).
struct ContactList {
    // False when a value is stored but is not a list. list is then empty, so readers see no
    // contacts and writers refuse to save.
    bool usable = true;
    std::optional<Json> list;
};

// Reads the per-user key "key_xiao_hao_record|<user>".
ContactList contactList(const std::string& user) {
    auto stored = PreferencesMgr::getObject(kXiaoHaoRecordKey, user);
    if (stored && !stored->is_array()) return {false, std::nullopt};
    return {true, std::move(stored)};
}

bool listHolds(const Json& list, const std::string& recordId) {
    // Only text entries can match; other entries are skipped.
    for (const auto& entry : list)
        if (entry.is_string() && entry.get_ref<const std::string&>() == recordId) return true;
    return false;
}

// Hardware identifiers and their marketing names.
constexpr std::array<std::pair<const char*, const char*>, 52> kDeviceModels{{
    {"iPhone1,1", "iPhone 2G (A1203)"},
    {"iPhone1,2", "iPhone 3G (A1241/A1324)"},
    {"iPhone2,1", "iPhone 3GS (A1303/A1325)"},
    {"iPhone3,1", "iPhone 4 (A1332)"},
    {"iPhone3,2", "iPhone 4 (A1332)"},
    {"iPhone3,3", "iPhone 4 (A1349)"},
    {"iPhone4,1", "iPhone 4S (A1387/A1431)"},
    {"iPhone5,1", "iPhone 5 (A1428)"},
    {"iPhone5,2", "iPhone 5 (A1429/A1442)"},
    {"iPhone5,3", "iPhone 5c (A1456/A1532)"},
    {"iPhone5,4", "iPhone 5c (A1507/A1516/A1526/A1529)"},
    {"iPhone6,1", "iPhone 5s (A1453/A1533)"},
    {"iPhone6,2", "iPhone 5s (A1457/A1518/A1528/A1530)"},
    {"iPhone7,2", "iPhone 6 (A1549/A1586)"},
    {"iPhone7,1", "iPhone 6 Plus (A1522/A1524)"},
    {"iPhone8,1", "iPhone 6s (A1633/A1688/A1691/A1700)"},
    {"iPhone8,2", "iPhone 6s Plus (A1634/A1687/A1690/A1699)"},
    {"iPod1,1", "iPod Touch (A1213)"},
    {"iPod2,1", "iPod Touch 2G (A1288)"},
    {"iPod3,1", "iPod Touch 3G (A1318)"},
    {"iPod4,1", "iPod Touch 4G (A1367)"},
    {"iPod5,1", "iPod Touch 5G (A1421/A1509)"},
    {"iPod7,1", "iPod Touch 6G (A1574)"},
    {"iPad1,1", "iPad (A1219/A1337)"},
    {"iPad2,1", "iPad 2 (A1395)"},
    {"iPad2,2", "iPad 2 (A1396)"},
    {"iPad2,3", "iPad 2 (A1397)"},
    {"iPad2,4", "iPad 2 (A1395+New Chip)"},
    {"iPad3,1", "iPad 3 (A1416)"},
    {"iPad3,2", "iPad 3 (A1403)"},
    {"iPad3,3", "iPad 3 (A1430)"},
    {"iPad3,4", "iPad 4 (A1458)"},
    {"iPad3,5", "iPad 4 (A1459)"},
    {"iPad3,6", "iPad 4 (A1460)"},
    {"iPad4,1", "iPad Air (A1474)"},
    {"iPad4,2", "iPad Air (A1475)"},
    {"iPad4,3", "iPad Air (A1476)"},
    {"iPad5,3", "iPad Air 2 (A1566)"},
    {"iPad5,4", "iPad Air 2 (A1567)"},
    {"iPad2,5", "iPad mini 1G (A1432)"},
    {"iPad2,6", "iPad mini 1G (A1454)"},
    {"iPad2,7", "iPad mini 1G (A1455)"},
    {"iPad4,4", "iPad mini 2 (A1489)"},
    {"iPad4,5", "iPad mini 2 (A1490)"},
    {"iPad4,6", "iPad mini 2 (A1491)"},
    {"iPad4,7", "iPad mini 3 (A1599)"},
    {"iPad4,8", "iPad mini 3 (A1600)"},
    {"iPad4,9", "iPad mini 3 (A1601)"},
    {"iPad5,1", "iPad mini 4 (A1538)"},
    {"iPad5,2", "iPad mini 4 (A1550)"},
    {"i386", "iPhone Simulator"},
    {"x86_64", "iPhone Simulator"},
}};

// A random (version 4) UUID as 32 lower-case hexadecimal digits.
std::string newDeviceId() {
    std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    // Four 32-bit words from the random device fill the 16 bytes, lowest byte of each word first.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = source();
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // Sets the version: the high four bits of byte 6 become 0100.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the variant: the top two bits of byte 8 become 10. The 16 bytes then give 32 hex
    // digits.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return crypto::toHex(bytes);
}

}  // namespace

// ---- Generic store ---------------------------------------------------------------------

std::vector<std::string> PreferencesMgr::transformToKeys(std::string_view keyPath) {
    // Empty parts are kept, so "a||b" addresses a key named by the empty text at the middle level.
    return PreferenceKeyPath::parts(keyPath);
}

bool PreferencesMgr::saveObject(const std::optional<Json>& value, std::string_view keyPath) {
    auto keys = transformToKeys(keyPath);
    auto& defaults = fnd::UserDefaults::standard();
    // An empty path writes nothing and only flushes the defaults, which counts as success.
    if (keys.empty()) {
        defaults.synchronize();
        return true;
    }
    const bool missing = !value || value->is_null();
    auto store = [&defaults](const std::string& key, const Json& stored) { defaults.set(key, stored); };
    // A single key is a top-level entry. A missing or null value leaves the stored one untouched
    // and reports failure rather than removing it.
    if (keys.size() == 1) {
        if (missing) return false;
        store(keys.front(), *value);
        return true;
    }

    // levels[i] is the dictionary that holds keys[i + 1].
    std::vector<Json> levels;
    levels.reserve(keys.size() - 1);
    auto top = defaults.object(keys.front());
    // A top entry that is not a dictionary cannot hold keys, so the save fails with nothing
    // written; the check at 506 does the same for middle levels. Missing levels start as empty
    // dictionaries.
    if (top && !top->is_object()) return false;
    levels.push_back(top ? std::move(*top) : Json::object());
    for (std::size_t i = 1; i + 1 < keys.size(); ++i) {
        const Json& parent = levels.back();
        auto it = parent.find(keys[i]);
        Json next = Json::object();
        if (it != parent.end()) {
            if (!it->is_object()) return false;
            next = *it;
        }
        levels.push_back(std::move(next));
    }
    // A missing value never removes a nested key; deleteObject does that.
    if (missing) return false;

    Json child = *value;
    // For "a|b|c", levels holds the dictionaries a and a.b. At i=2 a.b["c"] gets the value, at i=1
    // a["b"] gets that dictionary, and a is stored under "a". i is unsigned, so the loop ends when
    // --i reaches 0 and i>=1 fails.
    for (std::size_t i = keys.size() - 1; i >= 1; --i) {
        Json& level = levels[i - 1];
        level[keys[i]] = std::move(child);
        child = std::move(level);
    }
    store(keys.front(), child);
    return true;
}

std::optional<Json> PreferencesMgr::getObject(std::string_view keyPath) {
    auto keys = transformToKeys(keyPath);
    if (keys.empty()) return std::nullopt;
    // Each further key needs the level before it to be a dictionary that holds that key; anything
    // else gives none. A missing top entry also gives none.
    auto current = fnd::UserDefaults::standard().object(keys.front());
    for (std::size_t i = 1; current && i < keys.size(); ++i) {
        if (!current->is_object()) return std::nullopt;
        auto it = current->find(keys[i]);
        if (it == current->end()) return std::nullopt;
        // *it lives inside current, so it is moved into a temporary first and current is never
        // assigned from a part of itself.
        Json next = std::move(*it);
        current = std::move(next);
    }
    return current;
}

void PreferencesMgr::deleteObject(std::string_view keyPath) {
    // The last "|" splits the path into parent and leaf. A path with no "|", or whose only "|" is
    // at position 0, is removed as a top-level entry.
    std::size_t bar = keyPath.rfind(PreferenceKeyPath::kSeparator);
    if (bar != std::string_view::npos && bar > 0) {
        std::string_view parentPath = keyPath.substr(0, bar);
        std::string leaf(keyPath.substr(bar + 1));
        Json parent = Json::object();
        // A parent that exists but is not a dictionary is left as it is. A missing parent becomes
        // an empty dictionary saved at its path, so deleting under it creates the levels above the
        // leaf.
        if (auto existing = getObject(parentPath)) {
            if (!existing->is_object()) return;
            parent = std::move(*existing);
        }
        parent.erase(leaf);
        // Removing the last key leaves an empty dictionary in place rather than removing the
        // parent.
        saveObject(parent, parentPath);
        return;
    }
    fnd::UserDefaults::standard().remove(std::string(keyPath));
}

std::string PreferencesMgr::keyFormat(std::string_view key, std::string_view userId) {
    return PreferenceKeyPath::forUser(key, userId);
}

bool PreferencesMgr::saveObject(const std::optional<Json>& value, std::string_view key, std::string_view userId) {
    // Rejected before the key is built, so a missing value never reaches the generic save.
    if (!value || value->is_null()) return false;
    return saveObject(value, keyFormat(key, userId));
}

std::optional<Json> PreferencesMgr::getObject(std::string_view key, std::string_view userId) {
    return getObject(keyFormat(key, userId));
}

void PreferencesMgr::deleteObject(std::string_view key, std::string_view userId) {
    deleteObject(keyFormat(key, userId));
}

// ---- Top-up history ----------------------------------------------------------------------

std::optional<std::string> PreferencesMgr::getRechargeHistoryNumbers() {
    auto user = currentUser();
    if (!user) return std::nullopt;
    // Only a text value counts; any other stored value reads as none.
    return textOf(getObject(kRechargeHistoryKey, *user));
}

void PreferencesMgr::setRechargeHistoryNumber(const std::optional<std::string>& numbers) {
    auto user = currentUser();
    if (!user) return;
    // An empty or missing text removes the user's entry instead of storing empty text.
    if (!numbers || numbers->empty()) {
        deleteObject(kRechargeHistoryKey, *user);
        return;
    }
    // Stored as text under "RechargeHistoryNumberKey|<user>".
    saveObject(Json(*numbers), kRechargeHistoryKey, *user);
}

void PreferencesMgr::clearRechargeHistoryNumbers() {
    if (auto user = currentUser()) deleteObject(kRechargeHistoryKey, *user);
}

// ---- Version check, top-up programme -----------------------------------------------------

void PreferencesMgr::setHasNewVersion(const std::optional<std::string>& hasNew) {
    // A missing value leaves the stored one unchanged.
    if (hasNew) saveObject(Json(*hasNew), kHasNewVersionKey);
}

void PreferencesMgr::setSuperchargeActivity(const std::optional<Json>& item) {
    // A missing or null item is not stored and leaves the earlier one in place.
    saveObject(item, kSuperchargeActivityKey);
}

std::optional<Json> PreferencesMgr::getSuperchargeActivity() {
    // A stored value that is not a dictionary reads as none.
    return dictionaryOf(getObject(kSuperchargeActivityKey));
}

// Uses the key of the current user id whatever the login state, and shares the not-a-dictionary
// rule of the getter.
void PreferencesMgr::setSuperCharageInfo(const std::optional<Json>& info) { saveObject(info, superCharageInfoKey()); }

std::optional<Json> PreferencesMgr::getSuperCharageInfo() { return dictionaryOf(getObject(superCharageInfoKey())); }

void PreferencesMgr::setTSVOrderInfoCount(std::int64_t count) {
    // Stored as decimal text; the getter also accepts a stored integer.
    saveObject(Json(fnd::format("%ld", count)), kOrderInfoCountKey);
}

std::int64_t PreferencesMgr::getTSVOrderInfoCount() {
    auto value = getObject(kOrderInfoCountKey);
    if (!value) return 0;
    // Text is converted with fnd::integerValue, and any type other than text or an integer gives
    // 0.
    if (value->is_string()) return fnd::integerValue(value->get<std::string>());
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return 0;
}

void PreferencesMgr::setTSVIsRead(const std::optional<std::string>& isRead) {
    if (isRead) saveObject(Json(*isRead), kOrderInfoIsReadKey);
}

// False when nothing is stored or the stored value does not read as a boolean.
bool PreferencesMgr::getTSVIsRead() { return boolOf(getObject(kOrderInfoIsReadKey)).value_or(false); }

// ---- Sub-number ----------------------------------------------------------------------------

void PreferencesMgr::setXiaoHaoFlag(const std::optional<std::string>& flag) {
    // A missing flag is stored as "0". Logged out, nothing is stored.
    if (auto user = currentUser()) saveObject(Json(flag.value_or("0")), kXiaoHaoFlagKey, *user);
}

std::optional<std::string> PreferencesMgr::getXiaoHaoFlag() {
    auto user = currentUser();
    // Logged out reads as "0". Logged in with nothing stored, or with a non-text value, reads as
    // none.
    if (!user) return std::string("0");
    return textOf(getObject(kXiaoHaoFlagKey, *user));
}

std::vector<std::shared_ptr<SXPersonInfoEntity>> PreferencesMgr::selectXHContacts() {
    std::vector<std::shared_ptr<SXPersonInfoEntity>> contacts;
    auto user = currentUser();
    if (!user) return contacts;
    auto stored = contactList(*user);
    // No list, or a stored value that is not a list, gives no contacts. Non-text entries are
    // skipped.
    if (!stored.list) return contacts;
    for (const auto& entry : *stored.list) {
        if (!entry.is_string()) continue;
        auto contact = std::make_shared<SXPersonInfoEntity>();
        contact->recordID = entry.get<std::string>();
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

bool PreferencesMgr::insertXHContact(const std::optional<std::string>& recordId) {
    auto user = currentUser();
    if (!user) return false;
    auto stored = contactList(*user);
    if (!stored.usable) return false;
    // A missing id, or one already listed, rewrites the list as stored and still reports success.
    // With nothing stored, the user-key save refuses the missing value, so nothing is written.
    if (!recordId || (stored.list && listHolds(*stored.list, *recordId))) {
        saveObject(stored.list, kXiaoHaoRecordKey, *user);
        return true;
    }
    // The new id goes first: ["b","c"] plus "a" gives ["a","b","c"].
    Json list = Json::array({*recordId});
    if (stored.list)
        for (auto& entry : *stored.list) list.push_back(std::move(entry));
    saveObject(list, kXiaoHaoRecordKey, *user);
    return true;
}

bool PreferencesMgr::deleteXHContact(const std::optional<std::string>& recordId) {
    auto user = currentUser();
    if (!user) return false;
    auto stored = contactList(*user);
    if (!stored.usable) return false;
    // With nothing stored, an empty list is saved, so the user's entry exists afterwards even when
    // nothing was removed.
    Json list = stored.list ? std::move(*stored.list) : Json::array();
    if (recordId) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->is_string() && it->get_ref<const std::string&>() == *recordId) {
                list.erase(it);
                // Only the first matching entry goes; any later duplicates stay.
                break;
            }
        }
    }
    saveObject(list, kXiaoHaoRecordKey, *user);
    return true;
}

bool PreferencesMgr::isXHContact(const std::optional<std::string>& recordId) {
    auto user = currentUser();
    // Logged out or a missing id gives false without reading the store.
    if (!user || !recordId) return false;
    auto stored = contactList(*user);
    return stored.list && listHolds(*stored.list, *recordId);
}

std::optional<std::string> PreferencesMgr::getXiaoHaoToken() {
    const auto user = currentUser();
    if (!user) return std::nullopt;
    const auto plist = fnd::PropertyList::read(xiaoHaoTokenFile());
    if (!plist || !plist->is_object()) return std::nullopt;
    const auto owner = plist->find(kXiaoHaoTokenNumberKey);
    // The token counts only for the login number it was saved with. Another user, or a file
    // without "mdn", reads as none.
    if (owner == plist->end() || !owner->is_string() || owner->get_ref<const std::string&>() != *user)
        return std::nullopt;
    const auto token = plist->find(kXiaoHaoTokenKey);
    if (token == plist->end() || !token->is_string()) return std::nullopt;
    return token->get<std::string>();
}

bool PreferencesMgr::saveXiaoHaoToken(const std::string& token, const std::optional<std::string>& mdn) {
    Json plist{{kXiaoHaoTokenKey, token}};
    // Without mdn the file has no owner number, so getXiaoHaoToken never returns this token. The
    // result is whatever the write reports.
    if (mdn) plist[kXiaoHaoTokenNumberKey] = *mdn;
    return fnd::PropertyList::write(xiaoHaoTokenFile(), plist);
}

// ---- Activity-layout replies -------------------------------------------------------------

void PreferencesMgr::saveActivities(const std::optional<std::string>& reply, const std::optional<std::string>& page) {
    // A missing or empty page or reply writes nothing.
    if (!page || page->empty() || !reply || reply->empty()) return;
    // Runs before the store, so a later move cannot overwrite this newer reply with one left in
    // the defaults.
    moveActivitiesToFiles();
    const std::string key = activityCacheKey(*page);
    // A page read back from its cache comes here again unchanged: nothing to write.
    if (CachedReplies::load(key) == reply) return;
    CachedReplies::store(key, *reply);
}

std::optional<std::string> PreferencesMgr::getActivities(std::string_view page) {
    moveActivitiesToFiles();
    // Reads the current user's file for the page, or the logged-out file when no one is logged in.
    return CachedReplies::load(activityCacheKey(page));
}

void PreferencesMgr::deleteActivities(const std::optional<std::string>& page) {
    if (!page) {
        // No page clears these five pages, for the current user only, or the logged-out files when
        // logged out. Other pages stay.
        for (const char* name : {"home", "wealth", "mywealth", "my", "superrecharge"}) deleteActivities(name);
        return;
    }
    moveActivitiesToFiles();
    CachedReplies::remove(activityCacheKey(*page));
}

// ---- Wealth figures ------------------------------------------------------------------------

void PreferencesMgr::saveCaptital(double captital) { saveFigure(kCaptitalKey, captital); }
double PreferencesMgr::getCaptital() { return getFigure(kCaptitalKey); }
void PreferencesMgr::saveCredit(double credit) { saveFigure(kCreditKey, credit); }
double PreferencesMgr::getCredit() { return getFigure(kCreditKey); }

void PreferencesMgr::saveMoneyStatus(bool shown) {
    if (auto user = currentUser()) saveObject(Json(shown), kMoneyStatusKey, *user);
}

bool PreferencesMgr::getMoneyStatus() {
    auto user = currentUser();
    // Defaults to true when logged out, unset, or not readable as a boolean.
    if (!user) return true;
    return boolOf(getObject(kMoneyStatusKey, *user)).value_or(true);
}

// Uses the bare key with no user part, so it removes the whole entry, every user's value at once.
void PreferencesMgr::deleteMoneyStatus() { deleteObject(kMoneyStatusKey); }

// ---- Guide overlay -------------------------------------------------------------------------

void PreferencesMgr::setGuideOperationStatus(bool /*shown*/) {
    // Marks the guide as shown by storing the version text.
    saveObject(Json(kGuideOperationVersion), kGuideOperationKey);
}

bool PreferencesMgr::getGuideOperationStatus() {
    // Unset or non-text gives false.
    return textOf(getObject(kGuideOperationKey)) == std::optional<std::string>(kGuideOperationVersion);
}

// ---- Device facts and transforms -----------------------------------------------------------

std::string PreferencesMgr::getCurrentDeviceModel() {
    // Linear search of the table. An identifier that is not listed is returned as it is.
    std::string identifier = device::DeviceInfo::current()->hardwareIdentifier();
    for (const auto& [model, name] : kDeviceModels)
        if (identifier == model) return name;
    return identifier;
}

std::string PreferencesMgr::networktype() {
    // The network type is read by its numeric value, and values outside 0-5 give empty text.
    switch (static_cast<int>(device::DeviceInfo::current()->networkType())) {
        case 0: return "无服务";
        case 1: return "2G";
        case 2: return "3G";
        case 3: return "4G";
        case 4: return "LTE";
        case 5: return "Wifi";
        default: return "";
    }
}

std::optional<std::string> PreferencesMgr::getCarrierName() { return device::DeviceInfo::current()->carrierName(); }

std::string PreferencesMgr::getDeviceId() {
    const std::string service = fnd::Settings::shared().string(kDeviceIdServiceSetting);
    // A stored non-empty id is reused, so the id stays the same as long as the keychain keeps it.
    if (auto stored = fnd::Keychain::get(service, kDeviceIdAccount); stored && !stored->empty()) return *stored;
    // Otherwise a new id is made and stored before it is returned.
    std::string id = newDeviceId();
    fnd::Keychain::set(service, kDeviceIdAccount, id);
    return id;
}

std::string PreferencesMgr::transform(std::string_view text) {
    static std::mutex mutex;
    // Built on first use and shared by all calls. tried makes creation happen once, so a failed
    // creation is not retried.
    static std::unique_ptr<icu::Transliterator> transliterator;
    static bool tried = false;

    // The conversion happens outside the lock; the lock covers only the use of the shared
    // transliterator.
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    {
        std::lock_guard lock(mutex);
        if (!tried) {
            tried = true;
            UErrorCode status = U_ZERO_ERROR;
            transliterator.reset(icu::Transliterator::createInstance(
                "Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
            if (U_FAILURE(status)) transliterator.reset();
        }
        // If the transliterator could not be made, the text comes back unchanged.
        if (!transliterator) return std::string(text);
        transliterator->transliterate(unicode);
    }
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

// ---- Pay orders ------------------------------------------------------------------------------

bool PreferencesMgr::validateSignWithData(const Json& order) {
    if (!order.is_object()) return true;
    auto sign = order.find("sign");
    if (sign == order.end()) return true;

    std::string signedText;
    bool complete = true;
    // The signed text is pay_fee, order_id and pay_type in that order, and each must be text. A
    // missing one ends the check as failed.
    for (const char* key : {"pay_fee", "order_id", "pay_type"}) {
        auto it = order.find(key);
        if (it == order.end() || !it->is_string()) {
            complete = false;
            break;
        }
        signedText += it->get_ref<const std::string&>();
    }
    // A missing, empty or non-text notification address is signed as the empty text.
    if (auto notify = order.find("notify_url"); notify != order.end() && notify->is_string())
        signedText += notify->get_ref<const std::string&>();
    if (complete) {
        // The salt from the settings goes last. The result is compared with the order's sign,
        // which must itself be text.
        signedText += fnd::Settings::shared().string(kPayOrderSaltSetting);
        if (sign->is_string() && sign->get_ref<const std::string&>() == AppMethod::signString(signedText))
            return true;
    }
    // Any failure shows an alert before returning false.
    AlertHook::show("提示", "支付订单异常，请重新下单", "确定");
    return false;
}

}  // namespace kvn
