// The writable contact store: both ways in over the same rows, ids that survive,
// access, and stores that are missing, damaged or locked.

#include "platform/device/AddressBook.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Builds a contact with the given family and given names and one mobile phone per number, each
// phone with identifier 0.
device::AddressBookContact storeContact(std::string family, std::string given, std::vector<std::string> numbers) {
    device::AddressBookContact contact;
    contact.familyName = std::move(family);
    contact.givenName = std::move(given);
    for (auto& number : numbers) contact.phones.push_back({0, device::ContactLabel::kMobile, std::move(number)});
    return contact;
}

// Each test runs in the TempHomeTest fixture's home. book is a store on the default path, the same
// file that the sessions and raw SQLite connections below open.
class ContactStoreTest : public kvntest::TempHomeTest {
protected:
    device::SqliteAddressBook book;
};

TEST_F(ContactStoreTest, WrittenByRecordReadByIdentifierAndBack) {
    // Written through a record session, whose save returns the new record ids in the order the
    // records were added.
    device::RecordSession session(std::make_shared<device::SqliteAddressBook>());
    session.addRecord(storeContact("张", "三", {"5-67", "10086"}));
    session.addRecord(storeContact("", "Adam", {}));
    const auto ids = session.save();
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 2u);
    EXPECT_LT(ids->at(0), ids->at(1));
    // The store file is readable and writable by its owner only, and it sits in a folder named
    // Library.
    EXPECT_EQ(fs::status(device::SqliteAddressBook::defaultPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(device::SqliteAddressBook::defaultPath().parent_path().filename(), "Library");

    const auto first = book.contact(ids->at(0));
    ASSERT_TRUE(first);
    // Each contact gets a 36-character identifier, the length of a UUID in its usual text form,
    // and can be looked up by it.
    ASSERT_EQ(first->uuid.size(), 36u);
    const auto byIdentifier = book.contact(first->uuid);
    ASSERT_TRUE(byIdentifier);
    EXPECT_EQ(byIdentifier->name(), "张三");
    ASSERT_EQ(byIdentifier->phones.size(), 2u);
    EXPECT_EQ(byIdentifier->phones[1].number, "10086");

    // Updated and deleted by identifier, seen by record.
    device::ContactSaveRequest request;
    auto changed = *byIdentifier;
    changed.nickname = "小张";
    changed.phones.push_back({0, device::ContactLabel::kWork, "010-1"});
    changed.addresses.push_back({device::ContactLabel::kWork, "", "", "", ""});
    request.updates.push_back(changed);
    request.deletes.push_back(book.contact(ids->at(1))->uuid);
    request.adds.push_back(storeContact("李", "四", {"13800000000"}));
    ASSERT_TRUE(book.execute(request));
    // execute writes the new record id back into the request's added contact, and that id is above
    // every id given out before.
    EXPECT_GT(request.adds[0].recordId, ids->at(1)) << "a new row id, never one used before";
    const auto all = book.contacts();
    // The deleted contact is gone, and the kept contact is listed before the new one.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].recordId, ids->at(0)) << "the update keeps the record";
    EXPECT_EQ(all[0].nickname, "小张");
    EXPECT_EQ(all[0].phones.size(), 3u);
    // The kept phone's identifier is unchanged, and the added work phone makes three phones.
    EXPECT_EQ(all[0].phones[0].identifier, first->phones[0].identifier) << "kept entries keep their ids";
    ASSERT_EQ(all[0].addresses.size(), 1u);
    EXPECT_EQ(all[0].addresses[0].label, device::ContactLabel::kWork);
    EXPECT_FALSE(book.contact(ids->at(1)));
    EXPECT_EQ(all[1].name(), "李四");

    // Ids survive reopening and are not given again after a removal.
    device::RecordSession again(std::make_shared<device::SqliteAddressBook>());
    again.removeRecord(all[1].recordId);
    again.addRecord(storeContact("", "Lee", {}));
    const auto more = again.save();
    ASSERT_TRUE(more);
    EXPECT_GT(more->at(0), all[1].recordId);
    EXPECT_EQ(device::SqliteAddressBook().contact(ids->at(0))->uuid, first->uuid);
}

TEST_F(ContactStoreTest, RequestIsAllOrNothing) {
    // The delete names an identifier that is not in the store, so the whole request fails and its
    // add is undone as well.
    device::ContactSaveRequest request;
    request.adds.push_back(storeContact("", "A", {"1"}));
    request.deletes.push_back("00000000-0000-4000-8000-000000000000");
    EXPECT_FALSE(book.execute(request));
    EXPECT_TRUE(book.contacts().empty());
    EXPECT_EQ(request.adds[0].recordId, 0) << "a failed request leaves the caller's contacts as they were";
}

TEST_F(ContactStoreTest, WithoutAccessReadsAreEmptyAndSavesFail) {
    device::ContactSaveRequest request;
    request.adds.push_back(storeContact("", "A", {"1"}));
    // Added while ContactsAccess is unset, which counts as granted.
    ASSERT_TRUE(book.execute(request));
    const struct { const char* status; bool readable; } cases[] = {
        {"denied", false}, {"restricted", false}, {"notDetermined", false}, {"authorized", true},
    };
    for (const auto& c : cases) {
        // ScopedSettings sets ContactsAccess for this pass only.
        kvntest::ScopedSettings settings{{"ContactsAccess", c.status}};
        EXPECT_EQ(book.contacts().size(), c.readable ? 1u : 0u) << c.status;
        device::ContactSaveRequest another;
        another.adds.push_back(storeContact("", "B", {}));
        EXPECT_EQ(book.execute(another), c.readable) << c.status;
        // Removes the contact just added, so the next pass again expects exactly one.
        if (c.readable) book.removeRecords({another.adds[0].recordId});
    }
    EXPECT_EQ(device::AddressBook::authorizationStatus(), 3) << "granted while never set";
}

TEST_F(ContactStoreTest, UndeterminedAccessIsAskedOnceAndRemembered) {
    // While access is undetermined, the answer to the request comes from ContactsAccessAnswer.
    kvntest::ScopedSettings settings{{"ContactsAccess", "notDetermined"}, {"ContactsAccessAnswer", "denied"}};
    std::optional<bool> answer;
    device::AddressBook::requestAccess([&](bool granted) { answer = granted; });
    // The answer reaches the callback through the main run loop, so pending work must run before
    // it is checked.
    fnd::RunLoop::main().runPending();
    EXPECT_EQ(answer, false);
    // The answer is remembered: the status read afterwards follows it.
    EXPECT_EQ(device::AddressBook::authorizationStatus(), 2);
}

// The files next to the store whose names start with its name and ".broken-".
std::vector<fs::path> contactStoresAside() {
    std::vector<fs::path> found;
    const auto path = device::SqliteAddressBook::defaultPath();
    // Only the folder's own entries are scanned, not its subfolders.
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().starts_with(path.filename().string() + ".broken-"))
            found.push_back(entry.path());
    return found;
}

