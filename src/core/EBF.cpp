/*
 * Reads and writes the two login files through path helpers. The helpers recompute the path under
 * the current Documents folder on every call and create the Individual folder when it is missing.
 * Writes go through an atomic whole-file write, and reads go through a size-capped stored-file
 * read followed by a UTF-8 check. It also redraws a picture to a given size.
 */
#include "core/EBF.h"

#include "core/UserLoginRecord.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/text.h"
#include "platform/ui/Image.h"

#include <cstdint>

namespace kvn {

namespace fs = std::filesystem;

namespace {

// Far more than a login record ever holds.
constexpr std::size_t kMaxLoginFileBytes = 1 << 20;

// A failed write is only logged, by file name, so the caller never learns of it.
void writeText(const fs::path& path, std::string_view text) {
    if (!fnd::AppPaths::writeFileAtomically(path, text))
        fnd::AppLog::log("login record: could not write " + path.filename().string());
}

fs::path individualFile(const std::string& name) {
    fs::path folder = fnd::AppPaths::documents() / UserLoginRecord::kFolderName;
    // The folder is created only when it is absent, and its result is ignored; a failure there
    // shows up later as a failed write or a missing read.
    if (!fnd::AppPaths::fileExists(folder)) fnd::AppPaths::createDirectories(folder);
    return folder / name;
}

// A stored login file that is not a readable regular file (a FIFO, a device, an
// oversized file) is moved aside and reads as missing.
std::optional<std::string> readText(const fs::path& path) {
    // The cap is 1 << 20 = 1,048,576 bytes.
    auto bytes = fnd::AppPaths::readStoredFile(path, "login record", kMaxLoginFileBytes);
    // The bytes are returned unchanged only when they are valid UTF-8.
    if (!bytes || !fnd::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

fs::path EBF::InformationText() { return individualFile(UserLoginRecord::fileName()); }

void EBF::InformationStringWrite(std::string_view text) { writeText(InformationText(), text); }

std::optional<std::string> EBF::ReadInformationString() { return readText(InformationText()); }

// Removes only the record file; the LoginTypeFlag file stays.
void EBF::deleteCustInfo() { fnd::AppPaths::removeItem(InformationText()); }

fs::path EBF::login_typePath() { return individualFile(UserLoginRecord::loginTypeFileName()); }

void EBF::setlogin_type(std::string_view text) { writeText(login_typePath(), text); }

std::optional<std::string> EBF::Readlogin_typeString() { return readText(login_typePath()); }

std::shared_ptr<ui::Image> EBF::imageWithImage(const std::shared_ptr<ui::Image>& image, ui::Size size) {
    if (!image) return nullptr;
    // Scale 1 makes the bitmap's pixel size equal to the requested point size.
    return image->redrawn(size, 1);
}

}  // namespace kvn
