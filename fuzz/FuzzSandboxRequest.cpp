// The sandbox's request parsing: framing of the raw bytes (head, lengths, chunks)
// against its limits, with a feedback form read as it arrives, then the carrier API
// and the gateway on the body of a complete request.

#include "sandbox/CarrierApi.h"
#include "sandbox/RequestFramer.h"
#include "sandbox/SandboxAccounts.h"
#include "sandbox/SandboxFixtures.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/SubNumberGateway.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fixtures, accounts, carrier API and gateway are built once per process and shared by
    // every input; accounts must come after fixtures, since they load from its "accounts" entry.
    static sandbox::SandboxFixtures* fixtures = [] {
        auto* loaded = new sandbox::SandboxFixtures();
        loaded->load(sandbox::SandboxServer::defaultFixtureDir(), "http://127.0.0.1:1");
        return loaded;
    }();
    static sandbox::SandboxAccounts* accounts = [] {
        auto* loaded = new sandbox::SandboxAccounts();
        loaded->load(fixtures->get("accounts"));
        return loaded;
    }();
    static sandbox::CarrierApi carrier("a3ZuU2J4NEs=", *fixtures, *accounts);
    static const sandbox::SubNumberGateway gateway("E811FAB7C905918EF775E70950E27C54",
                                                   "E289EAB4C379B041EE8631C6A3296613", *accounts, *fixtures);

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    sandbox::FramingLimits limits;
    // The server's own body limit and check, so a verdict here is the one the server would reach.
    limits.maxBodyBytes = &sandbox::SandboxServer::maxBodyBytes;
    limits.bodyCheck = &sandbox::SandboxServer::bodyCheck;
    const auto framing = sandbox::frameRequest(bytes, limits);
    // Only a request the framer calls Complete goes on to the handlers.
    if (framing.verdict != sandbox::Framing::Verdict::Complete) return 0;
    // A complete request's framed length must lie within the input bytes; the run aborts
    // otherwise.
    if (framing.length > size) std::abort();
    // The body runs from just past the first blank line that ends the head up to the framed
    // length.
    const std::size_t bodyStart = bytes.find("\r\n\r\n") + 4;
    const std::string body(bytes.substr(bodyStart, framing.length - bodyStart));
    // The same body goes to the carrier API at its framed path and to four gateway methods,
    // whatever it holds.
    carrier.handle(framing.path, body);
    gateway.handle("TokenService", "getToken", body);
    gateway.handle("ShortNumberService", "checkShortNum", body);
    gateway.handle("ShortNumberService", "getCallLogs", body);
    gateway.handle("ShortNumberService", "delCallLogs", body);
    return 0;
}
