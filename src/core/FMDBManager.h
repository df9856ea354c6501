#pragma once
// The message store: push messages in the SQLite file Documents/KVN.db, table
// "korvenatongxinTable".
//
// One connection, opened by the first shareInstance() and kept for the run. A store
// that is locked (after a short wait), read-only or full loses no message: one that
// cannot be written is kept in memory, shown by select() and the unread count, and
// written before the next insert or on flushUnwritten() (start-up, foreground). A
// file that is not a database (or not a regular file) is moved aside, kept byte for
// byte, and a fresh store is made in its place.
// Message ids are not unique: an update or deletion by id touches every row with it.

#include "core/NewInfomationModel.h"

#include <cstddef>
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
    // Kept in memory when the store cannot take it now.
    void insertDataWithModel(const NewInfomationModel& model);
    // Writes the messages kept in memory; true when none is left waiting.
    bool flushUnwritten();
    std::size_t unwrittenCount();
    // Sets the state text ("0" marks read) of every row with `msgId`.
    void upDateWithState(const std::optional<std::string>& state, const std::optional<std::string>& msgId);
    void deleteDataForMsgId(const std::optional<std::string>& msgId);
    void clearAll();
    // Every stored message, oldest first, then those still waiting to be written.
    std::vector<NewInfomationModel> select();
    // Rows whose state is 1.
    std::int64_t getUnreadMsgCount();

    // Closes the connection and drops messages not written yet; the next call opens Documents/KVN.db of the app home as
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
    void selectStored(std::vector<NewInfomationModel>& messages);  // appends; with the mutex held
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvn
