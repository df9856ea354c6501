#pragma once
// The phone's address book: contacts with given, family and nick names, labelled
// phone numbers and postal addresses, kept in creation order.
//
// Two ways in, over the same rows, as the phone has them:
//   - by record: an int32 record id per contact (the row id, never reused); a
//     RecordSession adds and removes records and saves them together;
//   - by identifier: a UUID text per contact; contacts in store order, one contact
//     by identifier, and a ContactSaveRequest of adds, updates and deletes that is
//     executed in one transaction.
//
// Access follows the contacts' authorisation (device::Authorization, kind
// "Contacts"; granted while the setting is missing): without it reads give nothing
// and saves fail.
//
// shared() is the SQLite store of the app home (Library/AddressBook.sqlite, 0600)
// unless a test installs another implementation. A missing, damaged or locked
// store reads as an empty book and refuses saves; it is never deleted. Reads and
// saves may run on any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The labels the app gives phone numbers and addresses.
namespace ContactLabel {
inline constexpr const char* kMain = "主要";
inline constexpr const char* kMobile = "手机";
inline constexpr const char* kWork = "工作";
}  // namespace ContactLabel

struct PhoneEntry {
    std::int32_t identifier = 0;  // unique within the contact
    std::string label;            // ContactLabel::kMobile, ...
    std::string number;           // as the user typed it
};

struct PostalAddress {
    std::string label;
    std::string street;
    std::string city;
    std::string state;
    std::string postalCode;
};

struct AddressBookContact {
    std::int32_t recordId = 0;  // 0 until stored
    std::string uuid;           // "" until stored
    std::string givenName;
    std::string familyName;
    std::string nickname;
    std::vector<PhoneEntry> phones;
    std::vector<PostalAddress> addresses;

    // The name a list shows: family name then given name, else the nickname.
    std::string name() const;
};

// Changes saved together. Adds get their record id and identifier when the request
// succeeds; updates replace the whole contact with the same identifier.
struct ContactSaveRequest {
    std::vector<AddressBookContact> adds;
    std::vector<AddressBookContact> updates;
    std::vector<std::string> deletes;  // identifiers
};

class AddressBook {
public:
    virtual ~AddressBook() = default;

    // Authorisation of the contacts: 0 not determined, 1 restricted, 2 denied,
    // 3 granted (the raw status; the setting may also hold 4).
    static int authorizationStatus();
    // Asks while not determined; the answer arrives on the main run loop.
    static void requestAccess(std::function<void(bool granted)> completion);
    static bool accessGranted();

    // Every contact in creation order; empty without access.
    std::vector<AddressBookContact> contacts() const;
    // The same with each of a contact's names (given, family, nickname) cut to its first
    // `nameCharacters` characters (code points): for lists, which show a name's start and
    // never write it back. A name of a megabyte is then never held whole.
    std::vector<AddressBookContact> contacts(std::size_t nameCharacters) const;
    std::optional<AddressBookContact> contact(std::int32_t recordId) const;
    std::optional<AddressBookContact> contact(const std::string& identifier) const;
    // Executes all changes or none: false without access, when the store cannot be
    // written, or when an update or delete names no contact.
    bool execute(ContactSaveRequest& request);
    // Removes records by id in one transaction; ids naming no record are skipped.
    bool removeRecords(const std::vector<std::int32_t>& recordIds);

    static std::shared_ptr<AddressBook> shared();
    // Installs `book` as shared(); an empty pointer goes back to the home's store.
    static void setShared(std::shared_ptr<AddressBook> book);

protected:
    virtual std::vector<AddressBookContact> readContacts() const = 0;
    // By default every contact read whole, its names cut afterwards.
    virtual std::vector<AddressBookContact> readContacts(std::size_t nameCharacters) const;
    // Applies the adds (filling their ids), updates and deletes (by identifier) and the
    // record removals in one transaction. The default refuses (a read-only book).
    virtual bool writeChanges(ContactSaveRequest& request, const std::vector<std::int32_t>& removedRecords);
};

// The record flavour's handle: changes wait until save().
class RecordSession {
public:
    explicit RecordSession(std::shared_ptr<AddressBook> book = AddressBook::shared());

    std::vector<AddressBookContact> allPeople() const { return book_->contacts(); }
    std::vector<AddressBookContact> allPeople(std::size_t nameCharacters) const { return book_->contacts(nameCharacters); }
    std::optional<AddressBookContact> person(std::int32_t recordId) const { return book_->contact(recordId); }
    void addRecord(AddressBookContact contact);
    void removeRecord(std::int32_t recordId);
    bool hasUnsavedChanges() const { return !adds_.empty() || !removals_.empty(); }
    // Saves the waiting changes in one transaction; the added records' ids come
    // back in the order they were added. None when the save failed (nothing
    // was changed then).
    std::optional<std::vector<std::int32_t>> save();

private:
    std::shared_ptr<AddressBook> book_;
    std::vector<AddressBookContact> adds_;
    std::vector<std::int32_t> removals_;
};

class SqliteAddressBook : public AddressBook {
public:
    static std::filesystem::path defaultPath();  // Library/AddressBook.sqlite of the app home

    explicit SqliteAddressBook(std::filesystem::path path = defaultPath());

    // Writes a new store at `path` holding `contacts` (their record and entry ids
    // are given anew, in order), replacing any file there; for the run command's and
    // tests' fixtures. False when it cannot be written.
    static bool writeFixture(const std::filesystem::path& path, const std::vector<AddressBookContact>& contacts);

protected:
    std::vector<AddressBookContact> readContacts() const override;
    // The names are cut by the store: their whole text never reaches the reader.
    std::vector<AddressBookContact> readContacts(std::size_t nameCharacters) const override;
    bool writeChanges(ContactSaveRequest& request, const std::vector<std::int32_t>& removedRecords) override;

private:
    std::vector<AddressBookContact> readStore(std::optional<std::size_t> nameCharacters) const;

    std::filesystem::path path_;
};

}  // namespace device
