#pragma once
// The XML of WeChat Pay's unified order: the request body and the reply's fields.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Json.h"

namespace kvn {

class WeChatUnifiedOrder {
public:
    static constexpr const char* kPath = "/pay/unifiedorder";

    // "<xml>", then one child element a line named after each field of `fields` (an
    // object of texts) with the value escaped, then "</xml>"; no declaration.
    static std::string xmlBody(const fnd::Json& fields);
    // &, <, >, " and ' as the entities amp, lt, gt, quot and apos.
    static std::string escape(std::string_view text);
    // The texts of the root element's children (character data and CDATA joined,
    // surrounding white space trimmed); none when the reply is not XML.
    static std::optional<std::map<std::string, std::string>> parseReply(const fnd::Bytes& reply);
};

}  // namespace kvn
