/*
 * Runs the sandbox's HTTP server on 127.0.0.1. A ConnectionGate accepts connections, reads each
 * request whole within its route's body limit, and hands it to a Responder, which feeds httplib's
 * routing from memory and writes the reply straight to the socket. Impl owns the fixtures, the
 * accounts and the simulated services. Its post and get try those services in a fixed order, and
 * the first that claims the path answers; anything else gets 404. start binds first, then loads
 * the fixtures with the bound address, and only then stores the port, responder and gate and
 * starts the gate. Each request is logged at most once, by send or by httplib's logger, as the
 * thread-local flag decides.
 */
#include "sandbox/SandboxServer.h"

#include "KvnBuildPaths.h"

#include "core/AlipayPrivateKey.h"
#include "platform/crypto/Rsa.h"
#include "platform/foundation/text.h"
#include "sandbox/ConnectionGate.h"
#include "sandbox/FaceCloud.h"
#include "sandbox/PictureUploads.h"
#include "sandbox/NumberActivation.h"
#include "sandbox/FeedbackService.h"
#include "sandbox/PasswordReset.h"
#include "sandbox/RealNameReports.h"
#include "sandbox/PlaceholderPicture.h"
#include "sandbox/SandboxAccounts.h"
#include "sandbox/SandboxFixtures.h"
#include "sandbox/SandboxPages.h"
#include "sandbox/SubNumberPages.h"
#include "sandbox/SignInService.h"
#include "sandbox/SubNumberGateway.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace sandbox {

namespace {

// Used for the bind, for every base address handed to the services, and as the local address the
// stream reports.
constexpr const char* kHost = "127.0.0.1";
// Workers that answer complete requests (reading them takes none).
constexpr size_t kServerThreads = 16;
// Request bodies of the API are small; anything larger is refused (413). Picture
// uploads (ID photos, face shots, feedback pictures) may be larger.
constexpr size_t kMaxBody = 1 << 20;
// 32 MiB. httplib is given this as its own limit, since the gate enforces the smaller per-route
// limits first.
constexpr size_t kMaxPictureBody = 32 << 20;
// Generated pictures kept for reuse.
constexpr size_t kMaxCachedPictures = 128;

// Whether the request handled on this thread was logged by its handler, which logs
// before the reply is written; requests no handler takes are logged after.
thread_local bool requestLogged = false;

// A complete request held in memory as the stream httplib reads; the reply goes
// straight to the client's socket.
class BufferedStream : public httplib::Stream {
public:
    // Keeps references, not copies, so the request and peer strings must outlive the stream;
    // within answer they do.
    BufferedStream(int fd, const std::string& request, const std::string& peer)
        : fd_(fd), request_(request), peer_(peer) {}
    bool is_readable() const override { return offset_ < request_.size(); }
    bool is_writable() const override { return true; }
    // Copies at most the unread rest; once the buffer is used up it returns 0, which httplib takes
    // as end of input.
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, request_.size() - offset_);
        std::memcpy(ptr, request_.data() + offset_, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }
    // Loops until every byte is sent and retries on EINTR. MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE. Any other failure, or a zero send, fails the whole write with
    // -1.
    ssize_t write(const char* ptr, size_t size) override {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }
    // Only the peer's address text is known here, so the port is reported as 0.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = peer_;
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = kHost;
        port = 0;
    }
    socket_t socket() const override { return fd_; }

private:
    int fd_;
    const std::string& request_;
    const std::string& peer_;
    size_t offset_ = 0;
};

// The header that carries a request's own Content-Type past httplib.
constexpr const char* kFormTypeHeader = "X-Sandbox-Form-Content-Type";

