/*
 * Runs the scripted service account as a libstrophe client on one worker thread. start() launches
 * run(), which connects and then alternates between draining queued commands and one xmpp_run_once
 * wait, so every stanza is built and sent on that thread. Incoming messages pass through onMessage
 * to answer(), which records visitor and rating data and picks a reply from the script; picture
 * replies first ask for an upload slot, and onIq finishes them when the slot arrives. The mutex
 * guards only what other threads read, while uploads, greetingPings and the id counter are touched
 * by the worker alone.
 */
#include "sandbox/ChatResponder.h"

#include "platform/foundation/AppLog.h"
#include "platform/kits/XmppLibrary.h"
#include "sandbox/PlaceholderPicture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <strophe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace sandbox {

namespace {

constexpr const char* kChatNs = "urn:korvena:chat:0";
constexpr const char* kOobNamespace = "jabber:x:oob";
// Slot requests go to the file-share component under this namespace, and its reply carries the put
// and get addresses.
constexpr const char* kSlotNs = "urn:xmpp:http:upload:0";
// Used both to answer the server's keepalive pings and for the ping greetAll sends as a marker
// after its greetings.
constexpr const char* kServerPingNs = "urn:xmpp:ping";

void responderLog(void*, xmpp_log_level_t level, const char* area, const char* msg) {
    // Only warnings and errors are kept, so libstrophe's lower-level output, which can carry whole
    // stanzas, never reaches the app log.
    if (level < XMPP_LEVEL_WARN) return;
    fnd::AppLog::log(std::string("chat responder ") + (area ? area : "") + ": " + (msg ? msg : ""));
}

std::string attr(xmpp_stanza_t* s, const char* name) {
    // A null stanza and a missing attribute both give an empty string, so callers compare without
    // null checks.
    const char* v = s ? xmpp_stanza_get_attribute(s, name) : nullptr;
    return v ? v : "";
}

std::string innerText(xmpp_ctx_t* ctx, xmpp_stanza_t* s) {
    // The text comes back as a copy the caller owns; it is copied into the std::string and then
    // freed with the context's allocator.
    char* raw = s ? xmpp_stanza_get_text(s) : nullptr;
    if (!raw) return {};
    std::string out(raw);
    xmpp_free(ctx, raw);
    return out;
}

// A child element with a namespace (or none) and an optional text, handed to `parent`.
xmpp_stanza_t* child(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const char* name, const char* ns = nullptr,
                     const std::string* content = nullptr) {
    xmpp_stanza_t* e = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(e, name);
    if (ns) xmpp_stanza_set_ns(e, ns);
    if (content) {
        xmpp_stanza_t* t = xmpp_stanza_new(ctx);
        xmpp_stanza_set_text(t, content->c_str());
        xmpp_stanza_add_child(e, t);
        xmpp_stanza_release(t);
    }
    // The parent takes its own reference, so releasing ours leaves the parent as sole owner and
    // the returned pointer lives only as long as the parent.
    xmpp_stanza_add_child(parent, e);
    xmpp_stanza_release(e);
    return e;  // still held by the parent
}

std::string decimal(double v) {
    char out[48];
    // Eight significant digits, so 121.4737 prints as "121.4737" with no trailing zeros; the
    // buffer is far larger than any such output.
    std::snprintf(out, sizeof out, "%.8g", v);
    return out;
}

}  // namespace

struct ChatResponder::Impl {
    Options options;
    xmpp_log_t log{responderLog, nullptr};
    xmpp_ctx_t* ctx = nullptr;
    xmpp_conn_t* conn = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::uint64_t exitKey = 0;  // the stop enrolled for the process's exit

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> commands;
    // Set by the connection handler; start() waits on changed until one of the two is true.
    bool online = false;
    bool failed = false;
    std::vector<fnd::Json> visitors;
    std::vector<fnd::Json> ratings;
    // Counts every message handled, whether or not a reply was actually sent.
    std::size_t answered = 0;
    std::size_t unacknowledged = 0;  // greetings whose ping has not come back

    // Worker-thread state.
    std::uint64_t counter = 0;
    std::map<std::string, std::pair<std::string, fnd::Json>> uploads;  // slot iq id -> (to, picture)
    std::map<std::string, std::size_t> greetingPings;                  // ping id -> greetings

