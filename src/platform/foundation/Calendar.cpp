/*
 * Answers Gregorian calendar questions in one zone and locale through ICU. The constructor builds
 * a single prototype calendar, kept in an Impl behind a shared_ptr to const, so copies of a
 * Calendar share it. Each query clones that prototype through at() and sets the time on the clone,
 * so the shared prototype is never modified. When ICU cannot build the prototype, the calendar
 * still answers, with fallbacks: Sunday, 1, empty components, none, or 0. current() returns an
 * injected calendar when one is set; otherwise it returns a cached one, rebuilt only when the
 * default zone or locale has changed, and both paths use one mutex.
 */
#include "platform/foundation/Calendar.h"

#include "platform/foundation/DateIcu.h"

#include <unicode/gregocal.h>

#include <limits>
#include <mutex>

namespace fnd {

struct Calendar::Impl {
    TimeZone zone;
    Locale locale;
    // Set up once; every operation works on its own clone, so a Calendar value
    // can be shared across threads.
    std::unique_ptr<const icu::Calendar> prototype;
};

namespace {

using IcuCalendar = std::unique_ptr<icu::Calendar>;

// A working calendar set to `date`, or none when ICU cannot hold the date.
IcuCalendar at(const Calendar::Impl& impl, Date date) {
    const auto ms = dateicu::toUDate(date);
    // A prototype that failed to build, or a date toUDate rejects, gives null; every caller turns
    // that into its own fallback value.
    if (!impl.prototype || !ms) return nullptr;
    IcuCalendar calendar(impl.prototype->clone());
    if (!calendar) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(*ms, status);
    return U_SUCCESS(status) ? std::move(calendar) : nullptr;
}

std::optional<int> field(const icu::Calendar& calendar, UCalendarDateFields which) {
    UErrorCode status = U_ZERO_ERROR;
    const int value = calendar.get(which, status);
    return U_SUCCESS(status) ? std::optional<int>(value) : std::nullopt;
}

// The local day number (days since an epoch, in the calendar's zone).
std::optional<int> dayNumber(const Calendar::Impl& impl, Date date) {
    auto calendar = at(impl, date);
    // UCAL_JULIAN_DAY counts local days, so two of these subtract to calendar days whatever the
    // hours: 23:59 and 00:01 on the next day differ by 1.
    return calendar ? field(*calendar, UCAL_JULIAN_DAY) : std::nullopt;
}

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

Calendar::Calendar(std::optional<TimeZone> timeZone, std::optional<Locale> locale) {
    auto impl = std::make_shared<Impl>(Impl{timeZone ? std::move(*timeZone) : TimeZone::defaultZone(),
                                            locale ? std::move(*locale) : Locale::current(), nullptr});
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(dateicu::cloneZone(impl->zone),
                                                             dateicu::toIcu(impl->locale), status);
    if (U_SUCCESS(status)) {
        // On a day whose midnight happens twice, the day starts at the first one.
        calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
        impl->prototype = std::move(calendar);
    }
    impl_ = std::move(impl);
}

namespace {
std::optional<Calendar>& injectedCalendar() {
    static std::optional<Calendar> calendar;
    return calendar;
}
std::optional<Calendar>& lastBuiltCalendar() {
    static std::optional<Calendar> calendar;
    return calendar;
}
}  // namespace

Calendar Calendar::current() {
    {
        std::lock_guard lock(currentMutex());
        // An injected calendar wins, and the default zone and locale are then not read at all.
        if (injectedCalendar()) return *injectedCalendar();
    }
    // Read before currentMutex is taken, so these lookups, which take their own defaults lock,
    // never run while it is held.
    auto zone = TimeZone::defaultZone();
    auto locale = Locale::current();
    std::lock_guard lock(currentMutex());
    auto& cached = lastBuiltCalendar();
    // TimeZone and Locale compare by identifier, so the cached calendar is rebuilt only when one
    // of those identifiers changes.
    if (!cached || !(cached->timeZone() == zone) || !(cached->locale() == locale))
        cached.emplace(std::move(zone), std::move(locale));
    return *cached;
}

void Calendar::setCurrent(std::optional<Calendar> calendar) {
    std::lock_guard lock(currentMutex());
    injectedCalendar() = std::move(calendar);
}

const TimeZone& Calendar::timeZone() const { return impl_->zone; }
const Locale& Calendar::locale() const { return impl_->locale; }

int Calendar::firstWeekday() const {
    // UCAL_SUNDAY is 1, which matches the header's 1 = Sunday.
    if (!impl_->prototype) return UCAL_SUNDAY;
    UErrorCode status = U_ZERO_ERROR;
    const auto day = impl_->prototype->getFirstDayOfWeek(status);
    return U_SUCCESS(status) ? static_cast<int>(day) : UCAL_SUNDAY;
}

int Calendar::minimumDaysInFirstWeek() const {
    return impl_->prototype ? impl_->prototype->getMinimalDaysInFirstWeek() : 1;
}

DateComponents Calendar::components(Date date) const {
    auto calendar = at(*impl_, date);
    if (!calendar) return {};
    auto month = field(*calendar, UCAL_MONTH);
    // ICU's March is 2 and is reported as 3; month is left unset if the field failed.
    if (month) ++*month;  // ICU counts months from 0
    return DateComponents{
        .year = field(*calendar, UCAL_YEAR),
        .month = month,
        .day = field(*calendar, UCAL_DATE),
        .hour = field(*calendar, UCAL_HOUR_OF_DAY),
        .minute = field(*calendar, UCAL_MINUTE),
        .second = field(*calendar, UCAL_SECOND),
        .weekday = field(*calendar, UCAL_DAY_OF_WEEK),
        .weekOfYear = field(*calendar, UCAL_WEEK_OF_YEAR),
        .yearForWeekOfYear = field(*calendar, UCAL_YEAR_WOY),
    };
}

DateComponents Calendar::components(Date date, const TimeZone& zone) const {
    // The same zone reuses this calendar. Any other zone builds a temporary Calendar with this
    // locale, which means a new ICU prototype on each call.
    if (zone == impl_->zone) return components(date);
    return Calendar(zone, impl_->locale).components(date);
}

std::optional<Date> Calendar::date(const DateComponents& c) const {
    if (!impl_->prototype) return std::nullopt;
    IcuCalendar calendar(impl_->prototype->clone());
    if (!calendar) return std::nullopt;
    // clear() empties every field, so any field not set below takes its 1970-01-01 00:00:00 value
    // in this zone.
    calendar->clear();
    // ICU settles conflicting fields in favour of the ones set last: a weekday
    // alone must not move a given day of the month, while week fields, when
    // given, decide the day.
    if (c.month && *c.month == std::numeric_limits<int>::min()) return std::nullopt;
    const bool byWeek = c.weekOfYear || c.yearForWeekOfYear;
    auto set = [&](UCalendarDateFields which, const std::optional<int>& value, int offset = 0) {
        if (value) calendar->set(which, *value + offset);
    };
    // Set before the other fields so they take precedence: day 15 together with a Monday weekday
    // still gives the 15th.
    if (!byWeek) set(UCAL_DAY_OF_WEEK, c.weekday);
    set(UCAL_YEAR, c.year);
    set(UCAL_MONTH, c.month, -1);
    set(UCAL_DATE, c.day);
    set(UCAL_HOUR_OF_DAY, c.hour);
    set(UCAL_MINUTE, c.minute);
    set(UCAL_SECOND, c.second);
    // Set last so ICU takes the day from week of year and weekday, overriding any day of month
    // given above.
    if (byWeek) {
        set(UCAL_YEAR_WOY, c.yearForWeekOfYear);
        set(UCAL_WEEK_OF_YEAR, c.weekOfYear);
        set(UCAL_DAY_OF_WEEK, c.weekday);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    const Date result = dateicu::fromUDate(ms);
    // The result must convert back to a UDate, so carried-over fields that land out of range give
    // none.
    if (!dateicu::toUDate(result)) return std::nullopt;
    return result;
}

Date Calendar::startOfDay(Date date) const {
    auto calendar = at(*impl_, date);
    // A date out of range comes back unchanged.
    if (!calendar) return date;
    // A repeated midnight resolves to its first occurrence through the option set in the
    // constructor.
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate ms = calendar->getTime(status);
    return U_SUCCESS(status) ? dateicu::fromUDate(ms) : date;
}

bool Calendar::isDateInToday(Date date) const {
    const auto day = dayNumber(*impl_, date);
    // Both sides are optionals; a date out of range is never today.
    return day && day == dayNumber(*impl_, Date::now());
}

bool Calendar::isDateInYesterday(Date date) const {
    const auto day = dayNumber(*impl_, date);
    const auto today = dayNumber(*impl_, Date::now());
    // Day 2460000 counts as yesterday when today's day number is 2460001.
    return day && today && *day == *today - 1;
}

int Calendar::numberOfDaysInMonth(Date date) const {
    auto calendar = at(*impl_, date);
    if (!calendar) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // The actual length of this month: February 2024 gives 29.
    const int days = calendar->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

int Calendar::daysBetween(Date from, Date to) const {
    const auto first = dayNumber(*impl_, from);
    const auto last = dayNumber(*impl_, to);
    // Either date out of range gives 0, the same answer as two dates on one day.
    return first && last ? *last - *first : 0;
}

}  // namespace fnd
