// Date tests, day arithmetic and the chat's time-row text on a pinned clock, zone and locale.

#include "core/NSDateCategory.h"
#include "core/NSDateFormatterCategory.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using kvn::NSDateCategory;
using kvn::NSDateFormatterCategory;

namespace {

// Pins the zone (Asia/Shanghai unless a test picks another), the locale and the
// current calendar, and puts the defaults back afterwards.
class DateHelpersTest : public ::testing::Test {
protected:
    // Every test starts in a fixed zone and the zh_CN locale with no current calendar, so the
    // expected texts do not depend on the machine that runs them.
    void SetUp() override {
        useZone("Asia/Shanghai");
        fnd::Locale::setCurrent(fnd::Locale("zh_CN"));
        fnd::Calendar::setCurrent(std::nullopt);
    }
    // Resets zone, locale and calendar to their defaults, so a later test in any file is not left
    // in a zone that a test switched to.
    void TearDown() override {
        fnd::TimeZone::setDefault(std::nullopt);
        fnd::Locale::setCurrent(std::nullopt);
        fnd::Calendar::setCurrent(std::nullopt);
    }

    static void useZone(const std::string& name) {
        auto zone = fnd::TimeZone::named(name);
        // A fatal assertion in a void helper returns only from this helper, not from the test;
        // after a failed lookup the previous default zone stays in place.
        ASSERT_TRUE(zone) << name;
        fnd::TimeZone::setDefault(*zone);
    }

    // A local wall-clock time in the default zone.
    static fnd::Date at(const std::string& text) {
        // Parses with the POSIX locale, so the pattern reads the same whatever locale the test
        // set. The zone is read on each call, so the same text gives a different instant after
        // useZone.
        auto date = fnd::DateFormatter("yyyy-MM-dd HH:mm:ss", fnd::TimeZone::defaultZone(), fnd::Locale::posix())
                        .date(text);
        EXPECT_TRUE(date) << text;
        // If parsing fails, the EXPECT above records it and a default-constructed Date is
        // returned, so the test can carry on.
        return date.value_or(fnd::Date());
    }

