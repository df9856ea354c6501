/*
 * Runs a loopback HTTP server whose replies are built to wear out a client. The constructor binds
 * an ephemeral port and starts an acceptor thread that spawns one worker per connection; each
 * worker reads the request head, chooses a reply by method and path, writes it and closes its
 * socket. The destructor raises the stopping flag, shuts the listener and every open connection,
 * and joins all threads; the mutex guards the open set, the worker list and the redirect target.
 */
#include "support/HostileServer.h"

#include "support/HostilePayloads.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kvntest {

struct HostileServer::Impl {
    int listener = -1;
    int port = 0;
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> workers;
    std::set<int> open;
    std::string redirect;
    // Once set, write sends nothing and returns false, which ends every reply loop.
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> sent{0};
    // Made on first use, once per process.
    static const std::string& bomb() {
        static const std::string bytes = gzipOfZeros(64u << 20);
        return bytes;
    }
    static const std::string& png() {
        static const std::string bytes = bilevelPng(23000, 23000);
        return bytes;
    }

    bool write(int fd, const std::string& bytes, bool body = true) {
        if (stopping) return false;
        // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; a short send counts as
        // failure.
        const bool ok = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        if (ok && body) sent += bytes.size();
        return ok;
    }

    void serve(int fd) {
        std::string head;
        char c;
        // Reads one byte at a time until the blank line, 64 KiB, or a failed read, so nothing past
        // the head is consumed.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && ::recv(fd, &c, 1, 0) == 1)
            head += c;
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::string method = line.substr(0, line.find(' '));
        const auto pathStart = line.find(' ') + 1;
        const std::string path = line.substr(pathStart, line.find(' ', pathStart) - pathStart);
        const std::string ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (method == "POST" || path.starts_with("/bomb")) {
            // The && sends the body only when the whole head went out.
            write(fd, ok + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb().size()) + "\r\n\r\n",
                  false) &&
                write(fd, bomb());
        } else if (path.starts_with("/endless")) {
            // The size 10000 is hexadecimal: 65536 bytes, the length of the data that follows.
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'e') + "\r\n";
            if (write(fd, ok + "Transfer-Encoding: chunked\r\n\r\n", false))
                while (write(fd, chunk)) {
                }
        } else if (path.starts_with("/huge")) {
            const std::string piece(1 << 16, 'h');
            constexpr std::size_t kSize = 100u << 20;
            // Sends 64 KiB pieces until 100 MiB have gone or a send fails.
            if (write(fd, ok + "Content-Length: " + std::to_string(kSize) + "\r\n\r\n", false))
                for (std::size_t done = 0; done < kSize && write(fd, piece); done += piece.size()) {
                }
        } else if (path.ends_with(".png")) {
            write(fd, ok + "Content-Type: image/png\r\nContent-Length: " + std::to_string(png().size()) + "\r\n\r\n",
                  false) &&
                write(fd, png());
        } else if (path.starts_with("/redirect")) {
            // Copied under the lock because redirectTo may replace it from another thread.
            std::string target;
            {
                std::lock_guard lock(mutex);
                target = redirect;
            }
            write(fd, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n", false);
        } else {
            write(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false);
        }
        // Erasing under the same lock before closing keeps the destructor from shutting down a
        // descriptor number already closed here.
        std::lock_guard lock(mutex);
        open.erase(fd);
        ::close(fd);
    }
};

HostileServer::HostileServer() : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(d.listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(d.listener, 64);
    ::getsockname(d.listener, reinterpret_cast<sockaddr*>(&address), &length);
    d.port = ntohs(address.sin_port);
    d.acceptor = std::thread([&d] {
        for (;;) {
            const int fd = ::accept(d.listener, nullptr, nullptr);
            // Shutting the listener makes accept fail; a connection accepted after stopping was
            // set is closed unserved.
            if (fd < 0 || d.stopping) {
                if (fd >= 0) ::close(fd);
                return;
            }
            std::lock_guard lock(d.mutex);
            d.open.insert(fd);
            d.workers.emplace_back([&d, fd] { d.serve(fd); });
        }
    });
}

HostileServer::~HostileServer() {
    Impl& d = *impl_;
    d.stopping = true;
    ::shutdown(d.listener, SHUT_RDWR);
    d.acceptor.join();
    ::close(d.listener);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(d.mutex);
        for (const int fd : d.open) ::shutdown(fd, SHUT_RDWR);
        // Swapped out under the lock so the joins run without it, since each worker takes the
        // mutex as it finishes.
        workers.swap(d.workers);
    }
    for (auto& worker : workers) worker.join();
}

int HostileServer::port() const { return impl_->port; }

std::string HostileServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void HostileServer::redirectTo(const std::string& target) {
    std::lock_guard lock(impl_->mutex);
    impl_->redirect = target;
}

std::size_t HostileServer::bytesSent() const { return impl_->sent; }

}  // namespace kvntest
