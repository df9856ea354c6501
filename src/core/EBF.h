#pragma once
// The two login files in Documents/Individual: the UserLoginRecord (the login data as
// JSON text) and the LoginTypeFlag ("1" while logged in). See UserLoginRecord.h.
//
// Class-level operations only; every call goes to the file again. Writes replace the
// whole file atomically (mode 0600 in a 0700 folder), so a reader on another thread
// sees the old text or the new one, never a mix. Write and delete failures are silent:
// the next read finds the previous file or none.

#include "platform/ui/Geometry.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class Image;
}

namespace kvn {

class EBF {
public:
    // Full path of the UserLoginRecord; creates the folder "Individual" when missing.
    static std::filesystem::path InformationText();
    // Replaces the record with `text` (UTF-8).
    static void InformationStringWrite(std::string_view text);
    // The record's text; none when the file is missing, unreadable or not UTF-8.
    static std::optional<std::string> ReadInformationString();
    // Removes the record file.
    static void deleteCustInfo();

    // Full path of the LoginTypeFlag file; creates "Individual" like InformationText().
    static std::filesystem::path login_typePath();
    // Replaces the flag's text.
    static void setlogin_type(std::string_view text);
    // The flag's text; none when the file is missing, unreadable or not UTF-8.
    static std::optional<std::string> Readlogin_typeString();

    // The picture redrawn into a new bitmap of exactly `size` points at scale 1,
    // stretched to fill; none for a missing picture or an empty size.
    static std::shared_ptr<ui::Image> imageWithImage(const std::shared_ptr<ui::Image>& image, ui::Size size);
};

}  // namespace kvn
