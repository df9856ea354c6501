#include "core/FMDBManager.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/DatabaseFiles.h"
#include "platform/foundation/text.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <set>

namespace kvn {

namespace {

constexpr const char* kFileName = "KVN.db";
// How long a statement waits for another connection's lock before it gives up:
// a few frames at most, as the store is used from the main loop. A message that
// still cannot be written is kept in memory and written later.
constexpr int kBusyMillis = 50;

constexpr const char* kCreateTable =
    "create table if not exists korvenatongxinTable (id integer primary key autoincrement,contentDesc varchar "
    "(256),msgid varchar (256), state varchar (1), date varchar (256),BussCode varchar (256),JumpPage varchar "
    "(256),JumpUrl varchar (256),SSOCode varchar (256))";

// Columns later versions added, in the order they are checked, with their statements.
struct AddedColumn {
    const char* name;
    const char* alter;
};
constexpr std::array<AddedColumn, 4> kAddedColumns = {{
    {"BussCode", "ALTER TABLE korvenatongxinTable ADD BussCode varchar (256)"},
    {"JumpPage", "ALTER TABLE korvenatongxinTable ADD JumpPage varchar (256)"},
    {"JumpUrl", "ALTER TABLE korvenatongxinTable ADD JumpUrl varchar (256)"},
    {"SSOCode", "ALTER TABLE korvenatongxinTable ADD SSOCode varchar (256)"},
}};

constexpr const char* kInsert =
    "insert into korvenatongxinTable(contentDesc,msgid,state,date,BussCode,JumpPage,JumpUrl,SSOCode)values(?,?,?,?,?,?,"
    "?,?)";
constexpr const char* kUpdateState = "update korvenatongxinTable set state = ? where msgid = ?";
constexpr const char* kDeleteByMsgId = "DELETE FROM korvenatongxinTable WHERE msgid = ?";
constexpr const char* kDeleteAll = "DELETE FROM korvenatongxinTable WHERE 1 = 1";
constexpr const char* kSelectAll = "select *from korvenatongxinTable";
constexpr const char* kCountUnread = "SELECT count(*) FROM korvenatongxinTable WHERE state = 1 ";

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void logFailure(const char* what, const std::exception& error) {
    fnd::AppLog::log(std::string("FMDBManager: ") + what + " failed: " + error.what());
}

// The statement's column named `name` (any case), if it has one.
std::optional<int> columnIndex(sqlite3_stmt* statement, const char* name) {
    const std::string wanted = lowercased(name);
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
        if (const char* column = sqlite3_column_name(statement, i); column && lowercased(column) == wanted) return i;
    return std::nullopt;
}

// Sets `field` to the column as text (its bytes, embedded NULs kept), built in place; leaves
// it none for NULL or a missing column.
void readText(sqlite3_stmt* row, std::optional<int> index, std::optional<std::string>& field) {
    if (!index) return;
    // No bytes for a NULL and for an empty text alike: only then is the type asked
    // (a NULL is never converted, so its type still reads NULL after the read).
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, *index));
    const int size = sqlite3_column_bytes(row, *index);
    if (bytes && size > 0)
        field.emplace(bytes, static_cast<std::size_t>(size));
    else if (sqlite3_column_type(row, *index) != SQLITE_NULL)
        field.emplace();
}

}  // namespace

struct FMDBManager::Impl {
    std::mutex mutex;
    std::unique_ptr<SQLite::Database> db;
    // The insert, prepared once per connection and reset after each use.
    std::unique_ptr<SQLite::Statement> insertStatement;
    bool attempted = false;             // open() ran for the current home
    std::uint64_t homeGeneration = 0;   // the home it ran for
    // Messages that could not be written yet (store locked, read-only, full or
    // missing), oldest first; written before the next insert and on flush.
    std::vector<NewInfomationModel> unwritten;
    int lastError = SQLITE_OK;  // of the last failed statement
    std::size_t listedRows = 0;  // rows the last select() gave

    // The connection, opened for the current home when needed; null when it cannot be opened.
    SQLite::Database* database() {
        if (!attempted || homeGeneration != fnd::AppPaths::homeGeneration()) {
            if (homeGeneration != fnd::AppPaths::homeGeneration()) unwritten.clear();  // another home's
            open();
        }
        return db.get();
    }

    // Opens again when the last try failed: a store that was locked or read-only may
    // have become writable since.
    SQLite::Database* databaseRetrying() {
        if (!db) attempted = false;
        return database();
    }

