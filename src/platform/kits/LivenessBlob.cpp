/*
 * Serialises the liveness result into the framed layout its header describes, and parses it back.
 * write lays out the magic, the big-endian header length, the JSON header and the frame bytes in
 * header order, then appends an HMAC-SHA256 over all of it. read checks the MAC before parsing
 * anything, then walks the same layout with one offset and rejects any length that would run past
 * the MAC.
 */
#include "platform/kits/LivenessBlob.h"

#include "platform/crypto/Digest.h"
#include "platform/foundation/Json.h"

#include <cstring>
#include <span>

namespace kit {

namespace {

constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kMacSize = 32;
constexpr std::size_t kMaxHeader = 64 * 1024;

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

fnd::Bytes LivenessBlob::write(const std::string& key) const {
    fnd::Json header = fnd::Json::object();
    header["sequence"] = sequence;
    header["outputType"] = outputType;
    header["complexity"] = complexity;
    header["frames"] = fnd::Json::array();
    for (const auto& frame : frames) header["frames"].push_back({{"motion", frame.motion}, {"length", frame.jpeg.size()}});
    const std::string text = fnd::writeJson(header);

    // Copies only the eight magic characters, not the string's terminating zero, which matches the
    // memcmp in read.
    fnd::Bytes out(kMagic, kMagic + kMagicSize);
    const auto length = static_cast<uint32_t>(text.size());
    // Big-endian: a header of 300 bytes is written as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), text.begin(), text.end());
    for (const auto& frame : frames) out.insert(out.end(), frame.jpeg.begin(), frame.jpeg.end());
    const auto mac = crypto::hmacSha256(bytesOf(key), out);
    out.insert(out.end(), mac.begin(), mac.end());
    return out;
}

std::optional<LivenessBlob> LivenessBlob::read(const fnd::Bytes& blob, const std::string& key) {
    // 44 bytes is the least a blob can be: magic, length field and MAC, with an empty header and
    // no frames.
    if (blob.size() < kMagicSize + 4 + kMacSize || std::memcmp(blob.data(), kMagic, kMagicSize) != 0)
        return std::nullopt;
    const std::span<const uint8_t> signedPart(blob.data(), blob.size() - kMacSize);
    const std::span<const uint8_t> mac(blob.data() + signedPart.size(), kMacSize);
    if (!crypto::equalInConstantTime(crypto::hmacSha256(bytesOf(key), signedPart), mac)) return std::nullopt;

    std::size_t at = kMagicSize;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | blob[at++];
    // Caps the header at 64 KiB and keeps it inside the signed part, so it cannot reach into the
    // MAC; this also keeps the later unsigned subtractions from going below zero.
    if (length > kMaxHeader || length > signedPart.size() - at) return std::nullopt;
    const auto header =
        fnd::parseJson(std::string_view(reinterpret_cast<const char*>(blob.data() + at), length));
    at += length;
    if (!header || !header->is_object()) return std::nullopt;

    LivenessBlob out;
    const auto number = [](const fnd::Json& object, const char* name) -> std::optional<std::int64_t> {
        const auto it = object.find(name);
        if (it == object.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<std::int64_t>();
    };
    const auto sequence = header->find("sequence");
    const auto frames = header->find("frames");
    const auto outputType = number(*header, "outputType");
    const auto complexity = number(*header, "complexity");
    if (sequence == header->end() || !sequence->is_array() || frames == header->end() || !frames->is_array() ||
        !outputType || !complexity)
        return std::nullopt;
    for (const auto& motion : *sequence) {
        if (!motion.is_number_integer()) return std::nullopt;
        out.sequence.push_back(static_cast<int>(motion.get<std::int64_t>()));
    }
    out.outputType = static_cast<int>(*outputType);
    out.complexity = static_cast<int>(*complexity);
    for (const auto& frame : *frames) {
        if (!frame.is_object()) return std::nullopt;
        const auto motion = number(frame, "motion");
        const auto size = number(frame, "length");
        // Each frame's length must fit in what remains before the MAC; frames are sliced in the
        // order the header lists them.
        if (!motion || !size || *size < 0 || static_cast<std::uint64_t>(*size) > signedPart.size() - at)
            return std::nullopt;
        out.frames.push_back({static_cast<int>(*motion),
                              fnd::Bytes(blob.begin() + static_cast<std::ptrdiff_t>(at),
                                         blob.begin() + static_cast<std::ptrdiff_t>(at + *size))});
        at += static_cast<std::size_t>(*size);
    }
    // The lengths must account for every signed byte. With a 60-byte header and frames of 1000 and
    // 2000 bytes, the blob is 8 + 4 + 60 + 3000 + 32 = 3104 bytes, and one extra byte makes read
    // fail.
    if (at != signedPart.size()) return std::nullopt;
    return out;
}

}  // namespace kit
