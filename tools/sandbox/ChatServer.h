#pragma once
// A temporary Prosody server for the chat: 127.0.0.1 only, no server-to-server,
// in-band registration, TLS with a throwaway certificate for the domain (made with
// OpenSSL), file sharing over HTTP on loopback, data and log in a temporary folder.
// Started on free ports outside the kernel's ephemeral range (no outgoing connection of
// another program is given them, so a server killed and started again finds its ports
// free) with "prosody -F --config FILE" in a process group of its own
// (as are the prosodyctl runs), with its output in the folder and none of the caller's
// descriptors; the group is ended by stop(), kill() and the destructor, and the kernel
// kills Prosody when the thread that started it ends.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace sandbox {

class ChatServer {
public:
    struct Options {
        std::string domain = "korvena.chat";
        // Prosody's log at its debug level: each stanza's opening tag and every SASL step
        // (the tests' servers, so that a failure shows what the server saw).
        bool logStanzas = false;
    };

    ChatServer();
    explicit ChatServer(Options options);
    ~ChatServer();  // stops and removes the folder
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    // Writes the certificate and configuration, starts Prosody and waits until it
    // listens; none on success, else what went wrong, with the end of Prosody's log
    // (start() and restart() alike).
    std::optional<std::string> start();
    void stop();
    // Ends the server at once (SIGKILL), as a crash would; its folder, accounts and ports
    // stay, and restart() starts it again on the same ports.
    bool kill();
    std::optional<std::string> restart();
    // Stops the running server in place (SIGSTOP) and lets it go on (SIGCONT): its
    // connections stay open but nothing is answered meanwhile. True when signalled.
    bool suspend() const;
    bool resume() const;
    bool isRunning() const { return pid_ > 0; }
    // The server's process; -1 when it is not running.
    pid_t pid() const { return pid_; }
    // True when the server's process has ended by itself (reaped here): the server then
    // counts as stopped, and restart() starts it again on the same ports.
    bool reapIfEnded();

    const std::string& domain() const { return options_.domain; }
    std::string uploadService() const { return "upload." + options_.domain; }
    int clientPort() const { return clientPort_; }
    int httpPort() const { return httpPort_; }
    std::string uploadBase() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }
    // The certificate the clients trust.
    std::filesystem::path certificate() const { return folder_ / "cert.pem"; }
    std::filesystem::path configFile() const { return folder_ / "prosody.cfg.lua"; }
    const std::filesystem::path& folder() const { return folder_; }

    // Runs "prosodyctl --config FILE <args>" (e.g. "deluser", "name@domain"); true on exit code 0.
    bool prosodyctl(const std::string& command, const std::string& argument) const;
    // Creates the account name@domain (the password goes over a pipe, never on a command line).
    bool addUser(const std::string& name, const std::string& password) const;
    // Deletes the account inside the running server (its admin shell), which closes the
    // account's sessions with <not-authorized/>; "prosodyctl deluser" only removes the
    // stored account, so a connected session stays until it reconnects.
    bool deleteUser(const std::string& name) const;
    // Ends the account's sessions without a stream error, as a restarting server might.
    bool closeSessions(const std::string& name) const;

    // Whether the prosody program is installed.
    static bool available();
    // The last `lines` lines of Prosody's log and of its output at start.
    std::string logTail(std::size_t lines = 20) const;
    // A free loopback port outside the kernel's ephemeral range; 0 when none is found.
    static int freePort();

private:
    // "prosodyctl shell <command>" against the running server.
    bool adminShell(const std::vector<std::string>& command) const;
    // Runs Prosody with the written configuration and waits until it listens.
    std::optional<std::string> launch();

    Options options_;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int clientPort_ = 0;
    int httpPort_ = 0;
};

}  // namespace sandbox
