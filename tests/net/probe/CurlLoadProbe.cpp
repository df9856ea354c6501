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
    fnd::RunLoop::main().runUntil([&] { return done; }, 20);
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

}  // namespace

int main(int argc, char** argv) {
    const int status =
        argc == 3 && std::strcmp(argv[1], "--library") == 0 ? probeMissing(argv[2]) : probeLoading();
    // Ends here: the sanitizers' leak check at exit misreads the thread-local storage
    // of libraries loaded after the start (see kvn_loads_engine).
    ::_exit(status);
}
