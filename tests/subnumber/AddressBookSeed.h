#pragma once
// Contacts stored for a test through the address book, with the facade's cache read again.

#include "core/SXAddressBookManager.h"
#include "platform/device/AddressBook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvntest {

// Stores a contact with its numbers under the mobile label; returns its identifier.
inline std::string seedContact(const std::string& family, const std::string& given,
                               const std::vector<std::string>& numbers) {
    device::AddressBookContact contact;
    contact.familyName = family;
    contact.givenName = given;
    std::int32_t id = 0;
    for (const auto& number : numbers) contact.phones.push_back({++id, device::ContactLabel::kMobile, number});
    device::ContactSaveRequest request;
    request.adds.push_back(contact);
    EXPECT_TRUE(device::AddressBook::shared()->execute(request));
    kvn::SXAddressBookManager::manager().getPersonInfoArray();
    return request.adds.front().uuid;
}

}  // namespace kvntest
