#pragma once
// Date formatter factories.
//
// Class-level operations only. Every formatter is new and takes the current locale
// and the default time zone as they are when it is made.

#include "platform/foundation/DateFormatter.h"

#include <string>

namespace kvn {

class NSDateFormatterCategory {
public:
    // A new formatter with `format` ("HH:mm", "yyyy-MM-dd"...).
    static fnd::DateFormatter dateFormatterWithFormat(const std::string& format);
    // dateFormatterWithFormat("yyyy-MM-dd HH:mm:ss"): the form dates are stored,
    // compared and parsed back in.
    static fnd::DateFormatter defaultDateFormatter();
    // The calling thread's formatter for `format` in `zone` and `locale`, made on first use
    // and kept: making a formatter costs many times what formatting one date does.
    static const fnd::DateFormatter& sharedFormatter(const std::string& format, const fnd::TimeZone& zone,
                                                     const fnd::Locale& locale);
};

}  // namespace kvn
