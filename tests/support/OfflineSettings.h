#pragma once
// A settings file for the app program a test starts: the default settings, with the
// carrier's servers at a loopback port where nothing listens (the API's at `serverBase`
// when given).

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"

#include <filesystem>
#include <string>

namespace kvntest {

// Writes the settings to `file`; false when the defaults cannot be read or the file written.
inline bool writeOfflineSettings(const std::filesystem::path& file, const std::string& serverBase = "http://127.0.0.1:9") {
    auto settings = fnd::parseJson(fnd::AppPaths::readFile(fnd::Settings::defaultPath()).value_or("{}"));
    if (!settings) return false;
    for (const char* name : {"ServerBase", "GatewayBase", "MemberBase"}) (*settings)[name] = "http://127.0.0.1:9";
    (*settings)["ServerBase"] = serverBase;
    return fnd::AppPaths::writeFileAtomically(file, fnd::writeJson(*settings));
}

}  // namespace kvntest