// httplib reads some bodies itself, by their Content-Type: a multipart body is taken
// apart and left empty, a form-encoded one is refused past 8 KiB whatever the route.
// The gate has already held every body to its route's limit, and the face cloud and
// the feedback service check their forms byte for byte, so for form-encoded bodies
// (any route) and multipart ones (those two services) the type moves to
// kFormTypeHeader and httplib sees plain bytes.
std::optional<std::string> keepFormWhole(const std::string& request) {
    const auto lineEnd = request.find("\r\n");
    const auto headersEnd = request.find("\r\n\r\n");
    if (lineEnd == std::string::npos || headersEnd == std::string::npos) return std::nullopt;
    const std::string line = request.substr(0, lineEnd);
    const auto space = line.find(' ');
    if (space == std::string::npos) return std::nullopt;
    // The request target is taken between the first and second spaces. With no second space, it is
    // the rest of the line.
    const auto path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    const bool formService = FaceCloud::serves(path) || FeedbackService::serves(path);
    // Walks the header lines up to the blank line. Only the first Content-Type header decides the
    // outcome, since both branches return there.
    for (auto at = lineEnd + 2; at < headersEnd;) {
        const auto end = request.find("\r\n", at);
        std::string header = request.substr(at, end - at);
        std::string lower = header;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.starts_with("content-type:")) {
            const auto value = header.substr(header.find(':') + 1);
            const auto start = value.find_first_not_of(" \t");
            const std::string type = start == std::string::npos ? "" : value.substr(start);
            // The comparison runs on the lowercased line, over the first 33 characters after the
            // colon. So "Application/X-WWW-Form-Urlencoded; charset=UTF-8" counts as form-encoded.
            const auto typeStart = lower.find_first_not_of(" \t", lower.find(':') + 1);
            const bool formEncoded = typeStart != std::string::npos &&
                                     lower.compare(typeStart, 33, "application/x-www-form-urlencoded") == 0;
            // Other types on other routes leave the request as received.
            if (!formEncoded && !formService) return std::nullopt;
            // Only that one header line is replaced. The client's value, with its case kept and
            // leading blanks dropped, moves to kFormTypeHeader, and the rest of the request,
            // including the body, is copied unchanged.
            return request.substr(0, at) + "Content-Type: application/octet-stream\r\n" + kFormTypeHeader + ": " +
                   type + request.substr(end);
        }
        at = end + 2;
    }
    return std::nullopt;
}

// The Content-Type the client sent.
std::string contentTypeOf(const httplib::Request& req) {
    return req.has_header(kFormTypeHeader) ? req.get_header_value(kFormTypeHeader) : req.get_header_value("Content-Type");
}

// httplib's routing and reply writing, fed from the gate instead of its own accept loop.
class Responder : public httplib::Server {
public:
    void answer(int fd, const std::string& received, const std::string& peer) {
        const auto whole = keepFormWhole(received);
        const std::string& request = whole ? *whole : received;
        BufferedStream stream(fd, request, peer);
        bool closed = false;
        // The flag is thread_local and outlives each request on a worker thread, so it must be
        // cleared before every request.
        requestLogged = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
        // The copies of a large body were freed with the answer; the allocator keeps such
        // memory for later unless asked to give it back.
        if (received.size() > kMaxBody) ::malloc_trim(0);
    }
};

// A path as a log line may show it: printable ASCII, at most 160 characters.
std::string printable(std::string_view text) {
    std::string out;
    // Keeps the first 160 characters and replaces each space, control or non-ASCII byte with '?'.
    // For example, "/a b\n" becomes "/a?b?".
    for (const char c : text.substr(0, 160)) out += (c > 0x20 && c < 0x7F) ? c : '?';
    return out;
}

}  // namespace

// The members are built in declaration order, and later services take references to earlier ones
// (carrier to fixtures and accounts, uploads to carrier, and so on). Reordering these fields would
// hand them members not yet built.
struct SandboxServer::Impl {
    Options options;
    SandboxFixtures fixtures;
    SandboxAccounts accounts;
    CarrierApi carrier{options.bodyKey, fixtures, accounts};
    SubNumberGateway gateway{options.gatewayAppKey, options.gatewaySecret, accounts, fixtures};
    PaymentServices payments{options.payment, fixtures};
    PictureUploads uploads{carrier};
    RealNameReports realNameReports{carrier, accounts, uploads, fixtures};
    PasswordReset passwordReset{carrier, accounts, fixtures};
    NumberActivation activation{carrier, uploads, fixtures};
    FaceCloud faceCloud{options.faceCloud, fixtures};
    SignInService signIn{carrier, fixtures, accounts};
    FeedbackService feedback;
    // The pages folder is the fixture folder's sibling: "tools/sandbox/fixtures" gives
    // "tools/sandbox/pages".
    SandboxPages pages{(options.fixtureDir / "..").lexically_normal() / "pages", accounts, options.appCallLinks};
    SubNumberPages subNumberPages{(options.fixtureDir / "..").lexically_normal() / "pages", accounts};

