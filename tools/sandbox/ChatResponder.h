#pragma once
// The sandbox's customer-service account: an XMPP client of its own (libstrophe,
// written apart from the app's kit so that a fault on the wire shows on one side)
// that logs in as the service account and answers every chat message from the
// script of fixtures/chat-responder.json: a reply is chosen by the first rule whose
// "contains" text occurs in the message, else the "fallback". A reply is a text with
// an ext (emoji codes, robot menus, order and tracking cards, rating invitations), a
// picture (uploaded to the server's file share, sent with its address) or a location.
// The visitor data of every message and the rating replies are recorded.
//
// greet() leaves the script's "greeting" for accounts that are not online: the
// server keeps it and hands it over at their first login.
//
// The wire form is the kit's: body text, JSON ext in <ext xmlns='urn:korvena:chat:0'>,
// the body kind and picture facts on a sibling <media/>, a picture's address as
// jabber:x:oob. Nothing here logs a password or a message text.

#include "platform/foundation/Json.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

class ChatResponder {
public:
    struct Options {
        std::string domain;
        std::string host = "127.0.0.1";
        int port = 5222;
        std::string account;             // the service account's name (without the domain)
        std::string password;
        std::string trustedCertificate;  // PEM file the server's certificate must chain to
        std::string uploadService;       // the file-share component, for pictures
        fnd::Json script;                // the fixture
    };

    // fixtures/chat-responder.json of the fixture folder, parsed; none when unreadable.
    static std::optional<fnd::Json> loadScript(const std::string& fixtureDir);

    explicit ChatResponder(Options options);
    ~ChatResponder();  // stops
    ChatResponder(const ChatResponder&) = delete;
    ChatResponder& operator=(const ChatResponder&) = delete;

    // Logs in and waits (up to 20 s) until online; none on success, else what went wrong.
    std::optional<std::string> start();
    void stop();

    // Sends the script's greeting to each account; waits until the server took them.
    void greet(const std::vector<std::string>& accounts);

    // What arrived so far: the "weichat"/"visitor" objects of the messages, the
    // "weichat" objects of rating replies, and how many messages were answered.
    std::vector<fnd::Json> visitors() const;
    std::vector<fnd::Json> ratings() const;
    std::size_t answered() const;
    // Whether at least `count` messages were answered within `seconds` (a guard).
    bool waitForAnswered(std::size_t count, double seconds) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox
