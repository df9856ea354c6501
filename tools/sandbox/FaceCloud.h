#pragma once
// The face-verification cloud as the app calls it: "/ocr/idcard" and
// "/identity/liveness_idnumber_verification" as multipart forms, and
// "/police/idnumber_verification" as a JSON body. It checks what the real service
// would: the form's delimiters and part order, the API id and secret, a decodable PNG
// with "side" and "auto_rotate", and for liveness the kit blob's MAC (under
// "LivenessKitKey"), at least four frames and a registered name and number. A request
// that fails a check gets an error object without the fields the app reads.
//
// Answers come from fixtures/facecloud.json: the recognised sides (texts
// percent-encoded, as the service sends them), the police register ("validity" 1 as a
// number in some rows and "1" in others) and each row's "verify_score" (0.93 when the
// row has none). Thread-safe.

#include "sandbox/SandboxFixtures.h"
#include "sandbox/SandboxReply.h"

#include <atomic>
#include <optional>
#include <string>

namespace sandbox {

// How the ID recognition answers.
enum class OcrMode { Normal, NoInfo, AllNull, Expired, LongTerm, NoDash };

class FaceCloud {
public:
    struct Keys {
        std::string apiId;
        std::string apiSecret;
        std::string livenessKey;
    };

    FaceCloud(Keys keys, const SandboxFixtures& fixtures) : keys_(std::move(keys)), fixtures_(fixtures) {}

    static bool serves(const std::string& path);
    SandboxReply handle(const std::string& path, const std::string& contentType, const std::string& body) const;

    void setOcrMode(OcrMode mode) { ocrMode_ = mode; }

private:
    SandboxReply ocr(const std::string& contentType, const std::string& body) const;
    SandboxReply police(const std::string& body) const;
    SandboxReply liveness(const std::string& contentType, const std::string& body) const;
    // The register's row for the pair; none when it is not registered.
    std::optional<fnd::Json> registered(const std::string& idNumber, const std::string& name) const;

    Keys keys_;
    const SandboxFixtures& fixtures_;
    std::atomic<OcrMode> ocrMode_{OcrMode::Normal};
};

}  // namespace sandbox
