#pragma once
// What a server answered: any status (a 404 is a response, not an error), the
// headers of the final response in the order received, and the body as bytes
// (already decoded if the server compressed it).

#include "platform/foundation/Bytes.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    fnd::Bytes body;

    // Case-insensitive lookup; a header sent more than once gives its values
    // joined with ", ". None when the header is absent.
    std::optional<std::string> header(std::string_view name) const;
    // The body as text (bytes copied as they are).
    std::string text() const { return std::string(body.begin(), body.end()); }
};

}  // namespace net