    static void setNow(const std::string& text) {
        // Puts the virtual clock at that local time, so isToday, formattedTime and dateTomorrow
        // measure against it rather than the real time.
        fnd::Clock::useVirtual(at(text).timeIntervalSince1970());
    }

    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it spans
    // the whole test.
    kvntest::VirtualClock clock_;
};

TEST_F(DateHelpersTest, TimestampsAboveTheBoundAreMilliseconds) {
    // Values above 140000000000 are divided by 1000, so 1767225600123 becomes 1767225600.123 and
    // 140000000001 becomes 140000000.001. The bound itself, zero and negative values pass through
    // unchanged.
    const struct { double in; double seconds; } cases[] = {
        {1767225600123.0, 1767225600.123},   // today in milliseconds
        {1767225600.123, 1767225600.123},    // the same instant in seconds
        {140000000000.0, 140000000000.0},    // the bound itself is seconds (year 6406)
        {140000000001.0, 140000000.001},
        {0, 0},
        {-5, -5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(c.in).timeIntervalSince1970(),
                         c.seconds)
            << c.in;
    // Reading the bound back through a year-only pattern confirms it was not divided by 1000.
    EXPECT_EQ(NSDateFormatterCategory::dateFormatterWithFormat("yyyy")
                  .string(NSDateCategory::dateWithTimeIntervalInMilliSecondSince1970(140000000000.0)),
              "6406");
}

TEST_F(DateHelpersTest, FormattedTimeOnA24HourClock) {
    setNow("2026-03-15 10:00:00");
    // Hours are counted from today's midnight and truncated toward zero. 22:30 on the 14th is
    // -1.5, so -1 and yesterday. 23:30 on the 13th is -24.5, so -24 and still yesterday. 22:30 on
    // the 13th gives -25 and shows the date. 00:30 on the 16th gives +24 and shows only the time.
    const struct { const char* message; const char* shown; } cases[] = {
        {"2026-03-15 09:05:00", "09:05"},
        {"2026-03-15 00:00:00", "00:00"},
        {"2026-03-14 23:30:00", "23:30"},         // less than an hour before midnight counts as today
        {"2026-03-14 22:30:00", "昨天 22:30"},
        {"2026-03-13 23:30:00", "昨天 23:30"},    // -24.5 hours truncates to -24
        {"2026-03-13 22:30:00", "2026-03-13"},
        {"2026-03-16 00:30:00", "00:30"},         // hour 24 still uses the today pattern
        {"2026-03-16 01:30:00", "2026-03-16"},
    };
    // One formatter for a run of rows gives the texts of one call per row.
    const NSDateCategory::TimeRowFormatter rows;
    for (const auto& c : cases) {
        EXPECT_EQ(NSDateCategory::formattedTime(at(c.message)), c.shown) << c.message;
        EXPECT_EQ(rows.formattedTime(at(c.message)), c.shown) << c.message;
    }
}

// Formatters are kept per thread, format, zone and locale: a row formatter keeps the zone
// it was made in, the next one takes the zone of its time.
TEST_F(DateHelpersTest, KeptFormattersFollowTheZoneAndLocale) {
    setNow("2026-03-15 10:00:00");
    const fnd::Date date = at("2026-03-15 09:05:00");
    const auto& shanghai = NSDateFormatterCategory::sharedFormatter("HH:mm", fnd::TimeZone::defaultZone(),
                                                                    fnd::Locale::current());
    // Asking again with the same format, zone and locale must return the very same object, which
    // the test checks by address.
    EXPECT_EQ(&shanghai, &NSDateFormatterCategory::sharedFormatter("HH:mm", fnd::TimeZone::defaultZone(),
                                                                   fnd::Locale::current()));
    // The same instant in UTC is eight hours earlier on the clock, so 09:05 in Shanghai becomes
    // 01:05.
    EXPECT_EQ(NSDateFormatterCategory::sharedFormatter("HH:mm", fnd::TimeZone::utc(), fnd::Locale::current())
                  .string(date),
              "01:05");
    const NSDateCategory::TimeRowFormatter before;
    useZone("Asia/Tokyo");
    // Tokyo is one hour ahead of Shanghai. The formatter made before the switch still gives 09:05,
    // while a fresh one gives 10:05.
    EXPECT_EQ(before.formattedTime(date), "09:05");
    EXPECT_EQ(NSDateCategory::TimeRowFormatter().formattedTime(date), "10:05");
    // A reference to a kept formatter stays bound to the zone it was created for after the default
    // changes.
    EXPECT_EQ(shanghai.string(date), "09:05");
}

TEST_F(DateHelpersTest, FormattedTimeOnA12HourClockUsesTheLocalizedPatterns) {
    fnd::Locale::setCurrent(fnd::Locale("zh_TW"));   // its hour pattern carries AM/PM
    setNow("2026-03-15 10:00:00");
    // Hours are counted as in the 24-hour test; only the patterns differ, taking their 12-hour
    // form and period word from the zh_TW resources.
    const struct { const char* message; const char* shown; } cases[] = {
        {"2026-03-15 03:00:00", "凌晨 3:00"},
        {"2026-03-15 06:59:00", "凌晨 6:59"},
        {"2026-03-15 07:00:00", "上午 7:00"},
        {"2026-03-15 13:05:00", "下午 1:05"},
        {"2026-03-15 20:45:00", "晚上 8:45"},
        {"2026-03-14 23:30:00", "凌晨 11:30"},    // the hour rule, not the clock, picks the pattern
        {"2026-03-14 22:30:00", "昨天 下午 10:30"},
        {"2026-03-13 22:30:00", "2026-03-13"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSDateCategory::formattedTime(at(c.message)), c.shown) << c.message;
}

TEST_F(DateHelpersTest, LocalizedPatternsComeFromTheCurrentResources) {
    setNow("2026-03-15 10:00:00");
    ASSERT_EQ(NSDateCategory::formattedTime(at("2026-03-14 22:30:00")), "昨天 22:30");

    // Another resource root brings its own table.
    kvntest::TempHome scratch;
    // Writes a strings table whose only entry is the yesterday pattern. The lookup follows
    // KORVENA_RESOURCES from one call to the next, so the new table takes effect without any
    // reset.
    const auto other = scratch.path() / "resources-other";
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(other / "strings" / "Localizable.json",
                                                   R"({"NSDateCategory.text8":"'前日' HH:mm"})"));
    // Keeps the previous value, or its absence, so it can be put back exactly: unsetenv when there
    // was none, rather than setting it to an empty text.
    const char* previous = std::getenv("KORVENA_RESOURCES");
    const std::string saved = previous ? previous : "";

    ::setenv("KORVENA_RESOURCES", other.c_str(), 1);
    // Only non-fatal checks run between setenv and the restore, so the variable is put back even
    // when this check fails.
    EXPECT_EQ(NSDateCategory::formattedTime(at("2026-03-14 22:30:00")), "前日 22:30");

    if (previous)
        ::setenv("KORVENA_RESOURCES", saved.c_str(), 1);
    else
        ::unsetenv("KORVENA_RESOURCES");
    // After the restore the earlier table answers again, which shows no text was kept from the
    // other root.
    EXPECT_EQ(NSDateCategory::formattedTime(at("2026-03-14 22:30:00")), "昨天 22:30");
}

TEST_F(DateHelpersTest, FormattedTimeOnNewYearsEveTakesTheCalendarYear) {
    // 31 December 2026 lies in week 1 of 2027; today's midnight must still be 2026's.
    setNow("2026-12-31 20:00:00");
    // 08:00 is 8 hours after today's midnight, so it shows the time. 22:00 on the 30th is -2
    // hours, so it shows as yesterday.
    EXPECT_EQ(NSDateCategory::formattedTime(at("2026-12-31 08:00:00")), "08:00");
    EXPECT_EQ(NSDateCategory::formattedTime(at("2026-12-30 22:00:00")), "昨天 22:00");
}

TEST_F(DateHelpersTest, TodayTomorrowAndYesterdayFollowTheCalendarDay) {
    setNow("2026-03-15 23:59:00");
    // One minute before midnight, a time one minute later is already tomorrow and not today: the
    // calendar date decides, not a 24-hour window.
    EXPECT_TRUE(NSDateCategory::isTomorrow(at("2026-03-16 00:01:00")));
    EXPECT_FALSE(NSDateCategory::isToday(at("2026-03-16 00:01:00")));
    EXPECT_TRUE(NSDateCategory::isToday(at("2026-03-15 00:00:00")));
    EXPECT_TRUE(NSDateCategory::isYesterday(at("2026-03-14 00:00:00")));
    EXPECT_FALSE(NSDateCategory::isYesterday(at("2026-03-15 00:00:00")));
    EXPECT_FALSE(NSDateCategory::isTomorrow(at("2026-03-17 00:00:00")));

    // The zone decides the day: 23:59 in Shanghai is 15:59 UTC.
    useZone("UTC");
    // at() now parses in UTC. 23:00 on the 14th in UTC is 07:00 on the 15th in Shanghai, which
    // would be today there, but it is the day before today in UTC.
    EXPECT_FALSE(NSDateCategory::isToday(at("2026-03-14 23:00:00")));
    EXPECT_TRUE(NSDateCategory::isToday(at("2026-03-15 00:30:00")));
}

TEST_F(DateHelpersTest, DayArithmeticUsesFixedDays) {
    setNow("2026-03-15 10:00:00");
    EXPECT_EQ(NSDateCategory::dateTomorrow(), fnd::Date::now().addingSeconds(86400));
    // Days are whole 86400-second steps from now, so dateWithDaysFromNow(-3) is now minus 259200
    // seconds.
    EXPECT_EQ(NSDateCategory::dateWithDaysFromNow(-3), fnd::Date::now().addingSeconds(-3 * 86400));
    EXPECT_EQ(NSDateCategory::dateByAddingDays(fnd::Date(100), 2), fnd::Date(100 + 2 * 86400));
}

TEST_F(DateHelpersTest, HoursAfterDateTruncatesTowardZero) {
    // Differences are truncated toward zero, so -1800 seconds gives 0 and -5400 gives -1, not -2.
    const struct { double seconds; std::int64_t hours; } cases[] = {
        {0, 0}, {3599, 0}, {3600, 1}, {2.9 * 3600, 2}, {-1800, 0}, {-3600, -1}, {-1.5 * 3600, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSDateCategory::hoursAfterDate(fnd::Date(1e9 + c.seconds), fnd::Date(1e9)), c.hours) << c.seconds;
}

TEST_F(DateHelpersTest, DistanceInDaysCountsWholeDays) {
    // Only whole days count. From 10:00 on the 1st to 09:00 on the 4th is 71 hours, so 2. A minute
    // on either side of midnight gives 0. 28 February to 1 March is one day, since 2026 is not a
    // leap year.
    const struct { const char* from; const char* to; std::int64_t days; } cases[] = {
        {"2026-06-01 10:00:00", "2026-06-04 09:00:00", 2},
        {"2026-06-01 10:00:00", "2026-06-04 10:00:00", 3},
        {"2026-06-04 09:00:00", "2026-06-01 10:00:00", -2},
        {"2026-06-04 10:00:00", "2026-06-01 10:00:00", -3},
        {"2026-06-01 10:00:00", "2026-06-02 09:59:59", 0},
        {"2026-06-01 23:59:00", "2026-06-02 00:01:00", 0},
        {"2026-02-28 12:00:00", "2026-03-01 12:00:00", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSDateCategory::distanceInDaysToDate(at(c.from), at(c.to)), c.days) << c.from << " -> " << c.to;
}

TEST_F(DateHelpersTest, DistanceInDaysFollowsTheWallClockAcrossAClockChange) {
    useZone("America/New_York");   // clocks go forward on 8 March 2026
    // That night lasts 23 hours, yet noon to noon counts as 1 and noon to 11:59 as 0, so the count
    // follows the local clock rather than elapsed seconds.
    EXPECT_EQ(NSDateCategory::distanceInDaysToDate(at("2026-03-07 12:00:00"), at("2026-03-08 12:00:00")), 1);
    EXPECT_EQ(NSDateCategory::distanceInDaysToDate(at("2026-03-07 12:00:00"), at("2026-03-08 11:59:00")), 0);
}

TEST_F(DateHelpersTest, FormatterFactoriesTakeTheCurrentZone) {
    const fnd::Date date = at("2026-03-15 08:09:10");
    // defaultDateFormatter uses the yyyy-MM-dd HH:mm:ss layout and the zone that is current when
    // it is called.
    EXPECT_EQ(NSDateFormatterCategory::defaultDateFormatter().string(date), "2026-03-15 08:09:10");
    EXPECT_EQ(NSDateFormatterCategory::dateFormatterWithFormat("HH:mm").string(date), "08:09");
    useZone("UTC");
    // 08:09:10 in Shanghai is 00:09:10 UTC, and parsing that text back with the UTC formatter
    // gives the same instant.
    EXPECT_EQ(NSDateFormatterCategory::defaultDateFormatter().string(date), "2026-03-15 00:09:10");
    EXPECT_EQ(NSDateFormatterCategory::defaultDateFormatter().date("2026-03-15 00:09:10"), date);
}

}  // namespace
