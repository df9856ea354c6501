/*
 * Decides how many leading bytes of a client's input make one whole HTTP/1.x request, or why they
 * cannot yet or ever. frameRequest finds the head's end, parses the request line and the length,
 * type and coding fields, and asks the limits for the path's body ceiling and body check. It then
 * measures a fixed-length body itself or hands a chunked one to frameChunks. Every call reparses
 * from byte zero, and only the caller's FramingProgress carries over, so check() feeds each body
 * byte to the route's check once.
 */
#include "sandbox/RequestFramer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>

namespace sandbox {

namespace {

constexpr std::string_view kCrlf = "\r\n";
// A chunk-size line (with extensions) longer than this is refused.
constexpr std::size_t kMaxChunkLine = 1024;
// Chunk framing beyond the data itself (size lines, extensions, trailers).
constexpr std::size_t kMaxChunkOverhead = 64 * 1024;

// Letters, digits and the listed symbols; the c != 0 test keeps strchr from matching the string's
// terminator.
bool isTokenChar(unsigned char c) {
    return std::isalnum(c) || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar); }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::optional<std::uint64_t> decimal(std::string_view s) {
    // At most 18 digits keeps the value below 10^18, within uint64_t, so the loop cannot overflow;
    // an empty string, signs and spaces are refused.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

std::optional<std::uint64_t> hexadecimal(std::string_view s) {
    // At most 15 hex digits keeps the value below 2^60, so it cannot overflow; e.g. "1A" gives 26.
    if (s.empty() || s.size() > 15) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                   ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                   ? c - 'A' + 10
                                                                     : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

Framing verdict(Framing framing, Framing::Verdict v, std::size_t length = 0) {
    framing.verdict = v;
    framing.length = length;
    return framing;
}

// Hands the body's data from `offset` (chunk framing taken off) to the check, past what it
// has taken already; false once it refuses.
bool check(FramingProgress& progress, std::uint64_t offset, std::string_view data) {
    // With no check nothing is fed; after a refusal nothing more is fed and false keeps coming
    // back.
    if (!progress.check || progress.refused) return !progress.refused;
    const std::uint64_t end = offset + data.size();
    if (end <= progress.checked) return true;
    // Skips what was taken before: with checked 10, offset 4 and 10 bytes of data, the check gets
    // the data from index 6 (4 new bytes) and checked becomes 14.
    const auto fresh = data.substr(static_cast<std::size_t>(progress.checked - std::min(progress.checked, offset)));
    progress.checked = static_cast<std::size_t>(end);
    progress.refused = !progress.check->take(fresh);
    return !progress.refused;
}

// The chunked body from `at`: complete, malformed, too large or incomplete. Its data goes
// to the body's check on the way.
Framing frameChunks(std::string_view bytes, std::size_t at, std::size_t maxBody, std::size_t maxHead,
                    Framing framing, FramingProgress& progress) {
    const std::size_t bodyStart = at;
    std::uint64_t total = 0;
    for (;;) {
        // Bytes spent past the body start beyond the data itself are framing; more than 64 KiB of
        // it is TooLarge, which bounds a stream of tiny chunks or long extensions.
        if (at - bodyStart > total + kMaxChunkOverhead) return verdict(framing, Framing::Verdict::TooLarge);
        const std::size_t end = bytes.find(kCrlf, at);
        // No line end yet: a partial size line already longer than kMaxChunkLine can never be
        // valid, so it is Malformed rather than waited for.
        if (end == std::string_view::npos)
            return verdict(framing, bytes.size() - at > kMaxChunkLine ? Framing::Verdict::Malformed
                                                                      : Framing::Verdict::NeedMore);
        if (end - at > kMaxChunkLine) return verdict(framing, Framing::Verdict::Malformed);
        std::string_view line = bytes.substr(at, end - at);
        // Extensions after ';' are dropped before parsing, so "1a;x=y" reads as 26.
        line = trimmed(line.substr(0, line.find(';')));
        const auto size = hexadecimal(line);
        if (!size) return verdict(framing, Framing::Verdict::Malformed);
        at = end + kCrlf.size();
        if (*size == 0) {
            // Trailer fields, then the empty line that ends the request.
            const std::size_t trailersStart = at;
            for (;;) {
                const std::size_t lineEnd = bytes.find(kCrlf, at);
                if (lineEnd == std::string_view::npos)
                    return verdict(framing, bytes.size() - trailersStart > maxHead ? Framing::Verdict::TooLarge
                                                                                    : Framing::Verdict::NeedMore);
                if (lineEnd - trailersStart > maxHead) return verdict(framing, Framing::Verdict::TooLarge);
                if (lineEnd == at) return verdict(framing, Framing::Verdict::Complete, lineEnd + kCrlf.size());
                const std::string_view field = bytes.substr(at, lineEnd - at);
                const std::size_t colon = field.find(':');
                if (colon == std::string_view::npos || !isToken(field.substr(0, colon)))
                    return verdict(framing, Framing::Verdict::Malformed);
                at = lineEnd + kCrlf.size();
            }
        }
        // total never exceeds maxBody here, so the subtraction cannot wrap; e.g. maxBody 100,
        // total 90 and size 20 is TooLarge.
        if (*size > maxBody - total) return verdict(framing, Framing::Verdict::TooLarge);
        // Fed before the chunk has fully arrived, since substr clamps to the bytes present; total
        // is the chunk's offset in the unframed body.
        if (!check(progress, total, bytes.substr(at, static_cast<std::size_t>(*size))))
            return verdict(framing, Framing::Verdict::Malformed);
        total += *size;
        // Waits for the data and its closing CRLF; the next call starts over, and check skips what
        // was already fed.
        if (bytes.size() - at < *size + kCrlf.size()) return verdict(framing, Framing::Verdict::NeedMore);
        if (bytes.substr(at + *size, kCrlf.size()) != kCrlf) return verdict(framing, Framing::Verdict::Malformed);
        at += *size + kCrlf.size();
    }
}

}  // namespace

Framing frameRequest(std::string_view bytes, const FramingLimits& limits, FramingProgress* progress) {
    Framing framing;
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return verdict(framing, bytes.size() > limits.maxHeadBytes ? Framing::Verdict::TooLarge
                                                                   : Framing::Verdict::NeedMore);
    // headEnd + 4 counts the blank line, so a head of exactly maxHeadBytes bytes including it
    // passes.
    if (headEnd + 4 > limits.maxHeadBytes) return verdict(framing, Framing::Verdict::TooLarge);
    const std::string_view head = bytes.substr(0, headEnd);

    // METHOD SP target SP HTTP/1.x
    const std::size_t lineEnd = std::min(head.find(kCrlf), head.size());
    const std::string_view requestLine = head.substr(0, lineEnd);
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    // Needs at least two spaces; e.g. "GET /a?b=1 HTTP/1.1" splits into method GET, target /a?b=1
    // and version HTTP/1.1.
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace)
        return verdict(framing, Framing::Verdict::Malformed);
    const std::string_view method = requestLine.substr(0, firstSpace);
    const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = requestLine.substr(lastSpace + 1);
    // An extra space lands inside the target and fails the control-character test.
    if (!isToken(method) || target.empty() || target.front() != '/' || (version != "HTTP/1.1" && version != "HTTP/1.0") ||
        std::any_of(target.begin(), target.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; }))
        return verdict(framing, Framing::Verdict::Malformed);
    framing.method = std::string(method);
    // The query is dropped, so /a?b=1 gives /a; the limits and the check are chosen by this path.
    framing.path = std::string(target.substr(0, target.find('?')));

