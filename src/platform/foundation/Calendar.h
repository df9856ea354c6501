#pragma once
// The Gregorian calendar in a time zone: a date's fields, a date from fields,
// start of day, today / yesterday and calendar-day differences.

#include "platform/foundation/Date.h"

#include <memory>
#include <optional>

namespace fnd {

// Fields of a date. Weekday runs 1 (Sunday) to 7 (Saturday); weekOfYear and
// yearForWeekOfYear follow the calendar's week rules (first weekday, minimum
// days in the first week), which come from its locale.
struct DateComponents {
    std::optional<int> year = std::nullopt;
    std::optional<int> month = std::nullopt;
    std::optional<int> day = std::nullopt;
    std::optional<int> hour = std::nullopt;
    std::optional<int> minute = std::nullopt;
    std::optional<int> second = std::nullopt;
    std::optional<int> weekday = std::nullopt;
    std::optional<int> weekOfYear = std::nullopt;
    std::optional<int> yearForWeekOfYear = std::nullopt;

    bool operator==(const DateComponents&) const = default;
};

class Calendar {
public:
    // A Gregorian calendar in `timeZone` (default: TimeZone::defaultZone()) with
    // the week rules of `locale` (default: Locale::current()).
    explicit Calendar(std::optional<TimeZone> timeZone = std::nullopt, std::optional<Locale> locale = std::nullopt);

    // The calendar set with setCurrent, else one in the default zone and the
    // current locale. Thread-safe.
    static Calendar current();
    // Replaces the current calendar; none goes back to the defaults.
    static void setCurrent(std::optional<Calendar> calendar);

    const TimeZone& timeZone() const;
    const Locale& locale() const;
    int firstWeekday() const;             // 1 = Sunday
    int minimumDaysInFirstWeek() const;

    // Every field of `date` in the calendar's zone (or `zone`). All fields are
    // none for a date the calendar cannot hold (not finite, far out of range).
    DateComponents components(Date date) const;
    DateComponents components(Date date, const TimeZone& zone) const;

    // The date the fields name in the calendar's zone. Fields left out take
    // their 1970-01-01 00:00:00 values; fields past their range carry over
    // (month 13 is January of the next year). When week fields are given they
    // decide the day. None when the fields cannot make a date.
    std::optional<Date> date(const DateComponents& components) const;

    // The first moment of `date`'s day in the calendar's zone (01:00 on a day
    // whose midnight a clock change skips).
    Date startOfDay(Date date) const;

    bool isDateInToday(Date date) const;      // against Date::now()
    bool isDateInYesterday(Date date) const;

    // The number of days of `date`'s month (28 to 31); 0 for a date out of range.
    int numberOfDaysInMonth(Date date) const;

    // Calendar days from `from`'s day to `to`'s day, midnight to midnight in the
    // calendar's zone: 23:59 to 00:01 the next day is 1; negative when `to` is
    // on an earlier day. 0 when either date is out of range.
    int daysBetween(Date from, Date to) const;

    struct Impl;

private:
    std::shared_ptr<const Impl> impl_;
};

}  // namespace fnd
