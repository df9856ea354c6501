/*
 * Reads the fields of a push payload leniently. value finds a key only in an object. textOf and
 * integerOf turn whatever arrived into text or into a 64-bit integer that is clamped rather than
 * wrapped. The field readers (text, jumpPage, alertText, badge) are built from these three.
 * withMessageId gives an in-app message the same id key a remote push carries, so isJpush then
 * answers true for it too.
 */
#include "core/PushPayload.h"

#include <cmath>
#include <limits>

#include "platform/foundation/text.h"

namespace kvn {

bool PushPayload::isJpush(const fnd::Json& payload) { return payload.is_object() && payload.contains(kMsgIdKey); }

std::optional<fnd::Json> PushPayload::value(const fnd::Json& payload, const char* key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> PushPayload::textOf(const fnd::Json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    // Numbers, booleans, arrays and objects all go through describe; only JSON null reads as
    // absent, so false gives a text, not none.
    return fnd::describe(value);
}

std::optional<std::string> PushPayload::text(const fnd::Json& payload, const char* key) {
    auto found = value(payload, key);
    if (!found) return std::nullopt;
    return textOf(*found);
}

std::int64_t PushPayload::integerOf(const fnd::Json& value) {
    if (value.is_string()) return fnd::integerValue(value.get_ref<const std::string&>());
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            // An unsigned value above the int64 maximum would wrap to a negative when cast, so it
            // is clamped to the maximum instead.
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return 0;
        // Casting a double outside the int64 range is undefined behaviour, so values past about
        // ±9.2e18 saturate; inside that range the cast truncates toward zero: 3.9 gives 3, -3.9
        // gives -3.
        if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return 0;
}

std::int64_t PushPayload::jumpPage(const fnd::Json& payload) {
    auto found = value(payload, kJumpPageKey);
    return found ? integerOf(*found) : 0;
}

std::optional<std::string> PushPayload::alertText(const fnd::Json& payload) {
    auto aps = value(payload, kApsKey);
    if (!aps) return std::nullopt;
    return text(*aps, kAlertKey);
}

std::int64_t PushPayload::badge(const fnd::Json& payload) {
    auto aps = value(payload, kApsKey);
    if (!aps) return 0;
    auto found = value(*aps, kBadgeKey);
    return found ? integerOf(*found) : 0;
}

fnd::Json PushPayload::withMessageId(fnd::Json userInfo, fnd::Date now) {
    if (!userInfo.is_object() || userInfo.contains(kMsgIdKey)) return userInfo;
    // %.0f rounds rather than truncates, so 100.7 seconds gives "101".
    userInfo[kMsgIdKey] = fnd::format("%.0f", now.timeIntervalSince1970());
    return userInfo;
}

}  // namespace kvn
