#pragma once
// Date tests, day arithmetic, millisecond timestamps and the chat's time-row text.
//
// Class-level operations only; they hold no state. "Now" is fnd::Date::now() (the
// virtual clock in tests); calendars, zones and locales are the process defaults
// (fnd::Calendar::current(), fnd::TimeZone::defaultZone(), fnd::Locale::current()).

#include "platform/foundation/Date.h"

#include <cstdint>
#include <string>

namespace kvn {

class NSDateCategory {
public:
    // A timestamp above 1.4e11 counts as milliseconds since 1970, anything up to it
    // (1.4e11 itself included) as seconds.
    static fnd::Date dateWithTimeIntervalInMilliSecondSince1970(double interval);

    // The text of a chat time row: a today time, a yesterday time or the day,
    // chosen by whole hours from today's midnight and the locale's clock style.
    static std::string formattedTime(fnd::Date date);

    // formattedTime for a run of dates (a chat's rows): today's midnight, the zone, the
    // locale and the clock style are taken once, when it is made, and each pattern's
    // formatter once per thread.
    class TimeRowFormatter {
    public:
        TimeRowFormatter();
        std::string formattedTime(fnd::Date date) const;

    private:
        fnd::TimeZone zone_;
        fnd::Locale locale_;
        fnd::Date midnight_;
        bool twelveHour_ = false;
    };

    // Same year, month and day in the current calendar.
    static bool isEqualToDateIgnoringTime(fnd::Date date, fnd::Date other);
    static bool isToday(fnd::Date date);
    static bool isTomorrow(fnd::Date date);
    // Same day as now minus 86400 seconds.
    static bool isYesterday(fnd::Date date);

    static fnd::Date dateTomorrow();                              // dateWithDaysFromNow(1)
    static fnd::Date dateWithDaysFromNow(std::int64_t days);
    // `days` fixed days of 86400 seconds, no calendar.
    static fnd::Date dateByAddingDays(fnd::Date date, std::int64_t days);

    // Seconds from `other` to `date` divided by 3600, truncated toward zero.
    static std::int64_t hoursAfterDate(fnd::Date date, fnd::Date other);
    // Whole Gregorian days from `date` to `other` (1 June 10:00 to 4 June 09:00 is 2);
    // negative when `other` is earlier.
    static std::int64_t distanceInDaysToDate(fnd::Date date, fnd::Date other);
};

}  // namespace kvn
