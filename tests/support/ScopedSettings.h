#pragma once
// Settings for one test: set() changes a setting of the shared settings, keep() marks
// one that the code under test may change; both go back to their earlier values (or
// away) when the object goes.

#include "platform/foundation/Settings.h"

#include <map>
#include <string>

namespace kvntest {

class ScopedSettings {
public:
    ScopedSettings() = default;
    ScopedSettings(std::initializer_list<std::pair<const std::string, fnd::Json>> values) {
        for (const auto& [name, value] : values) set(name, value);
    }
    ~ScopedSettings() {
        for (const auto& [name, value] : saved_) fnd::Settings::shared().set(name, value);
    }
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

    void keep(const std::string& name) {
        if (!saved_.count(name)) saved_[name] = fnd::Settings::shared().value(name).value_or(fnd::Json(nullptr));
    }
    void set(const std::string& name, const fnd::Json& value) {
        keep(name);
        fnd::Settings::shared().set(name, value);
    }

private:
    std::map<std::string, fnd::Json> saved_;
};

}  // namespace kvntest
