#include "core/EBF.h"

#include "core/UserLoginRecord.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <system_error>

namespace kvn {

namespace fs = std::filesystem;

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

fs::path individualFile(const std::string& name) {
    fs::path folder = fnd::AppPaths::documents() / UserLoginRecord::kFolderName;
    if (!fnd::AppPaths::fileExists(folder)) fnd::AppPaths::createDirectories(folder);
    return folder / name;
}

std::optional<std::string> readText(const fs::path& path) {
    auto bytes = fnd::AppPaths::readFile(path);
    if (!bytes || !isUtf8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

fs::path EBF::InformationText() { return individualFile(UserLoginRecord::fileName()); }

void EBF::InformationStringWrite(std::string_view text) {
    fnd::AppPaths::writeFileAtomically(InformationText(), text);
}

std::optional<std::string> EBF::ReadInformationString() { return readText(InformationText()); }

void EBF::deleteCustInfo() {
    std::error_code error;
    fs::remove(InformationText(), error);
}

fs::path EBF::login_typePath() { return individualFile(UserLoginRecord::loginTypeFileName()); }

void EBF::setlogin_type(std::string_view text) { fnd::AppPaths::writeFileAtomically(login_typePath(), text); }

std::optional<std::string> EBF::Readlogin_typeString() { return readText(login_typePath()); }

std::shared_ptr<ui::Image> EBF::imageWithImage(const std::shared_ptr<ui::Image>& image, ui::Size size) {
    if (!image) return nullptr;
    return image->redrawn(size, 1);
}

}  // namespace kvn
