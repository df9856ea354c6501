#pragma once
// One HTTP request as the app builds it: method, address, headers in the order
// they are sent, an optional body and a time-out.

#include "platform/foundation/Bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

using fnd::Bytes;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order. A header whose name or value holds a line break is
    // left out; an empty value is sent as an empty header.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<Bytes> body;
    // Whole-transfer limit in seconds; zero, negative or not a number means 60.
    double timeoutSeconds = 60;
    // Most reply body bytes taken, counted after decompression; a longer reply
    // fails with DataLengthExceedsMaximum. Zero means the "MaxReplyBytes"
    // setting (4 MiB when it is not set).
    std::size_t maxResponseBytes = 0;
};

}  // namespace net
