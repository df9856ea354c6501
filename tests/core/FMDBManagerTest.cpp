// The message store on a temporary app home: rows, states, duplicate ids, the column
// migration of an old file, and files that cannot be used.

#include "core/FMDBManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "support/FifoGuard.h"
#include "support/TempHome.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using kvn::FMDBManager;
using kvn::NewInfomationModel;

namespace {

namespace fs = std::filesystem;

class MessageStoreTest : public kvntest::TempHomeTest {
protected:
    // The store opens the file of the current home on its next use; nothing here
    // touches it, so a test can lay out Documents/KVN.db first.
    void SetUp() override {
        // Every log line is collected in log_, so tests can look for messages such as "database is
        // locked".
        fnd::AppLog::setSink([this](const std::string& line) { log_ += line; });
    }
    void TearDown() override {
        // Closes the shared instance's connection so that it does not carry into the next test,
        // whose home is different.
        store().close();
        fnd::AppLog::setSink({});
    }

    static FMDBManager& store() { return FMDBManager::shareInstance(); }

    // Builds a message with a fixed date. The default state of 1 is the one that counts as unread.
    static NewInfomationModel message(const std::string& msgid, const std::string& text, std::int64_t state = 1) {
        NewInfomationModel model;
        model.msgid = msgid;
        model.contentDesc = text;
        model.state = state;
        model.date = "2026-03-15 10:00:00";
        return model;
    }

    static std::vector<std::string> msgids() {
        std::vector<std::string> ids;
        // "(none)" stands in the list for a row whose msgid is missing.
        for (const auto& row : store().select()) ids.push_back(row.msgid.value_or("(none)"));
        return ids;
    }

    // The columns of the message table as a second connection sees them.
    static std::set<std::string> columns() {
        // A separate read-only connection sees the table's columns independently of the store's
        // own connection.
        SQLite::Database db(FMDBManager::databasePath(), SQLite::OPEN_READONLY);
        SQLite::Statement info(db, "PRAGMA table_info(korvenatongxinTable)");
        std::set<std::string> names;
        while (info.executeStep()) names.insert(info.getColumn("name").getString());
        return names;
    }

