#include "core/EBF.h"

#include "core/UserLoginRecord.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/text.h"
#include "platform/ui/Image.h"

#include <cstdint>

namespace kvn {

namespace fs = std::filesystem;

namespace {

fs::path individualFile(const std::string& name) {
    fs::path folder = fnd::AppPaths::documents() / UserLoginRecord::kFolderName;
    if (!fnd::AppPaths::fileExists(folder)) fnd::AppPaths::createDirectories(folder);
    return folder / name;
}

std::optional<std::string> readText(const fs::path& path) {
    auto bytes = fnd::AppPaths::readFile(path);
    if (!bytes || !fnd::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

fs::path EBF::InformationText() { return individualFile(UserLoginRecord::fileName()); }

void EBF::InformationStringWrite(std::string_view text) {
    fnd::AppPaths::writeFileAtomically(InformationText(), text);
}

std::optional<std::string> EBF::ReadInformationString() { return readText(InformationText()); }

void EBF::deleteCustInfo() { fnd::AppPaths::removeItem(InformationText()); }

fs::path EBF::login_typePath() { return individualFile(UserLoginRecord::loginTypeFileName()); }

void EBF::setlogin_type(std::string_view text) { fnd::AppPaths::writeFileAtomically(login_typePath(), text); }

std::optional<std::string> EBF::Readlogin_typeString() { return readText(login_typePath()); }

std::shared_ptr<ui::Image> EBF::imageWithImage(const std::shared_ptr<ui::Image>& image, ui::Size size) {
    if (!image) return nullptr;
    return image->redrawn(size, 1);
}

}  // namespace kvn
