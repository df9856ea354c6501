#include "platform/device/AddressBook.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>

namespace device {

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AddressBook>& installed() {
    static std::shared_ptr<AddressBook> book;
    return book;
}

constexpr const char* kSchema =
    "CREATE TABLE contacts (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, name TEXT NOT NULL);"
    "CREATE TABLE phones (id INTEGER PRIMARY KEY AUTOINCREMENT, contact INTEGER NOT NULL REFERENCES contacts(id),"
    " label TEXT NOT NULL DEFAULT '', number TEXT NOT NULL);";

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

}  // namespace

std::optional<AddressBookContact> AddressBook::contact(std::int32_t recordId) const {
    for (auto& entry : contacts())
        if (entry.recordId == recordId) return entry;
    return std::nullopt;
}

std::shared_ptr<AddressBook> AddressBook::shared() {
    std::lock_guard lock(sharedMutex());
    if (installed()) return installed();
    return std::make_shared<SqliteAddressBook>();
}

void AddressBook::setShared(std::shared_ptr<AddressBook> book) {
    std::lock_guard lock(sharedMutex());
    installed() = std::move(book);
}

std::filesystem::path SqliteAddressBook::defaultPath() { return fnd::AppPaths::library() / "AddressBook.sqlite"; }

SqliteAddressBook::SqliteAddressBook(std::filesystem::path path) : path_(std::move(path)) {}

std::vector<AddressBookContact> SqliteAddressBook::contacts() const {
    std::vector<AddressBookContact> out;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) return out;
    try {
        SQLite::Database db(path_.string(), SQLite::OPEN_READONLY);
        std::map<std::int64_t, std::size_t> byId;
        SQLite::Statement people(db, "SELECT id, uuid, name FROM contacts ORDER BY name, id");
        while (people.executeStep()) {
            const std::int64_t id = people.getColumn(0).getInt64();
            if (id <= 0 || id > INT32_MAX) continue;
            AddressBookContact contact;
            contact.recordId = static_cast<std::int32_t>(id);
            contact.uuid = people.getColumn(1).getString();
            contact.name = people.getColumn(2).getString();
            byId[id] = out.size();
            out.push_back(std::move(contact));
        }
        SQLite::Statement phones(db, "SELECT contact, id, label, number FROM phones ORDER BY contact, id");
        while (phones.executeStep()) {
            const auto owner = byId.find(phones.getColumn(0).getInt64());
            if (owner == byId.end()) continue;
            PhoneEntry entry;
            entry.identifier = static_cast<std::int32_t>(phones.getColumn(1).getInt64());
            entry.label = phones.getColumn(2).getString();
            entry.number = phones.getColumn(3).getString();
            out[owner->second].phones.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        fnd::AppLog::log("AddressBook: the store cannot be read");
        return {};
    }
    return out;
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
            SQLite::Database db(temporary.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         error);
            db.exec(kSchema);
            SQLite::Transaction transaction(db);
            SQLite::Statement person(db, "INSERT INTO contacts (uuid, name) VALUES (?, ?)");
            SQLite::Statement phone(db, "INSERT INTO phones (contact, label, number) VALUES (?, ?, ?)");
            for (const auto& contact : contacts) {
                person.bind(1, contact.uuid.empty() ? newUuid() : contact.uuid);
                person.bind(2, contact.name);
                person.exec();
                person.reset();
                const std::int64_t id = db.getLastInsertRowid();
                for (const auto& entry : contact.phones) {
                    phone.bind(1, id);
                    phone.bind(2, entry.label);
                    phone.bind(3, entry.number);
                    phone.exec();
                    phone.reset();
                }
            }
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
