#include "sandbox/SandboxServer.h"

#include "KvnBuildPaths.h"

#include "sandbox/PlaceholderPicture.h"
#include "sandbox/SandboxAccounts.h"
#include "sandbox/SandboxFixtures.h"
#include "sandbox/SubNumberGateway.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace sandbox {

namespace {

constexpr const char* kHost = "127.0.0.1";
// Each open connection holds a server thread.
constexpr size_t kServerThreads = 16;
// Request bodies of the API are small; anything larger is refused (413).
constexpr size_t kMaxBody = 1 << 20;
// Generated pictures kept for reuse.
constexpr size_t kMaxCachedPictures = 128;

// The note of the reply being sent, for the request log; the log runs on the
// thread that handled the request, right after it.
thread_local std::string currentNote;

// A path as a log line may show it: printable ASCII, at most 160 characters.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 160)) out += (c > 0x20 && c < 0x7F) ? c : '?';
    return out;
}

}  // namespace

struct SandboxServer::Impl {
    Options options;
    SandboxFixtures fixtures;
    SandboxAccounts accounts;
    CarrierApi carrier{options.bodyKey, fixtures, accounts};
    SubNumberGateway gateway{options.gatewayAppKey, options.gatewaySecret, accounts};

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> listenReturned{false};
    std::atomic<int> port{-1};
    RequestLog requestLog;

    std::mutex pictureMutex;
    std::map<std::string, std::string> pictures;  // path -> PNG bytes

    explicit Impl(Options o) : options(std::move(o)) {}

    static void send(httplib::Response& res, const SandboxReply& reply) {
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
        currentNote = reply.note;
    }

    void post(const httplib::Request& req, httplib::Response& res) {
        if (req.path == SubNumberGateway::kPath) {
            const auto service = req.get_param_value("serviceName");
            const auto method = req.get_param_value("methodName");
            send(res, gateway.handle(service, method, req.body));
            return;
        }
        if (req.path.starts_with("/app/")) {
            send(res, carrier.handle(req.path, req.body));
            return;
        }
        send(res, SandboxReply{404, "text/plain", "not found", "unknown path"});
    }

    void get(const httplib::Request& req, httplib::Response& res) {
        const auto picture = PlaceholderPicture::parse(req.path);
        if (!picture) {
            send(res, SandboxReply{404, "text/plain", "not found", "unknown path"});
            return;
        }
        std::optional<std::string> bytes;
        {
            std::lock_guard lock(pictureMutex);
            if (const auto it = pictures.find(req.path); it != pictures.end()) bytes = it->second;
        }
        if (!bytes) {
            bytes = PlaceholderPicture::png(*picture);
            if (!bytes) {
                send(res, SandboxReply{500, "text/plain", "picture failed", "picture failed"});
                return;
            }
            std::lock_guard lock(pictureMutex);
            if (pictures.size() >= kMaxCachedPictures) pictures.clear();
            pictures.emplace(req.path, *bytes);
        }
        send(res, SandboxReply{200, "image/png", std::move(*bytes), "png"});
    }

    void log(const httplib::Request& req, const httplib::Response& res) {
        std::string note = std::move(currentNote);
        currentNote.clear();
        if (!requestLog) return;
        std::string line = printable(req.method) + " " + printable(req.path);
        if (req.path == SubNumberGateway::kPath)
            line += " " + printable(req.get_param_value("serviceName")) + "." +
                    printable(req.get_param_value("methodName"));
        line += " " + std::to_string(res.status);
        if (!note.empty()) line += " " + note;
        requestLog(line);
    }
};

std::filesystem::path SandboxServer::defaultFixtureDir() { return KVN_SANDBOX_FIXTURE_DIR; }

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
    return options;
}

SandboxServer::SandboxServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SandboxServer::~SandboxServer() { stop(); }

std::optional<std::string> SandboxServer::start(int port) {
    if (isRunning()) return std::nullopt;
    stop();  // a server whose accept loop ended on its own
    if (impl_->options.bodyKey.empty()) return "no BodyKey";

    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // One request a connection: an idle kept-alive connection would hold stop()
    // for httplib's whole keep-alive time-out.
    server->set_keep_alive_max_count(1);
    server->set_payload_max_length(kMaxBody);
    // Address reuse lets a restart bind through TIME_WAIT; port sharing (httplib's
    // default) is left off, so a second sandbox on a taken port fails to start.
    server->set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    Impl* impl = impl_.get();
    server->Post(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->post(req, res); });
    server->Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->get(req, res); });
    server->set_logger([impl](const httplib::Request& req, const httplib::Response& res) { impl->log(req, res); });

    const int bound = port == 0 ? server->bind_to_any_port(kHost) : (server->bind_to_port(kHost, port) ? port : -1);
    if (bound < 0) return "cannot bind " + std::string(kHost) + ":" + std::to_string(port);

    const std::string base = "http://" + std::string(kHost) + ":" + std::to_string(bound);
    if (auto error = impl_->fixtures.load(impl_->options.fixtureDir, base)) return error;
    impl_->accounts.load(impl_->fixtures.get("accounts"));

    impl_->port = bound;
    impl_->server = std::move(server);
    impl_->listenReturned = false;
    impl_->thread = std::thread([impl] {
        impl->server->listen_after_bind();
        impl->listenReturned = true;
    });
    // httplib ignores a stop() that comes before its accept loop has started.
    while (!impl_->server->is_running() && !impl_->listenReturned) std::this_thread::yield();
    if (!impl_->server->is_running()) {
        stop();
        return "cannot listen on " + base;
    }
    return std::nullopt;
}

void SandboxServer::stop() {
    if (!impl_->server) return;
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

bool SandboxServer::isRunning() const { return impl_->server && impl_->server->is_running(); }

int SandboxServer::port() const { return impl_->port; }

std::string SandboxServer::url(std::string_view path) const {
    return "http://" + std::string(kHost) + ":" + std::to_string(impl_->port) + std::string(path);
}

void SandboxServer::setUpdateMode(UpdateMode mode) { impl_->carrier.setUpdateMode(mode); }

void SandboxServer::setLaunchAdvertisement(bool on) { impl_->carrier.setLaunchAdvertisement(on); }

std::optional<std::string> SandboxServer::issueToken(const std::string& loginNumber) {
    return impl_->accounts.issueToken(loginNumber);
}

void SandboxServer::revokeGatewayTokens() { impl_->accounts.revokeGatewayTokens(); }

std::optional<fnd::Json> SandboxServer::account(const std::string& loginNumber) const {
    return impl_->accounts.byLoginNumber(loginNumber);
}

void SandboxServer::setRequestLog(RequestLog log) { impl_->requestLog = std::move(log); }

}  // namespace sandbox
