/*
 * Formatters come either new on each call or from a per-thread map keyed by format, zone
 * identifier and locale identifier. Because each thread has its own map, no lock is taken around
 * it.
 */
#include "core/NSDateFormatterCategory.h"

#include <map>
#include <tuple>

namespace kvn {

fnd::DateFormatter NSDateFormatterCategory::dateFormatterWithFormat(const std::string& format) {
    return fnd::DateFormatter(format, fnd::TimeZone::defaultZone(), fnd::Locale::current());
}

fnd::DateFormatter NSDateFormatterCategory::defaultDateFormatter() {
    return dateFormatterWithFormat("yyyy-MM-dd HH:mm:ss");
}

const fnd::DateFormatter& NSDateFormatterCategory::sharedFormatter(const std::string& format,
                                                                   const fnd::TimeZone& zone,
                                                                   const fnd::Locale& locale) {
    using Key = std::tuple<std::string, std::string, std::string>;
    // A handful of formats, zones and locales in practice; bounded all the same.
    constexpr std::size_t kLimit = 64;
    thread_local std::map<Key, fnd::DateFormatter> formatters;
    Key key{format, zone.identifier(), locale.identifier()};
    if (auto it = formatters.find(key); it != formatters.end()) return it->second;
    // A full map is emptied at once rather than trimmed. References returned earlier on this
    // thread last only until this clear, so callers use the formatter before the next call.
    if (formatters.size() >= kLimit) formatters.clear();
    return formatters.emplace(std::move(key), fnd::DateFormatter(format, zone, locale)).first->second;
}

}  // namespace kvn