TEST_F(ContactStoreTest, StoreThatIsNotADatabaseIsKeptAsideAndStartedAfresh) {
    const auto path = device::SqliteAddressBook::defaultPath();
    fnd::AppPaths::createDirectories(path.parent_path());
    device::ContactSaveRequest request;
    request.adds.push_back(storeContact("", "A", {"1"}));

    // Met first by a read, then by a save.
    std::ofstream(path) << "not a database";
    EXPECT_TRUE(book.contacts().empty());
    ASSERT_EQ(contactStoresAside().size(), 1u);
    EXPECT_EQ(fnd::AppPaths::readFile(contactStoresAside()[0]), "not a database");
    ASSERT_TRUE(book.execute(request));
    EXPECT_EQ(book.contacts().size(), 1u);

    // This time the damage is met first by a save. The file is moved aside again as a second copy,
    // and the contact goes into a fresh store that holds only it.
    std::ofstream(path, std::ios::trunc) << "damaged again";
    ASSERT_TRUE(book.execute(request));
    EXPECT_EQ(book.contacts().size(), 1u);
    EXPECT_EQ(contactStoresAside().size(), 2u);

    // A missing table or a lock is no damage: the store stays.
    {
        // Dropping a table leaves a valid database, so the read returns nothing but no copy is
        // moved aside.
        SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
        db.exec("DROP TABLE phones");
    }
    EXPECT_TRUE(book.contacts().empty()) << "a table missing";
    {
        SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
        // The table is put back before the transaction begins, so it is committed on its own and
        // survives the rollback when the block ends.
        db.exec("CREATE TABLE phones (id INTEGER PRIMARY KEY AUTOINCREMENT, contact INTEGER, label TEXT, number TEXT)");
        // An exclusive transaction on another connection blocks both the save and the read.
        // SQLiteCpp rolls back an uncommitted Transaction when it is destroyed, so the lock ends
        // with the block.
        SQLite::Transaction lock(db, SQLite::TransactionBehavior::EXCLUSIVE);
        device::ContactSaveRequest blocked;
        blocked.adds.push_back(storeContact("", "B", {}));
        EXPECT_FALSE(book.execute(blocked)) << "locked";
        EXPECT_TRUE(book.contacts().empty()) << "locked";
    }
    // With the lock gone, the contact saved earlier is read again, and neither the lock nor the
    // missing table caused a copy aside.
    ASSERT_EQ(book.contacts().size(), 1u) << "the contact outlived it all";
    EXPECT_EQ(contactStoresAside().size(), 2u);

    // A folder in the store's place.
    fs::remove(path);
    // A folder where the file should be also counts as damage and is moved aside as the third
    // copy.
    fs::create_directory(path);
    ASSERT_TRUE(book.execute(request));
    EXPECT_EQ(contactStoresAside().size(), 3u);
}

