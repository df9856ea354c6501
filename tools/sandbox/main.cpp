// korvena-sandbox: the local carrier sandbox as a program.
//
//   korvena-sandbox [--config FILE] [--port N] [--fixtures DIR] [--chat APP-SETTINGS]
//
// With --chat it also starts the chat sandbox (a temporary Prosody with the
// customer-service responder) and, once that is ready, writes APP-SETTINGS: a copy
// of the settings whose chat keys point at it (the server's port and certificate).
//
// Listens on 127.0.0.1 only: on N, else on the port of the "ServerBase" setting,
// else 18080. Reads the shared keys from the settings file (default: the app's
// default settings), logs one line per request (never a body or a token) and
// stops on SIGINT, SIGTERM or SIGHUP, at once, whatever its clients are doing.

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "sandbox/ChatSandbox.h"
#include "sandbox/SandboxServer.h"

#include <nlohmann/json.hpp>

#include <pthread.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kDefaultPort = 18080;

int usage() {
    std::fprintf(stderr, "usage: korvena-sandbox [--config FILE] [--port N] [--fixtures DIR] [--chat APP-SETTINGS]\n");
    return 2;
}

std::optional<int> portNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
    return value;
}

// The port of an "http://127.0.0.1:N" address.
std::optional<int> portOf(const std::string& address) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || address.find("://") == std::string::npos) return std::nullopt;
    auto digits = std::string_view(address).substr(colon + 1);
    if (const auto slash = digits.find('/'); slash != std::string_view::npos) digits = digits.substr(0, slash);
    return portNumber(digits);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path config = fnd::Settings::defaultPath();
    std::optional<int> port;
    std::optional<std::filesystem::path> fixtures;
    std::optional<std::filesystem::path> chatSettings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--config") {
            config = argv[++i];
        } else if (arg == "--port") {
            port = portNumber(argv[++i]);
            if (!port) return usage();
        } else if (arg == "--fixtures") {
            fixtures = argv[++i];
        } else if (arg == "--chat") {
            chatSettings = argv[++i];
        } else {
            return usage();
        }
    }

    fnd::Settings settings;
    if (auto error = settings.load(config)) {
        std::fprintf(stderr, "korvena-sandbox: %s\n", error->c_str());
        return 1;
    }
    std::string error;
    auto options = sandbox::SandboxServer::optionsFrom(settings, &error);
    if (!options) {
        std::fprintf(stderr, "korvena-sandbox: %s\n", error.c_str());
        return 1;
    }
    if (fixtures) options->fixtureDir = *fixtures;
    if (!port) {
        const auto base = settings.value("ServerBase");
        port = base && base->is_string() ? portOf(base->get<std::string>()) : std::nullopt;
    }

    // Signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const std::filesystem::path fixtureDir = options->fixtureDir;
    sandbox::SandboxServer server(std::move(*options));
    server.setRequestLog([](const std::string& line) { fnd::AppLog::log(line); });
    if (auto failure = server.start(port.value_or(kDefaultPort))) {
        std::fprintf(stderr, "korvena-sandbox: %s\n", failure->c_str());
        return 1;
    }
    fnd::AppLog::log("korvena-sandbox listening on " + server.url());

    std::unique_ptr<sandbox::ChatSandbox> chat;
    if (chatSettings) {
        std::string chatError;
        auto chatOptions = sandbox::ChatSandbox::optionsFrom(settings, fixtureDir, &chatError);
        if (chatOptions) {
            chat = std::make_unique<sandbox::ChatSandbox>(std::move(*chatOptions));
            if (auto failure = chat->start()) chatError = *failure;
        }
        if (!chatError.empty()) {
            std::fprintf(stderr, "korvena-sandbox: %s\n", chatError.c_str());
            server.stop();
            return 1;
        }
        // The app's settings: these, with the chat keys of the server just started.
        std::ifstream in(config);
        auto appSettings = fnd::Json::parse(in, nullptr, false);
        if (!appSettings.is_object()) appSettings = fnd::Json::object();
        appSettings.update(chat->appSettings());
        const auto written = chatSettings->string() + ".part";
        std::ofstream(written) << appSettings.dump(2) << "\n";
        std::error_code renameError;
        std::filesystem::rename(written, *chatSettings, renameError);
        fnd::AppLog::log("korvena-sandbox chat server on 127.0.0.1:" + std::to_string(chat->server().clientPort()));
    }

    int received = 0;
    sigwait(&signals, &received);
    fnd::AppLog::log(std::string("korvena-sandbox stopping on ") +
                     (received == SIGINT ? "SIGINT" : received == SIGHUP ? "SIGHUP" : "SIGTERM"));
    if (chat) chat->stop();
    server.stop();
    return 0;
}
