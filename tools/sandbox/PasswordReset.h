#pragma once
// The password reset's API: "/app/jvr/isuserregister", "sendmessage" (no SMS leaves:
// the code is the fixture's "passwordResetCode", remembered for the number),
// "checksmscodeandphone", "checkrealname", "getuseridbymobile", "checkcertification"
// (a score text of at least 0.70 with the account's name and ID number) and
// "/app/forgetpassword/forgetpasswordlist" (the code sent for the account's number,
// its user id and the password rule; the stored password is replaced in memory).
// Bodies must come in the app's key order with text values. Thread-safe.

#include "platform/foundation/Json.h"
#include "sandbox/SandboxReply.h"

#include <map>
#include <mutex>
#include <string>

namespace sandbox {

class CarrierApi;
class SandboxAccounts;
class SandboxFixtures;

class PasswordReset {
public:
    PasswordReset(const CarrierApi& carrier, SandboxAccounts& accounts, const SandboxFixtures& fixtures)
        : carrier_(carrier), accounts_(accounts), fixtures_(fixtures) {}

    static bool serves(const std::string& path);
    SandboxReply handle(const std::string& path, const std::string& body);

private:
    std::string fixtureCode() const;
    SandboxReply rspData(const fnd::Json& data) const;

    const CarrierApi& carrier_;
    SandboxAccounts& accounts_;
    const SandboxFixtures& fixtures_;
    std::mutex mutex_;
    std::map<std::string, std::string> sentCodes_;   // number -> code sent
};

}  // namespace sandbox
