// Sends one request as the app does and checks how the HTTP library came in: not
// at the start, but with the first request. The request goes to a loopback port
// where nothing listens, so it fails once the library has tried to connect.
//
//   curl_load_probe                 exit 0 when that holds; 2 when the library was in
//                                   the process before the request, 3 when the request
//                                   did not end as a refused connection, 4 when the
//                                   library was not in the process after
//   curl_load_probe --library FILE  loads FILE instead (one that does not load): exit
//                                   0 when the request fails as one without a network
//                                   and the log says why, 5 otherwise
//   curl_load_probe --loading DIR   the library loads in the background from a pipe
//                                   made in DIR, which gives it nothing until the
//                                   request was sent: exit 0 when the request was sent
//                                   without waiting for the load and then failed as
//                                   one without a network, 6 when it completed before
//                                   the load ended, 7 when it did not fail so
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpClient.h"
#include "support/LoopbackServer.h"

namespace {

bool curlMapped() {
    return fnd::AppPaths::readFile("/proc/self/maps").value_or("").find("libcurl") != std::string::npos;
}

// The request's error; none when it got a response or no answer in time.
std::optional<net::HttpError> failedRequest() {
    net::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()) + "/";
    request.timeoutSeconds = 10;
    bool done = false;
    std::optional<net::HttpError> failure;
    net::HttpClient::shared().send(request, [&](std::optional<net::HttpResponse>, std::optional<net::HttpError> error) {
        done = true;
        failure = std::move(error);
    });
    if (!fnd::RunLoop::main().runUntil([&] { return done; }, 20)) return std::nullopt;
    return failure;
}

int probeLoading() {
    if (curlMapped()) return 2;
    const auto error = failedRequest();
    if (!error || !error->is(net::HttpErrorCode::CannotConnectToHost)) return 3;
    return curlMapped() ? 0 : 4;
}

int probeMissing(const std::string& file) {
    net::CurlLibrary::useFile(file);
    std::string log;
    fnd::AppLog::setSink([&log](const std::string& line) { log += line; });
    const auto error = failedRequest();
    fnd::AppLog::setSink({});
    const bool said = log.find("HTTP library could not be loaded") != std::string::npos &&
                      log.find(file) != std::string::npos;
    return error && error->is(net::HttpErrorCode::Unknown) && said ? 0 : 5;
}

int probeSentWhileLoading(const std::string& folder) {
    const std::string pipe = folder + "/libcurl-on-its-way.so";
    ::unlink(pipe.c_str());
    if (::mkfifo(pipe.c_str(), 0600) != 0) return 8;
    net::CurlLibrary::useFile(pipe);
    // The worker's load opens the pipe and waits in it for the library's bytes.
    fnd::dispatch::global(net::HttpClient::libraryLoading());
    bool done = false;
    std::optional<net::HttpError> failure;
    net::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()) + "/";
    net::HttpClient::shared().send(request, [&](std::optional<net::HttpResponse>, std::optional<net::HttpError> error) {
        done = true;
        failure = std::move(error);
    });
    fnd::RunLoop::main().runPending();
    if (done) return 6;
    // Now the load goes on: what the pipe gives is no library.
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    if (writer < 0) return 8;
    const char junk[] = "not a shared object";
    [[maybe_unused]] const ssize_t written = ::write(writer, junk, sizeof junk);
    ::close(writer);
    const bool answered = fnd::RunLoop::main().runUntil([&] { return done; }, 20);
    ::unlink(pipe.c_str());
    return answered && failure && failure->is(net::HttpErrorCode::Unknown) ? 0 : 7;
}

}  // namespace

int main(int argc, char** argv) {
    // A request that waited for the load would wait here for ever.
    ::alarm(60);
    int status = 0;
    if (argc == 3 && std::strcmp(argv[1], "--library") == 0)
        status = probeMissing(argv[2]);
    else if (argc == 3 && std::strcmp(argv[1], "--loading") == 0)
        status = probeSentWhileLoading(argv[2]);
    else
        status = probeLoading();
    // Ends here: the sanitizers' leak check at exit misreads the thread-local storage
    // of libraries loaded after the start (see kvn_loads_engine).
    ::_exit(status);
}
