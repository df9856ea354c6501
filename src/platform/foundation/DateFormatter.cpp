/*
 * Converts between Date and text with an ICU SimpleDateFormat that the constructor builds once
 * from the pattern, the locale and a copy of the zone. Copies of a formatter reuse it through the
 * shared impl_. Formatting turns the date into ICU milliseconds and asks ICU for the text. Parsing
 * reads from position 0 and accepts the result only when ICU consumes the whole text without an
 * error. When ICU refuses the pattern, format stays null and both directions give empty results.
 */
#include "platform/foundation/DateFormatter.h"

#include "platform/foundation/DateIcu.h"

#include <unicode/fpositer.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>

#include <cstdint>

namespace fnd {

struct DateFormatter::Impl {
    std::string pattern;
    TimeZone zone;
    Locale locale;
    // Made once; none when ICU rejects the pattern.
    std::unique_ptr<const icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string pattern, std::optional<TimeZone> timeZone, std::optional<Locale> locale) {
    auto impl = std::make_shared<Impl>(Impl{std::move(pattern), timeZone ? std::move(*timeZone) : TimeZone::defaultZone(),
                                            locale ? std::move(*locale) : Locale::current(), nullptr});
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(impl->pattern),
                                                          dateicu::toIcu(impl->locale), status);
    // The formatter is stored only when ICU accepts the pattern; otherwise impl->format stays
    // null, and string() and date() check that first.
    if (U_SUCCESS(status)) {
        // adoptTimeZone takes ownership, so it gets a clone, while impl->zone stays the value that
        // timeZone() returns.
        format->adoptTimeZone(dateicu::cloneZone(impl->zone));
        // Strict reading: no out-of-range fields, no skipped separators or spaces.
        format->setLenient(false);
        impl->format = std::move(format);
    }
    impl_ = std::move(impl);
}

const std::string& DateFormatter::pattern() const { return impl_->pattern; }
const TimeZone& DateFormatter::timeZone() const { return impl_->zone; }
const Locale& DateFormatter::locale() const { return impl_->locale; }

std::string DateFormatter::string(Date date) const {
    const auto ms = dateicu::toUDate(date);
    // A date that toUDate refuses (not finite, or beyond 1.8e14 seconds either side) gives empty
    // text, as an unusable pattern does.
    if (!impl_->format || !ms) return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    impl_->format->format(*ms, text, static_cast<icu::FieldPositionIterator*>(nullptr), status);
    return U_SUCCESS(status) ? dateicu::toUtf8(text) : std::string();
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    // The size limit is needed because StringPiece takes an int32_t length.
    if (!impl_->format || text.empty() || text.size() > INT32_MAX) return std::nullopt;
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate ms = impl_->format->parse(unicode, position);
    // Example: with "yyyy-MM-dd", the text "2024-01-05x" parses up to index 10 but its length is
    // 11, so it is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length()) return std::nullopt;
    const Date result = dateicu::fromUDate(ms);
    // The parsed milliseconds are checked against the same range that formatting accepts.
    if (!dateicu::toUDate(result)) return std::nullopt;
    return result;
}

}  // namespace fnd
