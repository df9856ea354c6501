#include "support/LoopbackServer.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>

namespace kvntest {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// httplib parses multipart bodies into parts and leaves the raw body empty.
// Tests want the bytes as sent, so the type is disguised before the body is
// read and restored when the request is recorded.
constexpr std::string_view kDisguise = "x-loopback-raw/";

// Each open connection holds a server thread; room for many clients at once.
constexpr size_t kServerThreads = 32;

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

struct LoopbackServer::Impl {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> listenReturned{false};

    mutable std::mutex mutex;  // guards the members below
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<RecordedRequest> requests;
    std::condition_variable releasedChanged;
    bool released = false;

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded;
        recorded.method = req.method;
        recorded.path = req.path;
        if (const auto mark = req.target.find('?'); mark != std::string::npos)
            recorded.query = req.target.substr(mark + 1);
        for (const auto& [key, value] : req.headers) {
            std::string_view v = value;
            if (equalsIgnoringCase(key, "Content-Type") && v.starts_with(kDisguise)) v.remove_prefix(kDisguise.size());
            recorded.headers.emplace_back(key, std::string(v));
        }
        recorded.body = req.body;

        Handler handler;
        {
            std::lock_guard lock(mutex);
            requests.push_back(recorded);
            if (auto it = routes.find({req.method == "HEAD" ? "GET" : req.method, req.path}); it != routes.end())
                handler = it->second;
        }
        // Wakes a test waiting in RunLoop::runUntil for this request to arrive.
        fnd::dispatch::main([] {});

        const LoopbackResponse reply = handler ? handler(recorded) : LoopbackResponse{404, {}, "not found"};
        res.status = reply.status;
        std::string contentType = "text/plain";
        for (const auto& [key, value] : reply.headers) {
            if (equalsIgnoringCase(key, "Content-Type"))
                contentType = value;
            else
                res.set_header(key, value);
        }
        res.set_content(reply.body, contentType);
    }
};

LoopbackServer::LoopbackServer() : impl_(std::make_unique<Impl>()) {
    auto& server = impl_->server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // One request a connection: an idle kept-alive connection would hold the
    // server's stop for httplib's whole keep-alive time-out.
    server.set_keep_alive_max_count(1);
    // A browser engine also opens connections ahead of need that may never
    // carry a request; they too would hold the stop until they time out.
    server.set_keep_alive_timeout(1);
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        if (req.is_multipart_form_data()) {
            auto& headers = const_cast<httplib::Request&>(req).headers;  // the server's own, mutable request
            for (auto& [key, value] : headers)
                if (equalsIgnoringCase(key, "Content-Type")) value.insert(0, kDisguise);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        impl->handle(req, res);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);

    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ < 0) {
        ADD_FAILURE() << "loopback server could not bind";
        return;
    }
    // The socket already listens, so clients may connect at once; the wait
    // below is only so that stop() in the destructor cannot come before the
    // accept loop has started (httplib ignores a stop that early).
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->listenReturned = true;
    });
    while (!server.is_running() && !impl_->listenReturned) std::this_thread::yield();
}

LoopbackServer::~LoopbackServer() {
    release();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = std::move(handler);
}

int LoopbackServer::closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void LoopbackServer::holdUntilReleased() {
    std::unique_lock lock(impl_->mutex);
    impl_->releasedChanged.wait(lock, [this] { return impl_->released; });
}

void LoopbackServer::release() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->released = true;
    }
    impl_->releasedChanged.notify_all();
}

}  // namespace kvntest
