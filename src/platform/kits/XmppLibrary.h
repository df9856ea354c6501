#pragma once
// libstrophe's process-wide set-up, shared by every thread of the process that talks
// XMPP (the instant-messaging kit's workers, the sandbox's chat responder).
//
// Setting the library up sets OpenSSL up, and OpenSSL frees its tables in a handler the
// process runs at exit. A thread still inside the library then (a connection closing,
// a context being freed) works on freed memory. So each thread that uses the library
// enrols its stop here, and the process's exit runs every enrolled stop, which lets the
// thread release its connections and context and joins it, before OpenSSL's clean-up.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kit {

class XmppLibrary {
public:
    // Sets the library up, once per process; call it before a thread starts using it.
    static void initialize();

    // Call first on each thread that runs the library. The library writes to its sockets
    // without asking the system to spare the process, so a write after the server closed
    // the connection raises SIGPIPE, which ends the process; blocked on this thread, the
    // write fails instead and the connection ends as a drop.
    static void blockBrokenPipeSignal();

    // Call first on each thread that runs the library. What a server sends is bounded
    // before the library builds its stanzas (it builds and frees them recursively):
    // elements deeper than kMaxElementDepth are left out with their text, and a stanza
    // of more than kMaxStanzaBytes of names, attributes and text ends the stream as
    // invalid XML. Parsers of other threads (fontconfig's) are left alone.
    static void boundParsingOnThisThread();
    static constexpr int kMaxElementDepth = 48;  // counting the stream's element
    static constexpr std::size_t kMaxStanzaBytes = 1024 * 1024;

    // Enrols `stop` (it ends one thread that uses the library and waits for it) to run
    // when the process exits; the key withdraws it once the thread was stopped otherwise.
    // Calls initialize().
    static std::uint64_t stopAtExit(std::function<void()> stop);
    static void withdraw(std::uint64_t key);

    // Runs every enrolled stop now, as the process's exit does.
    static void stopAll();
};

}  // namespace kit
