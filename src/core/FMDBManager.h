#pragma once
// The message store: push messages in the SQLite file Documents/KVN.db, table
// "korvenatongxinTable".
//
// One connection, opened by the first shareInstance() and kept for the run. A
// database that cannot be opened, is locked or is not a database is never reported:
// inserts, updates and deletions then change nothing, select() gives no rows and
// getUnreadMsgCount() gives 0. The file itself is never replaced or deleted here.
// Message ids are not unique: an update or deletion by id touches every row with it.

#include "core/NewInfomationModel.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

class FMDBManager {
public:
    // The one store, opened on first use.
    static FMDBManager& shareInstance();

    // Adds the message; its state is stored as its "%d" text, absent texts as NULL.
    void insertDataWithModel(const NewInfomationModel& model);
    // Sets the state text ("0" marks read) of every row with `msgId`.
    void upDateWithState(const std::optional<std::string>& state, const std::optional<std::string>& msgId);
    void deleteDataForMsgId(const std::optional<std::string>& msgId);
    void clearAll();
    // Every stored message, oldest first.
    std::vector<NewInfomationModel> select();
    // Rows whose state is 1.
    std::int64_t getUnreadMsgCount();

    // Closes the connection; the next call opens Documents/KVN.db of the app home as
    // it is then. The store also reopens by itself when the app home changes
    // (fnd::AppPaths::setHome), so tests and the clean-up after an upgrade get the file
    // of the current home.
    void close();
    // Documents/KVN.db of the current app home.
    static std::filesystem::path databasePath();

    ~FMDBManager();
    FMDBManager(const FMDBManager&) = delete;
    FMDBManager& operator=(const FMDBManager&) = delete;

private:
    FMDBManager();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvn
