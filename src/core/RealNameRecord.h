#pragma once
// The real-name record: the account's real-name status, certification and membership
// figures kept inside the stored login (UserLoginRecord.h), and the two ways a reply of
// "logonin/getjvruserinfo" is merged into it.
//
// The reply's "MESSAGE" is a JSON text; parsed, its object is laid over the stored
// login key by key. The membership merge renames "memberType", "memberLevel" and
// "isRealName" to "vipmemberType", "vipmemberLevel" and "isrealname"; the
// certification merge copies the "certificationInfo" fields to the record's own keys
// in the way the screen that asks needs (CertificationVariant).
//
// Every merge is guarded: it writes only when the reply's "CODE" is "0000", its
// "MESSAGE" reads as an object, and the stored login still holds the login number and
// account-system user id the request was sent with; the login's own keys (number,
// password, token, customer id, user id, mobile, contract) are never replaced.
// Otherwise nothing is written and the caller gets the stored record as it is (none
// after a logout), so a late reply cannot bring back a login or mix two users.

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

namespace kvn {

// The screens that merge a certification reply, each with its own rules.
enum class CertificationVariant { ResultPage, InfoPage, PersonalCentre };

class RealNameRecord {
public:
    // Stored keys written by the merges.
    static constexpr const char* kIsRealName = "isrealname";
    static constexpr const char* kVipMemberType = "vipmemberType";
    static constexpr const char* kVipMemberLevel = "vipmemberLevel";
    static constexpr const char* kName = "CERNAME";
    static constexpr const char* kAddress = "CERCERTI_ADDR";
    static constexpr const char* kTimeLimit = "CERTIMELIMIT";
    static constexpr const char* kFrontUrl = "CERTI_ZM_URL";
    static constexpr const char* kBackUrl = "CERTI_FM_URL";
    static constexpr const char* kFaceLeftUrl = "CERTI_ZY_HT_URL";
    static constexpr const char* kFaceBlinkUrl = "CERTI_DT_HT_URL";
    static constexpr const char* kFaceMouthUrl = "CERTI_YT_HT_URL";
    static constexpr const char* kFaceHeadUrl = "CERTT_TI_HT_URL";
    static constexpr const char* kScore = "certiHtScore";
    static constexpr const char* kBankList = "userBankList";

    // Who a request was sent for: the stored login number and user id at sending time.
    struct Sender {
        std::optional<std::string> loginNumber;
        std::optional<std::string> jvrUserId;
    };
    // The stored login's values now.
    static Sender currentSender();

    // True for a value that exists, is not JSON null and, for a text, is not empty.
    static bool isPresent(const fnd::Json* value);

    // The envelope's "MESSAGE" text read as a JSON object; none for anything else.
    static std::optional<fnd::Json> messageObject(const std::optional<fnd::Json>& envelope);

    // What the membership merge lays over the stored login for this "MESSAGE" object.
    static fnd::Json membershipCopy(const fnd::Json& message);
    // What the certification merge lays over the stored login.
    static fnd::Json certificationCopy(const fnd::Json& message, CertificationVariant variant);

    // Merges the reply envelope into the stored login when the guard lets it and
    // returns the stored login afterwards (none when there is none).
    static std::optional<fnd::Json> mergeMembership(const std::optional<fnd::Json>& envelope, const Sender& sender);
    static std::optional<fnd::Json> mergeCertification(const std::optional<fnd::Json>& envelope, const Sender& sender,
                                                       CertificationVariant variant);

};

}  // namespace kvn
