#pragma once
// The phone's VPN configuration and tunnel: one shared manager holding the app's VPN
// profile (an IPSec protocol, a description and an enabled flag), loaded from and saved
// to the system's preferences, and its connection with a status.
//
// Two notifications are posted on the main run loop through the default notification
// centre: kStatusDidChange when the connection's status changes and
// kConfigurationDidChange after a profile was saved. Completions run on the main loop.
//
// VpnManager::shared() is a LocalVpnManager unless the app or a test installs another.

#include "platform/foundation/Bytes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace device {

enum class VpnStatus : int {
    Invalid = 0,
    Disconnected = 1,
    Connecting = 2,
    Connected = 3,
    Reasserting = 4,
    Disconnecting = 5,
};

// The IPSec protocol of the profile. Secrets travel as keychain persistent references.
struct VpnProfile {
    static constexpr int kAuthenticationNone = 0;
    static constexpr int kAuthenticationCertificate = 1;
    static constexpr int kAuthenticationSharedSecret = 2;

    std::string username;
    std::string serverAddress;
    std::optional<fnd::Bytes> passwordReference;
    int authenticationMethod = kAuthenticationNone;
    std::optional<fnd::Bytes> sharedSecretReference;
    bool useExtendedAuthentication = false;
    bool disconnectOnSleep = true;
};

class VpnManager : public std::enable_shared_from_this<VpnManager> {
public:
    static constexpr const char* kStatusDidChange = "NEVPNStatusDidChangeNotification";
    static constexpr const char* kConfigurationDidChange = "NEVPNConfigurationChangeNotification";

    // None, or the error's description.
    using Completion = std::function<void(const std::optional<std::string>& error)>;

    virtual ~VpnManager() = default;

    // Reads the saved profile into this manager (no profile saved yet is not an error).
    virtual void loadFromPreferences(Completion completion) = 0;
    // Saves the profile held by this manager; then kConfigurationDidChange is posted.
    virtual void saveToPreferences(Completion completion) = 0;

    const std::optional<VpnProfile>& protocolConfiguration() const { return protocol_; }
    void setProtocolConfiguration(std::optional<VpnProfile> protocol) { protocol_ = std::move(protocol); }
    const std::string& localizedDescription() const { return description_; }
    void setLocalizedDescription(std::string description) { description_ = std::move(description); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // The connection of the saved profile.
    virtual VpnStatus status() const = 0;
    // Starts the tunnel; none when it is starting, else the error's description.
    virtual std::optional<std::string> startVPNTunnel() = 0;
    virtual void stopVPNTunnel() = 0;

    static std::shared_ptr<VpnManager> shared();
    // Installs `manager` as shared(); an empty pointer goes back to a fresh LocalVpnManager.
    static void setShared(std::shared_ptr<VpnManager> manager);

protected:
    std::optional<VpnProfile> protocol_;
    std::string description_;
    bool enabled_ = false;
};

// The manager of this machine: the profile is kept in Library/vpn-profile.json (0600),
// the secrets stay in the keychain. No tunnel is made: a start goes to connecting and,
// on the next loop turn, connected; a stop goes to disconnecting, then disconnected. A
// start without a saved profile fails. Tests script errors and status changes.
class LocalVpnManager : public VpnManager {
public:
    void loadFromPreferences(Completion completion) override;
    void saveToPreferences(Completion completion) override;
    VpnStatus status() const override { return status_; }
    std::optional<std::string> startVPNTunnel() override;
    void stopVPNTunnel() override;

    // --- scripting (tests) ---
    // The next load / save / start fails with this description.
    void failNextLoad(std::string error) { loadError_ = std::move(error); }
    void failNextSave(std::string error) { saveError_ = std::move(error); }
    void failNextStart(std::string error) { startError_ = std::move(error); }
    // Sets the status at once and posts kStatusDidChange (as the system would).
    void setStatus(VpnStatus status);
    int startCount() const { return starts_; }
    int stopCount() const { return stops_; }
    int saveCount() const { return saves_; }

    static std::string profilePath();

private:
    // Moves from `from` to `to` on the next loop turn, unless the status changed meanwhile.
    void moveLater(VpnStatus from, VpnStatus to);

    VpnStatus status_ = VpnStatus::Disconnected;
    std::optional<std::string> loadError_, saveError_, startError_;
    int starts_ = 0, stops_ = 0, saves_ = 0;
};

}  // namespace device
