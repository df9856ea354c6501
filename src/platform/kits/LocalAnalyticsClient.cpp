/*
 * Records analytics calls through a CallRecorder, keeps the client's settings and every named
 * event under one mutex, and appends each event as one JSON line to a log file. startWithAppkey,
 * setAppVersion and setCrashReportEnabled only store values. event() copies the current app
 * version and channel into each line, so an event sent before setAppVersion carries an empty
 * version. appendLine opens the log once per event and rotates it to a ".1" sibling when the
 * append would pass the size limit. A failed write is logged once per client, and the event stays
 * in memory either way.
 */
#include "platform/kits/LocalAnalyticsClient.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

constexpr const char* kKit = "Analytics";
// The event log is rotated past this size: the full one becomes "<name>.1" (replacing
// the one before), so the two never hold much more than twice this.
constexpr off_t kMaxLogBytes = 1 << 20;

// Appends `line` to the file at `path` (created 0600); true when all of it was written.
// Only a regular file is written to; a full one is rotated first.
bool appendLine(const std::filesystem::path& path, const std::string& line) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_NONBLOCK
    // keeps the open from waiting on a FIFO, which the fstat check then refuses. O_APPEND puts
    // every write at the current end of the file.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    struct stat info {};
    // fstat checks the file that was actually opened, not whatever the path names afterwards.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Example: a 1,048,500-byte log and an 80-byte line total 1,048,580, which is over the limit,
    // so the log is renamed and the line starts a new file. An empty file is never rotated, so a
    // single line longer than the limit is still written.
    if (info.st_size > 0 && info.st_size + static_cast<off_t>(line.size()) > kMaxLogBytes) {
        ::close(fd);
        const std::filesystem::path old = path.string() + ".1";
        // rename replaces any earlier ".1" file. If the rename fails, the line is not written and
        // false is returned.
        if (::rename(path.c_str(), old.c_str()) != 0) return false;
        fd = ::open(path.c_str(), flags, S_IRUSR | S_IWUSR);
        if (fd < 0) return false;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    const char* data = line.data();
    std::size_t left = line.size();
    bool ok = true;
    // write may store only part of the buffer, so the loop advances past what was written. A call
    // cut short by a signal (EINTR) is retried, and any other error ends the loop with false.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // A failing close also counts as a failed write.
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

// A null recorder falls back to the shared one.
LocalAnalyticsClient::LocalAnalyticsClient(std::shared_ptr<CallRecorder> recorder)
    : recorder_(recorder ? std::move(recorder) : CallRecorder::shared()) {}

// The path is computed again on every call rather than cached.
std::filesystem::path LocalAnalyticsClient::logFilePath() { return fnd::AppPaths::library() / "analytics.log"; }

void LocalAnalyticsClient::startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId) {
    // The app key goes only to the recorder; it is never stored or written to the log.
    recorder_->record(kKit, "startWithAppkey", {appKey, reportPolicy, channelId});
    std::lock_guard lock(mutex_);
    started_ = true;
    reportPolicy_ = reportPolicy;
    channel_ = channelId;
}

void LocalAnalyticsClient::setAppVersion(const std::string& version) {
    recorder_->record(kKit, "setAppVersion", {version});
    std::lock_guard lock(mutex_);
    appVersion_ = version;
}

void LocalAnalyticsClient::setCrashReportEnabled(bool enabled) {
    recorder_->record(kKit, "setCrashReportEnabled", {enabled});
    std::lock_guard lock(mutex_);
    crashReportEnabled_ = enabled;
}

void LocalAnalyticsClient::event(const std::string& eventId, const fnd::Json& attributes) {
    recorder_->record(kKit, "event", {eventId, attributes});
    // The call is still recorded above, even though the event is neither kept nor logged.
    if (eventId.empty()) return;

    AnalyticsEvent kept{eventId, attributes.is_object() ? attributes : fnd::Json(nullptr), fnd::Clock::now()};
    // The lock is held through the file append, so log lines from concurrent events come out in
    // the same order as events_.
    std::lock_guard lock(mutex_);
    fnd::Json line = fnd::Json::object();
    line["time"] = kept.time;
    line["event"] = kept.name;
    if (kept.attributes.is_object()) line["attributes"] = kept.attributes;
    line["appVersion"] = appVersion_;
    line["channel"] = channel_;
    events_.push_back(std::move(kept));

    // reportedWriteFailure_ is never reset, so only the first failure reaches the app log and
    // later failures stay silent.
    if (!appendLine(logFilePath(), fnd::writeJson(line) + "\n") && !reportedWriteFailure_) {
        reportedWriteFailure_ = true;
        fnd::AppLog::log("Analytics: could not write the event log; events are kept in memory only");
    }
}

std::vector<AnalyticsEvent> LocalAnalyticsClient::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void LocalAnalyticsClient::clearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

bool LocalAnalyticsClient::isStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::optional<int> LocalAnalyticsClient::reportPolicy() const {
    std::lock_guard lock(mutex_);
    return reportPolicy_;
}

std::string LocalAnalyticsClient::channel() const {
    std::lock_guard lock(mutex_);
    return channel_;
}

std::string LocalAnalyticsClient::appVersion() const {
    std::lock_guard lock(mutex_);
    return appVersion_;
}

bool LocalAnalyticsClient::crashReportEnabled() const {
    std::lock_guard lock(mutex_);
    return crashReportEnabled_;
}

}  // namespace kit