TEST_F(ContactStoreTest, StoreOfOneNameReadsTheNameAsGivenName) {
    const auto path = device::SqliteAddressBook::defaultPath();
    fnd::AppPaths::createDirectories(path.parent_path());
    {
        SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // A store in an older layout with a single name column. U2 is inserted and then deleted,
        // so id 2 has already been used.
        db.exec("CREATE TABLE contacts (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL, name TEXT NOT NULL);"
                "CREATE TABLE phones (id INTEGER PRIMARY KEY AUTOINCREMENT, contact INTEGER NOT NULL, label TEXT NOT"
                " NULL DEFAULT '', number TEXT NOT NULL);"
                "INSERT INTO contacts (uuid, name) VALUES ('U1', '王五'), ('U2', 'gone');"
                "DELETE FROM contacts WHERE uuid = 'U2';");
    }
    ASSERT_EQ(book.contacts().size(), 1u);
    // The single name is read as the given name.
    EXPECT_EQ(book.contacts()[0].givenName, "王五");
    device::ContactSaveRequest request;
    request.adds.push_back(storeContact("", "A", {"1"}));
    ASSERT_TRUE(book.execute(request));
    // AUTOINCREMENT keeps the largest id ever used, so the new contact gets 3 rather than reusing
    // 2.
    EXPECT_EQ(request.adds[0].recordId, 3) << "id 2 stays unused after the store is brought up to date";
    EXPECT_EQ(book.contact("U1")->givenName, "王五");
}

