#pragma once
// The instant-messaging kit over XMPP (libstrophe), installed by the app.
//
// One worker thread owns the XMPP context and its connections, and alone frees them;
// everything the app sees comes back on the main run loop. The worker ends with the
// client, or, when the client outlives main, at the process's exit before OpenSSL's
// clean-up (XmppLibrary). The account is <name>@domain with one fixed resource, so a
// second login ousts the first. Registration is in-band on a raw
// connection after STARTTLS; the login requires TLS with the server's certificate
// checked against the trusted certificate file, and SASL SCRAM. Connecting, the stream
// handshake, authentication and a registration each get the login time-limit; a live
// session pings the server and takes an unanswered ping for a dead connection.
//
// Only the server's own word ends the account: a stream error <conflict/> is a login
// elsewhere, <not-authorized/> (or an authentication the server refused when coming
// back) a removed account. A connection refused, reset, dropped or silent is lost: the
// delegates hear of it, and the kit reconnects after 1 s, doubling up to 60 s.
//
// What the server sends is bounded before the library builds it (XmppLibrary): elements
// deeper than a few dozen levels are left out, and an oversized stanza ends the stream.
//
// The ext of a message travels as JSON text in <ext xmlns='urn:korvena:chat:0'>, the
// body kind and the picture facts in a sibling <media/>; a picture is uploaded over
// HTTP (XEP-0363) and its address sent as XEP-0066 data. Each send is followed by a
// ping: its answer with no error for the message means delivered; an error, a drop or
// the send time-out means failed. Pictures are fetched only over http(s) from the
// upload host, 10 MB at most, and must decode; thumbnails are made here.

#include "platform/kits/StoredMessagingClient.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {

class XmppInstantMessagingClient : public StoredMessagingClient {
public:
    struct Config {
        std::string domain;              // the accounts' domain
        std::string host = "127.0.0.1";  // where the server listens
        int port = 5222;
        std::string trustedCertificate;  // PEM file the server's certificate must chain to
        double sendTimeout = 15;         // seconds until an unanswered send fails
        double loginTimeout = 20;        // seconds for connecting and logging in, or a registration
        double keepaliveInterval = 30;   // seconds between pings of a live session
        double keepaliveTimeout = 20;    // seconds an unanswered ping waits before the connection counts as dead
        std::string uploadService;       // the XEP-0363 component
        std::string uploadBase;          // the origin pictures are fetched from, "http://host:port"
        std::size_t maxDownloadBytes = 10 * 1024 * 1024;

        // From the settings "IMDomain", "IMHost", "IMPort", "IMTrustedCertificate",
        // "IMSendTimeout", "IMLoginTimeout", "IMKeepaliveInterval", "IMKeepaliveTimeout",
        // "IMUploadService", "IMUploadBase".
        static Config fromSettings();
    };

    explicit XmppInstantMessagingClient(Config config);
    ~XmppInstantMessagingClient() override;

    void didFinishLaunchingWithOptions(const fnd::Json& launchOptions) override;
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationDidFinishLaunching() override {}
    void applicationDidBecomeActive() override {}
    void applicationWillResignActive() override {}
    void applicationDidReceiveMemoryWarning() override {}
    void applicationWillTerminate() override {}
    void applicationProtectedDataWillBecomeUnavailable() override {}
    void applicationProtectedDataDidBecomeAvailable() override {}
    void bindDeviceToken(const fnd::Bytes& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(const std::string& error) override;

    void asyncLoginWithUsername(const std::string& username, const std::string& password,
                                ImCompletion completion) override;
    void asyncRegisterNewAccount(const std::string& username, const std::string& password,
                                 ImCompletion completion) override;
    void asyncLogoffWithUnbindDeviceToken(bool unbindDeviceToken, ImCompletion completion) override;

    const Config& config() const { return config_; }
    // How long the sends started from now on wait for their answer (main thread).
    void setSendTimeout(double seconds) { config_.sendTimeout = seconds; }

    // A received <message/> stanza (its XML text) read as the kit reads one for `account`:
    // none when it is not a chat message from another account of `domain`. It is dated
    // now, or by its delay stamp (a message kept while offline) held between
    // kEarliestStamp and now: a peer's date never sorts a message before every other
    // or after every later one.
    static constexpr std::int64_t kEarliestStamp = 946684800000;  // 2000-01-01 00:00:00 UTC, in ms
    static std::shared_ptr<Message> messageFromStanza(const std::string& xml, const std::string& domain,
                                                      const std::string& account);

    struct Worker;

protected:
    // The server folds the account part of an address to lower case ("kvnChat09" writes
    // as "kvnchat09"), so conversations are kept under the folded name.
    std::string accountName(const std::string& name) const override;
    void transmit(const std::shared_ptr<Message>& message, TransmitDone done) override;
    void download(const MessageBody& body, bool thumbnail, const std::string& folder, DownloadDone done) override;

private:
    void sendStanza(const std::shared_ptr<Message>& message, TransmitDone done);
    void upload(const std::shared_ptr<Message>& message, TransmitDone done);

    Config config_;
    std::shared_ptr<Worker> worker_;
    std::uint64_t exitKey_ = 0;  // the worker's stop, enrolled for the process's exit
};

}  // namespace kit
