#include "platform/net/HttpClient.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopIo.h"
#include "platform/foundation/Settings.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpTaskState.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <span>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace net {

namespace {

constexpr double kDefaultTimeoutSeconds = 60;
constexpr long kMaxRedirects = 16;
// As on the phone, a few connections a host at a time; further transfers queue.
constexpr long kMaxConnectionsPerHost = 6;
// Reply bodies larger than this (after decompression) fail, unless the request or
// the "MaxReplyBytes" setting says otherwise.
constexpr std::int64_t kDefaultMaxResponseBytes = 4 << 20;

HttpErrorCode errorCodeFor(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return HttpErrorCode::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpErrorCode::CannotFindHost;
        case CURLE_COULDNT_CONNECT: return HttpErrorCode::CannotConnectToHost;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return HttpErrorCode::NetworkConnectionLost;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpErrorCode::BadURL;
        default: return HttpErrorCode::Unknown;
    }
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A method is an HTTP token: it goes on the request line as it is.
bool isToken(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
        return std::isalnum(c) || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
    });
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// "scheme://host:port" of an absolute http(s) address, the port spelled out; none
// when it does not parse.
std::optional<std::string> originOf(const CurlLibrary& curl, const std::string& url) {
    CURLU* handle = curl.url();
    if (!handle) return std::nullopt;
    std::optional<std::string> origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl.url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl.url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl.url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl.url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string lowerHost(host);
        std::transform(lowerHost.begin(), lowerHost.end(), lowerHost.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        origin = std::string(scheme) + "://" + lowerHost + ":" + port;
    }
    curl.free(scheme);
    curl.free(host);
    curl.free(port);
    curl.url_cleanup(handle);
    return origin;
}

bool isRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Runs `work` now when on the main loop's thread, else queues it there.
void onLoop(std::function<void()> work) {
    if (fnd::RunLoop::main().isMainThread())
        work();
    else
        fnd::dispatch::main(std::move(work));
}

using SteadyClock = std::chrono::steady_clock;

// One request in flight. Owned by the client once it started.
struct Transfer {
    explicit Transfer(const CurlLibrary& library) : curl(library) {}

    const CurlLibrary& curl;
    uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpRequest request;  // keeps the body alive while curl reads it
    HttpResponse response;
    std::shared_ptr<HttpTask::State> state;
    std::size_t maxBodyBytes = 0;
    bool bodyTooLarge = false;
    std::optional<std::string> origin;  // where redirects may lead
    long redirects = 0;

    ~Transfer() {
        // Never gone without its completion; nothing when it already has one.
        if (state) state->settle(std::nullopt, HttpError::make(HttpErrorCode::Cancelled));
        if (easy) curl.easy_cleanup(easy);
        curl.slist_free_all(headerList);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        auto& body = transfer->response.body;
        if (size * count > transfer->maxBodyBytes - body.size()) {
            // Ends the transfer (curl sees fewer bytes taken than given).
            transfer->bodyTooLarge = true;
            return 0;
        }
        body.insert(body.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + size * count);
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto& headers = static_cast<Transfer*>(self)->response.headers;
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new status line (after 100 Continue or a redirect): keep only the final response's headers.
            headers.clear();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        return size * count;
    }
};

}  // namespace

// The transfers run on the main run loop's thread: the loop waits on curl's sockets
// with everything else (RunLoopIo) and drives the multi handle through its socket
// and timer callbacks, so neither a request nor its completion crosses threads.
// The library is loaded with the first request, not with the client.
struct HttpClient::Impl : fnd::RunLoopIo {
    ~Impl() override {
        if (!multi) return;
        fnd::removeRunLoopIo(this);
        // Whatever is still in flight ends as cancelled (each transfer settles so when it goes).
        for (auto& [id, transfer] : active) curl->multi_remove_handle(multi, transfer->easy);
        active.clear();
        curl->multi_cleanup(multi);
    }

