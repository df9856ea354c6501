#pragma once
// Readers of the stored login (UserLoginRecord.h). Class-level operations only: every
// call reads and parses the record file again, so a write is seen by the very next read.
//
// A record that is missing, not JSON or not a JSON object reads as no record. Field
// readers give texts: a text as stored, a number as "%@" writes it (the login number or
// customer id may arrive as a JSON number), and none for any other kind of value.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kvn {

class UserLoginDataManager {
public:
    // The record object; none when the file is missing or does not parse as an object.
    static std::optional<fnd::Json> getUserLoginDictionary();

    static std::optional<std::string> getLoginNum();      // "LOGIN_NBR"
    static std::optional<std::string> getPassWord();      // "PWD"
    static std::optional<std::string> getUserName();      // "CUST_NAME"
    static std::optional<std::string> getUserId();        // "CUST_ID"
    static std::optional<std::string> getMobile_170();    // "MOBILE_170"
    static std::optional<std::string> getToken();         // "TOKEN"
    static std::optional<std::string> getJvr_user_id();   // "JVR_USER_ID"
    static std::optional<std::string> getMatchingRate();  // "matchingRate"
    static std::optional<std::string> getIdName();        // "CERNAME"

    // The leading integer of "memberStatus" when it is a text; 0 for anything else
    // (a JSON number too) and when missing.
    static std::int64_t getMemberStatus();
    // "vipmemberType" / "vipmemberLevel"; "" when missing.
    static std::string getVipmemberType();
    static std::string getVipmemberLevel();

    // True exactly when the LoginTypeFlag file holds "1".
    static bool isLogin();

private:
    static std::optional<std::string> textField(const char* key);
};

}  // namespace kvn
