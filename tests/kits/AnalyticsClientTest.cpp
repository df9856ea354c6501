/*
 * Tests LocalAnalyticsClient, which keeps each event in memory and appends it as one JSON line to
 * the file at logFilePath. The fixture's recorder is handed to the client, and logLines reads the
 * file back one parsed line at a time. The tests cover the line format, the file and folder modes,
 * appending across instances, odd input, a path that cannot be written, rotation into a ".1" file,
 * and a FIFO standing in for the log.
 */
#include "KitFixture.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/kits/LocalAnalyticsClient.h"
#include "support/FifoGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <sys/stat.h>

using kit::LocalAnalyticsClient;

namespace {

class AnalyticsClientTest : public kvntest::KitTest {
protected:
    LocalAnalyticsClient analytics{recorder};

    // A missing file gives no lines. A line that does not parse fails the expectation and is kept
    // as null, so the indexes stay aligned with the events.
    static std::vector<fnd::Json> logLines() {
        std::vector<fnd::Json> lines;
        auto text = fnd::AppPaths::readFile(LocalAnalyticsClient::logFilePath());
        if (!text) return lines;
        std::istringstream in(*text);
        for (std::string line; std::getline(in, line);) {
            auto json = fnd::parseJson(line);
            EXPECT_TRUE(json) << line;
            lines.push_back(json.value_or(nullptr));
        }
        return lines;
    }

    static mode_t mode(const std::filesystem::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file type, so results compare directly with 0600 and 0700.
        return st.st_mode & 07777;
    }
};

TEST_F(AnalyticsClientTest, AppendsOneJsonLinePerEvent) {
    analytics.startWithAppkey("0123456789abcdef01234567", 1, "Web");
    analytics.setCrashReportEnabled(false);
    analytics.setAppVersion("3.2.0");
    analytics.event("tab_home");
    advance(1.5);
    analytics.event("act_position_click", {{"home", "act2_0"}});

    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    // The first line carries the virtual clock's start time, the name, the app version and the
    // channel. With no attributes it has no attributes key, and the 1.5-second advance shows in
    // the second line's time.
    EXPECT_EQ(lines[0], fnd::Json({{"time", kvntest::VirtualClock::kStart}, {"event", "tab_home"},
                                   {"appVersion", "3.2.0"}, {"channel", "Web"}}));
    EXPECT_EQ(lines[1]["event"], "act_position_click");
    EXPECT_EQ(lines[1]["attributes"], fnd::Json({{"home", "act2_0"}}));
    EXPECT_DOUBLE_EQ(lines[1]["time"].get<double>(), kvntest::VirtualClock::kStart + 1.5);

    const auto events = analytics.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "tab_home");
    EXPECT_TRUE(events[0].attributes.is_null());
    EXPECT_EQ(events[1].attributes["home"], "act2_0");
    EXPECT_EQ(analytics.reportPolicy(), 1);
    EXPECT_FALSE(analytics.crashReportEnabled());

    // The app key is a setting the kit was given: it never reaches the file.
    EXPECT_EQ(fnd::AppPaths::readFile(LocalAnalyticsClient::logFilePath())->find("0123456789abcdef01234567"),
              std::string::npos);

    analytics.clearEvents();
    EXPECT_TRUE(analytics.events().empty());
    EXPECT_EQ(logLines().size(), 2u);   // clearing the memory leaves the log alone
}

TEST_F(AnalyticsClientTest, LogIsPrivateAndAppendedToAcrossLaunches) {
    const auto path = LocalAnalyticsClient::logFilePath();
    // A file left by someone else with wider rights is narrowed, and its lines kept.
    ASSERT_TRUE(fnd::AppPaths::createDirectories(path.parent_path()));
    {
        // The file is created with one line and mode 0644 before any event, so the test can check
        // that the mode is narrowed and the line kept.
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("{\"event\":\"old\"}\n", f);
        std::fclose(f);
    }
    ::chmod(path.c_str(), 0644);

    analytics.event("first");
    // A second instance stands for a relaunch. It appends after the first instance's line instead
    // of truncating the file.
    LocalAnalyticsClient relaunched(recorder);
    relaunched.event("second");

    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(mode(path.parent_path()), 0700u);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "old");
    EXPECT_EQ(lines[1]["event"], "first");
    EXPECT_EQ(lines[2]["event"], "second");
}

TEST_F(AnalyticsClientTest, OddInputIsKeptSafe) {
    analytics.event("");                                // no name: ignored
    analytics.event("list", fnd::Json::array({1, 2})); // attributes of the wrong kind count as none
    analytics.event("text", "x");
    analytics.event("line\nbreak", {{"k", "v\n\"q\""}});

    // The recorder counts all four calls, but only three lines are written: the empty name writes
    // nothing. The array and string attributes are omitted, and the newline and quotes are escaped
    // so each event still parses as one line.
    EXPECT_EQ(recorder->count("Analytics", "event"), 4u);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "list");
    EXPECT_FALSE(lines[0].contains("attributes"));
    EXPECT_FALSE(lines[1].contains("attributes"));
    EXPECT_EQ(lines[2]["event"], "line\nbreak");
    EXPECT_EQ(lines[2]["attributes"]["k"], "v\n\"q\"");
}

TEST_F(AnalyticsClientTest, UnwritableLogKeepsEventsInMemory) {
    // A folder at the log path makes every write fail. Both events stay in memory, and the AppLog
    // sink receives one line for the two failures.
    ASSERT_TRUE(fnd::AppPaths::createDirectories(LocalAnalyticsClient::logFilePath()));   // a folder in its place
    std::vector<std::string> logged;
    fnd::AppLog::setSink([&](const std::string& line) { logged.push_back(line); });
    analytics.event("a");
    analytics.event("b");
    fnd::AppLog::setSink({});

    EXPECT_EQ(analytics.events().size(), 2u);
    EXPECT_EQ(logged.size(), 1u);   // reported once
    EXPECT_TRUE(fnd::AppPaths::isDirectory(LocalAnalyticsClient::logFilePath()));
}

TEST_F(AnalyticsClientTest, TheLogIsRotatedSoTwoFilesHoldItAll) {
    const auto path = LocalAnalyticsClient::logFilePath();
    const std::string padding(4000, 'p');
    // 600 events each padded with 4000 bytes, about 2.4 MB, go well past the 1 MiB cap per file.
    // The newest event must be in the current file, and the previous file must end on a whole
    // line.
    for (int i = 0; i < 600; ++i) analytics.event("e" + std::to_string(i), {{"padding", padding}});
    const auto current = fnd::AppPaths::readFile(path);
    const auto previous = fnd::AppPaths::readFile(path.string() + ".1");
    ASSERT_TRUE(current && previous);
    EXPECT_LE(current->size(), 1u << 20);
    EXPECT_LE(previous->size(), 1u << 20);
    EXPECT_NE(current->find("\"e599\""), std::string::npos);
    EXPECT_EQ(previous->back(), '\n') << "lines are never split";
}

TEST_F(AnalyticsClientTest, AFifoInPlaceOfTheLogDoesNotBlock) {
    // With a FIFO at the log path, the event call must return promptly and the event is still kept
    // in memory.
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(LocalAnalyticsClient::logFilePath(), [&] { analytics.event("a"); }));
    EXPECT_EQ(analytics.events().size(), 1u);
}

}  // namespace
