#include "platform/device/AddressBook.h"

#include "platform/device/Authorization.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/DatabaseFiles.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>

namespace device {

namespace {

constexpr const char* kAccessKind = "Contacts";
// How long a save or read waits for another connection's transaction.
constexpr int kBusyTimeoutMs = 250;
// A read passes each page of the book once: SQLite's usual cache of 2 MB would only fill
// with the pages of long names on their way through.
constexpr const char* kReadCachePragma = "PRAGMA cache_size = -256";  // KiB

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AddressBook>& installed() {
    static std::shared_ptr<AddressBook> book;
    return book;
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL,"
    " given TEXT NOT NULL DEFAULT '', family TEXT NOT NULL DEFAULT '', nick TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS phones (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " contact INTEGER NOT NULL REFERENCES contacts(id), label TEXT NOT NULL DEFAULT '', number TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS addresses (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " contact INTEGER NOT NULL REFERENCES contacts(id), label TEXT NOT NULL DEFAULT '',"
    " street TEXT NOT NULL DEFAULT '', city TEXT NOT NULL DEFAULT '', state TEXT NOT NULL DEFAULT '',"
    " postal TEXT NOT NULL DEFAULT '');";

std::string newUuid() {
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(mutex);
    const auto a = random(), b = random();
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return text;
}

std::set<std::string> columnsOf(SQLite::Database& db, const char* table) {
    std::set<std::string> columns;
    SQLite::Statement info(db, std::string("PRAGMA table_info(") + table + ")");
    while (info.executeStep()) columns.insert(info.getColumn(1).getString());
    return columns;
}

// Stores written before contacts had separate names keep the one name as the given name.
void migrate(SQLite::Database& db) {
    const auto columns = columnsOf(db, "contacts");
    if (columns.empty() || columns.count("given")) return;
    db.exec(
        "CREATE TABLE contacts_new (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL,"
        " given TEXT NOT NULL DEFAULT '', family TEXT NOT NULL DEFAULT '', nick TEXT NOT NULL DEFAULT '');"
        "INSERT INTO contacts_new (id, uuid, given) SELECT id, uuid, name FROM contacts;"
        // Ids stay unused after the rebuild as well.
        "UPDATE sqlite_sequence SET seq = max(seq, (SELECT seq FROM sqlite_sequence WHERE name = 'contacts'))"
        " WHERE name = 'contacts_new';"
        "DROP TABLE contacts;"
        "ALTER TABLE contacts_new RENAME TO contacts;");
}

void insertDetails(SQLite::Database& db, std::int64_t owner, AddressBookContact& contact,
                   const std::set<std::int64_t>& keptPhoneIds) {
    SQLite::Statement phone(db, "INSERT INTO phones (id, contact, label, number) VALUES (?, ?, ?, ?)");
    for (auto& entry : contact.phones) {
        if (keptPhoneIds.count(entry.identifier))
            phone.bind(1, static_cast<std::int64_t>(entry.identifier));
        else
            phone.bind(1);  // NULL: a new id
        phone.bind(2, owner);
        phone.bind(3, entry.label);
        phone.bind(4, entry.number);
        phone.exec();
        phone.reset();
        entry.identifier = static_cast<std::int32_t>(db.getLastInsertRowid());
    }
    SQLite::Statement address(
        db, "INSERT INTO addresses (contact, label, street, city, state, postal) VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& entry : contact.addresses) {
        address.bind(1, owner);
        address.bind(2, entry.label);
        address.bind(3, entry.street);
        address.bind(4, entry.city);
        address.bind(5, entry.state);
        address.bind(6, entry.postalCode);
        address.exec();
        address.reset();
    }
}

bool insertContact(SQLite::Database& db, AddressBookContact& contact, bool keepIdentifier = false) {
    SQLite::Statement person(db, "INSERT INTO contacts (uuid, given, family, nick) VALUES (?, ?, ?, ?)");
    const std::string uuid = keepIdentifier && !contact.uuid.empty() ? contact.uuid : newUuid();
    person.bind(1, uuid);
    person.bind(2, contact.givenName);
    person.bind(3, contact.familyName);
    person.bind(4, contact.nickname);
    person.exec();
    const std::int64_t id = db.getLastInsertRowid();
    if (id <= 0 || id > INT32_MAX) return false;  // the record ids are 32-bit
    insertDetails(db, id, contact, {});
    contact.recordId = static_cast<std::int32_t>(id);
    contact.uuid = uuid;
    return true;
}

std::optional<std::int64_t> rowOf(SQLite::Database& db, const std::string& uuid) {
    SQLite::Statement find(db, "SELECT id FROM contacts WHERE uuid = ?");
    find.bind(1, uuid);
    if (!find.executeStep()) return std::nullopt;
    return find.getColumn(0).getInt64();
}

void removeRow(SQLite::Database& db, std::int64_t id) {
    for (const char* sql : {"DELETE FROM phones WHERE contact = ?", "DELETE FROM addresses WHERE contact = ?",
                            "DELETE FROM contacts WHERE id = ?"}) {
        SQLite::Statement remove(db, sql);
        remove.bind(1, id);
        remove.exec();
    }
}

bool updateContact(SQLite::Database& db, AddressBookContact& contact) {
    const auto id = rowOf(db, contact.uuid);
    if (!id) return false;
    SQLite::Statement person(db, "UPDATE contacts SET given = ?, family = ?, nick = ? WHERE id = ?");
    person.bind(1, contact.givenName);
    person.bind(2, contact.familyName);
    person.bind(3, contact.nickname);
    person.bind(4, *id);
    person.exec();
    std::set<std::int64_t> oldPhones;
    SQLite::Statement phones(db, "SELECT id FROM phones WHERE contact = ?");
    phones.bind(1, *id);
    while (phones.executeStep()) oldPhones.insert(phones.getColumn(0).getInt64());
    for (const char* sql : {"DELETE FROM phones WHERE contact = ?", "DELETE FROM addresses WHERE contact = ?"}) {
        SQLite::Statement remove(db, sql);
        remove.bind(1, *id);
        remove.exec();
    }
    insertDetails(db, *id, contact, oldPhones);
    contact.recordId = static_cast<std::int32_t>(*id);
    return true;
}

// Where the first `count` characters of UTF-8 `text` end. A character is a code point, or,
// where the bytes are not well-formed, each maximal part of an ill-formed sequence that
// ICU reads past: never more than four bytes, and never across a byte that could start one.
std::size_t charactersEnd(std::string_view text, std::size_t count) {
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t i = 0;
    for (std::size_t seen = 0; seen < count && i < length; ++seen) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
    }
    return static_cast<std::size_t>(i);
}

void cutNames(AddressBookContact& contact, std::size_t characters) {
    for (std::string* name : {&contact.givenName, &contact.familyName, &contact.nickname})
        name->resize(charactersEnd(*name, characters));
}

// With `nameCharacters`, each name is cut to that many characters. SQLite's substr first
// takes four times as many of its own characters of a text (it counts a lead byte with
// every continuation byte after it as one, a stray continuation byte as one), or as many
// bytes of a name stored as a BLOB: either way at least the characters wanted, counted as
// above, and no more than a list needs; the cut itself is charactersEnd's.
std::vector<AddressBookContact> readAll(SQLite::Database& db, std::optional<std::size_t> nameCharacters = {}) {
    std::vector<AddressBookContact> out;
    const auto columns = columnsOf(db, "contacts");
    const bool separateNames = columns.count("given") > 0;
    // The contacts in the order of their ids, so a phone or address finds its owner by a
    // binary search over them.
    std::vector<std::int64_t> ids;
    SQLite::Statement people(
        db, nameCharacters
                ? (separateNames ? "SELECT id, uuid, substr(given, 1, ?1), substr(family, 1, ?1), substr(nick, 1, ?1)"
                                   " FROM contacts ORDER BY id"
                                 : "SELECT id, uuid, substr(name, 1, ?1), '', '' FROM contacts ORDER BY id")
                : (separateNames ? "SELECT id, uuid, given, family, nick FROM contacts ORDER BY id"
                                 : "SELECT id, uuid, name, '', '' FROM contacts ORDER BY id"));
    if (nameCharacters)
        people.bind(1, static_cast<std::int64_t>(std::min<std::size_t>(*nameCharacters, INT32_MAX / 4)) * 4);
    while (people.executeStep()) {
        const std::int64_t id = people.getColumn(0).getInt64();
        if (id <= 0 || id > INT32_MAX) continue;
        AddressBookContact& contact = out.emplace_back();
        contact.recordId = static_cast<std::int32_t>(id);
        contact.uuid = people.getColumn(1).getString();
        contact.givenName = people.getColumn(2).getString();
        contact.familyName = people.getColumn(3).getString();
        contact.nickname = people.getColumn(4).getString();
        if (nameCharacters) cutNames(contact, *nameCharacters);
        ids.push_back(id);
    }
    const auto ownerOf = [&](std::int64_t id) -> AddressBookContact* {
        const auto at = std::lower_bound(ids.begin(), ids.end(), id);
        return at != ids.end() && *at == id ? &out[static_cast<std::size_t>(at - ids.begin())] : nullptr;
    };
    SQLite::Statement phones(db, "SELECT contact, id, label, number FROM phones ORDER BY contact, id");
    while (phones.executeStep()) {
        AddressBookContact* owner = ownerOf(phones.getColumn(0).getInt64());
        if (!owner) continue;
        PhoneEntry& entry = owner->phones.emplace_back();
        entry.identifier = static_cast<std::int32_t>(phones.getColumn(1).getInt64());
        entry.label = phones.getColumn(2).getString();
        entry.number = phones.getColumn(3).getString();
    }
    if (!columnsOf(db, "addresses").empty()) {
        SQLite::Statement addresses(
            db, "SELECT contact, label, street, city, state, postal FROM addresses ORDER BY contact, id");
        while (addresses.executeStep()) {
            AddressBookContact* owner = ownerOf(addresses.getColumn(0).getInt64());
            if (!owner) continue;
            owner->addresses.push_back({addresses.getColumn(1).getString(), addresses.getColumn(2).getString(),
                                        addresses.getColumn(3).getString(), addresses.getColumn(4).getString(),
                                        addresses.getColumn(5).getString()});
        }
    }
    return out;
}

// A store that is not a database is kept aside (with its journal) and a fresh one started
// in its place, as the app's other stores do; one that is locked or cannot be opened
// stays as it is. True when it was moved. Looked at again under a lock first, so that a
// store another thread has just made afresh is never moved.
bool moveAsideIfDamaged(const std::filesystem::path& path, const std::exception& failure) {
    const auto damaged = [](const std::exception& error) {
        const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
        const int code = sqlite ? sqlite->getErrorCode() & 0xFF : 0;
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    };
    if (!damaged(failure)) return false;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    try {
        SQLite::Database db(path.string(), SQLite::OPEN_READONLY, kBusyTimeoutMs);
        db.execAndGet("SELECT COUNT(*) FROM sqlite_master");
        return false;
    } catch (const std::exception& error) {
        if (!damaged(error)) return false;
    }
    return fnd::moveAsideDatabase(path, "AddressBook");
}

// Creates the file 0600 when missing; an existing file keeps its mode.
std::unique_ptr<SQLite::Database> openForWriting(const std::filesystem::path& path) {
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    if (!existed && path.has_parent_path() && !fnd::AppPaths::createDirectories(path.parent_path())) return nullptr;
    auto db = std::make_unique<SQLite::Database>(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                 kBusyTimeoutMs);
    if (!existed)
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     error);
    return db;
}

}  // namespace

std::string AddressBookContact::name() const {
    std::string full = familyName + givenName;
    return full.empty() ? nickname : full;
}

int AddressBook::authorizationStatus() {
    // A phone that was never asked about the contacts lets the app read them here.
    if (!fnd::Settings::shared().value(std::string(kAccessKind) + "Access")) return 3;
    return Authorization::status(kAccessKind);
}

void AddressBook::requestAccess(std::function<void(bool granted)> completion) {
    if (!fnd::Settings::shared().value(std::string(kAccessKind) + "Access")) {
        if (completion) fnd::dispatch::main([completion = std::move(completion)] { completion(true); });
        return;
    }
    Authorization::requestAccess(kAccessKind, std::move(completion));
}

bool AddressBook::accessGranted() { return authorizationStatus() == 3; }

std::vector<AddressBookContact> AddressBook::contacts() const {
    if (!accessGranted()) return {};
    return readContacts();
}

std::vector<AddressBookContact> AddressBook::contacts(std::size_t nameCharacters) const {
    if (!accessGranted()) return {};
    return readContacts(nameCharacters);
}

std::vector<AddressBookContact> AddressBook::readContacts(std::size_t nameCharacters) const {
    auto all = readContacts();
    for (auto& contact : all) cutNames(contact, nameCharacters);
    return all;
}

std::optional<AddressBookContact> AddressBook::contact(std::int32_t recordId) const {
    for (auto& entry : contacts())
        if (entry.recordId == recordId) return entry;
    return std::nullopt;
}

std::optional<AddressBookContact> AddressBook::contact(const std::string& identifier) const {
    if (identifier.empty()) return std::nullopt;
    for (auto& entry : contacts())
        if (entry.uuid == identifier) return entry;
    return std::nullopt;
}

bool AddressBook::execute(ContactSaveRequest& request) {
    if (!accessGranted()) return false;
    return writeChanges(request, {});
}

bool AddressBook::removeRecords(const std::vector<std::int32_t>& recordIds) {
    if (!accessGranted()) return false;
    ContactSaveRequest none;
    return writeChanges(none, recordIds);
}

bool AddressBook::writeChanges(ContactSaveRequest&, const std::vector<std::int32_t>&) { return false; }

std::shared_ptr<AddressBook> AddressBook::shared() {
    std::lock_guard lock(sharedMutex());
    if (installed()) return installed();
    return std::make_shared<SqliteAddressBook>();
}

void AddressBook::setShared(std::shared_ptr<AddressBook> book) {
    std::lock_guard lock(sharedMutex());
    installed() = std::move(book);
}

RecordSession::RecordSession(std::shared_ptr<AddressBook> book) : book_(std::move(book)) {}

void RecordSession::addRecord(AddressBookContact contact) { adds_.push_back(std::move(contact)); }

void RecordSession::removeRecord(std::int32_t recordId) { removals_.push_back(recordId); }

std::optional<std::vector<std::int32_t>> RecordSession::save() {
    std::vector<std::int32_t> ids;
    if (!hasUnsavedChanges()) return ids;
    if (!AddressBook::accessGranted()) return std::nullopt;
    if (!removals_.empty() && !book_->removeRecords(removals_)) return std::nullopt;
    removals_.clear();
    if (!adds_.empty()) {
        ContactSaveRequest request;
        request.adds = std::move(adds_);
        adds_.clear();
        if (!book_->execute(request)) return std::nullopt;
        for (const auto& added : request.adds) ids.push_back(added.recordId);
    }
    return ids;
}

std::filesystem::path SqliteAddressBook::defaultPath() { return fnd::AppPaths::library() / "AddressBook.sqlite"; }

SqliteAddressBook::SqliteAddressBook(std::filesystem::path path) : path_(std::move(path)) {}

std::vector<AddressBookContact> SqliteAddressBook::readContacts() const { return readStore({}); }

std::vector<AddressBookContact> SqliteAddressBook::readContacts(std::size_t nameCharacters) const {
    return readStore(nameCharacters);
}

std::vector<AddressBookContact> SqliteAddressBook::readStore(std::optional<std::size_t> nameCharacters) const {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) return {};
    try {
        SQLite::Database db(path_.string(), SQLite::OPEN_READONLY, kBusyTimeoutMs);
        db.exec(kReadCachePragma);
        SQLite::Transaction snapshot(db);  // one consistent view of the three tables
        return readAll(db, nameCharacters);
    } catch (const std::exception& error) {
        if (!moveAsideIfDamaged(path_, error)) fnd::AppLog::log("AddressBook: the store cannot be read");
        return {};
    }
}

