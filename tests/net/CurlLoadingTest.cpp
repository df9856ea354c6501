#include "support/ChildProcess.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The probe's exit status for `args`; -1 when it did not end by itself (its output
// then goes into the failure).
int runCurlProbe(std::vector<std::string> args) {
    args.insert(args.begin(), KVN_CURL_LOAD_PROBE);
    kvntest::ChildProcess probe(args);
    const auto status = probe.waitForExit(120);
    if (!status || !WIFEXITED(*status)) {
        ADD_FAILURE() << (probe.started() ? "the probe did not end by itself:\n" + probe.output() : probe.error());
        return -1;
    }
    if (WEXITSTATUS(*status) != 0) ADD_FAILURE() << probe.output();
    return WEXITSTATUS(*status);
}

// The program loads libcurl with its first request, not at its start; a library that
// cannot be loaded (missing, or not libcurl) fails each request as a request without
// a network does, and the log says why. Checked in a program that does not link libcurl
// in, as the app's does not (this suite does).
TEST(CurlLibraryLoading, LoadsWithTheFirstRequestAndFailsRequestsWithoutIt) {
    const struct {
        std::vector<std::string> args;
        const char* what;
    } cases[] = {
        {{}, "2: loaded too early, 3: the request did not reach the network, 4: not loaded after"},
        {{"--library", "/nonexistent/libcurl.so.4"}, "5: a missing library did not fail the request with a logged reason"},
        {{"--library", "libz.so.1"}, "5: a library without curl's functions did not fail the request"},
    };
    for (const auto& c : cases) EXPECT_EQ(runCurlProbe(c.args), 0) << c.what;
}

// A request sent while the library still loads on a worker is not held up by the load
// (the caller, the main thread at launch, goes on drawing): it starts once the load
// ends, and fails as one without a network when the load gave no library.
TEST(CurlLibraryLoading, ARequestSentWhileTheLibraryLoadsStartsOnceItHasLoaded) {
    const std::string folder = ::testing::TempDir();
    EXPECT_EQ(runCurlProbe({"--loading", folder}), 0)
        << "6: completed before the load ended, 7: did not fail as a request without a network";
}

}  // namespace
