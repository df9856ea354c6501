/*
 * Checks the app's log: each line is the clock's seconds with six decimals, a space, the message
 * and a newline, handed to the sink when one is set; with no sink, lines from several threads
 * reach standard output whole; and redaction shows only a secret's size in bytes.
 */
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using fnd::AppLog;

TEST(AppLog, LineIsSecondsSince1970ThenTheMessage) {
    // A virtual clock fixes the stamp so the expected lines can be written out; its quarter second
    // shows as .250000.
    fnd::Clock::useVirtual(1767225600.25);
    std::vector<std::string> lines;
    AppLog::setSink([&](const std::string& line) { lines.push_back(line); });
    AppLog::log("登录 ok %s %d");  // printf conversions in the message are printed as is
    // An empty message still gives a line: the stamp, a space and the newline.
    AppLog::log("");
    // Sink and clock go back before the check, so later tests log to standard output on the real
    // clock.
    AppLog::setSink({});
    fnd::Clock::useReal();

    EXPECT_EQ(lines, (std::vector<std::string>{"1767225600.250000 登录 ok %s %d\n", "1767225600.250000 \n"}));
}

TEST(AppLog, ConcurrentLinesReachStandardOutputWhole) {
    constexpr int kThreads = 4, kLines = 50;
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) AppLog::log("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& thread : threads) thread.join();
    std::istringstream out(testing::internal::GetCapturedStdout());

    // Each captured line must match whole; two threads' lines mixed together would fail the match
    // or change the count of 4 × 50 = 200.
    const std::regex form(R"(\d+\.\d{6} thread \d line \d+)");
    int count = 0;
    for (std::string line; std::getline(out, line); ++count) EXPECT_TRUE(std::regex_match(line, form)) << line;
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(AppLog, RedactionKeepsOnlyTheLength) {
    const struct { std::string secret; const char* shown; } cases[] = {
        {"", "<redacted 0 bytes>"},
        {"hunter2", "<redacted 7 bytes>"},
        {"密码", "<redacted 6 bytes>"},
        {std::string(4096, 'x'), "<redacted 4096 bytes>"},
    };
    // The length is in bytes, not characters: the two-character UTF-8 secret counts 6.
    for (const auto& c : cases) EXPECT_EQ(AppLog::redacted(c.secret), c.shown);
}

}  // namespace
