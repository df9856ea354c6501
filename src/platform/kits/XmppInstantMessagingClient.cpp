/*
 * Runs chat over XMPP: a worker thread owns the library's context and every connection, and the
 * client on the main loop posts commands to it (login, registration, log-off, sends, upload-slot
 * requests) through a queue that an eventfd wakes. The worker answers through toClient, which hops
 * to the main loop and drops the call once the client is gone. A send is a message stanza followed
 * by a ping, and the ping's answer settles the send. Pictures go by HTTP PUT to a slot the server
 * hands out before their stanza is sent, and fetched files are taken only from the upload host.
 */
#include "platform/kits/XmppInstantMessagingClient.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/XmppLibrary.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"

#include <nlohmann/json.hpp>
#include <strophe.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kit {

namespace {

// The app's own namespace for the ext (JSON) and media elements carried inside message stanzas;
// parse() looks for both under it.
constexpr const char* kNamespace = "urn:korvena:chat:0";
// The resource part of the account's full JID, which connect() builds as username@domain/ followed
// by this.
constexpr const char* kResource = "korvena";
// Namespaces of the protocol extensions used below: ping, HTTP upload slots, out-of-band URLs,
// delayed-delivery stamps, in-band registration, STARTTLS, stream features and stanza errors.
constexpr const char* kPingNs = "urn:xmpp:ping";
constexpr const char* kUploadNs = "urn:xmpp:http:upload:0";
constexpr const char* kOobNs = "jabber:x:oob";
constexpr const char* kDelayNs = "urn:xmpp:delay";
constexpr const char* kRegisterNs = "jabber:iq:register";
constexpr const char* kTlsNs = "urn:ietf:params:xml:ns:xmpp-tls";
constexpr const char* kStreamsNs = "http://etherx.jabber.org/streams";
constexpr const char* kStanzasNs = "urn:ietf:params:xml:ns:xmpp-stanzas";

using Clock = std::chrono::steady_clock;

// A positive, finite number of seconds from the settings, else `fallback`.
double seconds(const char* name, double fallback) {
    // A missing setting, a non-number, zero, a negative or a non-finite value all give `fallback`;
    // for example IMSendTimeout set to 0 keeps the Config default.
    auto value = fnd::Settings::shared().value(name);
    if (!value || !value->is_number()) return fallback;
    const double v = value->get<double>();
    return std::isfinite(v) && v > 0 ? v : fallback;
}

Clock::duration span(double secondsValue, double fallback) {
    // Out-of-range input falls back and large values are capped at a day: span(1e6, 20) is 86400
    // s, while span(-1, 20) and span(NaN, 20) are 20 s.
    const double s = std::isfinite(secondsValue) && secondsValue > 0 ? std::min(secondsValue, 86400.0) : fallback;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// The library's certificate-failure handler: returning 0 refuses the connection, so any
// certificate the TLS check rejects ends it, and the failure is only logged.
int rejectCertificate(const xmpp_tlscert_t*, const char* const error) {
    fnd::AppLog::log(std::string("xmpp: server certificate refused: ") + (error ? error : "unknown"));
    return 0;
}

// Copies a stanza's text and frees the library's buffer; a null stanza or one without text gives
// an empty string.
std::string text(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza) {
    if (!stanza) return {};
    char* raw = xmpp_stanza_get_text(stanza);
    if (!raw) return {};
    std::string out(raw);
    xmpp_free(ctx, raw);
    return out;
}

// A missing attribute and a null stanza both give an empty string, so callers treat "absent" and
// "empty" alike.
std::string attribute(xmpp_stanza_t* stanza, const char* name) {
    const char* value = stanza ? xmpp_stanza_get_attribute(stanza, name) : nullptr;
    return value ? value : "";
}

// The whole string must be a number in [0, limit], and anything else counts as 0. For example,
// number("12.5", 1e5) is 12.5, "12px" is 0 (trailing text), "2e5" is 0 (over the limit) and "-1"
// is 0.
double number(const std::string& value, double limit) {
    if (value.empty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v) && v >= 0 && v <= limit ? v : 0;
}

// Returns a new element holding one reference; the caller either adopts it into a parent or
// releases it.
xmpp_stanza_t* element(xmpp_ctx_t* ctx, const char* name, const char* ns = nullptr) {
    xmpp_stanza_t* e = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(e, name);
    if (ns) xmpp_stanza_set_ns(e, ns);
    return e;
}

// The text node is released right after it is added, so the parent holds its only remaining
// reference.
void addText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const std::string& value) {
    xmpp_stanza_t* t = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text(t, value.c_str());
    xmpp_stanza_add_child(parent, t);
    xmpp_stanza_release(t);
}

// Hands `child` to `parent`: adding takes the parent's own reference, and the caller's reference
// is then dropped.
void adopt(xmpp_stanza_t* parent, xmpp_stanza_t* child) {
    xmpp_stanza_add_child(parent, child);
    xmpp_stanza_release(child);
}

// Up to ten significant digits with no trailing zeros, so 200 gives "200", 0.5 gives "0.5" and 1/3
// gives "0.3333333333".
std::string formatNumber(double value) {
    char out[64];
    std::snprintf(out, sizeof out, "%.10g", value);
    return out;
}

// "2026-01-01T08:00:00Z" or with fractions or an offset; none when malformed.
std::optional<std::int64_t> parseStamp(const std::string& stamp) {
    // strptime fills the broken-down time up to the seconds; `p` then points at whatever follows:
    // a fraction, 'Z' or an offset.
    std::tm tm{};
    int fractionDigits = 0;
    double fraction = 0;
    const char* p = strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (!p) return std::nullopt;
    // Only the first three fraction digits count, and shorter fractions are scaled up to
    // milliseconds: ".5" gives 500, ".12" gives 120 and ".1234" gives 123.
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            if (fractionDigits < 3) fraction = fraction * 10 + (*p - '0'), ++fractionDigits;
            ++p;
        }
        while (fractionDigits > 0 && fractionDigits < 3) fraction *= 10, ++fractionDigits;
    }
    // The offset is subtracted to reach UTC: a stamp ending 08:00:00.5+01:00 gives 07:00:00 UTC
    // plus 500 ms. Anything after the seconds other than a fraction, 'Z' or an offset makes the
    // stamp malformed.
    std::int64_t offset = 0;
    if (*p == '+' || *p == '-') {
        int hours = 0, minutes = 0;
        // Both hours and minutes must be read; "+01" alone makes the stamp malformed.
        if (std::sscanf(p + 1, "%2d:%2d", &hours, &minutes) != 2) return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (*p == '+' ? 1 : -1);
    } else if (*p != 'Z') {
        return std::nullopt;
    }
    // timegm reads the broken-down time as UTC whatever the process's time zone, which is why the
    // offset is applied by hand.
    const std::int64_t seconds = static_cast<std::int64_t>(timegm(&tm)) - offset;
    return seconds * 1000 + static_cast<std::int64_t>(fraction);
}

// What the kernel has moved on a TCP socket so far: the bytes that arrived, and the
// bytes handed to it for sending (each resend counted again). Either grows when a run
// of the library read or wrote; none when the socket cannot tell.
struct Traffic {
    std::uint64_t in = 0;
    std::uint64_t out = 0;
    bool operator==(const Traffic&) const = default;
};

// Asks the kernel for TCP_INFO. A reply shorter than the struct up to tcpi_bytes_retrans counts as
// "cannot tell", because the counters read here come before that field.
std::optional<Traffic> traffic(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_retrans))
        return std::nullopt;
    // Bytes still queued and not yet sent are added to those sent, so data the library has just
    // handed over shows as movement before it leaves.
    return Traffic{info.tcpi_bytes_received, info.tcpi_bytes_sent + info.tcpi_notsent_bytes};
}

// Whole milliseconds from now until `when`, rounded up (a wait never ends before it); -1
// for none.
int millisecondsUntil(std::optional<Clock::time_point> when) {
    // No deadline gives -1, which poll treats as waiting without limit.
    if (!when) return -1;
    // Rounded up and clamped to 0 and INT_MAX: 1.2 ms left gives 2, and a time already passed
    // gives 0, so poll never wakes just before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*when - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

// Message timestamps are fnd::Clock::now() seconds turned into milliseconds and rounded to the
// nearest one.
std::int64_t nowMilliseconds() { return static_cast<std::int64_t>(std::llround(fnd::Clock::now() * 1000.0)); }

// "scheme://host[:port]" of an address, lower-cased scheme and host; empty when it is not http(s).
std::string originOf(const std::string& url) {
    // The scheme and the authority (host and optional port) are kept and lower-cased, while path,
    // query and fragment are dropped. An address without "://", with a scheme other than http or
    // https, with an empty host, or with user information ('@') gives an empty origin, which
    // matches nothing.
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::string s = url.substr(0, scheme);
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s != "http" && s != "https") return {};
    const auto rest = scheme + 3;
    const auto end = url.find_first_of("/?#", rest);
    std::string authority = url.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
    if (authority.empty() || authority.find('@') != std::string::npos) return {};
    for (auto& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s + "://" + authority;
}

}  // namespace

