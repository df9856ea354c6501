#pragma once
// Each kit test runs in its own app home on the virtual clock, with a recorder of its own.

#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/CallRecorder.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <memory>
#include <string>
#include <vector>

namespace kvntest {

class KitTest : public TempHomeTest {
protected:
    // Runs what the kits queued on the main run loop.
    static void deliver() { fnd::RunLoop::main().runPending(); }
    static void advance(double seconds) { VirtualClock::advance(seconds); }

    std::shared_ptr<kit::CallRecorder> recorder = std::make_shared<kit::CallRecorder>();

private:
    VirtualClock clock_;
};

// Collects the names (and user info) of the notifications posted under the given names.
class BroadcastLog {
public:
    explicit BroadcastLog(const std::vector<std::string>& names) {
        for (const auto& name : names)
            tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, [this](const fnd::Notification& n) {
                    posted.push_back(n.name);
                    userInfos.push_back(n.userInfo);
                }));
    }
    std::vector<std::string> posted;
    std::vector<fnd::Json> userInfos;

private:
    std::vector<fnd::ObserverToken> tokens_;
};

}  // namespace kvntest