    std::unique_ptr<Responder> responder;
    std::unique_ptr<ConnectionGate> gate;
    // Stays -1 until start stores the bound port. It is atomic because worker threads read it to
    // build base addresses.
    std::atomic<int> port{-1};
    RequestLog requestLog;

    // Worker threads share the picture cache, so every access goes through this mutex.
    std::mutex pictureMutex;
    std::map<std::string, std::string> pictures;  // path -> PNG bytes

    explicit Impl(Options o) : options(std::move(o)) {}

    std::string base() const { return "http://" + std::string(kHost) + ":" + std::to_string(port.load()); }

    // Sets the reply and logs the request, before the reply is written.
    void send(const httplib::Request& req, httplib::Response& res, const SandboxReply& reply) {
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        log(req, res, reply.note);
        requestLogged = true;
    }

    // The order matters: the gateway's exact path and the named services are tried before the
    // "/app/" prefix, and payments come last. A path claimed earlier never reaches a later
    // handler.
    void post(const httplib::Request& req, httplib::Response& res) {
        if (req.path == SubNumberGateway::kPath) {
            // keepFormWhole relabels form-encoded bodies, so httplib fills these parameters from
            // the query string only.
            const auto service = req.get_param_value("serviceName");
            const auto method = req.get_param_value("methodName");
            send(req, res, gateway.handle(service, method, req.body));
            return;
        }
        if (FaceCloud::serves(req.path)) {
            send(req, res, faceCloud.handle(req.path, contentTypeOf(req), req.body));
            return;
        }
        if (FeedbackService::serves(req.path)) {
            send(req, res,
                 feedback.handle(req.path, contentTypeOf(req), req.get_header_value("X-Feedback-AppKey"), req.body));
            return;
        }
        if (PictureUploads::serves(req.path)) {
            send(req, res, uploads.handle(req.path, req.body, base()));
            return;
        }
        if (RealNameReports::serves(req.path)) {
            send(req, res, realNameReports.handle(req.path, req.body, base()));
            return;
        }
        if (PasswordReset::serves(req.path)) {
            send(req, res, passwordReset.handle(req.path, req.body));
            return;
        }
        if (NumberActivation::serves(req.path)) {
            send(req, res, activation.handle(req.path, req.body, base()));
            return;
        }
        if (SignInService::serves(req.path)) {
            send(req, res, signIn.handle(req.path, req.body));
            return;
        }
        if (SubNumberPages::serves(req.path)) {
            // The raw Cookie header is passed on, for the sub-number pages to find the session
            // cookie in it.
            send(req, res, subNumberPages.post(req.path, req.get_header_value("Cookie"), req.body));
            return;
        }
        if (req.path.starts_with("/app/")) {
            send(req, res, carrier.handle(req.path, req.body));
            return;
        }
        if (auto reply = payments.post(req.path, req.body)) {
            send(req, res, *reply);
            return;
        }
        send(req, res, SandboxReply{404, "text/plain", "not found", "unknown path"});
    }

