// A process that ends while its XMPP client is busy, as the app does after a logout:
//
//   xmpp_exit_probe HOME DOMAIN PORT CERTIFICATE USER PASSWORD logoff|connected|connecting|nodescriptor
//
// It registers USER (or finds it there), then logs in and returns from main while the
// login is under way, or once logged in: after a logout that does not wait for the
// connection to close, or still connected. With "nodescriptor" the client is made while
// the process may open no further descriptor: its registration and login must fail at
// once, and the process end. As in the app, the client is held by the
// kit's shared slot, which was made before it, and the run loop's outside event source
// is installed after it. The exit status is 0 when it logged in and ended cleanly; under
// the sanitizers a fault in the ending shows as another status and a report on stderr.

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopEventSource.h"
#include "platform/kits/InstantMessagingClient.h"
#include "platform/kits/XmppInstantMessagingClient.h"
#include "platform/kits/XmppLibrary.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Stands in for the web engine's event source, which the app installs after the chat.
class IdleEventSource : public fnd::RunLoopEventSource {
public:
    bool dispatchReady() override { return false; }
    bool waitAndDispatch(double seconds) override {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, std::chrono::duration<double>(std::clamp(seconds, 0.0, 0.1)),
                        [&] { return std::exchange(wakeRequested_, false); });
        return false;
    }
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            wakeRequested_ = true;
        }
        woken_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wakeRequested_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: xmpp_exit_probe HOME DOMAIN PORT CERTIFICATE USER PASSWORD logoff|connected|connecting|nodescriptor\n");
        return 2;
    }
    const std::string mode = argv[7];
    fnd::AppPaths::setHome(argv[1]);
    kit::InstantMessagingClient::shared();

    kit::XmppInstantMessagingClient::Config config;
    config.domain = argv[2];
    config.port = std::stoi(argv[3]);
    config.trustedCertificate = argv[4];
    // The descriptor limit is lowered to the lowest free descriptor for the client's
    // making alone. The library, which reads OpenSSL's configuration, is set up before,
    // and a first client made and ended: the sanitizers check each type's objects once,
    // reading their memory through a pipe, which the limit would refuse.
    std::optional<rlimit> limit;
    if (mode == "nodescriptor") {
        kit::XmppLibrary::initialize();
        std::make_shared<kit::XmppInstantMessagingClient>(config).reset();
        const int lowestFree = ::fcntl(0, F_DUPFD, 0);
        rlimit old{};
        if (lowestFree < 0 || ::close(lowestFree) != 0 || ::getrlimit(RLIMIT_NOFILE, &old) != 0) return 6;
        rlimit lowered = old;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return 6;
        limit = old;
    }
    auto client = std::make_shared<kit::XmppInstantMessagingClient>(config);
    if (limit && ::setrlimit(RLIMIT_NOFILE, &*limit) != 0) return 6;
    kit::InstantMessagingClient::setShared(client);
    fnd::setRunLoopEventSource(std::make_shared<IdleEventSource>());

    const auto await = [](auto start) -> std::optional<std::optional<kit::ImError>> {
        bool done = false;
        std::optional<kit::ImError> outcome;
        start([&](const std::optional<kit::ImError>& error) {
            outcome = error;
            done = true;
        });
        if (!fnd::RunLoop::main().runUntil([&] { return done; }, 30)) return std::nullopt;
        return outcome;
    };
    if (mode == "nodescriptor") {
        const auto failed = [](const std::optional<std::optional<kit::ImError>>& outcome) {
            return outcome && *outcome && (*outcome)->code == kit::ImError::kNetwork;
        };
        if (!failed(await([&](auto done) { client->asyncRegisterNewAccount(argv[5], argv[6], done); })) ||
            !failed(await([&](auto done) { client->asyncLoginWithUsername(argv[5], argv[6], done); }))) {
            std::fprintf(stderr, "xmpp_exit_probe: no failure reported\n");
            return 5;
        }
        return 0;
    }
    const auto registered = await([&](auto done) { client->asyncRegisterNewAccount(argv[5], argv[6], done); });
    if (!registered || (*registered && (*registered)->code != kit::ImError::kAccountExists)) {
        std::fprintf(stderr, "xmpp_exit_probe: registration failed\n");
        return 3;
    }
    if (mode == "connecting") {
        client->asyncLoginWithUsername(argv[5], argv[6], {});
        return 0;
    }
    const auto login = await([&](auto done) { client->asyncLoginWithUsername(argv[5], argv[6], done); });
    if (!login || *login) {
        std::fprintf(stderr, "xmpp_exit_probe: login failed\n");
        return 4;
    }
    if (mode == "logoff") client->asyncLogoffWithUnbindDeviceToken(false, {});
    return 0;
}