// A list's read has each name cut to its first code points by the store itself, as a read
// of the whole contact cut afterwards has it; the whole read still has every name whole.
TEST_F(ContactStoreTest, AListsReadHasTheStartOfEachNameTheWholeReadHasItAll) {
    // Exposes the base class's readContacts(n), which cuts names after a whole read, to compare
    // with the cut the store makes in its own query.
    struct CutAfterwards : device::SqliteAddressBook {
        std::vector<device::AddressBookContact> cut(std::size_t n) const { return AddressBook::readContacts(n); }
    };
    // The given name counted in code points: a, é, an emoji, e and a combining accent make five,
    // followed by 5000 z's.
    const std::string given = "a\u00e9\U0001F600e\u0301" + std::string(5000, 'z');
    auto contact = storeContact("\u5f20\U00020000\u4e09", given, {"1"});
    contact.nickname = "\U0001F600\U0001F600\U0001F600";
    device::RecordSession session(std::make_shared<device::SqliteAddressBook>());
    session.addRecord(contact);
    ASSERT_TRUE(session.save());

    struct Case {
        std::size_t characters;
        std::string given, family, nickname;
    };
    // Cuts count code points, not bytes or shown letters. At 3 the given name is 7 bytes (1 + 2 +
    // 4). At 4 the combining accent would be parted from its e, so 5 is the first count that keeps
    // both. Any count past the end keeps the whole name.
    const std::vector<Case> cases = {
        {0, "", "", ""},
        {1, "a", "\u5f20", "\U0001F600"},
        {2, "a\u00e9", "\u5f20\U00020000", "\U0001F600\U0001F600"},
        {3, "a\u00e9\U0001F600", "\u5f20\U00020000\u4e09", "\U0001F600\U0001F600\U0001F600"},
        {5, "a\u00e9\U0001F600e\u0301", "\u5f20\U00020000\u4e09", "\U0001F600\U0001F600\U0001F600"},
        {100000, given, "\u5f20\U00020000\u4e09", "\U0001F600\U0001F600\U0001F600"},
    };
    for (const auto& c : cases) {
        // book.contacts(n) cuts in the store's query, and the subclass cuts after a whole read;
        // both must agree.
        const auto read = book.contacts(c.characters);
        const auto afterwards = CutAfterwards{}.cut(c.characters);
        ASSERT_EQ(read.size(), 1u);
        ASSERT_EQ(afterwards.size(), 1u);
        for (const auto& one : {read[0], afterwards[0]}) {
            EXPECT_EQ(one.givenName, c.given) << c.characters;
            EXPECT_EQ(one.familyName, c.family) << c.characters;
            EXPECT_EQ(one.nickname, c.nickname) << c.characters;
            EXPECT_EQ(one.phones.size(), 1u);
        }
    }
    // The plain read keeps the 5005-code-point given name whole.
    ASSERT_EQ(book.contacts().size(), 1u);
    EXPECT_EQ(book.contacts()[0].givenName, given);
}