    // GET order: the feedback kinds received, payments, uploaded pictures, sub-number pages,
    // carrier pages, and finally placeholder pictures.
    void get(const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/sandbox/feedback") {
            fnd::Json kinds = fnd::Json::array();
            for (const auto& entry : feedback.received()) kinds.push_back(entry.kind);
            send(req, res, SandboxReply{200, "application/json", fnd::writeJson(kinds), "feedback"});
            return;
        }
        // The unparsed query text after '?', or empty, goes to payments and pages, which read it
        // as it came.
        const auto question = req.target.find('?');
        if (auto reply = payments.get(req.path, question == std::string::npos ? "" : req.target.substr(question + 1))) {
            send(req, res, *reply);
            return;
        }
        if (auto uploaded = uploads.picture(req.path)) {
            send(req, res, SandboxReply{200, "image/jpeg", std::move(*uploaded), "jpeg"});
            return;
        }
        if (SubNumberPages::serves(req.path)) {
            send(req, res, subNumberPages.get(req.path, req.get_header_value("Cookie"), base()));
            return;
        }
        std::string location;
        if (auto page = pages.get(req.path, req.params, "http://" + std::string(kHost) + ":" + std::to_string(port.load()),
                                  location, question == std::string::npos ? "" : req.target.substr(question + 1))) {
            send(req, res, *page);
            // The page reports a redirect through `location`, so the header is added after send
            // has set the rest of the reply.
            if (!location.empty()) res.set_header("Location", location);
            return;
        }
        // Any other path must name a placeholder picture; otherwise the reply is 404.
        const auto picture = PlaceholderPicture::parse(req.path);
        if (!picture) {
            send(req, res, SandboxReply{404, "text/plain", "not found", "unknown path"});
            return;
        }
        std::optional<std::string> bytes;
        {
            std::lock_guard lock(pictureMutex);
            if (const auto it = pictures.find(req.path); it != pictures.end()) bytes = it->second;
        }
        if (!bytes) {
            // Drawn outside the lock, so two threads may draw the same picture at once. emplace
            // keeps the first entry and drops the second.
            bytes = PlaceholderPicture::png(*picture);
            if (!bytes) {
                send(req, res, SandboxReply{500, "text/plain", "picture failed", "picture failed"});
                return;
            }
            std::lock_guard lock(pictureMutex);
            // The whole cache is emptied when it holds 128 entries: the 129th distinct picture
            // clears the map before it is stored.
            if (pictures.size() >= kMaxCachedPictures) pictures.clear();
            pictures.emplace(req.path, *bytes);
        }
        send(req, res, SandboxReply{200, "image/png", std::move(*bytes), "png"});
    }

    void log(const httplib::Request& req, const httplib::Response& res, const std::string& note) {
        if (!requestLog) return;
        std::string line = printable(req.method) + " " + printable(req.path);
        // Gateway calls share one path, so their line adds service and method, as in "POST <path>
        // svc.method 200 note".
        if (req.path == SubNumberGateway::kPath)
            line += " " + printable(req.get_param_value("serviceName")) + "." +
                    printable(req.get_param_value("methodName"));
        line += " " + std::to_string(res.status);
        if (!note.empty()) line += " " + note;
        requestLog(line);
    }
};

// The two WeChat merchants are pushed in a fixed order: the app's first, then the brand's. Keys
// that are missing or not strings stay empty.
PaymentServices::Keys SandboxServer::paymentKeysFrom(const fnd::Settings& settings) {
    const auto text = [&](const char* name) {
        const auto value = settings.value(name);
        return value && value->is_string() ? value->get<std::string>() : std::string();
    };
    PaymentServices::Keys keys;
    keys.merchants.push_back({text("WeChatAppId"), text("WeChatPayMchId"), text("WeChatPayApiKey")});
    keys.merchants.push_back({text("WeChatPayBrandAppId"), text("WeChatPayBrandMchId"), text("WeChatPayBrandApiKey")});
    // The public half is derived from the private key's PEM. If that fails, the key stays empty.
    if (const auto pem = kvn::AlipayPrivateKey::pem(settings))
        keys.alipayPublicKeyPem = crypto::rsaPublicKeyPem(*pem).value_or("");
    keys.payOrderSalt = text("PayOrderSalt");
    return keys;
}

std::filesystem::path SandboxServer::defaultFixtureDir() { return KVN_SANDBOX_FIXTURE_DIR; }