// A setting that is missing or of the wrong type keeps the Config default. The port must be an
// integer, and every time limit passes through seconds(), so only positive, finite values replace
// a default.
XmppInstantMessagingClient::Config XmppInstantMessagingClient::Config::fromSettings() {
    auto& settings = fnd::Settings::shared();
    Config config;
    config.domain = settings.string("IMDomain");
    if (auto host = settings.value("IMHost"); host && host->is_string()) config.host = host->get<std::string>();
    if (auto port = settings.value("IMPort"); port && port->is_number_integer()) config.port = port->get<int>();
    config.trustedCertificate = settings.string("IMTrustedCertificate");
    config.sendTimeout = seconds("IMSendTimeout", config.sendTimeout);
    config.loginTimeout = seconds("IMLoginTimeout", config.loginTimeout);
    config.keepaliveInterval = seconds("IMKeepaliveInterval", config.keepaliveInterval);
    config.keepaliveTimeout = seconds("IMKeepaliveTimeout", config.keepaliveTimeout);
    config.uploadService = settings.string("IMUploadService");
    config.uploadBase = settings.string("IMUploadBase");
    return config;
}

// ---------------------------------------------------------------- the worker

struct XmppInstantMessagingClient::Worker {
    using ToClient = std::function<void(std::function<void(XmppInstantMessagingClient&)>)>;

    // One in-band account registration on its own raw connection. The worker's list owns it, and
    // the library's callbacks are given a raw pointer to it, so it stays listed until its
    // connection's close event has cleared conn.
    struct Registration {
        Worker* worker = nullptr;
        xmpp_conn_t* conn = nullptr;
        std::string username;
        std::string password;
        ImCompletion done;
        // Set once done has been queued, so a timeout, a log-off or a close event that comes later
        // does not answer a second time.
        bool answered = false;
        // Set once the register iq has gone out, so a later features stanza on the same connection
        // does not send it again.
        bool sent = false;
        Clock::time_point deadline;
        std::shared_ptr<fnd::PendingWork> pending;  // made by the caller, so no gap shows
    };
    // A message stanza waiting for its ping's answer. Its done is queued through finishSend when
    // the record leaves `sends`, whether by an answer, a timeout or failAllSends.
    struct PendingSend {
        TransmitDone done;
        std::string pingId;
        Clock::time_point deadline;  // unanswered by then, the send fails
        // Set when an error stanza carrying this message's id arrives; the ping answer that
        // follows then reports kServerRefused instead of success.
        bool failed = false;
        std::unique_ptr<fnd::PendingWork> pending = std::make_unique<fnd::PendingWork>();
    };
    // An upload-slot iq waiting for its answer. done gets the PUT and GET URLs and the headers to
    // send with the PUT, or no URLs when anything fails.
    struct SlotRequest {
        std::function<void(std::optional<std::pair<std::string, std::string>> putGet,
                            std::vector<std::pair<std::string, std::string>> headers)> done;
        std::unique_ptr<fnd::PendingWork> pending = std::make_unique<fnd::PendingWork>();
    };

    Config config;
    ToClient toClient;
    // The log handler is given this worker, so it can set authRefused when the library gives up on
    // authentication.
    xmpp_log_t log{logHandler, this};
    xmpp_ctx_t* ctx = nullptr;

    std::thread thread;
    std::mutex mutex;
    std::deque<std::function<void()>> commands;
    // Set under the mutex by stop() and read by the thread at the top of each turn.
    std::atomic<bool> stopping{false};
    // Written for each posted command and for the stop: the thread's wait always includes it.
    int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Initialised right after wakeFd (members initialise in declaration order), so errno is still
    // eventfd's own for the start-up log.
    int wakeError = wakeFd < 0 ? errno : 0;
    // Without the descriptor nothing could wake the thread, nor stop it, so none is started:
    // commands then run on the caller's thread, find no context and fail at once.
    bool threadless = false;

    // The account's connection.
    xmpp_conn_t* conn = nullptr;
    // Connections that are closed or closing. releaseClosed lets them go once disconnected, and
    // until then the library may still deliver their events.
    std::vector<xmpp_conn_t*> toRelease;
    // connected: the session is up. wanted: the user wants to be logged in, and a lost connection
    // is retried only while it is set.
    bool connected = false;
    bool wanted = false;
    bool everConnected = false;  // this login reached the server once
    bool authRefused = false;    // the server refused this connection's authentication
    bool toldDisconnected = false;  // the delegates heard of a lost connection not yet back
    int socketFd = -1;              // the account connection's socket, as the library made it
    bool runAgain = false;          // the library's last turn ended before it had nothing left
    bool watchOutput = false;       // the library may hold bytes the socket could not take yet
    std::optional<Clock::time_point> connectDeadline;  // the session and its catch-up are due by then
    std::string keepaliveId;                          // the ping under way
    Clock::time_point keepaliveAt;                    // the next ping, or the unanswered one's end
    std::string username;
    std::string password;
    ImCompletion loginDone;
    std::shared_ptr<fnd::PendingWork> loginPending;
    std::string catchUpId;  // the ping after the presence; answered once the kept messages are in
    std::shared_ptr<fnd::PendingWork> catchUpPending;
    // Seconds before the next reconnect. It doubles with each loss up to 60 and goes back to 1
    // once a session is up.
    double reconnectDelay = 1;
    std::optional<Clock::time_point> reconnectAt;
    // A send is settled by its ping: `pings` maps each ping id to the messages it follows, and
    // `sends` holds their records. A timeout removes the record from `sends` only, so a late ping
    // answer finds nothing and skips it.
    std::map<std::string, PendingSend> sends;            // by message id
    std::map<std::string, std::vector<std::string>> pings;  // ping id -> message ids
    std::map<std::string, SlotRequest> slots;            // by iq id
    std::vector<std::unique_ptr<Registration>> registrations;
    // One counter for every id made here, whatever the prefix, so no two ids of this worker are
    // alike.
    std::uint64_t counter = 0;

    explicit Worker(Config c) : config(std::move(c)) {}
    // The eventfd is closed only here, after stop() has joined the thread that polls it.
    ~Worker() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void start() {
        // Without the eventfd the worker runs threadless: ctx stays null, so logins and
        // registrations fail at once and sends find no connection.
        if (wakeFd < 0) {
            fnd::AppLog::log(std::string("xmpp: no wake-up descriptor for the worker (") + std::strerror(wakeError) +
                             "): chat stays offline");
            threadless = true;
            return;
        }
        thread = std::thread([this] { run(); });
    }

