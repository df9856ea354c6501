/*
 * Date helpers built on the process's default calendar, zone and locale. TimeRowFormatter fixes
 * today's midnight and the clock style once. For each date it buckets the whole hours from that
 * midnight into a pattern and formats through the per-thread shared formatter. The clock style is
 * looked up with ICU once per locale identifier. Day arithmetic adds fixed 86400-second days,
 * while distanceInDaysToDate counts Gregorian calendar days.
 */
#include "core/NSDateCategory.h"

#include "core/NSLocalizedString.h"

#include "core/NSDateFormatterCategory.h"
#include "core/NSLocalizedString.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/text.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kvn {

namespace {

constexpr double kSecondsPerDay = 86400;
// Values above this are read as milliseconds: 1.4e11 seconds lies over four thousand years after
// 1970, while present-day millisecond counts exceed 1e12.
constexpr double kMillisecondBound = 140000000000.0;

// Whole units of a real, truncated toward zero and kept inside the integer range.
std::int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    // Just below the int64 maximum of about 9.22e18, so the cast never overflows; larger
    // magnitudes saturate and NaN gives 0.
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// True when the locale's hour pattern (skeleton "j") carries an AM/PM marker.
bool usesTwelveHourClock(const fnd::Locale& locale) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard lock(mutex);
    // The answer for each locale identifier is kept for the whole process, failures included, so
    // ICU builds a pattern generator only once per locale.
    if (auto it = known.find(locale.identifier()); it != known.end()) return it->second;

    bool twelveHour = false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.identifier().c_str()), status));
    if (U_SUCCESS(status) && generator) {
        icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"j"), status);
        // Pattern letter 'a' is the AM/PM field; any ICU failure leaves the 24-hour style.
        twelveHour = U_SUCCESS(status) && pattern.indexOf(u'a') >= 0;
    }
    known.emplace(locale.identifier(), twelveHour);
    return twelveHour;
}

// The first moment of today in the zone, found as the phone does: today's
// "yyyy-MM-dd" text taken apart and put back together at 00:00:00.
fnd::Date todaysMidnight(const fnd::TimeZone& zone, const fnd::Locale& locale) {
    const fnd::Date now = fnd::Date::now();
    const std::string today = NSDateFormatterCategory::sharedFormatter("yyyy-MM-dd", zone, locale).string(now);
    // Offsets are UTF-16 units of the formatted text; a substring that cannot be taken is read as
    // empty.
    auto field = [&today](std::size_t location, std::size_t length) {
        return fnd::intValue(fnd::utf16Substring(today, location, length).value_or(std::string()));
    };
    fnd::DateComponents parts;
    // The "yyyy-MM-dd" layout puts the year at offset 0 (4 units), the month at 5 and the day at 8
    // (2 units each).
    parts.year = field(0, 4);
    parts.month = field(5, 2);
    parts.day = field(8, 2);
    parts.hour = 0;
    parts.minute = 0;
    parts.second = 0;
    const fnd::Calendar gregorian(zone);
    if (std::optional<fnd::Date> midnight = gregorian.date(parts)) return *midnight;
    return gregorian.startOfDay(now);
}

}  // namespace

fnd::Date NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(double interval) {
    // For example, 1.7e12 is taken as milliseconds and becomes 1.7e9 seconds; 1.4e11 itself stays
    // seconds because the test is strict.
    if (interval > kMillisecondBound) interval /= 1000.0;
    return fnd::Date(interval);
}

std::string NSDateCategory::formattedTime(fnd::Date date) { return TimeRowFormatter().formattedTime(date); }

NSDateCategory::TimeRowFormatter::TimeRowFormatter()
    : zone_(fnd::TimeZone::defaultZone()),
      locale_(fnd::Locale::current()),
      midnight_(todaysMidnight(zone_, locale_)),
      twelveHour_(usesTwelveHourClock(locale_)) {}

