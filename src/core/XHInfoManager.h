#pragma once
// The shared sub-number state: one object for the whole run, created on first use.
// The sub-number entry sets powerOffFlag from a successful number check; the relay
// call sets the call fields, and the call-event handler (on the telephony thread)
// reads and clears them, so every field is guarded.

#include "platform/foundation/Date.h"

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

    // The relay number and the called number of the last relay call.
    std::optional<std::string> xiaohao() const;
    void setXiaohao(std::optional<std::string> number);
    std::optional<std::string> numberB() const;
    void setNumberB(std::optional<std::string> number);
    // A relay call was handed to the phone and not yet reported.
    bool isCall() const;
    void setIsCall(bool calling);
    // When isCall was last set; none while it is not set.
    std::optional<fnd::Date> isCallSince() const;

    // Back to the state of a fresh run (between tests).
    void reset();

private:
    XHInfoManager() = default;

    mutable std::mutex mutex_;
    std::optional<std::string> powerOffFlag_;
    std::optional<std::string> xiaohao_;
    std::optional<std::string> numberB_;
    bool isCall_ = false;
    std::optional<fnd::Date> isCallSince_;
};

}  // namespace kvn
