#pragma once
// The sub-number contacts: per login number, the address-book identifiers of the
// contacts the user marked, newest first, in the preferences store. Main thread.

#include "core/SXPersonInfoEntity.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

class XHContactManager {
public:
    static XHContactManager& shareInstance();

    // The marked contacts read fresh from the address book, in stored order; a contact
    // that is gone reads as an empty record ("未知", no phones). Empty when logged out.
    std::vector<std::shared_ptr<SXPersonInfoEntity>> loadAllXHContacts();
    // False when logged out. A new identifier goes first; a listed one keeps its place.
    bool addXHContact(const std::optional<std::string>& recordID);
    // False when logged out; removes the first equal entry and writes the list back.
    bool deleteXHContact(const std::optional<std::string>& recordID);
    bool isXHContact(const std::optional<std::string>& recordID);

private:
    XHContactManager() = default;
};

}  // namespace kvn