    // Ends the thread once it has let go of its connections and context; called by the
    // client's destructor, or by the process's exit when the client outlives it.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // The signal wakes a thread blocked in poll so it sees stopping now; join then waits until
        // run() has closed its connections and freed the context.
        signal();
        if (thread.joinable()) thread.join();
    }

    void post(std::function<void()> command) {
        // Threadless, the command runs right away on the caller's thread instead of being queued.
        if (threadless) {
            command();
            return;
        }
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        signal();
    }

    void signal() const {
        // Adds 1 to the eventfd counter, and one read in wait() clears every pending signal at
        // once. A failed write leaves the counter non-zero, so the descriptor is still readable.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    // After four earlier ids of any prefix, nextId("ping") is "ping5".
    std::string nextId(const char* prefix) { return std::string(prefix) + std::to_string(++counter); }

    // The thread's own: the library's socket callback finds its worker here.
    static inline thread_local Worker* current = nullptr;

    void run() {
        XmppLibrary::blockBrokenPipeSignal();
        XmppLibrary::boundParsingOnThisThread();
        ::pthread_setname_np(::pthread_self(), "xmpp");
        // Set before any connection exists, so onSocket, which the library calls on this thread,
        // finds this worker.
        current = this;
        // The context is made and used only on this thread; every library call for the account and
        // the registrations goes through it.
        ctx = xmpp_ctx_new(nullptr, &log);
        // Each turn waits, runs the queued commands, starts a due reconnect, checks the time
        // limits, drives the library and lets go of closed connections.
        while (!stopping) {
            wait();
            std::deque<std::function<void()>> ready;
            {
                std::lock_guard lock(mutex);
                // Commands are swapped out under the lock and run without it, so commands posted
                // meanwhile wait for the next turn.
                ready.swap(commands);
            }
            for (auto& command : ready) command();
            if (reconnectAt && Clock::now() >= *reconnectAt) {
                reconnectAt.reset();
                // A reconnect that comes due after a log-off is dropped, since logoff() cleared
                // wanted.
                if (wanted) connect();
            }
            checkTimes();
            if (!settled()) {
                // Unsettled: a 20 ms run of the library drives connecting, TLS, registration and
                // closing on its own timers.
                xmpp_run_once(ctx, 20);
                runAgain = true;  // what its handlers queued (a session's first stanzas) is still to go
            } else if (conn) {
                pump();
            }
            releaseClosed();
        }
        // The end: every connection is closed, given half a second to say goodbye, and
        // let go here, before the context.
        shutdownConnection();
        for (auto& r : registrations)
            if (r->conn && !xmpp_conn_is_disconnected(r->conn)) xmpp_disconnect(r->conn);
        // Up to 50 runs of 10 ms, about half a second, until every closing connection has been
        // released and every registration has left the list.
        for (int i = 0; i < 50 && !(toRelease.empty() && registrations.empty()); ++i) {
            xmpp_run_once(ctx, 10);
            releaseClosed();
        }
        // Let go still open: the library closes them, and a registration's closing event
        // then finds its connection let go already.
        for (auto& r : registrations)
            if (xmpp_conn_t* c = std::exchange(r->conn, nullptr)) xmpp_conn_release(c);
        // Cleared only after their connections are let go, since the library's callbacks hold
        // pointers to these records.
        registrations.clear();
        for (xmpp_conn_t* c : toRelease) xmpp_conn_release(c);
        toRelease.clear();
        // Freed last: every connection made from the context has been released by now.
        xmpp_ctx_free(ctx);
        ctx = nullptr;
    }

    // Nothing of the library's own is timed: no connection is being made, registered or
    // closed (its time limits for those are its own, so it is run every 20 ms then), and
    // the account's session, if any, is up on a socket known here.
    bool settled() const {
        // Example: a session up with a known socket and nothing else open is settled; any
        // registration, any connection still closing, or a connection not yet up makes the loop
        // fall back to the library's 20 ms runs.
        return registrations.empty() && toRelease.empty() && (!conn || (connected && socketFd >= 0));
    }

    // The first of the times this worker keeps: the reconnection, the session's and the
    // registrations' limits, the keepalive, the sends' limits.
    std::optional<Clock::time_point> nextDeadline() const {
        // keepaliveAt counts only while connected. Answered registrations are waiting for their
        // close, not for a deadline, so they are left out.
        std::optional<Clock::time_point> next;
        const auto consider = [&next](Clock::time_point when) {
            if (!next || when < *next) next = when;
        };
        if (reconnectAt) consider(*reconnectAt);
        if (conn && connectDeadline) consider(*connectDeadline);
        if (conn && connected) consider(keepaliveAt);
        for (const auto& [id, send] : sends) consider(send.deadline);
        for (const auto& r : registrations)
            if (!r->answered) consider(r->deadline);
        return next;
    }

    // Settled, the thread sleeps until a command is posted, the session's socket has
    // something to read (or takes what the library still holds), or the next of this
    // worker's times comes. Otherwise the library's own 20-ms wait paces the loop.
    void wait() {
        if (settled()) {
            // Settled means socketFd is known whenever conn is set, so the second slot is valid
            // exactly when it is counted.
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {socketFd, static_cast<short>(POLLIN | (watchOutput ? POLLOUT : 0)), 0}};
            const nfds_t count = conn ? 2 : 1;
            ::poll(fds, count, runAgain ? 0 : millisecondsUntil(nextDeadline()));
        }
        std::uint64_t posted = 0;
        // Runs whether or not poll waited: it resets the eventfd counter, and being non-blocking
        // it returns at once when nothing was posted.
        [[maybe_unused]] const auto read = ::read(wakeFd, &posted, sizeof posted);
    }

    // A run of the library reads at most 4 KB (of the socket, or of a TLS record already
    // read, which holds up to 16 KB of text the socket no longer shows); runs in a row that
    // began with nothing to read and moved no byte either way, this many, leave nothing
    // behind: the record's rest was read, and what its stanzas' handlers queued was written.
    static constexpr int kQuietRuns = 6;
    // At most this many runs at a time, so that commands and times are looked at meanwhile.
    static constexpr int kRunsPerTurn = 64;

    // Runs the library without waiting until it has nothing left: what the socket and the
    // TLS layer hold is read and handled, and what is queued written as far as the socket
    // takes it (when it takes no more, the next wait watches for room).
    void pump() {
        // runAgain is cleared first and set again only when all of this turn's runs pass with data
        // still moving.
        runAgain = false;
        int quiet = 0;
        for (int run = 0; run < kRunsPerTurn; ++run) {
            // A zero-timeout poll samples the socket before each run. A readable socket means the
            // run may have taken input, so the quiet count restarts.
            pollfd socket{socketFd, POLLIN | POLLOUT, 0};
            ::poll(&socket, 1, 0);
            const bool readable = (socket.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            const bool writable = (socket.revents & POLLOUT) != 0;
            const auto before = traffic(socketFd);
            xmpp_run_once(ctx, 0);
            // A run may close the connection (a stream error, a handler's disconnect); conn and
            // socketFd are no longer the ones sampled, so the loop stops.
            if (!conn || !connected) return;  // closed meanwhile: the closing is timed by the library
            const auto after = traffic(socketFd);
            // Runs that start with nothing to read and leave both counters unchanged count 1, 2
            // and so on up to 6; any read, or any byte moved, sets the count back to 0.
            quiet = readable || before != after ? 0 : quiet + 1;
            if (quiet >= kQuietRuns) {
                // If the socket had no room on the last quiet run, the next wait also watches
                // POLLOUT, so output the library holds is written as soon as room comes.
                watchOutput = !writable;
                return;
            }
        }
        // All 64 runs used with data still moving: the next wait does not sleep, so the rest is
        // handled right after commands and times are looked at.
        runAgain = true;
    }

    // The library made a socket for `c`: the account connection's is the one waited on.
    static int onSocket(xmpp_conn_t* c, void* sock) {
        // Only the account connection's socket is recorded; registration connections are left to
        // the library's own timed runs.
        if (current && c == current->conn) current->socketFd = *static_cast<int*>(sock);
        return 0;
    }

    // Only warnings and errors reach the log, never the stanzas (they hold the SASL
    // exchange and the texts). The library gives up on authentication with an error of
    // its "auth" area once the server refused every way it offered; only the account's
    // connection authenticates (registrations use raw connections).
    static void logHandler(void* userdata, xmpp_log_level_t level, const char* area, const char* msg) {
        // Debug and info messages are dropped here, stanza dumps included.
        if (level < XMPP_LEVEL_WARN) return;
        // An error from the "auth" area marks the refusal, and onConnection reads it when the
        // connection ends before a session.
        if (level >= XMPP_LEVEL_ERROR && area && std::strcmp(area, "auth") == 0)
            static_cast<Worker*>(userdata)->authRefused = true;
        fnd::AppLog::log(std::string("xmpp ") + (area ? area : "") + ": " + (msg ? msg : ""));
    }

    // The time limits: a connection or registration not through in time, the keepalive.
    void checkTimes() {
        const auto now = Clock::now();
        // connectDeadline covers both the session start and the offline catch-up; it is cleared
        // only when the catch-up ping is answered.
        if (conn && connectDeadline && now >= *connectDeadline) {
            fnd::AppLog::log("xmpp: no session within the time limit");
            shutdownConnection();
            dropped(ImError{ImError::kTimedOut, "no answer"}, std::nullopt);
        }
        // At keepaliveAt with no ping out, a ping is sent and keepaliveAt becomes that answer's
        // deadline (20 s by default). With a ping still unanswered at that time, the connection
        // counts as lost.
        if (conn && connected && now >= keepaliveAt) {
            if (!keepaliveId.empty()) {
                fnd::AppLog::log("xmpp: the server did not answer the keepalive");
                shutdownConnection();
                dropped(ImError{ImError::kNetwork, "connection lost"}, std::nullopt);
            } else {
                keepaliveId = nextId("alive");
                sendPing(keepaliveId);
                keepaliveAt = now + span(config.keepaliveTimeout, 20);
            }
        }
        // Late ids are gathered first, because timeOut erases from `sends` and erasing while
        // iterating the map would break the loop.
        std::vector<std::string> late;
        for (const auto& [id, send] : sends)
            if (now >= send.deadline) late.push_back(id);
        for (const auto& id : late) timeOut(id);
        for (auto& r : registrations) {
            // A timed-out registration is answered and its connection closed; it leaves the list
            // once its close event has cleared conn.
            if (r->answered || now < r->deadline) continue;
            finishRegistration(*r, ImError{ImError::kTimedOut, "no answer"});
            if (r->conn && !xmpp_conn_is_disconnected(r->conn)) xmpp_disconnect(r->conn);
        }
    }

    void sendPing(const std::string& id) {
        // Callers only ping on the live account connection (conn is checked, or is the connection
        // whose event is running).
        xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", id.c_str());
        xmpp_stanza_set_to(iq, config.domain.c_str());
        adopt(iq, element(ctx, "ping", kPingNs));
        xmpp_send(conn, iq);
        xmpp_stanza_release(iq);
    }

    // Connections are let go once they are closed.
    void releaseClosed() {
        // A connection still closing stays listed for the next turn. A registration leaves once
        // its conn has been cleared, and that connection itself is released through toRelease.
        std::erase_if(toRelease, [](xmpp_conn_t* c) {
            if (!xmpp_conn_is_disconnected(c)) return false;
            xmpp_conn_release(c);
            return true;
        });
        std::erase_if(registrations, [](const auto& r) { return r->conn == nullptr; });
    }

    void secure(xmpp_conn_t* c) {
        // TLS is required and stream management is off. A configured certificate file is given as
        // the CA file, and any certificate failure refuses the connection.
        xmpp_conn_set_flags(c, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
        if (!config.trustedCertificate.empty()) xmpp_conn_set_cafile(c, config.trustedCertificate.c_str());
        xmpp_conn_set_certfail_handler(c, rejectCertificate);
    }

    // ---- the account connection ----

    void shutdownConnection() {
        // conn is cleared before disconnecting, so the close event sees a different connection and
        // returns, and no reconnect follows. The message and iq handlers are removed first, so
        // stanzas still arriving on the old connection are not handled.
        if (!conn) return;
        xmpp_conn_t* old = conn;
        conn = nullptr;
        connected = false;
        catchUpId.clear();
        catchUpPending.reset();
        connectDeadline.reset();
        keepaliveId.clear();
        xmpp_handler_delete(old, onMessage);
        xmpp_handler_delete(old, onIq);
        // Its closing event finds conn != old and is ignored.
        if (!xmpp_conn_is_disconnected(old)) xmpp_disconnect(old);
        toRelease.push_back(old);
    }

    void login(const std::string& user, const std::string& pass, ImCompletion done,
               std::shared_ptr<fnd::PendingWork> pending) {
        // A new login closes the current connection and fails its sends before taking the new
        // account.
        shutdownConnection();
        failAllSends("a new login");
        username = user;
        password = pass;
        wanted = true;
        everConnected = false;
        toldDisconnected = false;
        reconnectDelay = 1;
        reconnectAt.reset();
        // An earlier login still unanswered gets an error before its completion is replaced, so
        // every login's completion runs once.
        if (loginDone) answerLogin(ImError{ImError::kNetwork, "replaced by a new login"});
        loginDone = std::move(done);
        loginPending = std::move(pending);
        connect();
    }

    void connect() {
        // Only the threadless worker has no context: wanted is cleared so dropped() does not
        // schedule a retry, and a pending login is answered with the failure.
        if (!ctx) {  // threadless: a failed login, never retried
            wanted = false;
            dropped(ImError{ImError::kNetwork, "cannot connect"}, std::nullopt);
            return;
        }
        conn = xmpp_conn_new(ctx);
        // Per-attempt state is reset: authRefused belongs only to the attempt that sets it, and
        // the socket is learned anew through onSocket.
        authRefused = false;
        socketFd = -1;
        watchOutput = false;
        // The whole login, including the offline catch-up, must finish within loginTimeout (20 s
        // by default).
        connectDeadline = Clock::now() + span(config.loginTimeout, 20);
        secure(conn);
        xmpp_conn_set_sockopt_callback(conn, onSocket);
        // For username u1 on domain d this is u1@d/ followed by kResource.
        const std::string jid = username + "@" + config.domain + "/" + kResource;
        xmpp_conn_set_jid(conn, jid.c_str());
        xmpp_conn_set_pass(conn, password.c_str());
        if (xmpp_connect_client(conn, config.host.c_str(), static_cast<unsigned short>(config.port), onConnection,
                                this) != XMPP_EOK) {
            // A connection that fails to start is still handed to toRelease, and the failure goes
            // through dropped(), which answers a pending login or schedules a retry.
            xmpp_conn_t* failed = conn;
            conn = nullptr;
            toRelease.push_back(failed);
            dropped(ImError{ImError::kNetwork, "cannot connect"}, std::nullopt);
        }
    }

    void answerLogin(std::optional<ImError> error) {
        // loginDone is cleared here, so the rest of the worker sees no login pending; the
        // PendingWork travels with the answer to the main loop.
        auto done = std::move(loginDone);
        loginDone = nullptr;
        auto pending = std::move(loginPending);
        toClient([done = std::move(done), error, pending = std::move(pending)](XmppInstantMessagingClient&) {
            if (done) done(error);
        });
    }

    static void onConnection(xmpp_conn_t* c, xmpp_conn_event_t event, int, xmpp_stream_error_t* streamError,
                             void* userdata) {
        auto* self = static_cast<Worker*>(userdata);
        // Events for a connection already replaced or shut down are ignored, because
        // shutdownConnection and login clear or replace conn first.
        if (c != self->conn) return;  // an old connection closing
        if (event == XMPP_CONN_CONNECT) {
            // A session counts as up: the reconnect back-off starts over at 1 s, and the stanza
            // handlers are attached only now.
            self->connected = true;
            self->everConnected = true;
            self->reconnectDelay = 1;
            xmpp_handler_add(c, onMessage, nullptr, "message", nullptr, self);
            xmpp_handler_add(c, onIq, nullptr, "iq", nullptr, self);
            // A new login opens the account's store before anything arrives for it.
            if (self->loginDone)
                self->toClient([user = self->username](XmppInstantMessagingClient& client) {
                    client.accountDidLogin(user);
                });
            xmpp_stanza_t* presence = xmpp_presence_new(self->ctx);
            xmpp_send(c, presence);
            xmpp_stanza_release(presence);
            // The server hands over the messages it kept right after the presence; the
            // answer to a ping sent now comes after them, and only then is the login
            // answered, so a caller finds them in the store.
            self->catchUpId = self->nextId("caught-up");
            self->catchUpPending = std::make_shared<fnd::PendingWork>();
            self->sendPing(self->catchUpId);
            self->keepaliveId.clear();
            // The first keepalive ping is due keepaliveInterval after the session starts (30 s by
            // default).
            self->keepaliveAt = Clock::now() + span(self->config.keepaliveInterval, 30);
            return;
        }
        // Other events do not end a client connection.
        if (event != XMPP_CONN_DISCONNECT && event != XMPP_CONN_FAIL) return;
        // wasConnected tells an authentication refusal, which comes before the session, apart from
        // a drop after it.
        const bool wasConnected = self->connected;
        self->connected = false;
        self->conn = nullptr;
        self->toRelease.push_back(c);
        std::optional<xmpp_error_type_t> kind;
        if (streamError) kind = streamError->type;
        // The server refused the authentication: the account (or its password) is not
        // there. Anything else that ends the connection loses it, whatever the socket said.
        const bool refused = self->authRefused && !wasConnected;
        self->authRefused = false;
        self->dropped(refused ? ImError{ImError::kAuthenticationFailed, "not authorized"}
                              : ImError{ImError::kNetwork, "connection lost"},
                      kind);
    }

    // The cases are tried in order: a stream conflict, a login still unanswered, the user no
    // longer wanting the connection, an authentication refusal, and otherwise a scheduled
    // reconnect.
    void dropped(ImError error, std::optional<xmpp_error_type_t> streamError) {
        failAllSends("connection lost");
        catchUpId.clear();
        catchUpPending.reset();
        connectDeadline.reset();
        keepaliveId.clear();
        // A stream conflict means the same account logged in elsewhere: there is no retry, the
        // store is closed and the delegates are told.
        if (streamError == XMPP_SE_CONFLICT) {
            wanted = false;
            if (loginDone) answerLogin(ImError{ImError::kAuthenticationFailed, "logged in elsewhere"});
            toClient([](XmppInstantMessagingClient& client) {
                client.accountDidLogoff();
                client.tellDelegates([](InstantMessagingDelegate& d) { d.didLoginFromOtherDevice(); });
            });
            return;
        }
        // Refused when the stream error is not-authorized, or when there was no stream error and
        // onConnection found an authentication refusal.
        const bool refused = streamError == XMPP_SE_NOT_AUTHORIZED ||
                             (!streamError && error.code == ImError::kAuthenticationFailed);
        // A login still unanswered is answered with the failure and never retried, whatever the
        // cause.
        if (loginDone) {  // the login itself failed
            wanted = false;
            answerLogin(error);
            return;
        }
        if (!wanted) return;
        if (refused) {
            // The account is gone (removed while connected, or refused when coming back).
            wanted = false;
            toClient([](XmppInstantMessagingClient& client) {
                client.accountDidLogoff();
                client.tellDelegates([](InstantMessagingDelegate& d) { d.didRemovedFromServer(); });
            });
            return;
        }
        // Delegates hear Disconnected once per outage; the catch-up that completes after a
        // reconnect clears the flag and reports Connected.
        if (!toldDisconnected) {
            toldDisconnected = true;
            toClient([](XmppInstantMessagingClient& client) {
                client.tellDelegates(
                    [](InstantMessagingDelegate& d) { d.didConnectionStateChanged(ConnectionState::Disconnected); });
            });
        }
        fnd::AppLog::log("xmpp: connection lost; reconnecting in " + formatNumber(reconnectDelay) + " s");
        // The delays run 1, 2, 4, 8, 16 and 32 s, then 60 s for every later loss, until a session
        // resets them to 1.
        reconnectAt = Clock::now() + std::chrono::milliseconds(static_cast<int>(reconnectDelay * 1000));
        reconnectDelay = std::min(reconnectDelay * 2, 60.0);
    }

    void logoff(ImCompletion done) {
        // wanted is cleared before the shutdown, and the shutdown's close event is ignored anyway,
        // so nothing reconnects.
        wanted = false;
        reconnectAt.reset();
        failAllSends("logged off");
        shutdownConnection();
        // A registration under way is given up: its answer must not come after the log-off.
        for (auto& r : registrations) {
            finishRegistration(*r, ImError{ImError::kNotLoggedIn, "logged off"});
            if (r->conn && !xmpp_conn_is_disconnected(r->conn)) xmpp_disconnect(r->conn);
        }
        // A login still unanswered is answered with an error before the log-off's own completion
        // is queued.
        if (loginDone) answerLogin(ImError{ImError::kNetwork, "logged off"});
        toClient([done = std::move(done)](XmppInstantMessagingClient& client) {
            client.accountDidLogoff();
            // The log-off always reports success; done runs after the store has been closed.
            if (done) done(std::nullopt);
        });
    }

    // ---- sending ----

    void failAllSends(const char* why) {
        // Both maps are moved out before anything is answered, so they are empty whatever the
        // completions trigger. Slot requests get no URLs, which the upload reports as "no upload
        // slot".
        auto all = std::move(sends);
        sends.clear();
        pings.clear();
        for (auto& [id, send] : all) finishSend(send, ImError{ImError::kNetwork, why});
        auto waiting = std::move(slots);
        slots.clear();
        for (auto& [id, slot] : waiting) slot.done(std::nullopt, {});
    }

    void finishSend(PendingSend& send, std::optional<ImError> error) {
        // The unique PendingWork becomes shared so the lambda can be copied, as std::function
        // requires, while still carrying it to the main loop.
        auto pending = std::shared_ptr<fnd::PendingWork>(std::move(send.pending));
        toClient([done = std::move(send.done), error, pending](XmppInstantMessagingClient&) { done(error); });
    }

    void send(const std::shared_ptr<const Message>& message, TransmitDone done, Clock::time_point deadline) {
        // Without a session the send fails at once, through the main loop, and no record is kept.
        if (!connected || !conn) {
            PendingSend failed;
            failed.done = std::move(done);
            finishSend(failed, ImError{ImError::kNetwork, "not connected"});
            return;
        }
        // Only the first body goes out; a message with no body sends a default-constructed one.
        const MessageBody body = message->messageBodies.empty() ? MessageBody() : message->messageBodies.front();
        const std::string to = message->conversationChatter + "@" + config.domain;
        xmpp_stanza_t* stanza = xmpp_message_new(ctx, "chat", to.c_str(), message->messageId.c_str());
        // The stanza's body shows the text, the location's address, or for any other type the
        // remote URL.
        const std::string shown = body.type == kMessageBodyText       ? body.text
                                  : body.type == kMessageBodyLocation ? body.address
                                                                      : body.remotePath;
        xmpp_message_set_body(stanza, shown.c_str());
        // ext is sent as its JSON dump, and only when it is a non-empty object.
        if (message->ext.is_object() && !message->ext.empty()) {
            xmpp_stanza_t* ext = element(ctx, "ext", kNamespace);
            addText(ctx, ext, message->ext.dump());
            adopt(stanza, ext);
        }
        xmpp_stanza_t* media = element(ctx, "media", kNamespace);
        // kind is the body type as a number; parse() on the other side accepts only the single
        // digits 1 to 5.
        xmpp_stanza_set_attribute(media, "kind", std::to_string(body.type).c_str());
        if (body.type == kMessageBodyImage || body.type == kMessageBodyVideo) {
            xmpp_stanza_set_attribute(media, "width", formatNumber(body.size.width).c_str());
            xmpp_stanza_set_attribute(media, "height", formatNumber(body.size.height).c_str());
            xmpp_stanza_set_attribute(media, "thumbnailWidth", formatNumber(body.thumbnailSize.width).c_str());
            xmpp_stanza_set_attribute(media, "thumbnailHeight", formatNumber(body.thumbnailSize.height).c_str());
        }
        if (body.type == kMessageBodyLocation) {
            xmpp_stanza_set_attribute(media, "latitude", formatNumber(body.latitude).c_str());
            xmpp_stanza_set_attribute(media, "longitude", formatNumber(body.longitude).c_str());
        }
        if (body.type == kMessageBodyVoice || body.type == kMessageBodyVideo)
            xmpp_stanza_set_attribute(media, "duration", std::to_string(body.duration).c_str());
        adopt(stanza, media);
        // Media with a remote path also carry it as an out-of-band URL, which parse() requires for
        // images, videos and voice.
        if (!body.remotePath.empty() && body.type != kMessageBodyText && body.type != kMessageBodyLocation) {
            xmpp_stanza_t* oob = element(ctx, "x", kOobNs);
            xmpp_stanza_t* url = element(ctx, "url");
            addText(ctx, url, body.remotePath);
            adopt(oob, url);
            adopt(stanza, oob);
        }
        xmpp_send(conn, stanza);
        xmpp_stanza_release(stanza);

        // The send is judged by this ping's answer, taken to arrive after any error the server
        // returns for the message stanza (onMessage marks such errors as failed).
        const std::string pingId = nextId("ping");
        sendPing(pingId);

        PendingSend& record = sends[message->messageId];
        record.done = std::move(done);
        record.pingId = pingId;
        record.deadline = deadline;
        pings[pingId].push_back(message->messageId);
    }

    // The record is removed and its done queued with kTimedOut. The ping id stays in `pings`, and
    // its answer later finds no record.
    void timeOut(const std::string& messageId) {
        auto it = sends.find(messageId);
        if (it == sends.end()) return;
        PendingSend send = std::move(it->second);
        sends.erase(it);
        finishSend(send, ImError{ImError::kTimedOut, "no answer"});
    }

    void requestSlot(const std::string& filename, std::size_t size, SlotRequest request) {
        // Without a session or a configured upload service, the request is answered at once with
        // no URLs.
        if (!connected || !conn || config.uploadService.empty()) {
            request.done(std::nullopt, {});
            return;
        }
        const std::string id = nextId("slot");
        xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", id.c_str());
        xmpp_stanza_set_to(iq, config.uploadService.c_str());
        xmpp_stanza_t* ask = element(ctx, "request", kUploadNs);
        xmpp_stanza_set_attribute(ask, "filename", filename.c_str());
        xmpp_stanza_set_attribute(ask, "size", std::to_string(size).c_str());
        // Only pictures are uploaded, so the content type is always JPEG and matches the PUT's own
        // header.
        xmpp_stanza_set_attribute(ask, "content-type", "image/jpeg");
        adopt(iq, ask);
        xmpp_send(conn, iq);
        xmpp_stanza_release(iq);
        slots.emplace(id, std::move(request));
    }

    // The iq is matched in order against server pings, the keepalive, the catch-up ping, send
    // pings and upload slots. Every branch returns 1, which keeps the handler registered for the
    // next iq.
    static int onIq(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<Worker*>(userdata);
        const std::string id = attribute(stanza, "id");
        const std::string type = attribute(stanza, "type");
        if (type == "get" && xmpp_stanza_get_child_by_name_and_ns(stanza, "ping", kPingNs)) {
            // A ping from the server is answered with an empty result to the same id.
            xmpp_stanza_t* reply = xmpp_stanza_reply(stanza);
            xmpp_stanza_set_type(reply, "result");
            xmpp_send(c, reply);
            xmpp_stanza_release(reply);
            return 1;
        }
        if (!self->keepaliveId.empty() && id == self->keepaliveId) {
            self->keepaliveId.clear();
            // An answered keepalive schedules the next ping a full interval later.
            self->keepaliveAt = Clock::now() + span(self->config.keepaliveInterval, 30);
            return 1;
        }
        if (!self->catchUpId.empty() && id == self->catchUpId) {
            self->catchUpId.clear();
            // The catch-up ping's answer ends the login: the time limit is lifted and a pending
            // login gets success, by which time the kept messages are already queued for the
            // store.
            self->connectDeadline.reset();
            if (self->loginDone) self->answerLogin(std::nullopt);
            if (std::exchange(self->toldDisconnected, false))
                self->toClient([](XmppInstantMessagingClient& client) {
                    client.tellDelegates(
                        [](InstantMessagingDelegate& d) { d.didConnectionStateChanged(ConnectionState::Connected); });
                });
            // catchUpPending moves into this call, so it lives until the delegates have been told
            // that the offline messages are in.
            self->toClient([pending = std::move(self->catchUpPending)](XmppInstantMessagingClient& client) {
                client.tellDelegates([](InstantMessagingDelegate& d) { d.didFinishedReceiveOfflineMessages(); });
            });
            return 1;
        }
        // One ping may settle several messages. Records already gone (timed out or failed) are
        // skipped, and a send marked failed by an error stanza reports kServerRefused.
        if (auto ping = self->pings.find(id); ping != self->pings.end()) {
            for (const std::string& messageId : ping->second) {
                auto it = self->sends.find(messageId);
                if (it == self->sends.end()) continue;
                PendingSend send = std::move(it->second);
                self->sends.erase(it);
                self->finishSend(send, send.failed ? std::optional(ImError{ImError::kServerRefused, "refused"})
                                                   : std::nullopt);
            }
            self->pings.erase(ping);
            return 1;
        }
        if (auto slot = self->slots.find(id); slot != self->slots.end()) {
            SlotRequest request = std::move(slot->second);
            self->slots.erase(slot);
            xmpp_stanza_t* answer = xmpp_stanza_get_child_by_name_and_ns(stanza, "slot", kUploadNs);
            xmpp_stanza_t* put = answer ? xmpp_stanza_get_child_by_name(answer, "put") : nullptr;
            xmpp_stanza_t* get = answer ? xmpp_stanza_get_child_by_name(answer, "get") : nullptr;
            // An error reply, or a slot without both put and get, fails the upload with no URLs.
            if (type != "result" || !put || !get) {
                request.done(std::nullopt, {});
                return 1;
            }
            std::vector<std::pair<std::string, std::string>> headers;
            for (xmpp_stanza_t* h = xmpp_stanza_get_children(put); h; h = xmpp_stanza_get_next(h)) {
                const char* name = xmpp_stanza_get_name(h);
                if (!name || std::strcmp(name, "header") != 0) continue;
                const std::string header = attribute(h, "name");
                // Only these three header names from the slot are passed on to the PUT; any other
                // header is dropped.
                if (header == "Authorization" || header == "Cookie" || header == "Expires")
                    headers.emplace_back(header, text(self->ctx, h));
            }
            request.done(std::make_pair(attribute(put, "url"), attribute(get, "url")), std::move(headers));
            return 1;
        }
        return 1;
    }

    static int onMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<Worker*>(userdata);
        const std::string type = attribute(stanza, "type");
        const std::string id = attribute(stanza, "id");
        if (type == "error") {
            // An error stanza for a pending send only marks it; its ping's answer then reports the
            // failure. Errors for unknown ids are dropped.
            if (auto it = self->sends.find(id); it != self->sends.end()) it->second.failed = true;
            return 1;
        }
        auto message = parse(self->ctx, stanza, self->config.domain, self->username);
        if (message)
            self->toClient([message](XmppInstantMessagingClient& client) { client.receive(message); });
        return 1;
    }

    // A chat message to `account` from another account of `domain`; none for anything else.
    static std::shared_ptr<Message> parse(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza, const std::string& ownDomain,
                                          const std::string& account) {
        const std::string type = attribute(stanza, "type");
        // Group chat, headline and error messages are never stored as chat messages.
        if (type == "error" || type == "groupchat" || type == "headline") return nullptr;
        const std::string from = attribute(stanza, "from");
        char* node = from.empty() ? nullptr : xmpp_jid_node(ctx, from.c_str());
        char* domain = from.empty() ? nullptr : xmpp_jid_domain(ctx, from.c_str());
        const std::string sender = node ? node : "";
        const std::string senderDomain = domain ? domain : "";
        if (node) xmpp_free(ctx, node);
        if (domain) xmpp_free(ctx, domain);
        // Only a sender with a node in the own domain counts: another domain, or a domain-only
        // sender, gives none.
        if (sender.empty() || senderDomain != ownDomain) return nullptr;

        xmpp_stanza_t* bodyElement = xmpp_stanza_get_child_by_name(stanza, "body");
        if (!bodyElement) return nullptr;
        xmpp_stanza_t* media = xmpp_stanza_get_child_by_name_and_ns(stanza, "media", kNamespace);
        int kind = kMessageBodyText;
        if (media) {
            const std::string k = attribute(media, "kind");
            // Kind "3" is type 3. Kinds "0", "6", "12" or empty become 0, and the message is
            // dropped; a stanza with no media element is text.
            kind = k.size() == 1 && k[0] >= '1' && k[0] <= '5' ? k[0] - '0' : 0;
        }
        if (kind == 0) return nullptr;

        MessageBody body;
        body.type = kind;
        const std::string shown = text(ctx, bodyElement);
        if (kind == kMessageBodyText) body.text = shown;
        if (kind == kMessageBodyLocation) {
            body.address = shown;
            const double lat = std::strtod(attribute(media, "latitude").c_str(), nullptr);
            const double lon = std::strtod(attribute(media, "longitude").c_str(), nullptr);
            // A latitude beyond ±90 or a longitude beyond ±180 becomes 0; an unreadable value
            // already reads as 0.
            body.latitude = std::isfinite(lat) && std::fabs(lat) <= 90 ? lat : 0;
            body.longitude = std::isfinite(lon) && std::fabs(lon) <= 180 ? lon : 0;
        }
        if (kind == kMessageBodyImage || kind == kMessageBodyVideo || kind == kMessageBodyVoice) {
            xmpp_stanza_t* oob = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kOobNs);
            body.remotePath = text(ctx, oob ? xmpp_stanza_get_child_by_name(oob, "url") : nullptr);
            // A media message without an out-of-band URL is dropped, since there would be nothing
            // to fetch.
            if (body.remotePath.empty()) return nullptr;
            // Sizes over 1e5 and unreadable values become 0; the duration is capped at 1e7 the
            // same way before it is truncated to an integer.
            body.size = {number(attribute(media, "width"), 1e5), number(attribute(media, "height"), 1e5)};
            body.thumbnailSize = {number(attribute(media, "thumbnailWidth"), 1e5),
                                  number(attribute(media, "thumbnailHeight"), 1e5)};
            body.duration = static_cast<std::int64_t>(number(attribute(media, "duration"), 1e7));
        }

        auto message = std::make_shared<Message>();
        // Ids are the sender's: two senders may pick the same one.
        message->messageId = sender + "/" + id(stanza);
        message->from = sender;
        message->to = account;
        message->conversationChatter = sender;
        message->deliveryState = kDelivered;
        const std::int64_t now = nowMilliseconds();
        message->timestamp = now;
        // A delay stamp moves the time back, clamped between kEarliestStamp and now, so a stamp in
        // the future becomes now; the std::min keeps the range ordered even when now is before
        // kEarliestStamp.
        if (xmpp_stanza_t* delay = xmpp_stanza_get_child_by_name_and_ns(stanza, "delay", kDelayNs))
            if (auto stamp = parseStamp(attribute(delay, "stamp")))
                message->timestamp = std::clamp(*stamp, std::min(kEarliestStamp, now), now);
        if (xmpp_stanza_t* ext = xmpp_stanza_get_child_by_name_and_ns(stanza, "ext", kNamespace)) {
            // A peer's JSON: read with the nesting bound; refused, the message keeps its text only.
            auto value = fnd::parseJson(text(ctx, ext));
            if (value && value->is_object())
                message->ext = std::move(*value);
            else
                fnd::AppLog::log("xmpp: a message's extension was refused");
        }
        message->messageBodies.push_back(std::move(body));
        return message;
    }

    // A stanza without an id gets a fresh one, so two such messages from one sender do not collide
    // in the store.
    static std::string id(xmpp_stanza_t* stanza) {
        std::string value = attribute(stanza, "id");
        return value.empty() ? StoredMessagingClient::makeMessageId() : value;
    }

    // ---- registration on a raw connection ----

    void registerAccount(const std::string& user, const std::string& pass, ImCompletion done,
                         std::shared_ptr<fnd::PendingWork> pending) {
        auto reg = std::make_unique<Registration>();
        reg->pending = std::move(pending);
        reg->worker = this;
        reg->username = user;
        reg->password = pass;
        reg->done = std::move(done);
        // Threadless, the registration fails at once; it never joins the list, so its answer is
        // its only trace.
        if (!ctx) {
            finishRegistration(*reg, ImError{ImError::kNetwork, "cannot connect"});
            return;
        }
        reg->deadline = Clock::now() + span(config.loginTimeout, 20);
        reg->conn = xmpp_conn_new(ctx);
        secure(reg->conn);
        // The JID is the bare domain, since no account authenticates on a registration connection.
        xmpp_conn_set_jid(reg->conn, config.domain.c_str());
        Registration* raw = reg.get();
        // The record is listed before connecting, because the library's callbacks get `raw` and
        // the list keeps it alive.
        registrations.push_back(std::move(reg));
        if (xmpp_connect_raw(raw->conn, config.host.c_str(), static_cast<unsigned short>(config.port),
                             onRegistrationConnection, raw) != XMPP_EOK) {
            // After a failed start the registration is answered, and its connection goes to
            // toRelease with conn cleared, so releaseClosed removes the record.
            finishRegistration(*raw, ImError{ImError::kNetwork, "cannot connect"});
            toRelease.push_back(raw->conn);
            raw->conn = nullptr;
        }
    }

    void finishRegistration(Registration& reg, std::optional<ImError> error) {
        if (reg.answered) return;
        reg.answered = true;
        toClient([done = std::move(reg.done), error, pending = std::move(reg.pending)](XmppInstantMessagingClient&) {
            if (done) done(error);
        });
    }

    static void onRegistrationConnection(xmpp_conn_t* c, xmpp_conn_event_t event, int, xmpp_stream_error_t*,
                                         void* userdata) {
        auto* reg = static_cast<Registration*>(userdata);
        // After the worker's final loop has let go of the connection, conn is null and its events
        // are ignored.
        if (c != reg->conn) return;  // let go at the worker's end
        if (event == XMPP_CONN_RAW_CONNECT) {
            // On a raw connection the stream is opened by hand.
            xmpp_conn_open_stream_default(c);
        } else if (event == XMPP_CONN_CONNECT) {
            // The features handler is added afresh on every stream start (the first and the one
            // after TLS); deleting it first keeps only one copy.
            xmpp_handler_delete(c, onRegistrationFeatures);
            xmpp_handler_add(c, onRegistrationFeatures, kStreamsNs, "features", nullptr, reg);
        } else {
            reg->worker->finishRegistration(*reg, ImError{ImError::kNetwork, "connection lost"});
            reg->worker->toRelease.push_back(c);
            // Any other event ends the registration: it is answered with "connection lost" unless
            // it was answered already, and the connection is released through toRelease.
            reg->conn = nullptr;
        }
    }

    static int onRegistrationFeatures(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* userdata) {
        auto* reg = static_cast<Registration*>(userdata);
        xmpp_ctx_t* ctx = reg->worker->ctx;
        // The first features stanza comes before TLS: without a STARTTLS offer the registration is
        // refused rather than sent unencrypted.
        if (!xmpp_conn_is_secured(c)) {
            xmpp_stanza_t* offer = xmpp_stanza_get_child_by_name_and_ns(stanza, "starttls", kTlsNs);
            if (!offer) {  // never register in the clear
                reg->worker->finishRegistration(*reg, ImError{ImError::kServerRefused, "no TLS"});
                xmpp_disconnect(c);
                return 0;
            }
            xmpp_handler_add(c, onRegistrationProceed, kTlsNs, nullptr, nullptr, reg);
            xmpp_stanza_t* start = element(ctx, "starttls", kTlsNs);
            xmpp_send(c, start);
            xmpp_stanza_release(start);
            // The registration handlers each return 0, so the library drops each one after a
            // single call.
            return 0;
        }
        if (reg->sent) return 0;
        reg->sent = true;
        // A fixed iq id is enough, since each registration connection sends exactly one register
        // iq.
        xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", "register1");
        xmpp_stanza_set_to(iq, reg->worker->config.domain.c_str());
        xmpp_stanza_t* query = element(ctx, "query", kRegisterNs);
        xmpp_stanza_t* user = element(ctx, "username");
        addText(ctx, user, reg->username);
        adopt(query, user);
        xmpp_stanza_t* pass = element(ctx, "password");
        addText(ctx, pass, reg->password);
        adopt(query, pass);
        adopt(iq, query);
        xmpp_id_handler_add(c, onRegistrationAnswer, "register1", reg);
        xmpp_send(c, iq);
        xmpp_stanza_release(iq);
        return 0;
    }

    static int onRegistrationProceed(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* userdata) {
        auto* reg = static_cast<Registration*>(userdata);
        const char* name = xmpp_stanza_get_name(stanza);
        // On "proceed" TLS is started and a new stream opened over it; any other answer, or a
        // failed handshake, ends the registration.
        if (name && std::strcmp(name, "proceed") == 0 && xmpp_conn_tls_start(c) == 0) {
            xmpp_conn_open_stream_default(c);
        } else {
            reg->worker->finishRegistration(*reg, ImError{ImError::kNetwork, "TLS failed"});
            xmpp_disconnect(c);
        }
        return 0;
    }

    static int onRegistrationAnswer(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* userdata) {
        auto* reg = static_cast<Registration*>(userdata);
        const std::string type = attribute(stanza, "type");
        std::optional<ImError> error;
        if (type != "result") {
            xmpp_stanza_t* err = xmpp_stanza_get_child_by_name(stanza, "error");
            // A conflict error means the name is taken and reports kAccountExists; any other error
            // reports kServerRefused.
            const bool conflict = err && xmpp_stanza_get_child_by_name_and_ns(err, "conflict", kStanzasNs);
            error = conflict ? ImError{ImError::kAccountExists, "account exists"}
                             : ImError{ImError::kServerRefused, "registration refused"};
        }
        reg->worker->finishRegistration(*reg, error);
        // The connection is closed once the answer is known, whatever it was; its close event then
        // clears conn.
        xmpp_disconnect(c);
        return 0;
    }
};

