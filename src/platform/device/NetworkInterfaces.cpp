/*
 * Lists this machine's interface addresses through getifaddrs and renames them with the phone's
 * names, keeping one process-wide replaceable instance behind a mutex. list() walks the getifaddrs
 * chain twice: first to collect tunnel names in order of first appearance, then, once the
 * default-route interface is known from /proc/net/route, to emit one entry per IPv4 or IPv6
 * address. current() builds the local implementation lazily, so after setCurrent with an empty
 * pointer the next call makes a fresh one.
 */
#include "platform/device/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

namespace device {

namespace {

std::mutex& slotMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<NetworkInterfaces>& slot() {
    static std::shared_ptr<NetworkInterfaces> instance;
    return instance;
}

// The point-to-point flag is checked separately in list(), so a tunnel need not carry one of these
// prefixes.
bool isTunnelName(const std::string& name) {
    return name.starts_with("tun") || name.starts_with("wg") || name.starts_with("utun");
}

// An unreadable or missing file yields empty text, which defaultRouteInterface turns into no
// default route.
std::string readRouteTable() {
    std::ifstream in("/proc/net/route");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::shared_ptr<NetworkInterfaces> NetworkInterfaces::current() {
    std::lock_guard lock(slotMutex());
    if (!slot()) slot() = std::make_shared<LocalNetworkInterfaces>();
    return slot();
}

void NetworkInterfaces::setCurrent(std::shared_ptr<NetworkInterfaces> interfaces) {
    std::lock_guard lock(slotMutex());
    slot() = std::move(interfaces);
}

std::string LocalNetworkInterfaces::defaultRouteInterface(const std::string& routeTable) {
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refcnt, use, metric, mask;
        // Lines with fewer than eight whitespace-separated fields are skipped rather than failing
        // the parse.
        if (!(fields >> name >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
        if (destination == "00000000" && mask == "00000000") return name;
    }
    return {};
}

std::string LocalNetworkInterfaces::phoneName(const std::string& name, const std::string& defaultRoute,
                                              const std::vector<std::string>& tunnels) {
    // Checked before the default route, so an interface that is both becomes "utun0"; later
    // tunnels keep their own names.
    if (!tunnels.empty() && name == tunnels.front()) return "utun0";
    if (!defaultRoute.empty() && name == defaultRoute) return "en0";
    return name;
}

std::vector<NetworkInterface> LocalNetworkInterfaces::list() const {
    std::vector<NetworkInterface> out;
    ifaddrs* all = nullptr;
    // When getifaddrs fails the list is empty.
    if (getifaddrs(&all) != 0) return out;

    std::vector<std::string> tunnels;
    // getifaddrs repeats an interface once per address, hence the duplicate check.
    for (ifaddrs* it = all; it; it = it->ifa_next) {
        if (!it->ifa_name) continue;
        const std::string name = it->ifa_name;
        const bool tunnel = isTunnelName(name) || (it->ifa_flags & IFF_POINTOPOINT);
        if (tunnel && std::find(tunnels.begin(), tunnels.end(), name) == tunnels.end()) tunnels.push_back(name);
    }
    const std::string defaultRoute = defaultRouteInterface(readRouteTable());

    for (ifaddrs* it = all; it; it = it->ifa_next) {
        if (!it->ifa_name || !it->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        NetworkInterface entry;
        if (it->ifa_addr->sa_family == AF_INET) {
            const auto* addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            if (!inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text)) continue;
            entry.family = AddressFamily::IPv4;
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            const auto* addr = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
            if (!inet_ntop(AF_INET6, &addr->sin6_addr, text, sizeof text)) continue;
            entry.family = AddressFamily::IPv6;
        } else {
            // Families other than IPv4 and IPv6, such as link-level entries, produce no entry.
            continue;
        }
        entry.name = phoneName(it->ifa_name, defaultRoute, tunnels);
        entry.address = text;
        entry.up = (it->ifa_flags & IFF_UP) != 0;
        out.push_back(std::move(entry));
    }
    // Freed only after both passes; every name and address has already been copied into
    // std::string.
    freeifaddrs(all);
    return out;
}

}  // namespace device