    std::string log_;
};

TEST_F(MessageStoreTest, ListsStoredMessagesOldestFirstWithEveryField) {
    NewInfomationModel full = message("101", "话费到账", 1);
    full.bussCode = "B01";
    full.jumpPage = "3";
    full.jumpUrl = "http://host/app/xq/html/a.html?x=1&y=2";
    full.sSOCode = "S9";
    NewInfomationModel bare;   // every text missing, state 0
    NewInfomationModel read = message("103", "已读", 0);
    read.bussCode = "";   // an empty text reads back as empty, not as missing

    for (const auto& m : {full, bare, read}) store().insertDataWithModel(m);

    const std::vector<NewInfomationModel> rows = store().select();
    ASSERT_EQ(rows.size(), 3u);
    // Rows come back in the order they were inserted, and each one must equal its model in every
    // field.
    EXPECT_EQ(rows[0], full);
    EXPECT_EQ(rows[1], bare);
    EXPECT_EQ(rows[2], read);
    // Only `full` has state 1; `bare` and `read` both have 0, so the unread count is 1.
    EXPECT_EQ(store().getUnreadMsgCount(), 1);

    // Rows outlive the connection.
    store().close();
    EXPECT_EQ(store().select(), rows);
    // The database file is mode 0600.
    EXPECT_EQ(fs::status(FMDBManager::databasePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MessageStoreTest, StateIsStoredAsTextAndOnlyOneCountsAsUnread) {
    store().insertDataWithModel(message("a", "x", 1));
    store().insertDataWithModel(message("b", "x", 2));
    store().insertDataWithModel(message("c", "x", 0));
    store().upDateWithState("1", "c");
    // After the update, a and c hold 1 and b holds 2. Only the exact value 1 counts, so the unread
    // count is 2.
    EXPECT_EQ(store().getUnreadMsgCount(), 2);

    SQLite::Database db(FMDBManager::databasePath(), SQLite::OPEN_READONLY);
    // typeof() shows the state column holds text, not an integer.
    SQLite::Statement states(db, "select typeof(state), state from korvenatongxinTable order by id");
    std::vector<std::string> seen;
    while (states.executeStep()) seen.push_back(states.getColumn(0).getString() + ":" + states.getColumn(1).getString());
    EXPECT_EQ(seen, (std::vector<std::string>{"text:1", "text:2", "text:1"}));
}

TEST_F(MessageStoreTest, DuplicateMessageIdsAreSeparateRowsChangedTogether) {
    store().insertDataWithModel(message("m1", "first"));
    store().insertDataWithModel(message("m2", "other"));
    store().insertDataWithModel(message("m1", "again"));
    EXPECT_EQ(msgids(), (std::vector<std::string>{"m1", "m2", "m1"}));
    EXPECT_EQ(store().getUnreadMsgCount(), 3);

    // Both "m1" rows change together, so only m2 stays unread and the count drops from 3 to 1.
    store().upDateWithState("0", "m1");
    const auto rows = store().select();
    EXPECT_EQ(rows[0].state, 0);
    EXPECT_EQ(rows[1].state, 1);
    EXPECT_EQ(rows[2].state, 0);
    EXPECT_EQ(store().getUnreadMsgCount(), 1);

    store().deleteDataForMsgId("m1");
    // Deleting by "m1" removes both rows that share that id.
    EXPECT_EQ(msgids(), (std::vector<std::string>{"m2"}));
    store().deleteDataForMsgId("unknown");
    store().deleteDataForMsgId(std::nullopt);   // "= NULL" matches nothing
    EXPECT_EQ(msgids(), (std::vector<std::string>{"m2"}));

    store().clearAll();
    EXPECT_TRUE(store().select().empty());
    EXPECT_EQ(store().getUnreadMsgCount(), 0);
}

TEST_F(MessageStoreTest, ValuesAreBoundNotSpliced) {
    // If these strings were pasted into the SQL, the insert would drop the table and the WHERE
    // clauses below would match every row.
    const std::string hostile = "x'); DROP TABLE korvenatongxinTable; --";
    const std::string quoted = "m' OR '1'='1";
    NewInfomationModel model = message(quoted, hostile);
    model.jumpUrl = std::string("a\0b", 3);
    store().insertDataWithModel(model);
    store().insertDataWithModel(message("plain", "x"));

    // Only the row whose msgid is exactly the quoted text changes, so "plain" keeps state 1.
    store().upDateWithState("0", quoted);
    // This text differs from the stored msgid, so nothing is deleted and both rows remain.
    store().deleteDataForMsgId("m' OR '1'='1' --");
    const auto rows = store().select();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].contentDesc, hostile);
    EXPECT_EQ(rows[0].msgid, quoted);
    // The zero byte survives storage, so the value read back is all 3 bytes long.
    EXPECT_EQ(rows[0].jumpUrl, std::string("a\0b", 3));
    EXPECT_EQ(rows[0].state, 0);
    EXPECT_EQ(rows[1].state, 1);
}

TEST_F(MessageStoreTest, OldFileGainsTheLaterColumnsAndKeepsItsRows) {
    {
        fnd::AppPaths::createDirectories(fnd::AppPaths::documents());
        SQLite::Database db(FMDBManager::databasePath(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("create table korvenatongxinTable (id integer primary key autoincrement,contentDesc varchar (256),"
                "msgid varchar (256), state varchar (1), date varchar (256))");
        db.exec("insert into korvenatongxinTable(contentDesc,msgid,state,date) values('老消息','7','1','2019-01-02 03:04:05')");
    }

    const auto rows = store().select();
    EXPECT_EQ(columns(), (std::set<std::string>{"id", "contentDesc", "msgid", "state", "date", "BussCode", "JumpPage",
                                                "JumpUrl", "SSOCode"}));
    ASSERT_EQ(rows.size(), 1u);
    NewInfomationModel old = message("7", "老消息", 1);
    old.date = "2019-01-02 03:04:05";
    // The old row reads back with state 1 and its own date, and the later columns read back as
    // missing.
    EXPECT_EQ(rows[0], old);

    NewInfomationModel fresh = message("8", "新消息");
    fresh.bussCode = "B";
    fresh.sSOCode = "S";
    store().insertDataWithModel(fresh);
    EXPECT_EQ(store().select(), (std::vector<NewInfomationModel>{old, fresh}));

    // A second open finds nothing to add.
    store().close();
    EXPECT_EQ(store().select().size(), 2u);

    // The old rollback journal became a write-ahead one, every commit synced.
    SQLite::Database other(FMDBManager::databasePath(), SQLite::OPEN_READONLY);
    // A new read-only connection reports WAL mode, which is a setting kept in the database file.
    EXPECT_EQ(other.execAndGet("PRAGMA journal_mode").getString(), "wal");
}

// The files next to the store whose names start with "KVN.db.broken-".
std::vector<fs::path> keptAside() {
    // Lists the copies moved aside next to the store, which tests compare in count and content.
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(FMDBManager::databasePath().parent_path()))
        if (entry.path().filename().string().starts_with("KVN.db.broken-")) found.push_back(entry.path());
    return found;
}

TEST_F(MessageStoreTest, FileThatIsNotADatabaseIsKeptAsideAndAFreshStoreMade) {
    // Text followed by 4096 "x" characters is longer than a database header but is not a database.
    const std::string junk = "this is not an SQLite file\n" + std::string(4096, 'x');
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(FMDBManager::databasePath(), junk));

    store().insertDataWithModel(message("1", "x"));
    EXPECT_EQ(msgids(), (std::vector<std::string>{"1"}));
    const auto aside = keptAside();
    ASSERT_EQ(aside.size(), 1u);
    // The copy moved aside is byte for byte the junk that was written.
    EXPECT_EQ(fnd::AppPaths::readFile(aside[0]), junk);
    store().close();
    // The row is still there after closing and reopening, so it came from a real file and not from
    // held rows.
    EXPECT_EQ(msgids(), (std::vector<std::string>{"1"})) << "the fresh store is a real one";
}

TEST_F(MessageStoreTest, SpecialFilesInPlaceOfTheStoreAreMovedAsideWithoutBlocking) {
    // A directory holding an entry sits at the store's path, so the store has to move it aside
    // before it can make a file there.
    ASSERT_TRUE(fnd::AppPaths::createDirectories(FMDBManager::databasePath() / "inside"));
    store().insertDataWithModel(message("1", "x"));
    EXPECT_EQ(msgids(), (std::vector<std::string>{"1"}));
    ASSERT_EQ(keptAside().size(), 1u);
    EXPECT_TRUE(fnd::AppPaths::isDirectory(keptAside()[0] / "inside"));
    store().close();

    // The file made by the step above is deleted so that a FIFO can take its place for the second
    // round.
    fs::remove(FMDBManager::databasePath());
    EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(FMDBManager::databasePath(), [] {
        store().insertDataWithModel(message("2", "y"));
        EXPECT_EQ(msgids(), (std::vector<std::string>{"2"}));
    }));
    // The first round left one copy aside and the FIFO makes a second.
    EXPECT_EQ(keptAside().size(), 2u);
}