// ---------------------------------------------------------------- the client

XmppInstantMessagingClient::XmppInstantMessagingClient(Config config)
    : config_(std::move(config)), worker_(std::make_shared<Worker>(config_)) {
    // Every worker answer is run on the main loop and skipped once the client's alive token is
    // false, so a late answer never reaches a destroyed client.
    worker_->toClient = [this, alive = aliveToken()](std::function<void(XmppInstantMessagingClient&)> call) {
        fnd::dispatch::main([this, alive, call = std::move(call)] {
            if (*alive) call(*this);
        });
    };
    // The library is set up here, before the thread starts, so the stop enrolled for the
    // process's exit runs before OpenSSL's clean-up.
    XmppLibrary::initialize();
    worker_->start();
    // The exit hook holds the worker by shared pointer, so stop() can still run at exit if the
    // client outlives the process's normal teardown.
    exitKey_ = XmppLibrary::stopAtExit([worker = worker_] { worker->stop(); });
}

// Parses one message stanza from XML on the caller's thread, with a throwaway context and the same
// rules as received messages. Bad XML or any stanza other than a message gives none.
std::shared_ptr<Message> XmppInstantMessagingClient::messageFromStanza(const std::string& xml,
                                                                      const std::string& domain,
                                                                      const std::string& account) {
    XmppLibrary::initialize();
    XmppLibrary::boundParsingOnThisThread();
    xmpp_ctx_t* ctx = xmpp_ctx_new(nullptr, nullptr);
    if (!ctx) return nullptr;
    std::shared_ptr<Message> message;
    if (xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(ctx, xml.c_str())) {
        const char* name = xmpp_stanza_get_name(stanza);
        if (name && std::strcmp(name, "message") == 0) message = Worker::parse(ctx, stanza, domain, account);
        xmpp_stanza_release(stanza);
    }
    xmpp_ctx_free(ctx);
    return message;
}

