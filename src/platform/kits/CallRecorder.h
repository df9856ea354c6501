#pragma once
// What the local kits were asked, in order, across all kits.
//
// Every local kit writes one entry per call it receives into the recorder it was made
// with (by default the shared one), so a test sees the order of the calls across kits
// as the app made them: "Push.setBadge(0)", "Analytics.event(\"home_sign\",null)".
// Arguments are kept as given, in memory only; the recorder never writes them to a log
// or a file. Thread-safe.

#include "platform/foundation/Json.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct KitCall {
    std::string kit;      // "Push", "Analytics", "Sharing", "Feedback", "IM", "WeChat"
    std::string method;   // the operation, e.g. "setBadge"
    fnd::Json args = fnd::Json::array();   // the arguments in order

    // "Kit.method(arg,arg)" with each argument written as compact JSON.
    std::string text() const;
};

class CallRecorder {
public:
    // The recorder the local kits use unless they are given another.
    static std::shared_ptr<CallRecorder> shared();

    // Appends a call; `args` that is not an array is kept as the only argument.
    void record(std::string kit, std::string method, fnd::Json args = fnd::Json::array());

    std::vector<KitCall> calls() const;
    // The calls of one kit, in order.
    std::vector<KitCall> calls(std::string_view kit) const;
    // Every call as text (KitCall::text), in order.
    std::vector<std::string> entries() const;
    // The "Kit.method" names of every call, in order (no arguments).
    std::vector<std::string> names() const;
    // The last call of that kit and method; none if there was none.
    std::optional<KitCall> last(std::string_view kit, std::string_view method) const;
    std::size_t count(std::string_view kit, std::string_view method) const;
    std::size_t size() const;

    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<KitCall> calls_;
};

}  // namespace kit
