#pragma once
// Property-list files in the phone's XML format (version 1.0).
//
// Values map onto Json: dict ↔ object (key order kept), array ↔ array, string ↔ text,
// integer ↔ integer, real ↔ real, true/false ↔ boolean. A <date> is read as its text
// and a <data> as its Base64 text (white space removed); neither is written.
//
// Reading is strict about structure and never throws: a document that is not
// well-formed XML, has no single <plist> root holding one value, or holds an element,
// key or number that is not valid gives none. A top-level value that is not a dict is
// returned as it is; callers that need a dictionary check for one.
//
// Writing gives the layout the phone writes: the XML declaration, the DOCTYPE line,
// <plist version="1.0">, the value, one tab per level of nesting. Null values (in a
// dict the key goes with them) are left out. Files are written whole to a temporary
// name and renamed over the old one (mode 0600), so a failed write leaves the old file.

#include "platform/foundation/Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class PropertyList {
public:
    // The value in the file; none if it is missing, unreadable or not a valid property list.
    static std::optional<Json> read(const std::filesystem::path& path);
    // The value in an XML property-list text; none if it is not a valid property list.
    static std::optional<Json> readText(std::string_view xml);

    // The XML document for `value`; none if there is nothing to write (a null top
    // level) or the value nests deeper than the reader accepts.
    static std::optional<std::string> writeText(const Json& value);
    // Writes the document for `value` to `path` atomically; false (and the old file
    // left alone) when there is nothing to write or the file could not be written.
    static bool write(const std::filesystem::path& path, const Json& value);
};

}  // namespace fnd
