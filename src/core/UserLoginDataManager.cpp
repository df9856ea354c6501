/*
 * Reads the stored login record through EBF on each call, parses it as a JSON object and takes
 * single fields from it. The getters share textField, so each one reads and parses the file anew.
 * isLogin reads the separate login-type flag instead of the record.
 */
#include "core/UserLoginDataManager.h"

#include "core/EBF.h"
#include "core/JsonFields.h"
#include "core/UserLoginRecord.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/text.h"

namespace kvn {

std::optional<fnd::Json> UserLoginDataManager::getUserLoginDictionary() {
    auto text = EBF::ReadInformationString();
    if (!text) return std::nullopt;
    // Fragments are allowed so that a bare value still parses; the next line then drops anything
    // that is not an object.
    auto record = fnd::parseJson(*text, fnd::JsonReadOptions{.allowFragments = true});
    if (!record || !record->is_object()) return std::nullopt;
    return record;
}

std::optional<std::string> UserLoginDataManager::textField(const char* key) {
    // Each call reads and parses the whole record once to get a single field.
    return jsonTextOrNumber(getUserLoginDictionary(), key);
}

std::optional<std::string> UserLoginDataManager::getLoginNum() { return textField(UserLoginRecord::kLoginNumber); }
std::optional<std::string> UserLoginDataManager::getPassWord() { return textField(UserLoginRecord::kPassword); }
std::optional<std::string> UserLoginDataManager::getUserName() { return textField(UserLoginRecord::kCustomerName); }
std::optional<std::string> UserLoginDataManager::getUserId() { return textField(UserLoginRecord::kCustomerId); }
std::optional<std::string> UserLoginDataManager::getMobile_170() { return textField(UserLoginRecord::kMobile170); }
std::optional<std::string> UserLoginDataManager::getToken() { return textField(UserLoginRecord::kToken); }
std::optional<std::string> UserLoginDataManager::getJvr_user_id() { return textField(UserLoginRecord::kJvrUserId); }
std::optional<std::string> UserLoginDataManager::getMatchingRate() {
    return textField(UserLoginRecord::kMatchingRate);
}
std::optional<std::string> UserLoginDataManager::getIdName() { return textField(UserLoginRecord::kIdName); }

std::int64_t UserLoginDataManager::getMemberStatus() {
    auto record = getUserLoginDictionary();
    // Stays in its missing form when there is no record or no key, so the log line shows those
    // cases too.
    fnd::FormatArg logged;  // missing
    std::int64_t status = 0;
    if (record) {
        auto it = record->find(UserLoginRecord::kMemberStatus);
        if (it != record->end()) {
            logged = fnd::FormatArg(*it);
            // Only a text is converted, to its leading integer, so "2abc" gives 2. A JSON number 2
            // is logged but the method returns 0.
            if (it->is_string()) status = fnd::integerValue(it->get<std::string>());
        }
    }
    fnd::AppLog::log(fnd::format("memberStatus =%@", logged));
    return status;
}

std::string UserLoginDataManager::getVipmemberType() {
    // A missing field and an empty text both give "", so callers cannot tell the two apart.
    return textField(UserLoginRecord::kVipMemberType).value_or(std::string());
}

std::string UserLoginDataManager::getVipmemberLevel() {
    return textField(UserLoginRecord::kVipMemberLevel).value_or(std::string());
}

// A missing flag file reads as none and so as not logged in. Texts such as "1\n" or " 1" also fail
// the comparison.
bool UserLoginDataManager::isLogin() { return EBF::Readlogin_typeString() == std::optional<std::string>("1"); }

}  // namespace kvn
