/*
 * Builds TimeZone and Locale values from ICU and the environment, and keeps the process-wide
 * overrides for both. wrap() takes ownership of a raw ICU zone and records its identifier, which
 * TimeZone equality compares. defaultZone() and Locale::current() return an injected value when
 * one is set, checked under one shared mutex; otherwise they work the value out from the host on
 * every call, with no caching.
 */
#include "platform/foundation/Date.h"

#include "platform/foundation/DateIcu.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <mutex>

namespace fnd {

namespace {

bool isUnknown(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    // For a name ICU does not recognise it returns its unknown zone rather than null, so named()
    // and local() check the ID.
    return id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID, -1, US_INV);
}

std::shared_ptr<const TimeZone::Impl> wrap(icu::TimeZone* zone) {
    auto impl = std::make_shared<TimeZone::Impl>();
    icu::UnicodeString id;
    zone->getID(id);
    impl->identifier = dateicu::toUtf8(id);
    // Impl owns the zone from here on, so callers release their unique_ptr before passing it in.
    impl->zone.reset(zone);
    return impl;
}

std::mutex& defaultsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<TimeZone>& injectedZone() {
    static std::optional<TimeZone> zone;
    return zone;
}

std::optional<Locale>& injectedLocale() {
    static std::optional<Locale> locale;
    return locale;
}

}  // namespace

Date Date::now() { return Date(Clock::now()); }

std::optional<TimeZone> TimeZone::named(const std::string& identifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    if (!zone || isUnknown(*zone)) return std::nullopt;
    return TimeZone(wrap(zone.release()));
}

TimeZone TimeZone::utc() {
    // Built once and shared by every utc() value.
    static const std::shared_ptr<const Impl> impl = wrap(icu::TimeZone::createTimeZone(UNICODE_STRING_SIMPLE("UTC")));
    return TimeZone(impl);
}

TimeZone TimeZone::local() {
    // ICU reads TZ first (with or without the leading ':'), then the system's
    // zone file; a POSIX rule it cannot name comes back as a fixed offset.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone || isUnknown(*zone)) return utc();
    return TimeZone(wrap(zone.release()));
}

TimeZone TimeZone::defaultZone() {
    {
        std::lock_guard lock(defaultsMutex());
        if (injectedZone()) return *injectedZone();
    }
    // Without an override, the host zone is detected again on each call.
    return local();
}

void TimeZone::setDefault(std::optional<TimeZone> zone) {
    std::lock_guard lock(defaultsMutex());
    injectedZone() = std::move(zone);
}

const std::string& TimeZone::identifier() const { return impl_->identifier; }

int TimeZone::secondsFromGMT(Date date) const {
    const auto ms = dateicu::toUDate(date);
    // For dates toUDate rejects, gives the standard offset without daylight saving.
    if (!ms) return impl_->zone->getRawOffset() / 1000;
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // false: the time passed in is UTC, not local wall time.
    impl_->zone->getOffset(*ms, false, raw, dst, status);
    if (U_FAILURE(status)) return impl_->zone->getRawOffset() / 1000;
    // A raw offset of 3600000 ms plus a dst offset of 3600000 ms gives 7200.
    return (raw + dst) / 1000;
}

Locale Locale::current() {
    {
        std::lock_guard lock(defaultsMutex());
        if (injectedLocale()) return *injectedLocale();
    }
    std::string name;
    // The first non-empty variable wins, in the order LC_ALL, LC_TIME, LANG.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    // "zh_CN.UTF-8", "de_DE@euro" -> the part before the charset or modifier.
    name = name.substr(0, name.find_first_of(".@"));
    // An empty name here covers all three variables being unset or empty.
    if (name.empty() || name == "C" || name == "POSIX") return posix();
    return Locale(name);
}

void Locale::setCurrent(std::optional<Locale> locale) {
    std::lock_guard lock(defaultsMutex());
    injectedLocale() = std::move(locale);
}

}  // namespace fnd