    // Unique across responders, so a store that outlives one sandbox run keeps every reply.
    const std::string idSalt = std::to_string(std::random_device{}()) + "-";
    // The salt already ends in "-", so with salt "123456-" the first reply id is "reply123456-1";
    // the counter is incremented before use.
    std::string nextId(const char* stem) { return std::string(stem) + idSalt + std::to_string(++counter); }

    // Only raises the flag; run() sees it after at most one 20 ms event wait, disconnects, and
    // join returns once the worker has freed the connection.
    void stop() {
        stopping = true;
        if (thread.joinable()) thread.join();
    }

    // Lets any thread have stanzas sent: the command runs on the worker before its next event
    // wait, so the connection is never touched from two threads.
    void post(std::function<void()> command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        changed.notify_all();
    }

    void run() {
        // A peer closing the socket would otherwise raise SIGPIPE on a write and end the process.
        kit::XmppLibrary::blockBrokenPipeSignal();
        ctx = xmpp_ctx_new(nullptr, &log);
        conn = xmpp_conn_new(ctx);
        // With TLS mandatory the login fails unless the server's certificate chains to
        // trustedCertificate; stream management is switched off.
        xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_MANDATORY_TLS | XMPP_CONN_FLAG_DISABLE_SM);
        xmpp_conn_set_cafile(conn, options.trustedCertificate.c_str());
        const std::string jid = options.account + "@" + options.domain + "/service";
        xmpp_conn_set_jid(conn, jid.c_str());
        xmpp_conn_set_pass(conn, options.password.c_str());
        // A connect that fails at once marks failed, waking start() without its 20 s wait; the
        // loop below still runs until stop.
        if (xmpp_connect_client(conn, options.host.c_str(), static_cast<unsigned short>(options.port), onConnection,
                                this) != XMPP_EOK)
            setFailed();
        while (!stopping) {
            std::deque<std::function<void()>> ready;
            {
                std::lock_guard lock(mutex);
                // Swapping under the lock lets the commands run without holding the mutex, so
                // greet() and the handlers can take it meanwhile.
                ready.swap(commands);
            }
            for (auto& command : ready) command();
            xmpp_run_once(ctx, 20);
        }
        if (!xmpp_conn_is_disconnected(conn)) {
            xmpp_disconnect(conn);
            // The orderly logout gets at most 100 rounds of 10 ms, about one second, before the
            // connection is released regardless.
            for (int i = 0; i < 100 && !xmpp_conn_is_disconnected(conn); ++i) xmpp_run_once(ctx, 10);
        }
        xmpp_conn_release(conn);
        xmpp_ctx_free(ctx);
    }

    // Any failure also drops online, and wakes waiters in start() and greet() so they stop
    // waiting.
    void setFailed() {
        std::lock_guard lock(mutex);
        failed = true;
        online = false;
        changed.notify_all();
    }

    static void onConnection(xmpp_conn_t* c, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        // Every event other than a successful connect, a later disconnect included, counts as
        // failure; nothing here reconnects.
        if (event != XMPP_CONN_CONNECT) {
            self->setFailed();
            return;
        }
        xmpp_handler_add(c, onMessage, nullptr, "message", nullptr, self);
        xmpp_handler_add(c, onIq, nullptr, "iq", nullptr, self);
        // Initial presence makes the account available, so the server routes chat messages to this
        // resource.
        xmpp_stanza_t* presence = xmpp_presence_new(self->ctx);
        xmpp_send(c, presence);
        xmpp_stanza_release(presence);
        // online is set only after the handlers are registered and presence is sent, so start()
        // returns with a responder that already answers.
        std::lock_guard lock(self->mutex);
        self->online = true;
        self->changed.notify_all();
    }

    // ---- answering ----

    static int onMessage(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        // Error bounces and messages without a body are ignored; returning 1 keeps the handler
        // registered.
        if (attr(stanza, "type") == "error" || !xmpp_stanza_get_child_by_name(stanza, "body")) return 1;
        // Only the node of the sender's JID is kept, e.g. "1390000@domain/app" gives "1390000";
        // the reply goes back to that node on this responder's domain.
        char* node = xmpp_jid_node(self->ctx, attr(stanza, "from").c_str());
        const std::string from = node ? node : "";
        if (node) xmpp_free(self->ctx, node);
        if (from.empty()) return 1;
        const std::string text = innerText(self->ctx, xmpp_stanza_get_child_by_name(stanza, "body"));
        fnd::Json ext = fnd::Json::object();
        if (xmpp_stanza_t* e = xmpp_stanza_get_child_by_name_and_ns(stanza, "ext", kChatNs)) {
            // Parsed without exceptions; a malformed or non-object ext leaves the empty object, so
            // the message is still answered.
            auto parsed = fnd::Json::parse(innerText(self->ctx, e), nullptr, false);
            if (parsed.is_object()) ext = std::move(parsed);
        }
        self->answer(from, text, ext);
        return 1;
    }

    void answer(const std::string& from, const std::string& text, const fnd::Json& ext) {
        // A "weichat" object whose ctrlType is "enquiry" marks the answer to a rating invitation.
        const fnd::Json* weichat = ext.contains("weichat") && ext["weichat"].is_object() ? &ext["weichat"] : nullptr;
        const bool rating = weichat && weichat->value("ctrlType", fnd::Json()) == "enquiry";
        {
            std::lock_guard lock(mutex);
            // A visitor is recorded for every message that carries one, rating or not.
            if (weichat && weichat->contains("visitor")) visitors.push_back((*weichat)["visitor"]);
            if (rating) ratings.push_back(*weichat);
        }
        const fnd::Json& script = options.script;
        // The reply starts as "fallback"; a rating always gets "ratingThanks", otherwise the first
        // rule whose "contains" string occurs in the text wins, so rule order matters.
        fnd::Json reply = script.value("fallback", fnd::Json());
        if (rating) {
            reply = script.value("ratingThanks", fnd::Json());
        } else if (script.contains("rules") && script["rules"].is_array()) {
            for (const auto& rule : script["rules"]) {
                if (!rule.is_object() || !rule.contains("contains") || !rule["contains"].is_string()) continue;
                if (text.find(rule["contains"].get<std::string>()) != std::string::npos) {
                    reply = rule.value("reply", fnd::Json());
                    break;
                }
            }
        }
        // A chosen entry that is not an object, such as an absent fallback, sends nothing, yet the
        // message is still counted as answered.
        if (reply.is_object()) send(from, reply);
        std::lock_guard lock(mutex);
        ++answered;
        changed.notify_all();
    }

    // Sends one scripted reply: a picture is uploaded first.
    void send(const std::string& to, const fnd::Json& reply) {
        // A picture reply takes two steps: this slot request, then onIq uploads the PNG and sends
        // the message when the slot reply arrives.
        if (reply.contains("picture") && reply["picture"].is_object()) {
            const std::string id = nextId("slot");
            xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", id.c_str());
            xmpp_stanza_set_to(iq, options.uploadService.c_str());
            xmpp_stanza_t* request = child(ctx, iq, "request", kSlotNs);
            // The PNG is drawn here only to state its size, and onIq draws it again from the same
            // description; if drawing fails the stated size is 0.
            const auto png = picture(reply["picture"]);
            xmpp_stanza_set_attribute(request, "filename", "reply.png");
            xmpp_stanza_set_attribute(request, "size", std::to_string(png ? png->size() : 0).c_str());
            xmpp_stanza_set_attribute(request, "content-type", "image/png");
            xmpp_send(conn, iq);
            xmpp_stanza_release(iq);
            // Keyed by slot id so onIq can match the reply; only the picture is kept, so any text
            // or ext of this reply is not sent.
            uploads[id] = {to, reply["picture"]};
            return;
        }
        sendStanza(to, reply, std::nullopt);
    }

    // Missing facts default to name "reply" and 320 by 240 pixels.
    static std::optional<std::string> picture(const fnd::Json& p) {
        PlaceholderPicture::Request request;
        request.name = p.value("name", std::string("reply"));
        request.width = p.value("width", 320);
        request.height = p.value("height", 240);
        return PlaceholderPicture::png(request);
    }

    void sendStanza(const std::string& to, const fnd::Json& reply, const std::optional<std::string>& pictureUrl) {
        // Recipients are node names, so the domain is appended, e.g. "1390000" becomes "1390000@"
        // plus the domain.
        const std::string address = to + "@" + options.domain;
        const std::string id = nextId("reply");
        xmpp_stanza_t* message = xmpp_message_new(ctx, "chat", address.c_str(), id.c_str());
        std::string shown = reply.value("text", std::string());
        xmpp_stanza_t* media = nullptr;
        // Media kind 2 is a picture, with its URL as both body and oob address; kind 4 is a
        // location with the address as body; kind 1 is plain text.
        if (pictureUrl) {
            shown = *pictureUrl;
            media = child(ctx, message, "media", kChatNs);
            xmpp_stanza_set_attribute(media, "kind", "2");
            const auto& p = reply["picture"];
            xmpp_stanza_set_attribute(media, "width", std::to_string(p.value("width", 320)).c_str());
            xmpp_stanza_set_attribute(media, "height", std::to_string(p.value("height", 240)).c_str());
            xmpp_stanza_t* oob = child(ctx, message, "x", kOobNamespace);
            child(ctx, oob, "url", nullptr, &shown);
        } else if (reply.contains("location") && reply["location"].is_object()) {
            const auto& l = reply["location"];
            shown = l.value("address", std::string());
            media = child(ctx, message, "media", kChatNs);
            xmpp_stanza_set_attribute(media, "kind", "4");
            // Missing coordinates are sent as 0.
            xmpp_stanza_set_attribute(media, "latitude", decimal(l.value("latitude", 0.0)).c_str());
            xmpp_stanza_set_attribute(media, "longitude", decimal(l.value("longitude", 0.0)).c_str());
        } else {
            media = child(ctx, message, "media", kChatNs);
            xmpp_stanza_set_attribute(media, "kind", "1");
        }
        xmpp_message_set_body(message, shown.c_str());
        // An ext is sent in any media kind, serialized compactly as the text of its element.
        if (reply.contains("ext") && reply["ext"].is_object()) {
            const std::string ext = reply["ext"].dump();
            child(ctx, message, "ext", kChatNs, &ext);
        }
        xmpp_send(conn, message);
        xmpp_stanza_release(message);
    }

    static int onIq(xmpp_conn_t* c, xmpp_stanza_t* stanza, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        const std::string id = attr(stanza, "id");
        // Keepalive pings from the server are answered with an empty result carrying the same id.
        if (attr(stanza, "type") == "get" && xmpp_stanza_get_child_by_name_and_ns(stanza, "ping", kServerPingNs)) {
            xmpp_stanza_t* pong = xmpp_stanza_reply(stanza);
            xmpp_stanza_set_type(pong, "result");
            xmpp_send(c, pong);
            xmpp_stanza_release(pong);
            return 1;
        }
        // A reply to a greeting ping means the server has taken those greetings, so their count is
        // subtracted, clamped at zero, and greet() is woken.
        if (auto greeting = self->greetingPings.find(id); greeting != self->greetingPings.end()) {
            std::lock_guard lock(self->mutex);
            self->unacknowledged -= std::min(self->unacknowledged, greeting->second);
            self->greetingPings.erase(greeting);
            self->changed.notify_all();
            return 1;
        }
        // The slot reply is consumed either way; an error reply has no slot and is logged as "no
        // upload slot".
        if (auto upload = self->uploads.find(id); upload != self->uploads.end()) {
            auto [to, p] = upload->second;
            self->uploads.erase(upload);
            xmpp_stanza_t* slot = xmpp_stanza_get_child_by_name_and_ns(stanza, "slot", kSlotNs);
            xmpp_stanza_t* put = slot ? xmpp_stanza_get_child_by_name(slot, "put") : nullptr;
            xmpp_stanza_t* get = slot ? xmpp_stanza_get_child_by_name(slot, "get") : nullptr;
            const auto png = picture(p);
            httplib::Headers headers;  // the slot's own headers (its authorization) go along
            // Each header child of put becomes an HTTP header named by its name attribute, with
            // its text as value.
            for (xmpp_stanza_t* h = put ? xmpp_stanza_get_children(put) : nullptr; h; h = xmpp_stanza_get_next(h))
                if (const char* name = xmpp_stanza_get_name(h); name && std::strcmp(name, "header") == 0)
                    headers.emplace(attr(h, "name"), innerText(self->ctx, h));
            // On any failure the picture message is dropped, and only the log records why.
            if (!put || !get || !png || !self->putFile(attr(put, "url"), headers, *png)) {
                fnd::AppLog::log(std::string("chat responder: the picture could not be uploaded: ") +
                                 (!png ? "not drawn" : !put || !get ? "no upload slot" : "refused"));
                return 1;
            }
            // Rebuilt with only the picture, so sendStanza takes its picture branch with the get
            // URL as body and oob address.
            fnd::Json reply = {{"picture", p}};
            self->sendStanza(to, reply, attr(get, "url"));
        }
        return 1;
    }

    // PUT to the file share (plain HTTP on loopback).
    static bool putFile(const std::string& url, const httplib::Headers& headers, const std::string& body) {
        const auto scheme = url.find("://");
        if (scheme == std::string::npos) return false;
        const auto path = url.find('/', scheme + 3);
        if (path == std::string::npos) return false;
        httplib::Client client(url.substr(0, path));
        client.set_connection_timeout(5);
        client.set_read_timeout(10);
        auto result = client.Put(url.substr(path), headers, body, "image/png");
        // Only a 2xx status counts as stored; a connection failure gives no result and so false.
        return result && result->status >= 200 && result->status < 300;
    }

    void greetAll(const std::vector<std::string>& accounts) {
        const fnd::Json greeting = options.script.value("greeting", fnd::Json());
        // Without a greeting object the count greet() added is taken back at once, so greet() does
        // not wait out its timeout.
        if (!greeting.is_object() || accounts.empty()) {
            std::lock_guard lock(mutex);
            unacknowledged -= std::min(unacknowledged, accounts.size());
            changed.notify_all();
            return;
        }
        for (const auto& account : accounts) sendStanza(account, greeting, std::nullopt);
        // The server answers the ping after it has taken the messages before it.
        const std::string id = nextId("greeted");
        xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", id.c_str());
        xmpp_stanza_set_to(iq, options.domain.c_str());
        child(ctx, iq, "ping", kServerPingNs);
        xmpp_send(conn, iq);
        xmpp_stanza_release(iq);
        // Recorded after sending, but the ping's reply is handled on this same thread, so the
        // entry always exists before it can arrive.
        greetingPings[id] = accounts.size();
    }
};

