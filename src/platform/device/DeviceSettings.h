#pragma once
// The settings the local device services read (config/sandbox.json; tests set their
// own): access answers, camera scenes, album seed pictures, the position. A setting
// of the wrong kind counts as missing and is logged once, naming the setting.

#include "platform/foundation/Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace device::settings {

// The setting when present and not null.
std::optional<fnd::Json> value(const std::string& name);
// Logs "Device setting <name>: <problem>" once per setting name.
void reportOnce(const std::string& name, const std::string& problem);

// A number (JSON number or a text that is wholly a number); `fallback` when missing or unusable.
double number(const std::string& name, double fallback);
// A boolean (JSON boolean, 0/1, "true"/"false", "YES"/"NO"); `fallback` otherwise.
bool flag(const std::string& name, bool fallback);
// A size written "WxH" (or [W, H]) with positive whole sides; `fallback` otherwise.
std::pair<int, int> pixelSize(const std::string& name, std::pair<int, int> fallback);
// A list of picture files: absolute paths, or names found under the resources
// folder or the generated pictures. Entries that name no readable file are left out
// (each logged once).
std::vector<std::filesystem::path> pictureList(const std::string& name);

}  // namespace device::settings
