/*
 * Reads typed device settings from the shared settings store. Each reader goes through value(). A
 * missing or null setting gives the fallback without a log. A present setting of the wrong kind
 * also gives the fallback, but is logged through reportOnce(), at most once per name for the run.
 */
#include "platform/device/DeviceSettings.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "KvnBuildPaths.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

namespace device::settings {

std::optional<fnd::Json> value(const std::string& name) {
    auto v = fnd::Settings::shared().value(name);
    if (!v || v->is_null()) return std::nullopt;
    return v;
}

void reportOnce(const std::string& name, const std::string& problem) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        // The insert fails for a name already reported; the log call itself runs outside the lock.
        if (!reported.insert(name).second) return;
    }
    fnd::AppLog::log("Device setting " + name + ": " + problem);
}

double number(const std::string& name, double fallback) {
    auto v = value(name);
    if (!v) return fallback;
    double d = NAN;
    if (v->is_number()) d = v->get<double>();
    else if (v->is_string()) {
        const std::string text = v->get<std::string>();
        char* end = nullptr;
        const double parsed = std::strtod(text.c_str(), &end);
        if (!text.empty() && end == text.c_str() + text.size()) d = parsed;
    }
    // This also rejects infinities, including text such as "inf" that strtod accepts.
    if (!std::isfinite(d)) {
        reportOnce(name, "not a number");
        return fallback;
    }
    return d;
}

bool flag(const std::string& name, bool fallback) {
    auto v = value(name);
    if (!v) return fallback;
    if (auto b = fnd::boolOf(*v)) return *b;
    reportOnce(name, "not a yes/no value");
    return fallback;
}

std::pair<int, int> pixelSize(const std::string& name, std::pair<int, int> fallback) {
    auto v = value(name);
    if (!v) return fallback;
    double w = 0, h = 0;
    if (v->is_string()) {
        const std::string text = v->get<std::string>();
        // The text is split at the first x or X, so "3264x2448" gives 3264 and 2448; text with
        // neither leaves both sides 0, which the range check rejects.
        const auto x = text.find_first_of("xX");
        if (x != std::string::npos) {
            w = fnd::doubleValue(text.substr(0, x));
            h = fnd::doubleValue(text.substr(x + 1));
        }
    } else if (v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number()) {
        w = (*v)[0].get<double>();
        h = (*v)[1].get<double>();
    }
    // Sides must be whole and within 1 to 20000; any other JSON kind reaches here as 0 by 0 and is
    // rejected.
    if (!(w >= 1 && h >= 1 && w <= 20000 && h <= 20000) || w != std::floor(w) || h != std::floor(h)) {
        reportOnce(name, "not a size such as 3264x2448");
        return fallback;
    }
    return {static_cast<int>(w), static_cast<int>(h)};
}

std::vector<std::filesystem::path> pictureList(const std::string& name) {
    std::vector<std::filesystem::path> paths;
    auto v = value(name);
    if (!v) return paths;
    if (!v->is_array()) {
        reportOnce(name, "not a list of pictures");
        return paths;
    }
    // Relative names are tried in this order, and the first root holding a regular file wins.
    const std::filesystem::path roots[] = {fnd::Bundle::resourceRoot(), fnd::Bundle::resourceRoot() / "images",
                                           KVN_GENERATED_IMAGE_DIR};
    for (const auto& entry : *v) {
        if (!entry.is_string() || entry.get<std::string>().empty()) {
            reportOnce(name, "an entry is not a file name");
            continue;
        }
        const std::filesystem::path given(entry.get<std::string>());
        std::optional<std::filesystem::path> found;
        // The error_code overloads make an unreadable path count as not found instead of throwing.
        std::error_code ec;
        if (given.is_absolute()) {
            if (std::filesystem::is_regular_file(given, ec)) found = given;
        } else {
            for (const auto& root : roots)
                if (std::filesystem::is_regular_file(root / given, ec)) {
                    found = root / given;
                    break;
                }
        }
        // Missing files are logged under the setting name plus the entry, so each bad entry is
        // reported once on its own.
        if (found) paths.push_back(*found);
        else reportOnce(name + "/" + given.string(), "no such picture file");
    }
    return paths;
}

}  // namespace device::settings
