#pragma once
// The app's bundle: its identity (resources/Info.json) and its resource files.
//
// The resource root is KORVENA_RESOURCES when set, else resources/ in the source tree.

#include <filesystem>
#include <optional>
#include <string>

namespace fnd {

class Bundle {
public:
    using Path = std::filesystem::path;

    // "ShortVersion" of Info.json, e.g. "3.2.0"; empty if Info.json lacks it.
    static std::string shortVersion();
    // "BundleIdentifier" of Info.json, e.g. "com.korvena.selfservice"; empty if Info.json lacks it.
    static std::string bundleIdentifier();

    static Path resourceRoot();
    // The file at `name` relative to the resource root ("images/tab_home.png"), if it exists.
    // Names that would leave the root ("..", absolute paths) find nothing.
    static std::optional<Path> resourcePath(const std::string& name);
    // "name.ext" (or "name" when `ext` is empty): at the root first, else the first match
    // in the root's subfolders, in path order.
    static std::optional<Path> pathForResource(const std::string& name, const std::string& ext);
};

}  // namespace fnd