    void open() {
        disconnect();
        attempted = true;
        homeGeneration = fnd::AppPaths::homeGeneration();

        const std::filesystem::path path = databasePath();
        fnd::AppPaths::createDirectories(path.parent_path());
        // Anything but a regular file (a FIFO would block the open for ever) is damaged.
        std::error_code ec;
        const auto kind = std::filesystem::symlink_status(path, ec).type();
        if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular &&
            !moveAsideDamaged(path))
            return;
        if (!connect(path)) return;
        if (!run("create table", kCreateTable, {})) {
            if (lastError != SQLITE_NOTADB && lastError != SQLITE_CORRUPT) return;  // locked, read-only: kept
            // Not a database: kept byte for byte under another name, and a fresh store made.
            disconnect();
            if (!moveAsideDamaged(path) || !connect(path) || !run("create table", kCreateTable, {})) {
                disconnect();
                return;
            }
        }
        const std::set<std::string> columns = tableColumns();
        for (const AddedColumn& added : kAddedColumns)
            if (!columns.contains(lowercased(added.name))) run("add column", added.alter, {});
    }

    // Drops the connection and what was prepared on it.
    void disconnect() {
        insertStatement.reset();
        db.reset();
    }

    bool connect(const std::filesystem::path& path) {
        const bool existed = fnd::AppPaths::fileExists(path);
        try {
            db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyMillis);
        } catch (const std::exception& error) {
            logFailure("open", error);
            disconnect();
            return false;
        }
        // Write-ahead journal, every commit synced: a stored message survives a power
        // cut as before, at a fraction of the syncs. A store in the old rollback mode
        // is converted here (a read-only or locked one stays as it is for now).
        try {
            db->exec("PRAGMA journal_mode=WAL");
            db->exec("PRAGMA synchronous=FULL");
        } catch (const std::exception& error) {
            logFailure("journal mode", error);
        }
        if (!existed) {
            std::error_code ignored;
            std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         ignored);
        }
        return true;
    }

    static bool moveAsideDamaged(const std::filesystem::path& path) {
        return fnd::moveAsideDatabase(path, "FMDBManager");
    }

    bool insert(const NewInfomationModel& model) {
        if (!db) return false;
        try {
            if (!insertStatement) insertStatement = std::make_unique<SQLite::Statement>(*db, kInsert);
            SQLite::Statement& statement = *insertStatement;
            int index = 1;
            for (const std::optional<std::string>& value :
                 {model.contentDesc, model.msgid, std::optional<std::string>(fnd::format("%d", model.state)),
                  model.date, model.bussCode, model.jumpPage, model.jumpUrl, model.sSOCode}) {
                if (value)
                    statement.bind(index, *value);
                else
                    statement.bind(index);
                ++index;
            }
            statement.exec();
            statement.reset();
            statement.clearBindings();
            return true;
        } catch (const SQLite::Exception& error) {
            lastError = error.getErrorCode() & 0xFF;
            logFailure("insert", error);
        } catch (const std::exception& error) {
            lastError = SQLITE_ERROR;
            logFailure("insert", error);
        }
        if (insertStatement) {
            try {
                insertStatement->reset();
            } catch (const std::exception&) {
                insertStatement.reset();
            }
        }
        // A connection that found the file read-only (or failing) stays so: the next
        // try opens afresh. A lock is waited out on the same connection.
        if (lastError != SQLITE_BUSY && lastError != SQLITE_LOCKED) {
            disconnect();
            attempted = false;
        }
        return false;
    }

    // Writes the kept messages in order; true when none is left.
    bool flush() {
        if (unwritten.empty()) return true;
        if (!databaseRetrying()) return false;
        std::size_t written = 0;
        while (written < unwritten.size() && insert(unwritten[written])) ++written;
        unwritten.erase(unwritten.begin(), unwritten.begin() + static_cast<std::ptrdiff_t>(written));
        if (written > 0)
            fnd::AppLog::log("FMDBManager: " + std::to_string(written) + " kept messages written");
        return unwritten.empty();
    }

    // Column names (lower case) of the message table; empty when they cannot be read.
    std::set<std::string> tableColumns() {
        std::set<std::string> names;
        try {
            SQLite::Statement info(*db, "PRAGMA table_info(korvenatongxinTable)");
            while (info.executeStep()) names.insert(lowercased(info.getColumn("name").getString()));
        } catch (const std::exception& error) {
            logFailure("table_info", error);
        }
        return names;
    }

    // Runs a statement that returns no rows with `values` bound in order; false on any failure.
    bool run(const char* what, const char* sql, std::initializer_list<std::optional<std::string>> values) {
        if (!db) return false;
        try {
            SQLite::Statement statement(*db, sql);
            int index = 1;
            for (const std::optional<std::string>& value : values) {
                if (value)
                    statement.bind(index, *value);
                else
                    statement.bind(index);
                ++index;
            }
            statement.exec();
            return true;
        } catch (const SQLite::Exception& error) {
            lastError = error.getErrorCode() & 0xFF;  // the primary result code
            logFailure(what, error);
            return false;
        } catch (const std::exception& error) {
            lastError = SQLITE_ERROR;
            logFailure(what, error);
            return false;
        }
    }
};

FMDBManager::FMDBManager() : impl_(std::make_unique<Impl>()) {
    std::lock_guard lock(impl_->mutex);
    impl_->database();
}

FMDBManager::~FMDBManager() = default;

FMDBManager& FMDBManager::shareInstance() {
    static FMDBManager instance;
    return instance;
}

std::filesystem::path FMDBManager::databasePath() { return fnd::AppPaths::documents() / kFileName; }

