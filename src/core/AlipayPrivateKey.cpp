#include "core/AlipayPrivateKey.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvn {

std::string AlipayPrivateKey::pemFromBase64(std::string_view base64) {
    std::string body;
    for (char c : base64)
        if (c != '\r' && c != '\n') body += c;
    std::string pem = "-----BEGIN PRIVATE KEY-----\n";
    // Lines of 79 characters, each ending in a line feed (a key whose length is a multiple
    // of 79 gets no empty line before the footer).
    for (std::size_t i = 0; i < body.size(); i += kLineLength) {
        pem += body.substr(i, kLineLength);
        pem += '\n';
    }
    return pem + "-----END PRIVATE KEY-----\n";
}

std::optional<std::string> AlipayPrivateKey::pem(const fnd::Settings& settings) {
    const auto value = settings.value(kSetting);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) {
        fnd::AppLog::log("Alipay: no key file setting");
        return std::nullopt;
    }
    std::filesystem::path path = value->get<std::string>();
    if (path.is_relative()) {
        auto settingsFile = settings.path();
        if (settingsFile.empty()) settingsFile = fnd::Settings::defaultPath();
        path = settingsFile.parent_path() / path;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string base64 = text.str();
    while (!base64.empty() && (base64.back() == '\n' || base64.back() == '\r' || base64.back() == ' '))
        base64.pop_back();
    if (!in.good() && base64.empty()) {
        fnd::AppLog::log("Alipay: the key file cannot be read");
        return std::nullopt;
    }
    if (base64.empty()) {
        fnd::AppLog::log("Alipay: the key file is empty");
        return std::nullopt;
    }
    return pemFromBase64(base64);
}

}  // namespace kvn
