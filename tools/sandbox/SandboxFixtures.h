#pragma once
// The fixture files of the sandbox: JSON files in one folder, read once at start.
//
// Every text value may hold the placeholder "{{base}}", which is replaced with the
// server's own address ("http://127.0.0.1:<port>") when the files are read, so
// picture and page addresses point back at the sandbox. Read-only after load(),
// so server threads may share it without a lock.

#include "platform/foundation/Json.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

class SandboxFixtures {
public:
    // The files every sandbox needs; load() fails when one is missing.
    static const std::vector<std::string>& requiredNames();

    // Reads every "*.json" file of `folder` (named by its stem); none on success,
    // else an error naming the file and the problem.
    std::optional<std::string> load(const std::filesystem::path& folder, const std::string& base);

    // The fixture `name` (file stem); an empty object when there is none.
    const fnd::Json& get(const std::string& name) const;
    bool has(const std::string& name) const { return files_.contains(name); }
    // Counts the successful loads, so what was built from the fixtures can tell
    // whether they changed since.
    std::uint64_t generation() const { return generation_; }

private:
    std::map<std::string, fnd::Json> files_;
    std::uint64_t generation_ = 0;
};

}  // namespace sandbox
