#pragma once
// The local carrier sandbox: an HTTP server on 127.0.0.1 that speaks the
// carrier's API (CarrierApi), the sub-number gateway (SubNumberGateway) and
// serves the pictures its fixtures point at (PlaceholderPicture), so the app runs
// end to end on this machine. Used by the korvena-sandbox program and, in
// process, by tests (start on a free port, stop at the end).
//
// The shared keys come from the app's settings file ("BodyKey", "GatewayAppKey",
// "GatewaySecret"; for the payment services, when present, the WeChat Pay merchants,
// the public half of the Alipay key and "PayOrderSalt"); the data comes from the
// fixture folder. Nothing here logs a
// body, a token or a key.

#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "sandbox/CarrierApi.h"
#include "sandbox/FaceCloud.h"
#include "sandbox/FeedbackService.h"
#include "sandbox/PaymentServices.h"
#include "sandbox/SandboxPages.h"
#include "sandbox/PictureUploads.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

class SubNumberGateway;

class SandboxServer {
public:
    struct Options {
        std::string bodyKey;
        std::string gatewayAppKey;
        std::string gatewaySecret;
        std::filesystem::path fixtureDir;
        // A connection that sends nothing for this long is closed; so is one whose
        // request has not arrived whole this long after its first byte.
        double idleSeconds = 5;
        double requestSeconds = 10;
        // Connections held at once; more wait in the listen queue, none is turned away.
        std::size_t maxConnections = 1000;
        // The merchants' keys and the pay-order salt of the payment services.
        PaymentServices::Keys payment;
        // The face cloud's API id and secret and the liveness kit's key.
        FaceCloud::Keys faceCloud;
        // The app-call links' prefix and authenticity pieces, for the link signer.
        SandboxPages::LinkKeys appCallLinks;
    };

    // The most body bytes a request to `path` may carry (chunked or not): 32 MiB for
    // picture uploads (upload, face, ID recognition and liveness routes, and a feedback
    // picture, which comes as multipart/form-data), kMaxFeedbackText for any other
    // feedback body (a short text or the user's facts), else 1 MiB.
    static std::size_t maxBodyBytes(std::string_view path, std::string_view contentType);
    // The check of a body as it arrives (see FramingLimits): a feedback body labelled
    // multipart is read as a picture's form, part by part; any other body is not checked.
    static std::unique_ptr<BodyCheck> bodyCheck(std::string_view path, std::string_view contentType);
    static constexpr std::size_t kMaxFeedbackText = 16 * 1024;

    // tools/sandbox/fixtures in the source tree.
    static std::filesystem::path defaultFixtureDir();
    // The options from the settings, with the default fixture folder; none (and
    // `error` naming every missing setting) when a key is missing.
    static std::optional<Options> optionsFrom(const fnd::Settings& settings, std::string* error = nullptr);
    // The payment services' keys from the settings (missing ones stay empty).
    static PaymentServices::Keys paymentKeysFrom(const fnd::Settings& settings);

    explicit SandboxServer(Options options);
    ~SandboxServer();  // stops
    SandboxServer(const SandboxServer&) = delete;
    SandboxServer& operator=(const SandboxServer&) = delete;

    // Binds 127.0.0.1:`port` (0: a free port), reads the fixtures and starts
    // answering; none on success, else what went wrong. Starting a running server
    // does nothing.
    std::optional<std::string> start(int port = 0);
    // Stops answering at once, whatever the clients do; safe to call twice.
    void stop();
    bool isRunning() const;

    // The bound port; -1 before start.
    int port() const;
    // "http://127.0.0.1:<port>" + path.
    std::string url(std::string_view path = "") const;

    // Fixture switches.
    void setUpdateMode(UpdateMode mode);
    void setLaunchAdvertisement(bool on);
    // The answer to layout requests for `page` from now on.
    void setLayoutReply(const std::string& page, LayoutReply reply);
    // How the picture uploads answer; the pictures kept from them so far.
    void setUploadMode(UploadMode mode);
    void setOcrMode(OcrMode mode);
    std::size_t uploadedPictures() const;
    // A new carrier token for a fixture subscriber, as a login would give it.
    std::optional<std::string> issueToken(const std::string& loginNumber);
    // Makes every gateway token unknown, so the next check answers "E100003".
    void revokeGatewayTokens();
    // Every gateway number check answers "E100003" while on.
    void setGatewayCheckRejects(bool on);
    // Every gateway token request fails ("E100002") while on.
    void setGatewayTokenFails(bool on);
    // The gateway itself: how callB answers, the calls it placed, the last bodies.
    SubNumberGateway& gateway();
    // The activation orders taken so far, each as its request object, oldest first.
    std::vector<fnd::Json> activationOrders() const;
    // While on, the real-name info ("getjvruserinfo") or the top-up orders
    // ("queryorderinfo") answer "CODE" "9999".
    void setRealNameFails(bool on);
    void setOrdersFail(bool on);
    // While on, every daily sign answers "CODE" "9999".
    void setSignFails(bool on);
    // Adds one waiting top-up order to a subscriber's list; false for an unknown number.
    bool addOrder(const std::string& loginNumber);
    // Every feedback request fails while on; what the feedback service received so far.
    void setFeedbackFails(bool on);
    std::vector<FeedbackReceived> feedbackReceived() const;
    // The fixture account of a subscriber ("loginRecord", "userInfo", ...).
    std::optional<fnd::Json> account(const std::string& loginNumber) const;

    // Receives one line per request ("POST /path 200 CODE=0000"), on a server
    // thread, before the reply is sent. Set it before start().
    using RequestLog = std::function<void(const std::string& line)>;
    void setRequestLog(RequestLog log);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;  // keeps httplib out of this header
};

}  // namespace sandbox