namespace {

// One try at a save; throws when the store cannot be written.
bool writeChangesOnce(const std::filesystem::path& path, ContactSaveRequest& request,
                      const std::vector<std::int32_t>& removedRecords) {
    // Work on copies so that a failed save leaves the caller's request as it was.
    auto adds = request.adds;
    auto updates = request.updates;
    {
        auto db = openForWriting(path);
        if (!db) return false;
        SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
        db->exec(kSchema);
        migrate(*db);
        for (auto& contact : adds)
            if (!insertContact(*db, contact)) return false;
        for (auto& contact : updates)
            if (!updateContact(*db, contact)) return false;
        for (const auto& identifier : request.deletes) {
            const auto id = rowOf(*db, identifier);
            if (!id) return false;
            removeRow(*db, *id);
        }
        for (const auto recordId : removedRecords)
            if (recordId > 0) removeRow(*db, recordId);
        transaction.commit();
    }
    request.adds = std::move(adds);
    request.updates = std::move(updates);
    return true;
}

}  // namespace

bool SqliteAddressBook::writeChanges(ContactSaveRequest& request, const std::vector<std::int32_t>& removedRecords) {
    // A folder, FIFO or device in the store's place is kept aside; a FIFO would block the open.
    std::error_code error;
    const auto kind = std::filesystem::symlink_status(path_, error).type();
    if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular &&
        !fnd::moveAsideDatabase(path_, "AddressBook"))
        return false;
    // A store that is not a database is kept aside and the save made in a fresh one.
    for (int attempt = 0;; ++attempt) {
        try {
            return writeChangesOnce(path_, request, removedRecords);
        } catch (const std::exception& failure) {
            if (attempt > 0 || !moveAsideIfDamaged(path_, failure)) {
                fnd::AppLog::log("AddressBook: the store cannot be written");
                return false;
            }
        }
    }
}

bool SqliteAddressBook::writeFixture(const std::filesystem::path& path,
                                     const std::vector<AddressBookContact>& contacts) {
    std::error_code error;
    if (path.has_parent_path() && !fnd::AppPaths::createDirectories(path.parent_path())) return false;
    std::filesystem::path temporary = path;
    temporary += ".new";
    std::filesystem::remove(temporary, error);
    try {
        {
            auto db = openForWriting(temporary);
            if (!db) return false;
            db->exec(kSchema);
            SQLite::Transaction transaction(*db);
            for (auto contact : contacts)
                if (!insertContact(*db, contact, true)) throw std::runtime_error("record id out of range");
            transaction.commit();
        }
        std::filesystem::rename(temporary, path);
    } catch (const std::exception&) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace device