void FMDBManager::insertDataWithModel(const NewInfomationModel& model) {
    std::lock_guard lock(impl_->mutex);
    impl_->databaseRetrying();
    if (impl_->flush() && impl_->insert(model)) return;
    impl_->unwritten.push_back(model);
    fnd::AppLog::log("FMDBManager: message kept in memory until the store can be written (" +
                     std::to_string(impl_->unwritten.size()) + " waiting)");
}

bool FMDBManager::flushUnwritten() {
    std::lock_guard lock(impl_->mutex);
    impl_->database();
    return impl_->flush();
}

std::size_t FMDBManager::unwrittenCount() {
    std::lock_guard lock(impl_->mutex);
    impl_->database();
    return impl_->unwritten.size();
}

void FMDBManager::upDateWithState(const std::optional<std::string>& state, const std::optional<std::string>& msgId) {
    std::lock_guard lock(impl_->mutex);
    if (msgId) {
        for (NewInfomationModel& kept : impl_->unwritten)
            if (kept.msgid == msgId) kept.state = state ? fnd::integerValue(*state) : 0;
    }
    if (!impl_->database()) return;
    impl_->run("update", kUpdateState, {state, msgId});
}

// Statements are prepared afresh for every call, so after a deletion there is no
// cache of prepared statements to drop.
void FMDBManager::deleteDataForMsgId(const std::optional<std::string>& msgId) {
    std::lock_guard lock(impl_->mutex);
    if (msgId)
        std::erase_if(impl_->unwritten, [&](const NewInfomationModel& kept) { return kept.msgid == msgId; });
    if (!impl_->database()) return;
    impl_->run("delete", kDeleteByMsgId, {msgId});
}

void FMDBManager::clearAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->unwritten.clear();
    if (!impl_->database()) return;
    impl_->run("clear", kDeleteAll, {});
}

std::vector<NewInfomationModel> FMDBManager::select() {
    std::lock_guard lock(impl_->mutex);
    std::vector<NewInfomationModel> messages;
    // The last listing's size is the best guess of this one's, so the rows are not moved
    // as the list grows.
    messages.reserve(impl_->listedRows + impl_->unwritten.size());
    selectStored(messages);
    impl_->listedRows = messages.size();
    // Messages not written yet are shown all the same, after the stored ones.
    messages.insert(messages.end(), impl_->unwritten.begin(), impl_->unwritten.end());
    return messages;
}

void FMDBManager::selectStored(std::vector<NewInfomationModel>& messages) {
    SQLite::Database* db = impl_->database();
    if (!db) return;
    // Thousands of rows are read here, so they are read through the C interface
    // straight from the prepared statement.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db->getHandle(), kSelectAll, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        fnd::AppLog::log(std::string("FMDBManager: select failed: ") + sqlite3_errmsg(db->getHandle()));
        return;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> row(raw, sqlite3_finalize);
    const std::optional<int> contentDesc = columnIndex(row.get(), "contentDesc");
    const std::optional<int> msgid = columnIndex(row.get(), "msgid");
    const std::optional<int> state = columnIndex(row.get(), "state");
    const std::optional<int> date = columnIndex(row.get(), "date");
    const std::optional<int> bussCode = columnIndex(row.get(), "BussCode");
    const std::optional<int> jumpUrl = columnIndex(row.get(), "JumpUrl");
    const std::optional<int> jumpPage = columnIndex(row.get(), "JumpPage");
    const std::optional<int> ssoCode = columnIndex(row.get(), "SSOCode");
    int step;
    while ((step = sqlite3_step(row.get())) == SQLITE_ROW) {
        NewInfomationModel& message = messages.emplace_back();
        readText(row.get(), contentDesc, message.contentDesc);
        readText(row.get(), msgid, message.msgid);
        message.state = state ? sqlite3_column_int(row.get(), *state) : 0;
        readText(row.get(), date, message.date);
        readText(row.get(), bussCode, message.bussCode);
        readText(row.get(), jumpUrl, message.jumpUrl);
        readText(row.get(), jumpPage, message.jumpPage);
        readText(row.get(), ssoCode, message.sSOCode);
    }
    if (step != SQLITE_DONE) {
        // A read that fails part way gives no rows rather than some.
        fnd::AppLog::log(std::string("FMDBManager: select failed: ") + sqlite3_errmsg(db->getHandle()));
        messages.clear();
    }
}

std::int64_t FMDBManager::getUnreadMsgCount() {
    std::lock_guard lock(impl_->mutex);
    SQLite::Database* db = impl_->database();
    std::int64_t count = std::count_if(impl_->unwritten.begin(), impl_->unwritten.end(),
                                       [](const NewInfomationModel& kept) { return kept.state == 1; });
    if (!db) return count;
    try {
        SQLite::Statement statement(*db, kCountUnread);
        if (statement.executeStep()) count += statement.getColumn(0).getInt64();
    } catch (const std::exception& error) {
        logFailure("unread count", error);
    }
    return count;
}

void FMDBManager::close() {
    std::lock_guard lock(impl_->mutex);
    impl_->disconnect();
    impl_->attempted = false;
    impl_->unwritten.clear();
}

}  // namespace kvn
