#pragma once
// The real-name reports to the carrier: the certification ("/app/logonin/jvrcertification",
// the recognised card and the four ID pictures' addresses) and the liveness report
// ("/app/logonin/jvrlivingscan", the score and the eight face pictures' addresses).
// Each must come in the app's key order with text values, for a known subscriber
// (phone and userId of one account) and with addresses this sandbox issued for
// uploaded pictures. An accepted report is stored in the account's "userInfo", so the
// next "getjvruserinfo" returns it. An ID number on the fixture's "takenIdNumbers"
// list is refused with a percent-encoded message. The match-rate report
// ("/app/logonin/setmatchingrate": token, userId and a portrait's address this sandbox
// issued) raises the account's stored "certiHtScore" by 0.05, at most to 1. Thread-safe.

#include "platform/foundation/Json.h"
#include "sandbox/SandboxReply.h"

#include <string>

namespace sandbox {

class CarrierApi;
class PictureUploads;
class SandboxAccounts;
class SandboxFixtures;

class RealNameReports {
public:
    static constexpr const char* kCertification = "/app/logonin/jvrcertification";
    static constexpr const char* kLivingScan = "/app/logonin/jvrlivingscan";
    static constexpr const char* kMatchingRate = "/app/logonin/setmatchingrate";
    // The message for a taken ID number, as sent (percent-encoded UTF-8).
    static std::string takenMessage();

    RealNameReports(const CarrierApi& carrier, SandboxAccounts& accounts, const PictureUploads& uploads,
                    const SandboxFixtures& fixtures)
        : carrier_(carrier), accounts_(accounts), uploads_(uploads), fixtures_(fixtures) {}

    static bool serves(const std::string& path);
    SandboxReply handle(const std::string& path, const std::string& body, const std::string& base);

private:
    SandboxReply matchingRate(const fnd::Json& request, const std::string& base);

    const CarrierApi& carrier_;
    SandboxAccounts& accounts_;
    const PictureUploads& uploads_;
    const SandboxFixtures& fixtures_;
};

}  // namespace sandbox
