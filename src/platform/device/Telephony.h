#pragma once
// The phone's calls as the app sees them: call centres whose handlers hear every
// call of the phone (its identifier and state) on the main loop, for as long as the
// centre lives.
//
// The calls themselves are the local telephony's: ui::Application::openURL of an
// openable "tel://N" hands N to Telephony::shared().dial, which records the call and
// plays the setting "TelephonyScript" on the run loop:
//
//   {"answerAfter": 3, "talkFor": 20, "ringFor": 30}
//
// "dialing" at once; then, when "answerAfter" is a number of seconds (0 or more),
// "connected" after it and "disconnected" "talkFor" seconds later; without it (null,
// negative) nobody answers and "disconnected" comes after "ringFor" seconds. Missing
// fields take the values above. Tests deliver any sequence of events themselves.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace device {

enum class CallState { Dialing, Incoming, Connected, Disconnected, Other };

struct CallEvent {
    std::string callID;
    CallState state = CallState::Other;
};

class CallCenter {
public:
    using Handler = std::function<void(const CallEvent& call)>;

    static std::shared_ptr<CallCenter> create();
    ~CallCenter();
    CallCenter(const CallCenter&) = delete;
    CallCenter& operator=(const CallCenter&) = delete;

    // Replaces the handler; main thread.
    void setCallEventHandler(Handler handler);

private:
    CallCenter();
    friend class Telephony;
    Handler handler_;
};

class Telephony {
public:
    static Telephony& shared();

    // An outgoing call to the number, played as the script says.
    void dial(const std::string& number);
    // The numbers dialled since the last reset, oldest first.
    const std::vector<std::string>& dialledNumbers() const { return dialled_; }
    // Tells every call centre of the event on the main loop's next turn.
    void deliver(const CallEvent& event);
    // Forgets the dialled numbers and stops the scripts being played (between tests).
    void reset();

private:
    Telephony() = default;
    friend class CallCenter;
    void notify(const CallEvent& event);

    std::vector<std::string> dialled_;
    std::vector<std::weak_ptr<CallCenter>> centres_;
    unsigned generation_ = 0;  // a reset ends the scripts under way
    unsigned nextCall_ = 0;
};

}  // namespace device
