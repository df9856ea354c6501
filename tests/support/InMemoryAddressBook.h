#pragma once
// The address book of a test: contacts held in memory, installed as
// device::AddressBook::shared() for the object's life. It refuses saves.

#include "platform/device/AddressBook.h"

#include <mutex>
#include <vector>

namespace kvntest {

class InMemoryAddressBook : public device::AddressBook {
public:
    // Adds a contact with the given numbers (entry ids 1, 2, ...; labels "手机").
    device::AddressBookContact& add(const std::string& name, const std::vector<std::string>& numbers) {
        std::lock_guard lock(mutex_);
        device::AddressBookContact contact;
        contact.recordId = static_cast<std::int32_t>(contacts_.size() + 1);
        contact.uuid = "00000000-0000-4000-8000-" + std::to_string(100000000000 + contact.recordId);
        contact.givenName = name;
        std::int32_t id = 0;
        for (const auto& number : numbers) contact.phones.push_back({++id, "手机", number});
        contacts_.push_back(std::move(contact));
        return contacts_.back();
    }

protected:
    std::vector<device::AddressBookContact> readContacts() const override {
        std::lock_guard lock(mutex_);
        return contacts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<device::AddressBookContact> contacts_;
};

// Installs a book as the shared one until the end of the scope.
class ScopedAddressBook {
public:
    explicit ScopedAddressBook(std::shared_ptr<device::AddressBook> book) { device::AddressBook::setShared(std::move(book)); }
    ~ScopedAddressBook() { device::AddressBook::setShared(nullptr); }
    ScopedAddressBook(const ScopedAddressBook&) = delete;
    ScopedAddressBook& operator=(const ScopedAddressBook&) = delete;
};

}  // namespace kvntest
