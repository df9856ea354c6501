#pragma once
// Dates to and from text by a fixed pattern ("yyyy-MM-dd HH:mm:ss", "MM-dd",
// "YYYYMMdd"...), in a time zone and a locale. The pattern letters are ICU's:
// note "YYYY" is the week-based year, which differs from "yyyy" in the last
// days of December and the first of January.

#include "platform/foundation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class DateFormatter {
public:
    // Zone and locale default to TimeZone::defaultZone() and Locale::current()
    // as they are when the formatter is made.
    explicit DateFormatter(std::string pattern, std::optional<TimeZone> timeZone = std::nullopt,
                           std::optional<Locale> locale = std::nullopt);

    const std::string& pattern() const;
    const TimeZone& timeZone() const;
    const Locale& locale() const;

    // The date as text; empty when the pattern cannot be used or the date is out of range.
    std::string string(Date date) const;
    // The date the text names. The whole text must match the pattern and name a
    // real date (no 30 February, no month 13); none otherwise. Fields the
    // pattern leaves out take their 1970-01-01 00:00:00 values.
    std::optional<Date> date(std::string_view text) const;

    struct Impl;

private:
    // Copies share the ICU formatter; it is only used through ICU's const calls.
    std::shared_ptr<const Impl> impl_;
};

}  // namespace fnd
