#include "core/MyMD5.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"

#include <cstdint>

namespace kvn {

std::string MyMD5::md5(std::string_view text) {
    // The digest covers the text as a C string: it ends at the first zero byte.
    text = text.substr(0, text.find('\0'));
    return crypto::toHex(crypto::md5({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

}  // namespace kvn
