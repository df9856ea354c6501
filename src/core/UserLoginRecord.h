#pragma once
// The stored login: one JSON object written whole by the web login page and merged
// into by the real-name fetches, read field by field through UserLoginDataManager.
// Its companion, the LoginTypeFlag file, holds "1" while the user counts as logged in.
//
// Both file names start with the app's short version, so a new version finds neither
// file and the user logs in again.

#include <string>

namespace kvn {

class UserLoginRecord {
public:
    // Keys of the record (texts as the writers store them).
    static constexpr const char* kLoginNumber = "LOGIN_NBR";
    static constexpr const char* kPassword = "PWD";
    static constexpr const char* kCustomerName = "CUST_NAME";
    static constexpr const char* kCustomerId = "CUST_ID";
    static constexpr const char* kMobile170 = "MOBILE_170";
    static constexpr const char* kToken = "TOKEN";
    static constexpr const char* kJvrUserId = "JVR_USER_ID";
    static constexpr const char* kMatchingRate = "matchingRate";
    static constexpr const char* kIdName = "CERNAME";
    static constexpr const char* kMemberStatus = "memberStatus";
    static constexpr const char* kVipMemberType = "vipmemberType";
    static constexpr const char* kVipMemberLevel = "vipmemberLevel";

    // The folder inside Documents that holds both files.
    static constexpr const char* kFolderName = "Individual";

    // Short version + "Information.text".
    static std::string fileName();
    // Short version + "setlogin_type.text": the LoginTypeFlag file.
    static std::string loginTypeFileName();
};

}  // namespace kvn
