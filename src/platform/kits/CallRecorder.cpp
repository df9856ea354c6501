/*
 * Records each kit call as a KitCall in one vector guarded by a mutex: record() appends, and every
 * reader takes the lock, walks the vector in order and returns copies, so no caller holds
 * references into it.
 */
#include "platform/kits/CallRecorder.h"

namespace kit {

// Joins arguments with commas and no spaces: kit "Push", method "setBadge", args [0] gives
// "Push.setBadge(0)"; an empty array gives "Push.setBadge()".
std::string KitCall::text() const {
    std::string out = kit + "." + method + "(";
    bool first = true;
    for (const auto& arg : args) {
        if (!first) out += ",";
        out += fnd::writeJson(arg);
        first = false;
    }
    return out + ")";
}

std::shared_ptr<CallRecorder> CallRecorder::shared() {
    // Made once, on the first call; every later call returns the same recorder.
    static const auto recorder = std::make_shared<CallRecorder>();
    return recorder;
}

void CallRecorder::record(std::string kit, std::string method, fnd::Json args) {
    // Wrapping happens before the lock is taken; a lone value such as 5 becomes [5], while an
    // array such as [1,2] stays two arguments.
    if (!args.is_array()) args = fnd::Json::array({std::move(args)});
    std::lock_guard lock(mutex_);
    calls_.push_back(KitCall{std::move(kit), std::move(method), std::move(args)});
}

std::vector<KitCall> CallRecorder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<KitCall> CallRecorder::calls(std::string_view kit) const {
    std::lock_guard lock(mutex_);
    std::vector<KitCall> out;
    for (const auto& call : calls_)
        if (call.kit == kit) out.push_back(call);
    return out;
}

std::vector<std::string> CallRecorder::entries() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const auto& call : calls_) out.push_back(call.text());
    return out;
}

std::vector<std::string> CallRecorder::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const auto& call : calls_) out.push_back(call.kit + "." + call.method);
    return out;
}

std::optional<KitCall> CallRecorder::last(std::string_view kit, std::string_view method) const {
    std::lock_guard lock(mutex_);
    // Walks backwards so the first match is the most recent call.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->kit == kit && it->method == method) return *it;
    return std::nullopt;
}

std::size_t CallRecorder::count(std::string_view kit, std::string_view method) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& call : calls_)
        if (call.kit == kit && call.method == method) ++n;
    return n;
}

std::size_t CallRecorder::size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

void CallRecorder::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace kit
