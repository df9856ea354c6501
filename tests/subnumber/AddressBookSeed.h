#pragma once
// Contacts stored in the test's address book for the sub-number screens.

#include "core/SXAddressBookManager.h"
#include "platform/device/AddressBook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvntest {

// Stores a contact with mobile numbers and returns its identifier; `refresh` re-reads
// the facade's cache as the sub-number mode does when it starts.
inline std::string storeAddressBookContact(const std::string& family, const std::string& given,
                                           const std::vector<std::string>& numbers, bool refresh = true) {
    device::AddressBookContact contact;
    contact.familyName = family;
    contact.givenName = given;
    std::int32_t id = 0;
    for (const auto& number : numbers) contact.phones.push_back({++id, device::ContactLabel::kMobile, number});
    device::ContactSaveRequest request;
    request.adds.push_back(contact);
    EXPECT_TRUE(device::AddressBook::shared()->execute(request));
    if (refresh) kvn::SXAddressBookManager::manager().getPersonInfoArray();
    return request.adds.front().uuid;
}

}  // namespace kvntest