std::optional<fnd::Json> ChatResponder::loadScript(const std::string& fixtureDir) {
    std::ifstream in(fixtureDir + "/chat-responder.json");
    if (!in) return std::nullopt;
    auto script = fnd::Json::parse(in, nullptr, false);
    // A read failure, a parse failure or a top-level value that is not an object all give none.
    if (!script.is_object()) return std::nullopt;
    return script;
}

ChatResponder::ChatResponder(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

ChatResponder::~ChatResponder() { stop(); }

std::optional<std::string> ChatResponder::start() {
    // A responder whose thread is running returns success without starting again.
    if (impl_->thread.joinable()) return std::nullopt;
    impl_->stopping = false;
    // Set up before the thread starts; the process's exit stops it before OpenSSL's clean-up.
    kit::XmppLibrary::initialize();
    // The thread and the exit hook hold the raw Impl pointer; stop() joins the thread before impl_
    // can be destroyed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    impl_->exitKey = kit::XmppLibrary::stopAtExit([impl = impl_.get()] { impl->stop(); });
    std::unique_lock lock(impl_->mutex);
    if (!impl_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return impl_->online || impl_->failed; }) ||
        !impl_->online) {
        // The lock is released first because stop() joins the worker, whose handlers take the same
        // mutex.
        lock.unlock();
        stop();
        return "the chat responder could not log in as " + impl_->options.account;
    }
    return std::nullopt;
}

void ChatResponder::stop() {
    kit::XmppLibrary::withdraw(impl_->exitKey);
    // Impl::stop joins only a joinable thread, so repeated calls, such as the destructor's after
    // an explicit stop, return at once.
    impl_->stop();
}

void ChatResponder::greet(const std::vector<std::string>& accounts) {
    {
        std::lock_guard lock(impl_->mutex);
        // Counted before posting, so the wait below cannot see zero before greetAll has run.
        impl_->unacknowledged += accounts.size();
    }
    impl_->post([impl = impl_.get(), accounts] { impl->greetAll(accounts); });
    std::unique_lock lock(impl_->mutex);
    // Gives up after 10 s or on a failure, without telling the caller.
    impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->unacknowledged == 0 || impl_->failed; });
}

std::vector<fnd::Json> ChatResponder::visitors() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->visitors;
}

std::vector<fnd::Json> ChatResponder::ratings() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ratings;
}

std::size_t ChatResponder::answered() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->answered;
}

bool ChatResponder::waitForAnswered(std::size_t count, double seconds) const {
    std::unique_lock lock(impl_->mutex);
    // False when the count is not reached within the time.
    return impl_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [&] { return impl_->answered >= count; });
}

}  // namespace sandbox
