#pragma once
// The phone's address book, read only: contacts with a record id (32-bit, never
// reused), a UUID, a display name and phone entries (identifier, label, number).
//
// shared() is the SQLite store of the app home (Library/AddressBook.sqlite, 0600)
// unless a test installs another implementation. A missing or unreadable store
// reads as an empty book. Reads may run on any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

struct PhoneEntry {
    std::int32_t identifier = 0;  // unique within the contact
    std::string label;            // "手机", "住宅", ...
    std::string number;           // as the user typed it
};

struct AddressBookContact {
    std::int32_t recordId = 0;
    std::string uuid;
    std::string name;
    std::vector<PhoneEntry> phones;
};

class AddressBook {
public:
    virtual ~AddressBook() = default;
    // Every contact, by name then record id.
    virtual std::vector<AddressBookContact> contacts() const = 0;
    virtual std::optional<AddressBookContact> contact(std::int32_t recordId) const;

    static std::shared_ptr<AddressBook> shared();
    // Installs `book` as shared(); an empty pointer goes back to the home's store.
    static void setShared(std::shared_ptr<AddressBook> book);
};

class SqliteAddressBook : public AddressBook {
public:
    static std::filesystem::path defaultPath();  // Library/AddressBook.sqlite of the app home

    explicit SqliteAddressBook(std::filesystem::path path = defaultPath());
    std::vector<AddressBookContact> contacts() const override;

    // Writes a new store at `path` holding `contacts` (their record and entry ids
    // are given anew, in order), replacing any file there; for the run command's and
    // tests' fixtures. False when it cannot be written.
    static bool writeFixture(const std::filesystem::path& path, const std::vector<AddressBookContact>& contacts);

private:
    std::filesystem::path path_;
};

}  // namespace device
