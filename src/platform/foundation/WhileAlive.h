#pragma once
// Callbacks that must not keep their owner alive: a screen's kit answers, timers,
// observers, gestures and queued work hold it weakly, run while it lives and do
// nothing once it is gone.
//
//     kit->asyncFetch(message, fnd::whileAlive(weak, [message](const auto& self, const auto& error) {
//         if (!error) self->reload(message);
//     }));
//     timer_ = Timer::scheduled(1, true, fnd::whileAlive(weak, &Banner::tick));

#include <functional>
#include <memory>
#include <utility>

namespace fnd {

// `call` as a callback that holds `owner` weakly: while the owner lives it runs
// `call(owner, arguments...)` with the owner held for the length of the call (a member
// function pointer runs on the owner); once the owner is gone it does nothing.
template <class Owner, class Call>
auto whileAlive(std::weak_ptr<Owner> owner, Call call) {
    return [owner = std::move(owner), call = std::move(call)](auto&&... arguments) {
        if (auto self = owner.lock()) std::invoke(call, self, std::forward<decltype(arguments)>(arguments)...);
    };
}

template <class Owner, class Call>
auto whileAlive(const std::shared_ptr<Owner>& owner, Call call) {
    return whileAlive(std::weak_ptr<Owner>(owner), std::move(call));
}

}  // namespace fnd
