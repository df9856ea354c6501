#pragma once
// The carrier's number activation: the card check ("/app/selectnetwork/checknumactive"),
// the server's reading of the ID photos ("linkfaceocr") and its face comparison
// ("linkfacecompare"), the tariff of a number ("getuserinfo") and the two forms of the
// activation order ("userActive", "updateOrder").
//
// Data from fixtures/activation.json: the cards (number and ICCID, the ID card's holder
// as the reading answers it, the comparison's "CONFIDENCE" kept as the fixture writes
// it, text or number, the tariff "prodOfferName", "ocr": "fail" for a card whose
// reading fails) and the existing orders that may be modified. The card of the latest
// accepted check is the one being activated: the reading and the comparison answer for
// it (the first card before any check). Bodies must come with the app's keys in its
// order, every value a text, and with photo addresses this sandbox issued. Orders are
// recorded; the same order a second time is refused. Thread-safe.

#include "sandbox/SandboxReply.h"

#include "platform/foundation/Json.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace sandbox {

class CarrierApi;
class PictureUploads;
class SandboxFixtures;

class NumberActivation {
public:
    static constexpr const char* kCheck = "/app/selectnetwork/checknumactive";
    static constexpr const char* kOcr = "/app/selectnetwork/linkfaceocr";
    static constexpr const char* kCompare = "/app/selectnetwork/linkfacecompare";
    static constexpr const char* kUserInfo = "/app/selectnetwork/getuserinfo";
    static constexpr const char* kUserActive = "/app/selectnetwork/userActive";
    static constexpr const char* kUpdateOrder = "/app/selectnetwork/updateOrder";

    NumberActivation(const CarrierApi& carrier, const PictureUploads& uploads, const SandboxFixtures& fixtures)
        : carrier_(carrier), uploads_(uploads), fixtures_(fixtures) {}

    static bool serves(const std::string& path);
    SandboxReply handle(const std::string& path, const std::string& body, const std::string& base);

    // The orders taken so far, each as its request object, oldest first.
    std::vector<fnd::Json> orders() const;

private:
    SandboxReply check(const fnd::Json& request);
    SandboxReply ocr(const fnd::Json& request, const std::string& base) const;
    SandboxReply compare(const fnd::Json& request, const std::string& base) const;
    SandboxReply userInfo(const fnd::Json& request) const;
    SandboxReply order(const std::string& path, const fnd::Json& request, const std::string& base);
    // The fixture's cards; the card being activated.
    const fnd::Json& cards() const;
    fnd::Json currentCard() const;
    // Whether `address` names a picture this sandbox keeps.
    bool issued(const std::string& address, const std::string& base) const;

    const CarrierApi& carrier_;
    const PictureUploads& uploads_;
    const SandboxFixtures& fixtures_;
    mutable std::mutex mutex_;
    std::size_t current_ = 0;
    std::vector<fnd::Json> orders_;
};

}  // namespace sandbox
