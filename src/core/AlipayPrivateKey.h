#pragma once
// The merchant's Alipay signing key. The setting "AlipayPrivateKeyFile" names a file
// (relative to the settings file's folder unless absolute) holding the key's PKCS#8
// Base64 text; the PEM text the signer reads is built from it in memory and never
// written anywhere.

#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class Settings;
}

namespace kvn {

class AlipayPrivateKey {
public:
    static constexpr const char* kSetting = "AlipayPrivateKeyFile";
    static constexpr std::size_t kLineLength = 79;

    // The PEM text of an unencrypted PKCS#8 private key: the header line, the Base64
    // characters (carriage returns and line feeds removed) with a line feed after each
    // 79, a line feed, the footer line.
    static std::string pemFromBase64(std::string_view base64);
    // The key file's PEM text; none (logged without the key) when the setting is
    // missing or the file cannot be read or is empty.
    static std::optional<std::string> pem(const fnd::Settings& settings);
};

}  // namespace kvn
