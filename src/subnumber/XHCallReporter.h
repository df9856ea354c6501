#pragma once
// The dial screen's call record: it hears every call of the phone through a call
// centre and, when a relay call it placed ends, hands the screen the call's local
// call-log row and reports the call to the sub-number gateway
// ("ShortNumberService"/"sendCallLog").
//
// A relay call counts when its dialing event comes within kRelayDialWindow seconds of
// the relay call being handed to the phone (XHInfoManager::isCall); a later dial lets
// the flag lapse, so a declined relay dial never turns the next ordinary call into a
// report. The report and the row are built once, at the hang-up: the duration runs
// from the connect moment to the hang-up, whole days dropped. A refused token is
// renewed once and the same report sent again with the new token. Nothing is shown
// for a failed report, nor kept for later. Main thread (call events come on the main
// loop).

#include "platform/device/Telephony.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kvn {

class XHCallReporter {
public:
    static constexpr double kRelayDialWindow = 10;

    // `addRow` hears the local row of each relay call that ends, on a later turn of the
    // main loop than the start of its report.
    explicit XHCallReporter(std::function<void(const fnd::Json& row)> addRow);

    // Creates the call centre and installs the event handler (once).
    void doCTCallCenter();
    void handle(const device::CallEvent& event);

    // "yyyy-MM-dd HH:mm:ss" of the moment in the default zone (Gregorian, 24-hour, ASCII digits).
    static std::string getLocaleDate(fnd::Date date);
    // Whole seconds from `from` to `to` as hours × 3600 + minutes × 60 + seconds of the
    // difference (whole days dropped); 0 when `to` is earlier.
    static long componentFromDate(fnd::Date from, fnd::Date to);

    // The body of the last report built; none before the first relay call ended.
    const std::optional<fnd::Json>& lastReport() const { return lastReport_; }

private:
    void hangUp();
    static void sendCallLog(fnd::Json report, bool renewed);

    std::function<void(const fnd::Json&)> addRow_;
    std::shared_ptr<device::CallCenter> centre_;
    std::optional<std::string> dialTime_;
    std::optional<fnd::Date> connectMoment_;
    std::optional<std::string> connectTime_;
    std::optional<std::string> hangupTime_;
    bool armed_ = false;  // the call being dialled is the relay call just placed
    std::optional<fnd::Json> lastReport_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kvn