// The three required keys decide success. All optional keys fall back to empty text, and the
// fixture folder is always the default one.
std::optional<SandboxServer::Options> SandboxServer::optionsFrom(const fnd::Settings& settings, std::string* error) {
    if (auto missing = settings.require({"BodyKey", "GatewayAppKey", "GatewaySecret"})) {
        if (error) *error = *missing;
        return std::nullopt;
    }
    Options options;
    options.bodyKey = settings.string("BodyKey");
    options.gatewayAppKey = settings.string("GatewayAppKey");
    options.gatewaySecret = settings.string("GatewaySecret");
    options.fixtureDir = defaultFixtureDir();
    options.payment = paymentKeysFrom(settings);
    const auto text = [&](const char* name) {
        const auto value = settings.value(name);
        return value && value->is_string() ? value->get<std::string>() : std::string();
    };
    options.faceCloud = {text("FaceCloudApiId"), text("FaceCloudApiSecret"), text("LivenessKitKey")};
    options.appCallLinks = {text("AppCallLinkPrefix"), text("AppCallLinkPiece1"), text("AppCallLinkPiece2"),
                            text("AppCallLinkPiece3")};
    return options;
}

SandboxServer::SandboxServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SandboxServer::~SandboxServer() { stop(); }

// Matches are substring tests on the lowercased path, with feedback tested first.
// "/x/FeedBack/send" labelled "multipart/form-data; boundary=b" gets 32 MiB, the same path as JSON
// gets 16 KiB, and "/api/Face/verify" gets 32 MiB.
size_t SandboxServer::maxBodyBytes(std::string_view path, std::string_view contentType) {
    auto lowered = [](std::string_view text) {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return lower;
    };
    const std::string lower = lowered(path);
    if (lower.find("feedback") != std::string::npos)
        return lowered(contentType).starts_with("multipart/form-data") ? kMaxPictureBody : kMaxFeedbackText;
    for (const char* pictureRoute : {"uploadfile/", "linkface", "face", "/ocr/", "liveness"})
        if (lower.find(pictureRoute) != std::string::npos) return kMaxPictureBody;
    return kMaxBody;
}

// The lowered copy is used only for the test. formCheck receives the type as sent, so the boundary
// keeps its case.
std::unique_ptr<BodyCheck> SandboxServer::bodyCheck(std::string_view path, std::string_view contentType) {
    if (!FeedbackService::serves(std::string(path))) return nullptr;
    std::string type(contentType);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type.starts_with("multipart/form-data") ? FeedbackService::formCheck(contentType) : nullptr;
}

// Running: nothing happens. Otherwise stop() first clears a gate left from an earlier run, and an
// empty BodyKey is refused before anything binds.
std::optional<std::string> SandboxServer::start(int port) {
    if (isRunning()) return std::nullopt;
    stop();
    if (impl_->options.bodyKey.empty()) return "no BodyKey";

    auto responder = std::make_unique<Responder>();
    // The gate has checked every body against its route's limit already.
    responder->set_payload_max_length(kMaxPictureBody);
    Impl* impl = impl_.get();
    // Every path is routed to Impl. The raw Impl pointer stays valid because the destructor stops
    // the gate and drops the responder before Impl goes.
    responder->Post(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->post(req, res); });
    responder->Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->get(req, res); });
    // Runs for every request, but logs only those no send already logged, such as methods with no
    // route.
    responder->set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
        if (!requestLogged) impl->log(req, res, "");
    });

    ConnectionGate::Options gateOptions;
    gateOptions.idleSeconds = impl_->options.idleSeconds;
    gateOptions.requestSeconds = impl_->options.requestSeconds;
    gateOptions.maxConnections = impl_->options.maxConnections;
    gateOptions.workers = kServerThreads;
    gateOptions.limits.maxBodyBytes = &SandboxServer::maxBodyBytes;
    gateOptions.limits.bodyCheck = &SandboxServer::bodyCheck;
    Responder* answering = responder.get();
    auto gate = std::make_unique<ConnectionGate>(
        gateOptions,
        [answering](int fd, const std::string& request, const std::string& peer) {
            answering->answer(fd, request, peer);
        },
        [impl](const std::string& line) {
            if (impl->requestLog) impl->requestLog(line);
        });
    // Binding comes first because the fixtures are loaded with the real base address; with port 0
    // it is known only after the bind.
    if (auto error = gate->bind(kHost, port)) return error;
    const int bound = gate->port();

    const std::string base = "http://" + std::string(kHost) + ":" + std::to_string(bound);
    // On failure the local gate and responder are destroyed unstarted, and the server stays
    // stopped.
    if (auto error = impl_->fixtures.load(impl_->options.fixtureDir, base)) return error;
    impl_->accounts.load(impl_->fixtures.get("accounts"));

    // The port is stored before the gate starts, so base() is right for the first request.
    impl_->port = bound;
    impl_->responder = std::move(responder);
    impl_->gate = std::move(gate);
    impl_->gate->start();
    return std::nullopt;
}

