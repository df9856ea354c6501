#include "core/AppMethod.h"

#include "core/JsonFields.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/crypto/Random.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace kvn {

namespace {

constexpr std::size_t kNonceLength = 31;
constexpr const char* kNoAddress = "0.0.0.0";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text form of a field value: a text as it is, anything else as "%@" writes it.
std::string textOf(const fnd::Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    return fnd::describe(value);
}

std::vector<std::string> keysOf(const fnd::Json& params) {
    std::vector<std::string> keys;
    if (!params.is_object()) return keys;
    for (auto it = params.begin(); it != params.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

std::string AppMethod::signString(std::string_view text) {
    // The digest covers the text as a C string: it ends at the first zero byte.
    text = text.substr(0, text.find('\0'));
    return crypto::toHexUpper(crypto::md5({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

int AppMethod::compareNumeric(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            std::size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            const std::size_t lengthA = endA - startA, lengthB = endB - startB;
            if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
            if (int c = a.substr(startA, lengthA).compare(b.substr(startB, lengthB)); c != 0) return c < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string AppMethod::signedTextOfOrder(const fnd::Json& params, const std::string& partnerID) {
    auto keys = keysOf(params);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return compareNumeric(a, b) < 0; });
    std::string text;
    for (const auto& key : keys) {
        const std::string value = textOf(params.at(key));
        if (value.empty() || key == "sign" || key == "key") continue;
        text += key + "=" + value + "&";
    }
    return text + "key=" + partnerID;
}

std::string AppMethod::getSignString(const fnd::Json& params, const std::string& partnerID) {
    return signString(signedTextOfOrder(params, partnerID));
}

std::string AppMethod::signedTextOfPayRequest(const fnd::Json& params, const std::string& partnerID) {
    auto keys = keysOf(params);
    std::sort(keys.begin(), keys.end());
    std::string text;
    for (const auto& key : keys) {
        const auto& value = params.at(key);
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) continue;
        text += "&" + key + "=" + value.get_ref<const std::string&>();
    }
    if (text.size() > 1) text.erase(0, 1);
    return text + "&key=" + partnerID;
}

fnd::Json AppMethod::partnerSignOrder(const fnd::Json& params, const std::string& partnerID) {
    fnd::Json signedParams = params.is_object() ? params : fnd::Json::object();
    signedParams["sign"] = signString(signedTextOfPayRequest(params, partnerID));
    return signedParams;
}

std::string AppMethod::getRandomString() {
    std::string text;
    text.reserve(kNonceLength);
    for (std::size_t i = 0; i < kNonceLength; ++i) {
        switch (crypto::randomBelow(3)) {
            case 2: text += static_cast<char>('0' + crypto::randomBelow(10)); break;
            case 1: text += static_cast<char>('a' + crypto::randomBelow(26)); break;
            default: text += static_cast<char>('A' + crypto::randomBelow(26)); break;
        }
    }
    return text;
}

std::optional<fnd::Json> AppMethod::getIPAddresses() {
    fnd::Json addresses = fnd::Json::object();
    for (const auto& entry : device::NetworkInterfaces::current()->list()) {
        if (!entry.up || entry.address.empty()) continue;
        const char* family = entry.family == device::AddressFamily::IPv4 ? "ipv4" : "ipv6";
        addresses[entry.name + "/" + family] = entry.address;
    }
    if (addresses.empty()) return std::nullopt;
    return addresses;
}

std::string AppMethod::getIPAddress(bool preferIPv4) {
    static const char* const kIPv4First[] = {"utun0/ipv4", "utun0/ipv6", "en0/ipv4",
                                             "en0/ipv6",   "pdp_ip0/ipv4", "pdp_ip0/ipv6"};
    static const char* const kIPv6First[] = {"utun0/ipv6", "utun0/ipv4", "en0/ipv6",
                                             "en0/ipv4",   "pdp_ip0/ipv6", "pdp_ip0/ipv4"};
    const auto& order = preferIPv4 ? kIPv4First : kIPv6First;
    const auto addresses = getIPAddresses().value_or(fnd::Json::object());
    const auto lookup = [&](const char* key) { return jsonText(addresses, key); };
    for (const char* key : order) {
        if (auto value = lookup(key); value && isValidatIP(*value)) return *value;
    }
    return lookup(order[std::size(order) - 1]).value_or(kNoAddress);
}

bool AppMethod::isValidatIP(std::string_view text) {
    if (text.empty()) return false;
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = pos;
        while (end < text.size() && isDigit(text[end])) ++end;
        const std::size_t length = end - pos;
        if (length < 1 || length > 3) return false;
        int value = 0;
        for (std::size_t k = pos; k < end; ++k) value = value * 10 + (text[k] - '0');
        if (value > 255) return false;
        ++parts;
        if (end == text.size()) break;
        if (text[end] != '.' || parts == 4) return false;
        pos = end + 1;
    }
    return parts == 4;
}

}  // namespace kvn
