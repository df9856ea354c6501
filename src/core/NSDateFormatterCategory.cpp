#include "core/NSDateFormatterCategory.h"

namespace kvn {

fnd::DateFormatter NSDateFormatterCategory::dateFormatterWithFormat(const std::string& format) {
    return fnd::DateFormatter(format, fnd::TimeZone::defaultZone(), fnd::Locale::current());
}

fnd::DateFormatter NSDateFormatterCategory::defaultDateFormatter() {
    return dateFormatterWithFormat("yyyy-MM-dd HH:mm:ss");
}

}  // namespace kvn
