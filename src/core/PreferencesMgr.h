#pragma once
// The preferences store: small settings and caches kept in the user defaults under
// PreferenceKeyPath keys, some of them per user (by login number). Also answers a few
// device questions and checks the signature of a pay order.
//
// Class-level operations only and no state: every call reads the user defaults (and the
// login record, for the current user) again; every write goes to disk at once.
//
// "Logged in" here means the login record holds a non-empty login number; per-user
// operations do nothing (or give their stated default) without one. Values must be
// property-list values: texts, numbers, booleans, arrays and dictionaries of them.

#include "core/SXPersonInfoEntity.h"
#include "platform/foundation/Json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvn {

class PreferencesMgr {
public:
    // ---- Generic store ---------------------------------------------------------------

    // The parts of a key path (see PreferenceKeyPath).
    static std::vector<std::string> transformToKeys(std::string_view keyPath);
    // Stores `value` at the key path, keeping sibling keys at every level. Returns false,
    // changing nothing, when the value is missing (or null) or when the top level or an
    // intermediate level holds something other than a dictionary. A path with no parts
    // stores nothing and returns true.
    static bool saveObject(const std::optional<fnd::Json>& value, std::string_view keyPath);
    // The value at the key path; none when a level is missing or not a dictionary.
    static std::optional<fnd::Json> getObject(std::string_view keyPath);
    // Removes the last part's value from its parent dictionary (a missing parent becomes
    // an empty dictionary); a path without a "|" after its first character removes the
    // whole entry. A parent that is not a dictionary is left as it is.
    static void deleteObject(std::string_view keyPath);

    // The per-user form of `key` (PreferenceKeyPath::forUser).
    static std::string keyFormat(std::string_view key, std::string_view userId);
    static bool saveObject(const std::optional<fnd::Json>& value, std::string_view key, std::string_view userId);
    static std::optional<fnd::Json> getObject(std::string_view key, std::string_view userId);
    static void deleteObject(std::string_view key, std::string_view userId);

    // ---- Top-up history (per user; numbers joined by ",") ----------------------------

    static std::optional<std::string> getRechargeHistoryNumbers();
    // A missing or empty text clears the history.
    static void setRechargeHistoryNumber(const std::optional<std::string>& numbers);
    static void clearRechargeHistoryNumbers();

    // ---- Version check, top-up programme -----------------------------------------------

    static void setHasNewVersion(const std::optional<std::string>& hasNew);
    static void setSuperchargeActivity(const std::optional<fnd::Json>& item);
    static std::optional<fnd::Json> getSuperchargeActivity();  // a dictionary or none
    // Kept under "superCharageInfo" + the customer id ("(null)" without one).
    static void setSuperCharageInfo(const std::optional<fnd::Json>& info);
    static std::optional<fnd::Json> getSuperCharageInfo();  // a dictionary or none
    static void setTSVOrderInfoCount(std::int64_t count);
    static std::int64_t getTSVOrderInfoCount();  // 0 when missing
    static void setTSVIsRead(const std::optional<std::string>& isRead);
    static bool getTSVIsRead();  // the text's boolean value; false when missing

    // ---- Sub-number (per user) ---------------------------------------------------------

    // Stores the flag ("0" for a missing one); nothing while logged out.
    static void setXiaoHaoFlag(const std::optional<std::string>& flag);
    // "0" while logged out; none when logged in and nothing is stored.
    static std::optional<std::string> getXiaoHaoFlag();
    // One entity per stored record identifier, newest first; empty while logged out.
    static std::vector<std::shared_ptr<SXPersonInfoEntity>> selectXHContacts();
    // Puts a new identifier at the front; one already listed keeps its place. False
    // while logged out (and when the stored entry is not a list, which is left alone).
    static bool insertXHContact(const std::optional<std::string>& recordId);
    // Removes the first entry equal to the identifier. False as for insertXHContact.
    static bool deleteXHContact(const std::optional<std::string>& recordId);
    static bool isXHContact(const std::optional<std::string>& recordId);
    // The text under "token" in the property-list file Documents/xiaohao.plist, when the
    // file's "mdn" is the login number stored now: the gateway binds a token to the number
    // it was issued for, so another subscriber's token is never sent. None when the file
    // is missing or unreadable, holds no dictionary with a text "token", or the token is
    // another number's. A file of an earlier version has no "mdn": it is nobody's token
    // and is replaced at the next renewal.
    static std::optional<std::string> getXiaoHaoToken();
    // Replaces Documents/xiaohao.plist whole with the dictionary {"token": token, "mdn":
    // the login number the token was requested for}, as every successful gateway token
    // request does ("mdn" left out without a number); false if the file could not be written.
    static bool saveXiaoHaoToken(const std::string& token, const std::optional<std::string>& mdn);

    // ---- Activity-layout replies (per user; a separate logged-out entry) ----------------
    // Kept in files of their own (CachedReplies), not in the user defaults; replies that
    // an earlier version kept in the defaults move to their files on first use in a home.

    // Stores the reply text when both it and the page name are present and not empty.
    static void saveActivities(const std::optional<std::string>& reply, const std::optional<std::string>& page);
    static std::optional<std::string> getActivities(std::string_view page);
    // Deletes one page's reply; without a page the five downloaded pages, in the order
    // "home", "wealth", "mywealth", "my", "superrecharge".
    static void deleteActivities(const std::optional<std::string>& page = std::nullopt);

    // ---- Wealth figures and the amounts-shown choice (per user) -----------------------

    // Figures are kept as doubles; -1 while logged out or when nothing is stored.
    static void saveCaptital(double captital);
    static double getCaptital();
    static void saveCredit(double credit);
    static double getCredit();
    // True (amounts shown) while logged out or when nothing is stored.
    static void saveMoneyStatus(bool shown);
    static bool getMoneyStatus();
    // Forgets every user's choice.
    static void deleteMoneyStatus();

    // ---- Guide overlay -----------------------------------------------------------------

    // Marks the guide as shown (the overlay always passes true).
    static void setGuideOperationStatus(bool shown);
    static bool getGuideOperationStatus();

    // ---- Device facts and transforms ---------------------------------------------------

    // The marketing name of the hardware identifier; an unknown identifier as it is.
    static std::string getCurrentDeviceModel();
    // "无服务", "2G", "3G", "4G", "LTE" or "Wifi"; "" for any other network type.
    static std::string networktype();
    static std::optional<std::string> getCarrierName();
    // A stable id of 32 lower-case hexadecimal digits kept in the keychain; created once.
    static std::string getDeviceId();
    // Mandarin written in Latin letters without tone marks, syllables separated by spaces.
    static std::string transform(std::string_view text);

    // ---- Pay orders ----------------------------------------------------------------------

    // True for an order without "sign", or whose "sign" is the digest of its "pay_fee",
    // "order_id", "pay_type" and "notify_url" texts and the pay-order salt (a missing,
    // empty or non-text "notify_url" counts as the empty text). Otherwise (one of the
    // other three fields missing or not a text included) shows the "支付订单异常"
    // alert and returns false: the order must not be paid.
    static bool validateSignWithData(const fnd::Json& order);
};

}  // namespace kvn