// Names stored as BLOBs, or as text that is not well-formed UTF-8, are cut by one rule in
// both reads: a well-formed character is kept whole or left out, each ill-formed part
// counts as one character and is kept as it was.
TEST_F(ContactStoreTest, NamesStoredAsBytesAreCutBetweenCharactersInBothReads) {
    // The same subclass again, giving the cut made after a whole read.
    struct CutAfterwardsToo : device::SqliteAddressBook {
        std::vector<device::AddressBookContact> cut(std::size_t n) const { return AddressBook::readContacts(n); }
    };
    struct Row {
        const char* stored;  // an SQL value
        // Pairs of a character count and the given name expected at that count.
        std::vector<std::pair<std::size_t, std::string>> cuts;
    };
    // X'…' literals store the bytes as a BLOB, and CAST(… AS TEXT) stores the same bytes as text;
    // the expected cuts show which bytes each count keeps.
    const std::vector<Row> rows = {
        {"X'E5BCA0E4B889'", {{1, "\u5f20"}, {2, "\u5f20\u4e09"}, {3, "\u5f20\u4e09"}}},
        {"X'F09F9880F09F9880'", {{1, "\U0001F600"}, {2, "\U0001F600\U0001F600"}}},
        {"X'80E5BCA0'", {{1, "\x80"}, {2, "\x80\u5f20"}}},
        {"X'E5BC41E5BCA0'", {{1, "\xE5\xBC"}, {2, "\xE5\xBC" "A"}, {3, "\xE5\xBC" "A\u5f20"}}},
        {"CAST(X'8080414243' AS TEXT)", {{1, "\x80"}, {2, "\x80\x80"}, {3, "\x80\x80" "A"}}},
        {"CAST(X'E5BCA08041' AS TEXT)", {{1, "\u5f20"}, {2, "\u5f20\x80"}, {3, "\u5f20\x80" "A"}}},
        {"CAST(X'C0AFE5BCA0' AS TEXT)", {{1, "\xC0"}, {2, "\xC0\xAF"}, {3, "\xC0\xAF\u5f20"}}},
    };
    device::RecordSession session(std::make_shared<device::SqliteAddressBook>());
    // Adds one placeholder contact per row; raw SQL below overwrites each given name, bypassing
    // what the store itself writes.
    for (std::size_t i = 0; i < rows.size(); ++i) session.addRecord(storeContact("", "-", {"1"}));
    const auto ids = session.save();
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), rows.size());
    {
        SQLite::Database db(device::SqliteAddressBook::defaultPath().string(), SQLite::OPEN_READWRITE);
        for (std::size_t i = 0; i < rows.size(); ++i)
            db.exec("UPDATE contacts SET given = " + std::string(rows[i].stored) +
                    " WHERE id = " + std::to_string(ids->at(i)));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const auto& [characters, expected] : rows[i].cuts) {
            // Both reads must keep the same bytes at each count and return the rows in the order
            // they were saved.
            for (const auto& read : {book.contacts(characters), CutAfterwardsToo{}.cut(characters)}) {
                ASSERT_EQ(read.size(), rows.size());
                EXPECT_EQ(read[i].recordId, ids->at(i));
                EXPECT_EQ(read[i].givenName, expected) << rows[i].stored << " cut to " << characters;
            }
        }
    }
}

// A read passes each page once: SQLite holds no more than a name on its way through and a
// small share of the book's pages (its usual cache filled with 2 MB of the names' pages).
TEST_F(ContactStoreTest, AReadOfLongNamesHoldsLittleOfTheBookAtOnce) {
    // Each given name is 1 MiB, so the three names make 3 MiB, more than the 2 MiB bound below.
    constexpr std::size_t kName = 1 << 20;
    device::RecordSession session(std::make_shared<device::SqliteAddressBook>());
    for (char letter : {'a', 'b', 'c'}) session.addRecord(storeContact("", std::string(kName, letter), {"1"}));
    ASSERT_TRUE(session.save());
    // First a list read capped at 65536 characters, then the whole read.
    for (const std::optional<std::size_t> characters : {std::optional<std::size_t>(65536), std::optional<std::size_t>()}) {
        // Resetting the high-water mark to current use makes the mark read after the call the peak
        // reached during it.
        sqlite3_memory_highwater(1);  // from what SQLite holds now
        const sqlite3_int64 before = sqlite3_memory_used();
        const auto read = characters ? book.contacts(*characters) : book.contacts();
        const sqlite3_int64 held = sqlite3_memory_highwater(0) - before;
        ASSERT_EQ(read.size(), 3u);
        // The names are ASCII, so characters equal bytes: 65536 for the capped read and 1 MiB for
        // the whole read.
        EXPECT_EQ(read[2].givenName.size(), characters.value_or(kName));
        // Only SQLite's own allocations count here, not the returned strings; 2 << 20 is 2 MiB,
        // less than the 3 MiB of names.
        EXPECT_LT(held, 2 << 20) << (characters ? "the lists' read" : "the whole read");
    }
}

}  // namespace
