#pragma once
// Points in time, time zones and locales.
//
// Date is a plain value (seconds since 1970). TimeZone and Locale are small
// shareable values; the ICU objects behind them stay in the sources. The
// process-wide defaults (TimeZone::defaultZone, Locale::current) come from the
// environment and can be replaced, which is how tests pin them.

#include <compare>
#include <memory>
#include <optional>
#include <string>

namespace fnd {

class Date {
public:
    constexpr Date() = default;  // 1970-01-01 00:00:00 UTC
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    // The current time of fnd::Clock (virtual in tests).
    static Date now();

    constexpr double timeIntervalSince1970() const { return seconds_; }
    constexpr Date addingSeconds(double seconds) const { return Date(seconds_ + seconds); }
    // Seconds from `other` to this date; negative when this date is earlier.
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0;
};

class TimeZone {
public:
    // A zone by identifier: a region name ("Asia/Shanghai"), "UTC"/"GMT", or a
    // fixed offset ("GMT+8", "GMT-03:30"). None for a name the zone database
    // does not know.
    static std::optional<TimeZone> named(const std::string& identifier);
    static TimeZone utc();

    // The machine's zone: TZ when set (":Area/City", "Area/City" or a POSIX rule
    // such as "CST-8"), else /etc/localtime; UTC when neither says anything usable.
    static TimeZone local();

    // The zone dates are shown in unless a caller names one: the one set with
    // setDefault, else local(). Thread-safe.
    static TimeZone defaultZone();
    // Replaces the default; none goes back to local().
    static void setDefault(std::optional<TimeZone> zone);

    // The zone database's name, e.g. "Asia/Shanghai", "UTC", "GMT+08:00".
    const std::string& identifier() const;
    // Offset from GMT at `date`, daylight saving included.
    int secondsFromGMT(Date date) const;

    bool operator==(const TimeZone& other) const { return identifier() == other.identifier(); }

    struct Impl;
    // For the date sources: the ICU zone behind this value.
    const Impl& impl() const { return *impl_; }

private:
    explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

class Locale {
public:
    // "zh_CN", "en_US_POSIX", "zh-Hans_CN"... An identifier ICU does not know
    // behaves as its language's root data.
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

    // The POSIX locale, for fixed machine formats.
    static Locale posix() { return Locale("en_US_POSIX"); }

    // The locale set with setCurrent, else the environment's (LC_ALL, LC_TIME,
    // LANG; "C"/"POSIX" or unset mean en_US_POSIX). Thread-safe.
    static Locale current();
    // Replaces the current locale; none goes back to the environment's.
    static void setCurrent(std::optional<Locale> locale);

    const std::string& identifier() const { return identifier_; }
    bool operator==(const Locale& other) const { return identifier_ == other.identifier_; }

private:
    std::string identifier_;
};

}  // namespace fnd