// The gate is stopped before the responder is dropped, because the gate's workers call into the
// responder.
void SandboxServer::stop() {
    if (impl_->gate) impl_->gate->stop();
    impl_->gate.reset();
    impl_->responder.reset();
}

bool SandboxServer::isRunning() const { return impl_->gate && impl_->gate->isRunning(); }

int SandboxServer::port() const { return impl_->port; }

std::string SandboxServer::url(std::string_view path) const {
    return "http://" + std::string(kHost) + ":" + std::to_string(impl_->port) + std::string(path);
}

void SandboxServer::setUpdateMode(UpdateMode mode) { impl_->carrier.setUpdateMode(mode); }

void SandboxServer::setLaunchAdvertisement(bool on) { impl_->carrier.setLaunchAdvertisement(on); }

void SandboxServer::setLayoutReply(const std::string& page, LayoutReply reply) {
    impl_->carrier.setLayoutReply(page, reply);
}

void SandboxServer::setOcrMode(OcrMode mode) { impl_->faceCloud.setOcrMode(mode); }

void SandboxServer::setUploadMode(UploadMode mode) { impl_->uploads.setMode(mode); }

std::size_t SandboxServer::uploadedPictures() const { return impl_->uploads.count(); }

void SandboxServer::setFeedbackFails(bool on) { impl_->feedback.setFails(on); }

std::vector<FeedbackReceived> SandboxServer::feedbackReceived() const { return impl_->feedback.received(); }

std::optional<std::string> SandboxServer::issueToken(const std::string& loginNumber) {
    return impl_->accounts.issueToken(loginNumber);
}

void SandboxServer::revokeGatewayTokens() { impl_->accounts.revokeGatewayTokens(); }

void SandboxServer::setGatewayCheckRejects(bool on) { impl_->gateway.setCheckRejectsTokens(on); }

void SandboxServer::setGatewayTokenFails(bool on) { impl_->gateway.setTokenRequestFails(on); }

void SandboxServer::setSignFails(bool on) { impl_->signIn.setSignFails(on); }

void SandboxServer::setRealNameFails(bool on) { impl_->carrier.setUserInfoFails(on); }

void SandboxServer::setOrdersFail(bool on) { impl_->carrier.setOrdersFail(on); }

// False when update finds no such account. A missing or non-array "orders" becomes an empty array.
// The id counts from the list length: an account holding 2 orders gets "SBX202601040003".
bool SandboxServer::addOrder(const std::string& loginNumber) {
    return impl_->accounts.update(loginNumber, [](fnd::Json& account) {
        if (!account["orders"].is_array()) account["orders"] = fnd::Json::array();
        auto& orders = account["orders"];
        fnd::Json order = fnd::Json::object();
        order["orderId"] = fnd::format("SBX20260104%04d", static_cast<int>(orders.size() + 1));
        order["orderType"] = "8";
        order["channelCode"] = "10027";
        order["amount"] = "50.00";
        order["status"] = "1";
        order["createTime"] = "2026-01-04 09:30:00";
        orders.push_back(std::move(order));
    });
}

SubNumberGateway& SandboxServer::gateway() { return impl_->gateway; }

std::optional<fnd::Json> SandboxServer::account(const std::string& loginNumber) const {
    return impl_->accounts.byLoginNumber(loginNumber);
}

std::vector<fnd::Json> SandboxServer::activationOrders() const { return impl_->activation.orders(); }

// The worker threads read requestLog without a lock.
void SandboxServer::setRequestLog(RequestLog log) { impl_->requestLog = std::move(log); }

}  // namespace sandbox
