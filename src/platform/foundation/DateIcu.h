#pragma once
// ICU side of Date, TimeZone and Locale. Included only by the date sources
// (Date.cpp, Calendar.cpp, DateFormatter.cpp), so ICU stays out of the public
// headers.

#include "platform/foundation/Date.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace fnd {

struct TimeZone::Impl {
    std::string identifier;
    // Only const members of the zone are used, so values can share it across threads.
    std::unique_ptr<const icu::TimeZone> zone;
};

namespace dateicu {

// ICU counts milliseconds since 1970. None for a date ICU's calendars cannot
// hold (not finite, or beyond about five million years either side).
inline std::optional<UDate> toUDate(Date date) {
    const double seconds = date.timeIntervalSince1970();
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.8e14) return std::nullopt;
    return seconds * 1000.0;
}
inline Date fromUDate(UDate ms) { return Date(ms / 1000.0); }

inline icu::Locale toIcu(const Locale& locale) { return icu::Locale(locale.identifier().c_str()); }

// A fresh copy of the zone, for ICU objects that take ownership of one.
inline icu::TimeZone* cloneZone(const TimeZone& zone) { return zone.impl().zone->clone(); }

inline std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace dateicu
}  // namespace fnd
