#pragma once
// The machine's network interfaces with their addresses, named as the phone names
// them: the interface of the default route is "en0" (the phone's Wi-Fi) and the first
// tunnel (tun*, wg*, or any point-to-point link) is "utun0" (the phone's VPN tunnel).
// Other interfaces keep their own names; none is ever called "pdp_ip0", since this
// machine has no cellular interface.
//
// current() lists this machine's interfaces (getifaddrs) unless a test or the app has
// installed another implementation with setCurrent(). Thread-safe.

#include <memory>
#include <string>
#include <vector>

namespace device {

enum class AddressFamily { IPv4, IPv6 };

struct NetworkInterface {
    std::string name;
    AddressFamily family = AddressFamily::IPv4;
    std::string address;  // the standard text form ("192.168.1.5", "fe80::1")
    bool up = false;
};

class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;

    // Every address of every interface, in the system's order.
    virtual std::vector<NetworkInterface> list() const = 0;

    static std::shared_ptr<NetworkInterfaces> current();
    // Installs `interfaces` as current(); an empty pointer goes back to the local one.
    static void setCurrent(std::shared_ptr<NetworkInterfaces> interfaces);
};

// This machine's interfaces.
class LocalNetworkInterfaces : public NetworkInterfaces {
public:
    std::vector<NetworkInterface> list() const override;

    // The phone's name for a system interface: "en0" for `defaultRoute`, "utun0" for
    // the first tunnel (`tunnels` names them in order), else the name itself.
    static std::string phoneName(const std::string& name, const std::string& defaultRoute,
                                 const std::vector<std::string>& tunnels);
    // The interface of the IPv4 default route from /proc/net/route's text; "" when none.
    static std::string defaultRouteInterface(const std::string& routeTable);
};

}  // namespace device