    // The library and the multi handle, set up by the first request (from any thread);
    // false when either is missing: every request then fails.
    bool ready() {
        std::call_once(started, [this] {
            const CurlLibrary* library = CurlLibrary::shared();
            if (!library) return;
            CURLM* handle = library->multi_init();
            if (!handle) return;
            library->multi_setopt(handle, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxConnectionsPerHost);
            library->multi_setopt(handle, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
            library->multi_setopt(handle, CURLMOPT_SOCKETDATA, this);
            library->multi_setopt(handle, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
            library->multi_setopt(handle, CURLMOPT_TIMERDATA, this);
            curl = library;
            multi = handle;
            fnd::addRunLoopIo(this);
        });
        return multi != nullptr;
    }

    // On the loop's thread.
    void add(std::unique_ptr<Transfer> transfer) {
        if (transfer->state->isFinished()) return;  // cancelled before it started
        if (curl->multi_add_handle(multi, transfer->easy) != CURLM_OK) {
            transfer->state->settle(std::nullopt, HttpError::make(HttpErrorCode::Unknown));
            return;
        }
        const auto id = transfer->id;
        active.emplace(id, std::move(transfer));
    }

    void drop(uint64_t id) {
        if (auto it = active.find(id); it != active.end()) {
            curl->multi_remove_handle(multi, it->second->easy);
            active.erase(it);
        }
    }

    double prepare(std::vector<pollfd>& fds) override {
        for (const auto& [fd, what] : sockets) {
            short events = 0;
            if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= POLLIN;
            if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= POLLOUT;
            fds.push_back(pollfd{fd, events, 0});
        }
        if (!deadline) return -1;
        return std::max(0.0, std::chrono::duration<double>(*deadline - SteadyClock::now()).count());
    }

    void dispatch(std::span<const pollfd> fds) override {
        int running = 0;
        bool acted = false;
        for (const auto& fd : fds) {
            if (!fd.revents) continue;
            int mask = 0;
            if (fd.revents & (POLLIN | POLLHUP)) mask |= CURL_CSELECT_IN;
            if (fd.revents & POLLOUT) mask |= CURL_CSELECT_OUT;
            if (fd.revents & (POLLERR | POLLNVAL)) mask |= CURL_CSELECT_ERR;
            curl->multi_socket_action(multi, fd.fd, mask, &running);
            acted = true;
        }
        if (deadline && SteadyClock::now() >= *deadline) {
            deadline.reset();  // curl may set the next one from inside the call
            curl->multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &running);
            acted = true;
        }
        if (acted) collectFinished();
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl->multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            Transfer* transfer = nullptr;
            curl->easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
            curl->multi_remove_handle(multi, easy);
            if (!transfer) continue;
            if (finish(*transfer, result)) active.erase(transfer->id);
        }
    }

    static int onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
        auto& sockets = static_cast<Impl*>(self)->sockets;
        if (what == CURL_POLL_REMOVE)
            sockets.erase(fd);
        else
            sockets[fd] = what;
        return 0;
    }

    static int onTimer(CURLM*, long ms, void* self) {
        auto& deadline = static_cast<Impl*>(self)->deadline;
        if (ms < 0)
            deadline.reset();
        else
            deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
        return 0;
    }

    // True when the transfer ended for good; false when it went on to a redirect.
    bool finish(Transfer& transfer, CURLcode result);

    std::once_flag started;
    const CurlLibrary* curl = nullptr;  // set with multi
    CURLM* multi = nullptr;
    std::atomic<uint64_t> nextId{1};
    // The loop's thread only.
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> active;
    std::map<curl_socket_t, int> sockets;  // what curl waits for on each socket
    std::optional<SteadyClock::time_point> deadline;  // when curl wants its timer served
};

bool HttpClient::Impl::finish(Transfer& transfer, CURLcode result) {
    if (transfer.bodyTooLarge) {
        transfer.state->settle(std::nullopt, HttpError::make(HttpErrorCode::DataLengthExceedsMaximum));
        return true;
    }
    if (result != CURLE_OK) {
        transfer.state->settle(std::nullopt, HttpError::make(errorCodeFor(result)));
        return true;
    }
    long status = 0;
    curl->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // Redirects are followed only within the origin of the request, so a body
    // (enciphered login data, tokens) never goes to another host. One that leaves
    // the origin is delivered as the redirect reply it is.
    char* location = nullptr;
    if (isRedirect(status) && transfer.redirects < kMaxRedirects && !transfer.state->isFinished() &&
        curl->easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location &&
        transfer.origin && originOf(*curl, location) == transfer.origin) {
        ++transfer.redirects;
        curl->easy_setopt(transfer.easy, CURLOPT_URL, location);
        // As browsers do: 303 always, 301 and 302 after a POST, go on with a GET.
        if (status == 303 || (status != 307 && status != 308 && transfer.request.method == "POST")) {
            curl->easy_setopt(transfer.easy, CURLOPT_CUSTOMREQUEST, nullptr);
            curl->easy_setopt(transfer.easy, CURLOPT_HTTPGET, 1L);
        }
        transfer.response = HttpResponse{};
        if (curl->multi_add_handle(multi, transfer.easy) == CURLM_OK) return false;
        transfer.state->settle(std::nullopt, HttpError::make(HttpErrorCode::Unknown));
        return true;
    }
    transfer.response.status = static_cast<int>(status);
    transfer.state->settle(std::move(transfer.response), std::nullopt);
    return true;
}

HttpClient& HttpClient::shared() {
    static HttpClient client;
    return client;
}

std::function<void()> HttpClient::libraryLoading() { return CurlLibrary::loading(); }

