/*
 * Loads every JSON file of a folder into a map keyed by file stem, replacing the base-address
 * placeholder in all string values on the way. Each load builds its map apart. It installs the map
 * and bumps the generation only once every required name is present. Any failure returns a message
 * and leaves the previous fixtures in place.
 */
#include "sandbox/SandboxFixtures.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace sandbox {

namespace {

constexpr std::string_view kBasePlaceholder = "{{base}}";

void replaceBase(fnd::Json& value, const std::string& base) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        // Searching resumes after the inserted text, so a base that itself contains the
        // placeholder is not expanded again.
        for (auto at = text.find(kBasePlaceholder); at != std::string::npos;
             at = text.find(kBasePlaceholder, at + base.size()))
            text.replace(at, kBasePlaceholder.size(), base);
    } else if (value.is_structured()) {
        // Recurses into arrays and objects alike, so nested strings are replaced too.
        for (auto& member : value) replaceBase(member, base);
    }
}

}  // namespace

const std::vector<std::string>& SandboxFixtures::requiredNames() {
    static const std::vector<std::string> names = {
        "accounts",      "advertisements",     "updateinfo",  "supercharge", "page-home",
        "page-superrecharge", "page-wealth", "page-mywealth", "page-my",     "page-mysign",
    };
    return names;
}

std::optional<std::string> SandboxFixtures::load(const std::filesystem::path& folder, const std::string& base) {
    std::map<std::string, fnd::Json> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return "fixture folder " + folder.string() + ": " + error.message();
    for (const auto& entry : it) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) return "fixture " + entry.path().string() + ": cannot be read";
        auto json = fnd::parseJson(text.str());
        if (!json || !json->is_object()) return "fixture " + entry.path().string() + ": not a JSON object";
        replaceBase(*json, base);
        files[entry.path().stem().string()] = std::move(*json);
    }
    for (const auto& name : requiredNames())
        if (!files.contains(name)) return "fixture " + (folder / (name + ".json")).string() + ": missing";
    files_ = std::move(files);
    ++generation_;
    return std::nullopt;
}

const fnd::Json& SandboxFixtures::get(const std::string& name) const {
    // A static empty object, so a missing name still yields a valid reference.
    static const fnd::Json empty = fnd::Json::object();
    const auto it = files_.find(name);
    return it == files_.end() ? empty : it->second;
}

}  // namespace sandbox
