#pragma once
// The app's log: one line per message, "%f %s\n" (seconds since 1970, then the
// message), on standard output unless a test captures it.
//
// No line prints a password, token, key or whole body: such values go through
// redacted(), which keeps only their length.

#include <functional>
#include <string>
#include <string_view>

namespace fnd {

class AppLog {
public:
    using Sink = std::function<void(const std::string& line)>;

    // Prints "<seconds since 1970 as %f> <message>\n"; thread-safe, lines never interleave.
    static void log(const std::string& message);

    // Sends every line (exactly as it would be printed, newline included) to `sink`
    // instead of standard output; an empty sink goes back to standard output.
    static void setSink(Sink sink);

    // What a log line shows in place of a secret: "<redacted N bytes>".
    static std::string redacted(std::string_view secret);
};

}  // namespace fnd
