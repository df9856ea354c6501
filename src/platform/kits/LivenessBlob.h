#pragma once
// The face-liveness kit's result blob, which the app passes to the face-verification
// service unchanged and never reads itself:
//
//   "KVNLIVE1"                      8 bytes
//   header length                   4 bytes, big-endian
//   header                          JSON: {"sequence":[1,3,2,4],"outputType":1,"complexity":1,
//                                          "frames":[{"motion":1,"length":N},...]}
//   frames                          the JPEG frames, one after another, lengths as above
//   MAC                             32 bytes: HMAC-SHA256 of everything before it under the
//                                   kit's key (setting "LivenessKitKey")

#include "platform/foundation/Bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct LivenessBlob {
    struct Frame {
        int motion = 0;
        fnd::Bytes jpeg;
    };
    std::vector<int> sequence;
    int outputType = 0;
    int complexity = 0;
    std::vector<Frame> frames;

    static constexpr const char* kMagic = "KVNLIVE1";
    static constexpr const char* kKeySetting = "LivenessKitKey";

    fnd::Bytes write(const std::string& key) const;
    // None when the blob is cut, malformed, larger than its header says, or its MAC
    // does not match under `key`.
    static std::optional<LivenessBlob> read(const fnd::Bytes& blob, const std::string& key);
};

}  // namespace kit
