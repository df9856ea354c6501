// The local telephony: a dialled number plays the script of "TelephonyScript" on the
// run loop and every live call centre hears it; tests deliver events themselves.

#include "platform/device/Telephony.h"

#include "support/ScopedSettings.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using device::CallState;

class TelephonyTest : public kvntest::VirtualClockTest {
protected:
    // Telephony::shared() holds scripts and dialled numbers across tests. Resetting it before and
    // after keeps each test independent.
    TelephonyTest() { device::Telephony::shared().reset(); }
    ~TelephonyTest() override { device::Telephony::shared().reset(); }
    // "state@seconds" of every event the centre heard.
    std::shared_ptr<device::CallCenter> listen(std::vector<std::string>& heard) {
        auto centre = device::CallCenter::create();
        centre->setCallEventHandler([&heard](const device::CallEvent& event) {
            heard.push_back(std::to_string(static_cast<int>(event.state)) + "@" +
                            std::to_string(static_cast<int>(now() - kvntest::VirtualClock::kStart)));
        });
        return centre;
    }
    kvntest::ScopedSettings settings;
};

TEST_F(TelephonyTest, ScriptsAnswerTalkOrRingOut) {
    // States: 0 on dialling, 1 incoming, 2 answered, 3 disconnected. With no script, the call is
    // answered at 3 s and ends 20 s later, at 23 s. answerAfter 5 with talkFor 65 ends at 5 + 65 =
    // 70 s. Without a usable answerAfter the call is never answered and rings out: at ringFor 12,
    // or at 30 when ringFor is missing or invalid.
    const struct { fnd::Json script; std::vector<std::string> events; } cases[] = {
        {nullptr, {"0@0", "2@3", "3@23"}},
        {{{"answerAfter", 5}, {"talkFor", 65}}, {"0@0", "2@5", "3@70"}},
        {{{"answerAfter", nullptr}, {"ringFor", 12}}, {"0@0", "3@12"}},
        {{{"answerAfter", -1}}, {"0@0", "3@30"}},
        {{{"answerAfter", "soon"}, {"talkFor", "long"}}, {"0@0", "3@30"}},
    };
    for (const auto& c : cases) {
        kvntest::VirtualClock clock;
        settings.set("TelephonyScript", c.script);
        std::vector<std::string> heard;
        auto centre = listen(heard);
        device::Telephony::shared().dial("+8617012340001");
        // 200 seconds is longer than the longest script, which ends at 70 s.
        advance(200);
        EXPECT_EQ(heard, c.events) << c.script.dump();
    }
    // Every dial is recorded, one per case.
    EXPECT_EQ(device::Telephony::shared().dialledNumbers().size(), std::size(cases));
}

TEST_F(TelephonyTest, DeliveredEventsReachLiveCentresOnTheMainLoop) {
    std::vector<std::string> first, second;
    auto a = listen(first);
    auto b = listen(second);
    device::Telephony::shared().deliver({"x", CallState::Incoming});
    EXPECT_TRUE(first.empty()) << "on a later turn";
    advance(1);
    // Dropping centre b means it hears nothing delivered afterwards. Centre a keeps hearing
    // events, each on a later loop turn.
    b.reset();
    device::Telephony::shared().deliver({"x", CallState::Disconnected});
    advance(1);
    EXPECT_EQ(first, (std::vector<std::string>{"1@0", "3@1"}));
    EXPECT_EQ(second, (std::vector<std::string>{"1@0"}));

    // A reset ends the scripts under way.
    device::Telephony::shared().dial("10086");
    advance(1);
    // The dial's state-0 event has already been heard, making a third entry. The reset then stops
    // the rest of that script and clears the dialled numbers.
    device::Telephony::shared().reset();
    advance(100);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_TRUE(device::Telephony::shared().dialledNumbers().empty());
}

}  // namespace
