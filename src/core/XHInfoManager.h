#pragma once
// The shared sub-number state: one object for the whole run, created on first use.
// The sub-number entry sets powerOffFlag from a successful number check; the dial
// screen and the call-event handler (on the telephony thread) read and change the
// call state, so every field is guarded.

#include <mutex>
#include <optional>
#include <string>

namespace kvn {

class XHInfoManager {
public:
    static XHInfoManager& sharemanager();

    // "0" means the sub-number is switched off; none until a check has answered.
    std::optional<std::string> powerOffFlag() const;
    void setPowerOffFlag(std::optional<std::string> flag);

    // Back to the state of a fresh run (between tests).
    void reset();

private:
    XHInfoManager() = default;

    mutable std::mutex mutex_;
    std::optional<std::string> powerOffFlag_;
};

}  // namespace kvn