TEST_F(MessageStoreTest, MessagesArrivingWhileTheStoreIsLockedAreKeptAndWrittenLater) {
    store().insertDataWithModel(message("kept", "x"));

    SQLite::Database other(FMDBManager::databasePath(), SQLite::OPEN_READWRITE);
    // The second connection holds an exclusive lock, so the store's writes cannot reach the file
    // until the ROLLBACK.
    other.exec("BEGIN EXCLUSIVE");
    store().insertDataWithModel(message("m-held", "x"));
    store().insertDataWithModel(message("second", "x"));
    store().upDateWithState("0", "second");
    EXPECT_EQ(store().unwrittenCount(), 2u);
    // Shown though not stored (after whatever of the store can be read while it is locked).
    const auto shown = msgids();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()), (std::vector<std::string>{"m-held", "second"}));
    EXPECT_GE(store().getUnreadMsgCount(), 1);
    // Flushing while the lock is still held fails, and the rows stay held.
    EXPECT_FALSE(store().flushUnwritten());
    other.exec("ROLLBACK");
    EXPECT_NE(log_.find("database is locked"), std::string::npos);
    EXPECT_EQ(log_.find("m-held"), std::string::npos);  // failures never print a stored value

    // The first write after the lock is released stores the held rows ahead of "later" and empties
    // the queue.
    store().insertDataWithModel(message("later", "x"));
    EXPECT_EQ(store().unwrittenCount(), 0u);
    store().close();
    EXPECT_EQ(msgids(), (std::vector<std::string>{"kept", "m-held", "second", "later"}));
    // kept, m-held and later are unread, and second was set to 0, which gives 3.
    EXPECT_EQ(store().getUnreadMsgCount(), 3);
}