HttpClient::HttpClient() : impl_(std::make_shared<Impl>()) {}

HttpClient::~HttpClient() = default;

namespace {
// Sets `request` up as a transfer and hands it to the main loop (see send).
void start(const std::shared_ptr<HttpClient::Impl>& impl, HttpRequest request,
           const std::shared_ptr<HttpTask::State>& state);
}  // namespace

std::shared_ptr<HttpTask> HttpClient::send(HttpRequest request, HttpCompletion completion) {
    auto state = std::make_shared<HttpTask::State>(std::move(completion));
    auto task = std::make_shared<HttpTask>(state);

    if (request.method.empty()) request.method = "GET";
    if (!isToken(request.method)) {
        state->settle(std::nullopt, HttpError::make(HttpErrorCode::Unknown));
        return task;
    }
    // While the library loads on a worker, the request starts on the main loop once it
    // is loaded: no caller waits for the load (the launch's first requests go out while
    // the app draws its first frame).
    auto pending = std::make_shared<HttpRequest>(std::move(request));
    const bool deferred = CurlLibrary::whenLoaded([weak = std::weak_ptr<Impl>(impl_), pending, state] {
        fnd::dispatch::main([weak, pending, state] {
            if (auto impl = weak.lock())
                start(impl, std::move(*pending), state);
            else
                state->settle(std::nullopt, HttpError::make(HttpErrorCode::Cancelled));
        });
    });
    if (!deferred) start(impl_, std::move(*pending), state);
    return task;
}

namespace {

void start(const std::shared_ptr<HttpClient::Impl>& impl, HttpRequest request,
           const std::shared_ptr<HttpTask::State>& state) {
    if (state->isFinished()) return;  // cancelled before it could start
    // A request that cannot go out fails as one that found no network does: the
    // client logged why once (no HTTP library, see CurlLibrary).
    if (!impl->ready()) {
        state->settle(std::nullopt, HttpError::make(HttpErrorCode::Unknown));
        return;
    }
    const CurlLibrary& curl = *impl->curl;
    auto transfer = std::make_unique<Transfer>(curl);
    transfer->id = impl->nextId++;
    transfer->state = state;
    transfer->request = std::move(request);
    transfer->origin = originOf(curl, transfer->request.url);
    transfer->maxBodyBytes =
        transfer->request.maxResponseBytes > 0
            ? transfer->request.maxResponseBytes
            : static_cast<std::size_t>(fnd::Settings::shared().integer("MaxReplyBytes", kDefaultMaxResponseBytes));
    transfer->easy = curl.easy_init();
    if (!transfer->easy) {
        state->settle(std::nullopt, HttpError::make(HttpErrorCode::Unknown));
        return;
    }
    state->abort = [weak = std::weak_ptr<HttpClient::Impl>(impl), id = transfer->id] {
        onLoop([weak, id] {
            if (auto alive = weak.lock()) alive->drop(id);
        });
    };

    CURL* easy = transfer->easy;
    const HttpRequest& req = transfer->request;
    curl.easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl.easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed by finish(), within the request's origin only.
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");

    const double timeout = std::isfinite(req.timeoutSeconds) && req.timeoutSeconds > 0 ? req.timeoutSeconds
                                                                                         : kDefaultTimeoutSeconds;
    const long timeoutMs = static_cast<long>(std::ceil(std::min(timeout, 1e8) * 1000));
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);

    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());

    bool callerSetExpect = false;
    for (const auto& [name, value] : req.headers) {
        if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find(':') != std::string::npos)
            continue;
        if (strcasecmp(name.c_str(), "Expect") == 0) callerSetExpect = true;
        // "Name;" is how curl sends a header with an empty value ("Name:" would remove it).
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer->headerList = curl.slist_append(transfer->headerList, line.c_str());
    }
    // No "Expect: 100-continue" round trip before larger bodies.
    if (!callerSetExpect) transfer->headerList = curl.slist_append(transfer->headerList, "Expect:");
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);

    if (req.method == "HEAD") {
        curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (req.body || req.method == "POST") {
        static const char kEmpty[] = "";
        const char* data = req.body && !req.body->empty() ? reinterpret_cast<const char*>(req.body->data()) : kEmpty;
        const curl_off_t size = req.body ? static_cast<curl_off_t>(req.body->size()) : 0;
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, data);
        if (req.method != "POST") curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    } else if (req.method != "GET") {
        curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }

    // A transfer whose start never runs (the client is gone) completes as cancelled.
    auto holder = std::make_shared<std::unique_ptr<Transfer>>(std::move(transfer));
    onLoop([weak = std::weak_ptr<HttpClient::Impl>(impl), holder] {
        if (auto alive = weak.lock()) alive->add(std::move(*holder));
    });
}

}  // namespace

}  // namespace net