std::string NSDateCategory::TimeRowFormatter::formattedTime(fnd::Date date) const {
    // A date at 14:30 today gives 14, one at 22:00 yesterday gives -2, and one at noon two days
    // back gives -36.
    const std::int64_t hours = hoursAfterDate(date, midnight_);
    const bool twelveHour = twelveHour_;

    std::string pattern;
    // Hours 0–6, 7–11, 12–17 and 18–24 each pick their own 12-hour pattern, all "HH:mm" on a
    // 24-hour clock. -24 to -1 picks yesterday's pattern, and anything else shows the day.
    if (hours >= 0 && hours <= 6)
        pattern = twelveHour ? NSLocalizedString("NSDateCategory.text9") : "HH:mm";
    else if (hours >= 7 && hours <= 11)
        pattern = twelveHour ? NSLocalizedString("NSDateCategory.text10") : "HH:mm";
    else if (hours >= 12 && hours <= 17)
        pattern = twelveHour ? NSLocalizedString("NSDateCategory.text11") : "HH:mm";
    else if (hours >= 18 && hours <= 24)
        pattern = twelveHour ? NSLocalizedString("NSDateCategory.text12") : "HH:mm";
    else if (hours >= -24 && hours <= -1)
        pattern = NSLocalizedString(twelveHour ? "NSDateCategory.text13" : "NSDateCategory.text8");
    else
        pattern = "yyyy-MM-dd";
    return NSDateFormatterCategory::sharedFormatter(pattern, zone_, locale_).string(date);
}

bool NSDateCategory::isEqualToDateIgnoringTime(fnd::Date date, fnd::Date other) {
    const fnd::Calendar calendar = fnd::Calendar::current();
    const fnd::DateComponents a = calendar.components(date);
    const fnd::DateComponents b = calendar.components(other);
    // If the first date's year, month or day tests false, the result is false, even when a date is
    // compared with itself.
    return a.year && a.month && a.day && a.year == b.year && a.month == b.month && a.day == b.day;
}

bool NSDateCategory::isToday(fnd::Date date) { return isEqualToDateIgnoringTime(date, fnd::Date::now()); }

bool NSDateCategory::isTomorrow(fnd::Date date) { return isEqualToDateIgnoringTime(date, dateTomorrow()); }

bool NSDateCategory::isYesterday(fnd::Date date) {
    return isEqualToDateIgnoringTime(date, fnd::Date::now().addingSeconds(-kSecondsPerDay));
}

fnd::Date NSDateCategory::dateTomorrow() { return dateWithDaysFromNow(1); }

fnd::Date NSDateCategory::dateWithDaysFromNow(std::int64_t days) { return dateByAddingDays(fnd::Date::now(), days); }

fnd::Date NSDateCategory::dateByAddingDays(fnd::Date date, std::int64_t days) {
    return date.addingSeconds(kSecondsPerDay * static_cast<double>(days));
}

std::int64_t NSDateCategory::hoursAfterDate(fnd::Date date, fnd::Date other) {
    // Truncation is toward zero: 90 minutes gives 1, -90 minutes gives -1, and -30 minutes gives
    // 0.
    return truncated(date.timeIntervalSince(other) / 3600.0);
}

std::int64_t NSDateCategory::distanceInDaysToDate(fnd::Date date, fnd::Date other) {
    const fnd::Calendar gregorian(fnd::TimeZone::defaultZone());
    // Calendar days between the two days, then one less when the clock time of
    // `date` on the last day has not been reached yet (whole elapsed days).
    std::int64_t days = gregorian.daysBetween(date, other);
    // The same calendar day, in either direction, counts as no whole day.
    if (days == 0) return 0;
    const fnd::DateComponents from = gregorian.components(date);
    if (!from.year || !from.month || !from.day || !from.hour || !from.minute || !from.second) return 0;
    fnd::DateComponents fields;
    fields.year = from.year;
    fields.month = from.month;
    fields.day = from.day;
    fields.hour = from.hour;
    fields.minute = from.minute;
    fields.second = from.second;
    const std::optional<fnd::Date> start = gregorian.date(fields);
    fields.day = *from.day + static_cast<int>(days);
    const std::optional<fnd::Date> shifted = gregorian.date(fields);
    if (!start || !shifted) return 0;
    // Keep the fraction of a second that the fields leave out.
    const fnd::Date candidate = shifted->addingSeconds(date.timeIntervalSince(*start));
    // From 08:00 on day D to 08:30 on day D+3, the candidate D+3 08:00 is not past `other`, so 3
    // stays. To 07:30 instead, it is past, giving 2.
    if (days > 0 && candidate > other) --days;
    // The backward case works alike: from 10:00 to 11:00 three days earlier, daysBetween gives -3,
    // which is raised to -2.
    if (days < 0 && candidate < other) ++days;
    return days;
}

}  // namespace kvn
