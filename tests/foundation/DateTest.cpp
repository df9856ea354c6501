/*
 * Checks the date layer against expected values worked out separately: Date arithmetic and the
 * virtual clock, zone lookup by name and from TZ, the locale from the environment, pattern
 * formatting and strict parsing, and Calendar fields, day starts, day counts and today/yesterday.
 * Expected instants come from utc(), which computes epoch seconds with plain arithmetic, so no
 * expectation depends on the code under test. DateFixture pins the clock, default zone, locale and
 * calendar before each test. After each test it clears the injected defaults so later tests see
 * ones derived from the environment again. Tests outside the fixture set the environment through
 * ScopedEnv and clear any default they inject themselves.
 */
#include "platform/foundation/Calendar.h"
#include "support/TestUtil.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

using fnd::Calendar;
using fnd::Date;
using fnd::DateComponents;
using fnd::DateFormatter;
using fnd::Locale;
using fnd::TimeZone;

namespace {

using kvntest::ScopedEnv;

// Seconds since 1970 of a UTC wall time, worked out without the code under test.
constexpr long long daysFromCivil(int y, int m, int d) {
    // Counts years from March so the leap day falls at the end of a year; January and February
    // belong to the year before, so 1970-01 becomes month index 10 of 1969, with March as 0.
    y -= m <= 2;
    // Splits time into 400-year eras of 146097 days; subtracting 399 first makes the division
    // round down for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    // Year within the era, always 0 to 399.
    const long long yoe = y - era * 400;
    // Day within the March-based year: (153 * month + 2) / 5 gives the days before that month, 0
    // for March and 31 for April.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Day within the era, adding a leap day every fourth year except in century years not
    // divisible by 400.
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifts the count so that 1970-01-01 is day 0: for it y becomes 1969, era 4, yoe 369, doy 306
    // and doe 135080, and 4 * 146097 + 135080 is exactly 719468.
    return era * 146097 + doe - 719468;
}
// Hours may be negative or past 23 and simply shift the instant; utc(1970, 1, 1, -8) is -28800,
// which is midnight in a zone eight hours ahead.
constexpr Date utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Date(static_cast<double>(daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s));
}

// Returns the named zone, or UTC with a recorded failure when the name is unknown, so a bad name
// fails the test without dereferencing an empty optional.
TimeZone zone(const char* id) {
    auto z = TimeZone::named(id);
    EXPECT_TRUE(z) << id;
    return z ? *z : TimeZone::utc();
}


// Pins the defaults (zone, locale, calendar) and runs on the virtual clock.
class DateFixture : public ::testing::Test {
protected:
    // Starts the virtual clock at 16:30 UTC so that Date::now and the today/yesterday checks are
    // reproducible; the zone is pinned to UTC, the locale to POSIX, and the calendar is left to be
    // derived from them.
    void SetUp() override {
        fnd::Clock::useVirtual(utc(2026, 3, 5, 16, 30).timeIntervalSince1970());
        TimeZone::setDefault(TimeZone::utc());
        Locale::setCurrent(Locale::posix());
        Calendar::setCurrent(std::nullopt);
    }
    // Clears each injected default so later tests see values derived from the environment, and
    // only then returns to the real clock.
    void TearDown() override {
        Calendar::setCurrent(std::nullopt);
        Locale::setCurrent(std::nullopt);
        TimeZone::setDefault(std::nullopt);
        fnd::RunLoop::main().reset();
        fnd::Clock::useReal();
    }
};

// Half a second is exact in binary floating point, so adding and subtracting it can be checked
// with plain equality.
TEST_F(DateFixture, DateArithmeticAndOrderAndNowFollowsClock) {
    const Date a(1000.5);
    const Date b = a.addingSeconds(-0.5);
    EXPECT_EQ(b.timeIntervalSince1970(), 1000.0);
    EXPECT_EQ(a.timeIntervalSince(b), 0.5);
    EXPECT_EQ(b.timeIntervalSince(a), -0.5);
    EXPECT_LT(b, a);
    EXPECT_EQ(b.addingSeconds(0.5), a);
    EXPECT_NE(a, b);

    EXPECT_EQ(Date::now(), utc(2026, 3, 5, 16, 30));
    // Advancing the main run loop moves the virtual clock: 16:30:00 plus 90 seconds is 16:31:30.
    fnd::RunLoop::main().advance(90);
    EXPECT_EQ(Date::now(), utc(2026, 3, 5, 16, 31, 30));
}