// Makes a file immutable (even to root) while it lives; skips where the file system
// cannot.
class Immutable {
public:
    // Opens the file read-only, reads its flags and adds FS_IMMUTABLE_FL. The comma operator sets
    // the bit before the second ioctl. ok_ is true only if the open and both ioctls succeed.
    explicit Immutable(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        int flags = 0;
        ok_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~Immutable() { release(); }
    // The flag is cleared only if this object set it. Because ok_ and fd_ are reset, calling
    // release() again, as the destructor does, only closes an fd that is still open.
    void release() {
        if (ok_) {
            int flags = 0;
            ::ioctl(fd_, FS_IOC_GETFLAGS, &flags);
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            ok_ = false;
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool ok() const { return ok_; }

private:
    // -1 means there is no open descriptor to close.
    int fd_ = -1;
    // True while the immutable flag set by this object is still in place.
    bool ok_ = false;
};

TEST_F(MessageStoreTest, MessagesArrivingWhileTheStoreIsReadOnlyAreKeptAndWrittenOnFlush) {
    store().insertDataWithModel(message("kept", "x"));
    store().close();
    // The store is closed first so that its next use has to open the now unwritable file.
    Immutable readOnly(FMDBManager::databasePath());
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make a file immutable here";
    ::chmod(FMDBManager::databasePath().c_str(), 0400);

    store().insertDataWithModel(message("new", "x"));
    // "new" is listed even though the file could not take it.
    EXPECT_EQ(msgids(), (std::vector<std::string>{"kept", "new"}));
    EXPECT_FALSE(store().flushUnwritten());

    // The immutable flag is cleared and the mode set back to 0600 before the flush, so the flush
    // can write.
    readOnly.release();
    ::chmod(FMDBManager::databasePath().c_str(), 0600);
    EXPECT_TRUE(store().flushUnwritten());
    store().close();
    // After closing and reopening, both rows are read from the file.
    EXPECT_EQ(msgids(), (std::vector<std::string>{"kept", "new"}));
}

TEST_F(MessageStoreTest, FollowsTheAppHome) {
    store().insertDataWithModel(message("here", "x"));
    {
        // While `elsewhere` is in scope the store uses that home's file, which starts out empty.
        kvntest::TempHome elsewhere;
        EXPECT_TRUE(store().select().empty());
        store().insertDataWithModel(message("there", "x"));
        EXPECT_EQ(msgids(), (std::vector<std::string>{"there"}));
        store().close();
    }
    // The original home is set again explicitly before the first file's rows are read back.
    fnd::AppPaths::setHome(home());
    EXPECT_EQ(msgids(), (std::vector<std::string>{"here"}));
}

}  // namespace
