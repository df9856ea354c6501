#pragma once
// The face-verification cloud service, called straight from the app: recognition of
// an ID card's printed text ("/ocr/idcard"), the police register's name check
// ("/police/idnumber_verification") and the check of a liveness result against the
// register's photo ("/identity/liveness_idnumber_verification"), and the four tests
// the screens apply to the replies.
//
// The service's address and credentials are settings: "FaceCloudBase",
// "FaceCloudApiId" and "FaceCloudApiSecret" (32 lower-case hex digits each); they are
// never logged. A base that is not HTTPS (plain HTTP only on loopback) is not called:
// the operation ends in a transport error instead.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace net {
class MultipartBody;
}

namespace ui {
class Image;
}

namespace kvn {

class FaceCloudClient {
public:
    static constexpr const char* kBoundary = "---------------------------14737809831466499882746641449";
    static constexpr const char* kOcrPath = "/ocr/idcard";
    static constexpr const char* kPolicePath = "/police/idnumber_verification";
    static constexpr const char* kLivenessPath = "/identity/liveness_idnumber_verification";
    static constexpr double kTimeoutSeconds = 10;

    struct Credentials {
        std::string base;
        std::string apiId;
        std::string apiSecret;
    };
    // The settings; none (and `problem` saying which, never the values) when the base
    // is missing or may not be called.
    static std::optional<Credentials> credentials(std::string* problem = nullptr);
    // HTTPS anywhere, plain HTTP only to 127.0.0.1, ::1 or localhost.
    static bool isCallableBase(const std::string& base);

    // ---- requests ----
    // Multipart replies: the bytes (none when the reply had none) or the transport error.
    using Completion = std::function<void(const std::optional<fnd::Bytes>& reply, const std::optional<net::HttpError>& error)>;

    static net::MultipartBody ocrBody(const fnd::Bytes& png, const std::string& side, const Credentials& credentials);
    static net::MultipartBody livenessBody(const fnd::Bytes& blob, const std::string& idNumber, const std::string& name,
                                           const Credentials& credentials);
    static std::string policeBody(const std::string& idNumber, const std::string& name, const Credentials& credentials);

    // The picture as PNG, side "front" or "back".
    static void recognizeIdCard(const std::shared_ptr<ui::Image>& picture, const std::string& side,
                                Completion completion);
    // Through the carrier's request layer without a key (30 s); success gets the reply
    // bytes, failure the transport error.
    static void verifyIdNumber(const std::string& idNumber, const std::string& name,
                               std::function<void(const fnd::Bytes&)> success,
                               std::function<void(const net::HttpError&)> failure);
    // The liveness kit's blob, unchanged.
    static void verifyLiveness(const fnd::Bytes& blob, const std::string& idNumber, const std::string& name,
                               Completion completion);

    // ---- the tests on the replies ----
    struct FrontSide {
        bool recognised = false;
        // Percent-decoded where the service encodes them (name, address, sex, nation);
        // none where the reply has JSON null (the value of an earlier shot stays).
        std::optional<std::string> name, number, address, sex, nation;
        std::string year, month, day;
    };
    // Recognised when the reply is an object with an "info" object in which not all
    // of "name", "number" and "address" are JSON null; missing fields read empty.
    static FrontSide readFront(const std::optional<fnd::Bytes>& reply);

    struct BackSide {
        bool accepted = false;  // "timelimit" a text with "-" and neither field null
        bool expired = false;   // the end date lies before today
        std::string timelimit, authority, endDate;
    };
    // `today` is the calendar date as yyyyMMdd (todayNumber()).
    static BackSide readBack(const std::optional<fnd::Bytes>& reply, std::int64_t today);
    static std::int64_t todayNumber();

    // "validity", read as an integer, is 1.
    static bool isNameMatch(const std::optional<fnd::Bytes>& reply);
    // "verify_score" narrowed to a 32-bit float (0 when missing or unreadable), widened.
    static double verifyScore(const std::optional<fnd::Bytes>& reply);
    // That score is at least 0.7 (0.7 itself narrows to just below and fails).
    static bool isLivenessPassed(const std::optional<fnd::Bytes>& reply);

private:
    static void postMultipart(const char* path, const net::MultipartBody& body, Completion completion);
};

}  // namespace kvn
