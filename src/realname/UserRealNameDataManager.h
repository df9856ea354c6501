#pragma once
// The real-name status fetch: asks the carrier for the account's real-name and
// membership figures ("logonin/getjvruserinfo") and merges the answer into the stored
// login with the membership merge (core/RealNameRecord.h). Runs each time the app
// becomes active with a stored login, and when a screen hears "updateRealName".

#include "core/RealNameRecord.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kvn {

class UserRealNameDataManager {
public:
    // The merged login, or none when the reply carried no bytes (or no login is stored).
    using Success = std::function<void(const std::optional<fnd::Json>& record)>;
    using Failure = std::function<void(const net::HttpError& error)>;

    static constexpr const char* kPath = "/app/logonin/getjvruserinfo";

    // The one shared instance, made on first use; the fetch does not need it.
    static UserRealNameDataManager& shareInstance();

    // The request body: {"token","userId"} from the stored login ("(null)" when missing).
    static std::string requestBody();

    // Sends the request and merges the reply; exactly one callback runs later on the
    // main run loop. When success runs, the login file already holds the merged record.
    static void getRealNameSuccess(Success success, Failure failure);

    // The result and info pages' own reload: the same request, its reply merged with
    // the page's certification merge; `merged` then gets the reply's envelope (none
    // when it does not decipher). No reply bytes and transport failures are only logged.
    using Merged = std::function<void(const std::optional<fnd::Json>& envelope)>;
    static void reloadCertification(CertificationVariant variant, Merged merged);

    // Readers of the stored login, read again on every call.
    std::int64_t getMemberStatus() const;
    std::string getVipmemberType() const;
    std::string getVipmemberLevel() const;

    UserRealNameDataManager(const UserRealNameDataManager&) = delete;
    UserRealNameDataManager& operator=(const UserRealNameDataManager&) = delete;

private:
    UserRealNameDataManager() = default;
};

}  // namespace kvn
