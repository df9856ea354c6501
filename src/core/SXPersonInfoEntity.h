#pragma once
// A sub-number contact. The preferences store keeps only the address-book record
// identifiers of sub-number contacts and hands them out as entities with nothing but
// the identifier set.

#include <optional>
#include <string>

namespace kvn {

struct SXPersonInfoEntity {
    std::optional<std::string> recordID;  // the address-book record identifier
};

}  // namespace kvn