// Each name is checked for whether it is found, for its normalised identifier and for its offset
// in mid-January and mid-July, so only New York shows two offsets; GMT+8 comes back written as
// hours and minutes, and an offset of 99 hours is refused.
TEST(TimeZoneNamed, KnownNamesOffsetsAndUnknownNames) {
    const struct {
        const char* name;
        std::optional<std::string> identifier;  // none: not a zone
        int winterOffset, summerOffset;
    } cases[] = {
        {"UTC", "UTC", 0, 0},
        {"Asia/Shanghai", "Asia/Shanghai", 8 * 3600, 8 * 3600},
        {"GMT+8", "GMT+08:00", 8 * 3600, 8 * 3600},
        {"GMT-03:30", "GMT-03:30", -12600, -12600},
        {"America/New_York", "America/New_York", -5 * 3600, -4 * 3600},
        {"Mars/Olympus_Mons", std::nullopt, 0, 0},
        {"", std::nullopt, 0, 0},
        {"GMT+99", std::nullopt, 0, 0},
        {"Etc/Unknown", std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        const auto z = TimeZone::named(c.name);
        // A mismatch ends the test; names that are expected not to be zones are skipped after this
        // check, so the dereferences below only see found zones.
        ASSERT_EQ(z.has_value(), c.identifier.has_value()) << c.name;
        if (!z) continue;
        EXPECT_EQ(z->identifier(), *c.identifier) << c.name;
        EXPECT_EQ(z->secondsFromGMT(utc(2026, 1, 15)), c.winterOffset) << c.name;
        EXPECT_EQ(z->secondsFromGMT(utc(2026, 7, 15)), c.summerOffset) << c.name;
    }
}

// TimeZone::local reflects TZ at each call, since every set below changes the next result.
TEST(TimeZoneLocal, ComesFromTzAndDefaultIsInjectable) {
    ScopedEnv tz("TZ", "Asia/Tokyo");
    EXPECT_EQ(TimeZone::local().identifier(), "Asia/Tokyo");
    // A leading colon is accepted and is not part of the identifier.
    tz.set(":America/New_York");
    EXPECT_EQ(TimeZone::local().identifier(), "America/New_York");
    tz.set("CST-8");  // a POSIX rule with no zone name behind it
    // In POSIX rules the sign is inverted, so CST-8 is eight hours ahead of UTC.
    EXPECT_EQ(TimeZone::local().secondsFromGMT(utc(2026, 1, 1)), 8 * 3600);
    // An empty TZ gives UTC, with offset 0 even in July.
    tz.set("");
    EXPECT_EQ(TimeZone::local().secondsFromGMT(utc(2026, 7, 1)), 0);

    tz.set("Asia/Tokyo");
    // With no injected default, the default zone follows the local one.
    EXPECT_EQ(TimeZone::defaultZone().identifier(), "Asia/Tokyo");
    TimeZone::setDefault(zone("Asia/Shanghai"));
    EXPECT_EQ(TimeZone::defaultZone().identifier(), "Asia/Shanghai");
    // A formatter made without a zone takes the default: midnight UTC is 08:00 in Shanghai.
    EXPECT_EQ(DateFormatter("HH:mm").string(utc(2026, 1, 1)), "08:00");
    TimeZone::setDefault(std::nullopt);
    EXPECT_EQ(TimeZone::defaultZone().identifier(), "Asia/Tokyo");
}

// All three variables are unset first so the test environment does not leak in; LC_TIME stays
// unset throughout, so only LC_ALL and LANG decide.
TEST(LocaleCurrent, ComesFromEnvironmentAndIsInjectable) {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv time("LC_TIME", nullptr);
    ScopedEnv lang("LANG", nullptr);
    // C and POSIX map to en_US_POSIX, the encoding after the dot and the modifier after @ are
    // dropped, LC_ALL wins over LANG, and an empty LC_ALL counts as unset.
    const struct { const char* lcAll; const char* lang; const char* expected; } cases[] = {
        {nullptr, nullptr, "en_US_POSIX"},
        {nullptr, "C", "en_US_POSIX"},
        {nullptr, "POSIX", "en_US_POSIX"},
        {nullptr, "zh_CN.UTF-8", "zh_CN"},
        {"de_DE@euro", "zh_CN.UTF-8", "de_DE"},
        {"", "en_GB", "en_GB"},
    };
    for (const auto& c : cases) {
        all.set(c.lcAll);
        lang.set(c.lang);
        EXPECT_EQ(Locale::current().identifier(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " / " << (c.lang ? c.lang : "-");
    }
    // An injected locale overrides the environment until it is cleared; after clearing, the last
    // case's LANG of en_GB applies again.
    Locale::setCurrent(Locale("zh_CN"));
    EXPECT_EQ(Locale::current().identifier(), "zh_CN");
    Locale::setCurrent(std::nullopt);
    EXPECT_EQ(Locale::current().identifier(), "en_GB");
}

// Every case gives its own zone and locale, so the fixture's defaults play no part; dates near
// midnight and the end of the year show the zone moving the day, month and year.
TEST_F(DateFixture, FormatterWritesPatternsInZoneAndLocale) {
    // In the week-year cases 27 December 2026 is a Sunday. The en_US_POSIX week from the 27th
    // holds 1 January, so both the 27th and 28th fall in 2027. The zh_CN week holding 1 January
    // starts Monday the 28th, which leaves the 27th in 2026 unless Shanghai's clock has already
    // reached the 28th.
    const struct {
        const char* pattern;
        Date date;
        const char* zoneName;
        const char* locale;
        const char* expected;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", utc(2026, 3, 5, 7, 8, 9), "UTC", "zh_CN", "2026-03-05 07:08:09"},
        {"yyyy-MM-dd HH:mm:ss", utc(2026, 3, 5, 7, 8, 9), "Asia/Shanghai", "zh_CN", "2026-03-05 15:08:09"},
        {"yyyy-MM-dd", utc(2026, 12, 31, 20, 30), "UTC", "zh_CN", "2026-12-31"},
        {"yyyy-MM-dd", utc(2026, 12, 31, 20, 30), "Asia/Shanghai", "zh_CN", "2027-01-01"},
        {"d", utc(2026, 3, 5, 7, 8, 9), "UTC", "en_US_POSIX", "5"},
        {"d", utc(2026, 3, 5, 20), "Asia/Shanghai", "en_US_POSIX", "6"},
        {"HH:mm", utc(2026, 3, 5, 20, 5), "UTC", "zh_CN", "20:05"},
        {"HH:mm", utc(2026, 3, 5, 20, 5), "Asia/Shanghai", "zh_CN", "04:05"},
        {"MM-dd", utc(2026, 12, 31, 20, 30), "UTC", "zh_CN", "12-31"},
        {"MM-dd", utc(2026, 12, 31, 20, 30), "Asia/Shanghai", "zh_CN", "01-01"},
        {"HH:mm", utc(2026, 7, 1, 12), "America/New_York", "en_US_POSIX", "08:00"},
        // "YYYY" is the week-based year. Both locales count week 1 as the week
        // holding 1 January; en_US_POSIX weeks start on Sunday, zh_CN on Monday.
        {"YYYYMMdd", utc(2026, 12, 28, 12), "UTC", "en_US_POSIX", "20271228"},
        {"YYYYMMdd", utc(2026, 12, 28, 12), "Asia/Shanghai", "zh_CN", "20271228"},
        {"yyyyMMdd", utc(2026, 12, 28, 12), "UTC", "en_US_POSIX", "20261228"},
        {"YYYYMMdd", utc(2026, 12, 27, 12), "UTC", "en_US_POSIX", "20271227"},
        {"YYYYMMdd", utc(2026, 12, 27, 12), "UTC", "zh_CN", "20261227"},
        {"YYYYMMdd", utc(2026, 12, 27, 20), "Asia/Shanghai", "zh_CN", "20271228"},
        {"YYYYMMdd", utc(2026, 12, 26, 12), "UTC", "en_US_POSIX", "20261226"},
        // Where week 1 needs four days, 1 January 2027 (a Friday) is in 2026's last week.
        {"YYYYMMdd", utc(2027, 1, 1, 12), "UTC", "de_DE", "20260101"},
    };
    for (const auto& c : cases) {
        const DateFormatter formatter(c.pattern, zone(c.zoneName), Locale(c.locale));
        EXPECT_EQ(formatter.string(c.date), c.expected) << c.pattern << " " << c.zoneName << " " << c.locale;
    }
}

// The default zone and locale are captured when the formatter is made, so changing the default
// afterwards leaves it alone; a copy must behave the same.
TEST_F(DateFixture, FormatterDefaultsAndReuse) {
    TimeZone::setDefault(zone("Asia/Shanghai"));
    Locale::setCurrent(Locale("zh_CN"));
    const DateFormatter formatter("yyyy-MM-dd HH:mm");
    TimeZone::setDefault(TimeZone::utc());  // taken when the formatter was made
    EXPECT_EQ(formatter.timeZone().identifier(), "Asia/Shanghai");
    EXPECT_EQ(formatter.locale().identifier(), "zh_CN");
    EXPECT_EQ(formatter.pattern(), "yyyy-MM-dd HH:mm");

    const DateFormatter copy = formatter;
    // Three days from 20:00 UTC on 31 December cross Shanghai's new year; the copy and the
    // original must agree, and parsing the output must give back the same instant.
    for (int day = 0; day < 3; ++day) {
        const Date d = utc(2026, 12, 31, 20).addingSeconds(day * 86400.0);
        EXPECT_EQ(formatter.string(d), copy.string(d));
        EXPECT_EQ(copy.date(formatter.string(d)), d);
    }
    // 20:00 UTC plus eight hours is 04:00 the next day, which is also the next year.
    EXPECT_EQ(formatter.string(utc(2026, 12, 31, 20)), "2027-01-01 04:00");
}

// Each text must parse to the expected instant and then format back to the same text; the New York
// text is 00:30 on the fall-back day, still daylight time four hours behind UTC, so it means 04:30
// UTC.
TEST_F(DateFixture, FormatterReadsBackWhatItWrites) {
    const struct {
        const char* pattern;
        const char* zoneName;
        const char* text;
        Date expected;  // fields the pattern leaves out are 1970-01-01 00:00:00 in the zone
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "UTC", "2026-03-05 07:08:09", utc(2026, 3, 5, 7, 8, 9)},
        {"yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", "2026-03-05 15:08:09", utc(2026, 3, 5, 7, 8, 9)},
        {"yyyy-MM-dd HH:mm:ss", "America/New_York", "2026-11-01 00:30:00", utc(2026, 11, 1, 4, 30)},
        {"yyyy-MM-dd", "Asia/Shanghai", "2027-01-01", utc(2026, 12, 31, 16)},
        {"yyyy-MM-dd", "UTC", "2028-02-29", utc(2028, 2, 29)},
        {"yyyyMMdd", "UTC", "20261228", utc(2026, 12, 28)},
        {"HH:mm", "Asia/Shanghai", "15:08", utc(1970, 1, 1, 7, 8)},
        {"MM-dd", "UTC", "12-31", utc(1970, 12, 31)},
        {"d", "UTC", "5", utc(1970, 1, 5)},
    };
    for (const auto& c : cases) {
        const DateFormatter formatter(c.pattern, zone(c.zoneName), Locale("zh_CN"));
        const auto parsed = formatter.date(c.text);
        // Stops the test here because the lines below dereference the result.
        ASSERT_TRUE(parsed) << c.pattern << " " << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.pattern << " " << c.text;
        EXPECT_EQ(formatter.string(*parsed), c.text) << c.pattern;
    }
}

// Parsing is strict: out-of-range months, days and times, days past the end of a month (including
// 29 February in a non-leap year), wrong separators, trailing or missing fields, an embedded NUL
// and bytes that are not valid text all give no date.
TEST_F(DateFixture, FormatterRejectsMalformedText) {
    // The explicit length 11 keeps the trailing NUL inside the string; a plain literal would stop
    // before it.
    const struct { const char* pattern; std::string text; } cases[] = {
        {"yyyy-MM-dd", ""},
        {"yyyy-MM-dd", "abc"},
        {"yyyy-MM-dd", "2026-13-01"},
        {"yyyy-MM-dd", "2026-02-30"},
        {"yyyy-MM-dd", "2027-02-29"},
        {"yyyy-MM-dd", "2026-00-10"},
        {"yyyy-MM-dd", "2026/03/05"},
        {"yyyy-MM-dd", "2026-03-05x"},
        {"yyyy-MM-dd", "2026-03-05 10:00"},
        {"yyyy-MM-dd", "2026-03"},
        {"yyyy-MM-dd", std::string("2026-03-05\0", 11)},
        {"yyyy-MM-dd", "\xff\xfe-03-05"},
        {"yyyy-MM-dd HH:mm:ss", "2026-03-05 25:00:00"},
        {"yyyy-MM-dd HH:mm:ss", "2026-03-05"},
        {"HH:mm", "12:61"},
        {"MM-dd", "13-01"},
        {"d", "32"},
        {"d", "-1"},
    };
    for (const auto& c : cases) {
        const DateFormatter formatter(c.pattern, TimeZone::utc(), Locale::posix());
        EXPECT_FALSE(formatter.date(c.text)) << c.pattern << " '" << c.text << "'";
    }
    // A pattern with letters ICU does not use writes nothing and reads nothing.
    const DateFormatter broken("jjjj", TimeZone::utc(), Locale::posix());
    EXPECT_EQ(broken.string(utc(2026, 3, 5)), "");
    EXPECT_FALSE(broken.date("2026"));
}

// NaN, infinity and a value far beyond any calendar year must give empty or neutral results: an
// empty string, default components, a day count of 0, and neither today nor yesterday.
TEST_F(DateFixture, OutOfRangeDatesAreHarmless) {
    const DateFormatter formatter("yyyy-MM-dd", TimeZone::utc(), Locale::posix());
    const Calendar calendar(zone("Asia/Shanghai"), Locale::posix());
    for (double seconds : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300}) {
        const Date bad(seconds);
        EXPECT_EQ(formatter.string(bad), "") << seconds;
        EXPECT_EQ(calendar.components(bad), DateComponents{}) << seconds;
        EXPECT_EQ(calendar.daysBetween(bad, utc(2026, 1, 1)), 0) << seconds;
        EXPECT_FALSE(calendar.isDateInToday(bad)) << seconds;
        EXPECT_FALSE(calendar.isDateInYesterday(bad)) << seconds;
        // Shanghai's offset does not depend on the date, so even an invalid date gets +8 hours.
        EXPECT_EQ(zone("Asia/Shanghai").secondsFromGMT(bad), 8 * 3600) << seconds;
    }
    // A month so far out of range that rolling it over would leave the range of int is refused.
    EXPECT_FALSE(calendar.date(DateComponents{.year = 2026, .month = std::numeric_limits<int>::min()}));
}

// Weekday counts Sunday as 1, so Friday is 6 and Thursday 5; under the POSIX locale week 1 is the
// week holding 1 January, so 31 December 2026 is already week 1 of 2027 although its year is 2026.
TEST_F(DateFixture, CalendarComponentsInZone) {
    const Calendar shanghai(zone("Asia/Shanghai"), Locale::posix());
    const Date d = utc(2026, 12, 31, 20, 30, 15);  // Thursday in UTC, Friday 04:30 in Shanghai
    EXPECT_EQ(shanghai.components(d), (DateComponents{.year = 2027, .month = 1, .day = 1, .hour = 4, .minute = 30,
                                                      .second = 15, .weekday = 6, .weekOfYear = 1,
                                                      .yearForWeekOfYear = 2027}));
    // A zone passed to components overrides the calendar's own for that call only.
    EXPECT_EQ(shanghai.components(d, TimeZone::utc()),
              (DateComponents{.year = 2026, .month = 12, .day = 31, .hour = 20, .minute = 30, .second = 15,
                              .weekday = 5, .weekOfYear = 1, .yearForWeekOfYear = 2027}));

    // Week fields follow the locale's week rules.
    const Calendar germany(TimeZone::utc(), Locale("de_DE"));
    // firstWeekday 2 is Monday in the same numbering; because week 1 needs four days, the week
    // from Monday 28 December holds only three 2027 days and stays week 53 of 2026.
    EXPECT_EQ(germany.firstWeekday(), 2);
    EXPECT_EQ(germany.minimumDaysInFirstWeek(), 4);
    const auto c = germany.components(utc(2027, 1, 1, 12));
    EXPECT_EQ(c.weekOfYear, 53);
    EXPECT_EQ(c.yearForWeekOfYear, 2026);
    EXPECT_EQ(c.year, 2027);
}

// Fields are read as wall time in Shanghai and missing time fields are zero. Out-of-range values
// roll over: month 13 is January of the next year, day 0 is the last day of the month before (28
// February), and hour 24 is the next midnight. The week-based case is the Monday of the
// Sunday-start week holding 1 January 2027, which is 28 December.
TEST_F(DateFixture, CalendarDateFromComponents) {
    const Calendar shanghai(zone("Asia/Shanghai"), Locale::posix());
    const struct { DateComponents in; std::optional<Date> expected; const char* what; } cases[] = {
        {{.year = 2026, .month = 3, .day = 5, .hour = 15, .minute = 8, .second = 9}, utc(2026, 3, 5, 7, 8, 9), "full"},
        {{.year = 2026, .month = 3, .day = 5}, utc(2026, 3, 4, 16), "day only"},
        {{.year = 2026, .month = 13, .day = 1}, utc(2026, 12, 31, 16), "month 13"},
        {{.year = 2026, .month = 3, .day = 0}, utc(2026, 2, 27, 16), "day 0"},
        {{.year = 2026, .month = 3, .day = 5, .hour = 24}, utc(2026, 3, 5, 16), "hour 24"},
        {{.year = 2026, .month = 3, .day = 5, .weekday = 1}, utc(2026, 3, 4, 16), "weekday ignored"},
        {{.weekday = 2, .weekOfYear = 1, .yearForWeekOfYear = 2027}, utc(2026, 12, 27, 16), "week-based"},
        {{}, utc(1970, 1, 1, -8), "nothing"},
    };
    // Optionals are compared, so a refused set of components would show as nullopt against the
    // expected date.
    for (const auto& c : cases) EXPECT_EQ(shanghai.date(c.in), c.expected) << c.what;

    // Fields round-trip through a date.
    const Date d = utc(2026, 7, 14, 23, 59, 59);
    // The components carry every field, so turning them back into a date gives the same instant.
    EXPECT_EQ(shanghai.date(shanghai.components(d)), d);
}

// startOfDay is the first instant of the local day, and an instant already at midnight is its own
// start. Shanghai's 15:08 on 5 March starts at 16:00 UTC on 4 March. New York's midnight keeps the
// offset in force before that day's change: EST (05:00 UTC) in March, EDT (04:00 UTC) in November.
TEST_F(DateFixture, CalendarStartOfDay) {
    const struct { const char* zoneName; Date date; Date start; } cases[] = {
        {"UTC", utc(2026, 3, 5, 7, 8, 9), utc(2026, 3, 5)},
        {"Asia/Shanghai", utc(2026, 3, 5, 7, 8, 9), utc(2026, 3, 4, 16)},
        {"Asia/Shanghai", utc(2026, 3, 5, 16), utc(2026, 3, 5, 16)},
        {"America/New_York", utc(2026, 3, 8, 16), utc(2026, 3, 8, 5)},    // spring-forward day, midnight EST
        {"America/New_York", utc(2026, 11, 1, 16), utc(2026, 11, 1, 4)},  // fall-back day, midnight EDT
        // Clocks went from 00:00 to 01:00 on this day: it starts at 01:00 (-02:00).
        {"America/Sao_Paulo", utc(2018, 11, 4, 12), utc(2018, 11, 4, 3)},
    };
    for (const auto& c : cases) {
        const Calendar calendar(zone(c.zoneName), Locale::posix());
        EXPECT_EQ(calendar.startOfDay(c.date), c.start) << c.zoneName << " " << c.date.timeIntervalSince1970();
    }
}

// daysBetween counts local midnights crossed, negative going back, not whole 24-hour spans: two
// minutes across midnight count 1, and almost a full day within one date counts 0; over 2026 in
// New York the spring and autumn changes cancel out, leaving 364.
TEST_F(DateFixture, CalendarDaysBetweenCountsMidnights) {
    const struct { const char* zoneName; Date from, to; int days; } cases[] = {
        {"UTC", utc(2026, 3, 5, 23, 59), utc(2026, 3, 6, 0, 1), 1},
        {"UTC", utc(2026, 3, 5, 0, 1), utc(2026, 3, 5, 23, 59), 0},
        {"UTC", utc(2026, 3, 6, 0, 1), utc(2026, 3, 5, 23, 59), -1},
        {"UTC", utc(2026, 1, 1), utc(2027, 1, 1), 365},
        // 23:59 -> 00:01 in Shanghai is the same UTC day.
        {"Asia/Shanghai", utc(2026, 3, 5, 15, 59), utc(2026, 3, 5, 16, 1), 1},
        {"UTC", utc(2026, 3, 5, 15, 59), utc(2026, 3, 5, 16, 1), 0},
        // A 23-hour day: 23:30 EST to 23:30 EDT the next day.
        {"America/New_York", utc(2026, 3, 8, 4, 30), utc(2026, 3, 9, 3, 30), 1},
        // A 25-hour day: 00:30 EDT to 23:30 EST is the same day, 23 hours apart.
        {"America/New_York", utc(2026, 11, 1, 4, 30), utc(2026, 11, 2, 4, 30), 0},
        {"America/New_York", utc(2026, 11, 1, 3, 30), utc(2026, 11, 2, 4, 30), 1},
        {"America/New_York", utc(2026, 1, 1, 12), utc(2026, 12, 31, 12), 364},
    };
    for (const auto& c : cases) {
        const Calendar calendar(zone(c.zoneName), Locale::posix());
        EXPECT_EQ(calendar.daysBetween(c.from, c.to), c.days)
            << c.zoneName << " " << c.from.timeIntervalSince1970() << " -> " << c.to.timeIntervalSince1970();
    }
}

// Now is fixed by the fixture; after advancing one day, the start of 6 March in Shanghai moves
// from today to yesterday.
TEST_F(DateFixture, CalendarTodayAndYesterdayFollowTheClock) {
    // Now is 2026-03-05 16:30 UTC, 2026-03-06 00:30 in Shanghai.
    const Calendar shanghai(zone("Asia/Shanghai"), Locale::posix());
    const Calendar utcCalendar(TimeZone::utc(), Locale::posix());
    // Calendars are held by reference, and both outlive the array.
    const struct { const Calendar& calendar; Date date; bool today, yesterday; const char* what; } cases[] = {
        {shanghai, utc(2026, 3, 5, 16), true, false, "Shanghai midnight"},
        {shanghai, utc(2026, 3, 6, 15, 59), true, false, "Shanghai 23:59 later today"},
        {shanghai, utc(2026, 3, 5, 15, 59, 59), false, true, "Shanghai a second before midnight"},
        {shanghai, utc(2026, 3, 4, 16), false, true, "Shanghai start of yesterday"},
        {shanghai, utc(2026, 3, 4, 15, 59), false, false, "Shanghai two days ago"},
        {shanghai, utc(2026, 3, 6, 16), false, false, "Shanghai tomorrow"},
        {utcCalendar, utc(2026, 3, 5, 15, 59), true, false, "UTC earlier today"},
        {utcCalendar, utc(2026, 3, 4, 23, 59), false, true, "UTC last night"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.calendar.isDateInToday(c.date), c.today) << c.what;
        EXPECT_EQ(c.calendar.isDateInYesterday(c.date), c.yesterday) << c.what;
    }

    fnd::RunLoop::main().advance(24 * 3600);
    EXPECT_FALSE(shanghai.isDateInToday(utc(2026, 3, 5, 16)));
    EXPECT_TRUE(shanghai.isDateInYesterday(utc(2026, 3, 5, 16)));
}

// Until one is injected, the current calendar is made from the default zone and locale, so
// changing either shows at once; zh_CN weeks start on Monday (2). 01:00 UTC on 6 March is 09:00 in
// Shanghai, the same local day as the fixture's now.
TEST_F(DateFixture, CurrentCalendarFollowsDefaultsAndInjection) {
    EXPECT_EQ(Calendar::current().timeZone().identifier(), "UTC");
    TimeZone::setDefault(zone("America/New_York"));
    Locale::setCurrent(Locale("zh_CN"));
    EXPECT_EQ(Calendar::current().timeZone().identifier(), "America/New_York");
    EXPECT_EQ(Calendar::current().locale().identifier(), "zh_CN");
    EXPECT_EQ(Calendar::current().firstWeekday(), 2);

    Calendar::setCurrent(Calendar(zone("Asia/Shanghai"), Locale::posix()));
    EXPECT_EQ(Calendar::current().timeZone().identifier(), "Asia/Shanghai");
    EXPECT_TRUE(Calendar::current().isDateInToday(utc(2026, 3, 6, 1)));
    Calendar::setCurrent(std::nullopt);
    EXPECT_EQ(Calendar::current().timeZone().identifier(), "America/New_York");
}

}  // namespace