    std::optional<std::uint64_t> contentLength;
    std::optional<std::string_view> contentType;
    bool chunked = false;
    std::size_t at = lineEnd;
    while (at < head.size()) {
        at += kCrlf.size();
        const std::size_t end = std::min(head.find(kCrlf, at), head.size());
        const std::string_view field = head.substr(at, end - at);
        at = end;
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos || !isToken(field.substr(0, colon)))
            return verdict(framing, Framing::Verdict::Malformed);  // also a folded line
        const std::string_view name = field.substr(0, colon);
        const std::string_view value = trimmed(field.substr(colon + 1));
        if (equalsIgnoringCase(name, "Content-Length")) {
            const auto length = decimal(value);
            // Repeated Content-Length fields pass only when they carry the same value.
            if (!length || (contentLength && *contentLength != *length))
                return verdict(framing, Framing::Verdict::Malformed);
            contentLength = length;
        } else if (equalsIgnoringCase(name, "Content-Type")) {
            // One type only: the limit is chosen by it, and the handler must read the same.
            if (contentType) return verdict(framing, Framing::Verdict::Malformed);
            contentType = value;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            // Only the single coding "chunked", in any case and only once.
            if (chunked || !equalsIgnoringCase(value, "chunked")) return verdict(framing, Framing::Verdict::Malformed);
            chunked = true;
        }
    }
    if (chunked && contentLength) return verdict(framing, Framing::Verdict::Malformed);

    // Without a limit function the ceiling is 0, so only bodiless requests pass.
    const std::size_t maxBody = limits.maxBodyBytes ? limits.maxBodyBytes(framing.path, contentType.value_or("")) : 0;
    const std::size_t bodyStart = headEnd + 4;
    FramingProgress fresh;
    // Without a caller record a local one is used, so the check is made anew and fed from the
    // body's start on every call.
    FramingProgress& record = progress ? *progress : fresh;
    if (!record.checkMade) {
        record.checkMade = true;
        if (limits.bodyCheck) record.check = limits.bodyCheck(framing.path, contentType.value_or(""));
    }
    if (chunked) return frameChunks(bytes, bodyStart, maxBody, limits.maxHeadBytes, std::move(framing), record);
    const std::uint64_t length = contentLength.value_or(0);
    if (length > maxBody) return verdict(framing, Framing::Verdict::TooLarge);
    const std::size_t arrived = std::min<std::size_t>(bytes.size() - bodyStart, static_cast<std::size_t>(length));
    // Fed before waiting for the rest, so a refused body is Malformed before it has all arrived.
    if (!check(record, 0, bytes.substr(bodyStart, arrived))) return verdict(framing, Framing::Verdict::Malformed);
    if (arrived < length) return verdict(framing, Framing::Verdict::NeedMore);
    return verdict(framing, Framing::Verdict::Complete, bodyStart + static_cast<std::size_t>(length));
}

}  // namespace sandbox
