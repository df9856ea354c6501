#pragma once
// A scripted list of network interfaces, installed as device::NetworkInterfaces::current()
// for the life of the object.

#include "platform/device/NetworkInterfaces.h"

#include <utility>
#include <vector>

namespace kvntest {

class ScriptedNetworkInterfaces : public device::NetworkInterfaces {
public:
    explicit ScriptedNetworkInterfaces(std::vector<device::NetworkInterface> entries = {})
        : entries_(std::move(entries)) {}
    std::vector<device::NetworkInterface> list() const override { return entries_; }

    // Installs a scripted list until the guard goes.
    class Installed {
    public:
        explicit Installed(std::vector<device::NetworkInterface> entries) {
            device::NetworkInterfaces::setCurrent(std::make_shared<ScriptedNetworkInterfaces>(std::move(entries)));
        }
        ~Installed() { device::NetworkInterfaces::setCurrent(nullptr); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
    };

private:
    std::vector<device::NetworkInterface> entries_;
};

}  // namespace kvntest