XmppInstantMessagingClient::~XmppInstantMessagingClient() {
    // The exit hook is withdrawn first, then stop() joins the thread before the client's members
    // are destroyed.
    XmppLibrary::withdraw(exitKey_);
    worker_->stop();
}

// Only ASCII A to Z are folded, so "UserA" becomes "usera"; other bytes, UTF-8 included, stay as
// they are.
std::string XmppInstantMessagingClient::accountName(const std::string& name) const {
    std::string folded = name;
    for (auto& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

void XmppInstantMessagingClient::didFinishLaunchingWithOptions(const fnd::Json&) {}

void XmppInstantMessagingClient::bindDeviceToken(const fnd::Bytes&) {
    // Pushes for chat messages come through the push client here; the token is not needed.
}

void XmppInstantMessagingClient::didFailToRegisterForRemoteNotifications(const std::string&) {}

void XmppInstantMessagingClient::asyncLoginWithUsername(const std::string& username, const std::string& password,
                                                        ImCompletion completion) {
    // The login runs on the worker; the completion and its PendingWork travel with the command and
    // come back through toClient.
    worker_->post([worker = worker_.get(), username, password, completion = std::move(completion),
                   pending = std::make_shared<fnd::PendingWork>()]() mutable {
        worker->login(username, password, std::move(completion), std::move(pending));
    });
}

void XmppInstantMessagingClient::asyncRegisterNewAccount(const std::string& username, const std::string& password,
                                                         ImCompletion completion) {
    worker_->post([worker = worker_.get(), username, password, completion = std::move(completion),
                   pending = std::make_shared<fnd::PendingWork>()]() mutable {
        worker->registerAccount(username, password, std::move(completion), std::move(pending));
    });
}

// The unbind flag is ignored, since no device token is bound here.
void XmppInstantMessagingClient::asyncLogoffWithUnbindDeviceToken(bool, ImCompletion completion) {
    worker_->post([worker = worker_.get(), completion = std::move(completion)]() mutable {
        worker->logoff(std::move(completion));
    });
}

// An image without a remote path is uploaded first and its stanza sent afterwards; everything else
// goes straight out as a stanza.
void XmppInstantMessagingClient::transmit(const std::shared_ptr<Message>& message, TransmitDone done) {
    if (!message->messageBodies.empty() && message->messageBodies.front().type == kMessageBodyImage &&
        message->messageBodies.front().remotePath.empty()) {
        upload(message, std::move(done));
        return;
    }
    sendStanza(message, std::move(done));
}

void XmppInstantMessagingClient::sendStanza(const std::shared_ptr<Message>& message, TransmitDone done) {
    // The worker reads a copy: the message itself belongs to the main loop. Its time
    // limit runs on the worker's clock from now, as the login's and the keepalive's do:
    // real time, whatever clock the main loop runs on.
    auto copy = std::make_shared<const Message>(*message);
    // The default limit is 15 s, and sendTimeout passes through span(), so it is capped at a day.
    const auto deadline = Clock::now() + span(config_.sendTimeout, 15);
    worker_->post([worker = worker_.get(), copy, done = std::move(done), deadline]() mutable {
        worker->send(copy, std::move(done), deadline);
    });
}

void XmppInstantMessagingClient::upload(const std::shared_ptr<Message>& message, TransmitDone done) {
    // The picture as sent was kept with its thumbnail when the send began.
    const MessageBody& body = message->messageBodies.front();
    // The kept JPEG is read. A missing path, an unreadable file or an empty one fails with
    // kBadAttachment, through the main loop.
    const auto file = body.localPath.empty() ? std::nullopt : fnd::AppPaths::readFile(body.localPath);
    const fnd::Bytes jpeg = file ? fnd::Bytes(file->begin(), file->end()) : fnd::Bytes();
    if (jpeg.empty()) {
        fnd::dispatch::main([done = std::move(done)] { done(ImError{ImError::kBadAttachment, "no picture"}); });
        return;
    }

    // One completion is shared by the slot, PUT and stanza stages; each stage either calls it and
    // stops, or hands over to the next.
    auto shared = std::make_shared<TransmitDone>(std::move(done));
    Worker::SlotRequest request;
    request.done = [this, alive = aliveToken(), message, jpeg, shared](
                       std::optional<std::pair<std::string, std::string>> urls,
                       std::vector<std::pair<std::string, std::string>> headers) {
        fnd::dispatch::main([this, alive, message, jpeg, shared, urls, headers] {
            // A client destroyed while the slot was pending drops the answer without calling done.
            if (!*alive) return;
            if (!urls) {
                (*shared)(ImError{ImError::kServerRefused, "no upload slot"});
                return;
            }
            net::HttpRequest put;
            put.method = "PUT";
            put.url = urls->first;
            put.headers = headers;
            put.headers.emplace_back("Content-Type", "image/jpeg");
            put.body = jpeg;
            // The PUT gets its own 60 s limit, separate from sendTimeout, which starts only when
            // the stanza is posted.
            put.timeoutSeconds = 60;
            const std::string get = urls->second;
            net::HttpClient::shared().send(
                std::move(put), [this, alive, message, shared, get](std::optional<net::HttpResponse> response,
                                                                     std::optional<net::HttpError>) {
                    if (!*alive) return;
                    if (!response || response->status < 200 || response->status >= 300) {
                        (*shared)(ImError{ImError::kNetwork, "upload failed"});
                        return;
                    }
                    // The message takes the GET URL and is stored before the stanza that carries
                    // it is sent, so the stored copy and the peer's agree.
                    message->messageBodies.front().remotePath = get;
                    updateMessage(message);
                    sendStanza(message, [shared](const std::optional<ImError>& error) { (*shared)(error); });
                });
        });
    };
    const std::size_t size = jpeg.size();
    auto kept = std::make_shared<Worker::SlotRequest>(std::move(request));
    // The request goes in a shared_ptr because SlotRequest holds a unique_ptr, and the command
    // lambda must be copyable for std::function.
    worker_->post([worker = worker_.get(), kept, size] { worker->requestSlot("image.jpg", size, std::move(*kept)); });
}

void XmppInstantMessagingClient::download(const MessageBody& body, bool, const std::string& folder,
                                          DownloadDone done) {
    // A file is fetched only when its address has the same scheme, host and port as uploadBase; an
    // empty or non-http(s) uploadBase matches nothing.
    const std::string origin = originOf(body.remotePath);
    if (origin.empty() || origin != originOf(config_.uploadBase)) {
        // Never fetched from anywhere but the upload host.
        fnd::dispatch::main([done = std::move(done)] { done(std::nullopt, ImError{ImError::kBadAttachment, "foreign address"}); });
        return;
    }
    net::HttpRequest get;
    get.url = body.remotePath;
    get.timeoutSeconds = 60;
    // The limit goes to the HTTP client and is checked again below, in case a longer reply still
    // arrived whole.
    const std::size_t cap = config_.maxDownloadBytes;
    get.maxResponseBytes = cap;  // a longer reply is cut off while it arrives
    net::HttpClient::shared().send(std::move(get), [folder, cap, done = std::move(done)](
                                                       std::optional<net::HttpResponse> response,
                                                       std::optional<net::HttpError> failure) {
        if (failure && failure->is(net::HttpErrorCode::DataLengthExceedsMaximum)) {
            done(std::nullopt, ImError{ImError::kBadAttachment, "too large"});
            return;
        }
        if (!response || response->status < 200 || response->status >= 300) {
            done(std::nullopt, ImError{ImError::kNetwork, "fetch failed"});
            return;
        }
        if (response->body.size() > cap) {
            done(std::nullopt, ImError{ImError::kBadAttachment, "too large"});
            return;
        }
        // Only data that decodes as a picture is stored.
        auto picture = ui::Image::fromData(response->body);
        if (!picture) {
            done(std::nullopt, ImError{ImError::kBadAttachment, "not a picture"});
            return;
        }
        // The file is stored under a fresh id with ".jpg", whatever the remote name; the thumbnail
        // is written beside it, and done gets the path whether or not the thumbnail could be made.
        const std::string path = (std::filesystem::path(folder) / (makeMessageId() + ".jpg")).string();
        if (!fnd::AppPaths::writeFileAtomically(path, std::string(response->body.begin(), response->body.end()))) {
            done(std::nullopt, ImError{ImError::kBadAttachment, "cannot store"});
            return;
        }
        writeThumbnail(*picture, path + kThumbnailSuffix);
        done(path, std::nullopt);
    });
}

}  // namespace kit
