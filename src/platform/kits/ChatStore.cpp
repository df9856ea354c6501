#include "platform/kits/ChatStore.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/DatabaseFiles.h"
#include "platform/foundation/JsonNesting.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/text.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <map>
#include <set>
#include <type_traits>
#include <unordered_map>

namespace kit {

namespace {

constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS messages ("
    " id TEXT PRIMARY KEY, chatter TEXT NOT NULL, sender TEXT NOT NULL, receiver TEXT NOT NULL,"
    " time INTEGER NOT NULL, is_read INTEGER NOT NULL, state INTEGER NOT NULL,"
    " bodies TEXT NOT NULL, ext TEXT NOT NULL, seq INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS messages_by_time ON messages (chatter, time, seq)",
    "CREATE TABLE IF NOT EXISTS conversations (chatter TEXT PRIMARY KEY)",
};

constexpr const char* kColumns = "id, chatter, sender, receiver, time, is_read, state, bodies, ext, seq";

// How long a statement waits for another connection's lock: a few frames at most, as
// the store is used from the main loop. What still cannot be written waits in memory.
constexpr int kBusyMillis = 50;
// The last try at close waits longer: what it cannot write is lost.
constexpr int kClosingBusyMillis = 1000;
// How often waiting messages are tried again while nothing else writes.
constexpr double kRetrySeconds = 5;

void logFailure(const char* what, const std::exception& error) {
    fnd::AppLog::log(std::string("chat store: ") + what + " failed: " + error.what());
}

// SQLite's primary result code of a failure.
int resultCode(const std::exception& error) {
    if (const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error)) return sqlite->getErrorCode() & 0xFF;
    return SQLITE_ERROR;
}

bool isDamaged(int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT; }

// Stored JSON goes through the depth-limited reader: a value too deep to copy or
// write back reads as none.
fnd::Json parsed(const std::string& text) { return fnd::parseJson(text).value_or(fnd::Json()); }

// Keeps a message's ext one that can be written and copied: one nested too deep is
// dropped and the message kept without it.
void keepExtWritable(Message& message) {
    if (!message.ext.is_object() || fnd::jsonNestingFits(message.ext)) return;
    fnd::AppLog::log("chat store: ext of message " + message.messageId + " nested too deep; kept without it");
    message.ext = fnd::Json::object();
}

std::string extText(const Message& message) {
    if (!message.ext.is_object()) return "{}";
    const std::string text = fnd::writeJson(message.ext);
    return text.empty() ? "{}" : text;
}

fnd::Json bodiesJson(const Message& message) {
    fnd::Json bodies = fnd::Json::array();
    for (const auto& body : message.messageBodies) bodies.push_back(body.toJson());
    return bodies;
}

std::string bodiesText(const Message& message) { return fnd::writeJson(bodiesJson(message)); }

// A message with its place in the conversation: by time, then by order of arrival.
struct Placed {
    std::shared_ptr<Message> message;
    std::int64_t time = 0;
    std::int64_t seq = 0;
};

bool laterFirst(const Placed& a, const Placed& b) { return a.time != b.time ? a.time > b.time : a.seq > b.seq; }

// ---- the side file: messages the store could not take at close ----

fnd::Json sideEntry(const Message& message, bool changed) {
    return fnd::Json{{"id", message.messageId},     {"chatter", message.conversationChatter},
                     {"from", message.from},        {"to", message.to},
                     {"time", message.timestamp},   {"read", message.isRead},
                     {"state", message.deliveryState}, {"bodies", bodiesJson(message)},
                     {"ext", message.ext.is_object() ? message.ext : fnd::Json::object()},
                     {"changed", changed}};
}

template <class T>
T fieldOr(const fnd::Json& entry, const char* key, T fallback) {
    const auto it = entry.find(key);
    if (it == entry.end()) return fallback;
    if constexpr (std::is_same_v<T, std::string>) {
        return it->is_string() ? it->template get<std::string>() : fallback;
    } else if constexpr (std::is_same_v<T, bool>) {
        return it->is_boolean() ? it->template get<bool>() : fallback;
    } else {
        return it->is_number_integer() ? it->template get<T>() : fallback;
    }
}

std::shared_ptr<Message> fromSideEntry(const fnd::Json& entry) {
    if (!entry.is_object()) return nullptr;
    auto message = std::make_shared<Message>();
    message->messageId = fieldOr<std::string>(entry, "id", "");
    if (message->messageId.empty()) return nullptr;
    message->conversationChatter = fieldOr<std::string>(entry, "chatter", "");
    message->from = fieldOr<std::string>(entry, "from", "");
    message->to = fieldOr<std::string>(entry, "to", "");
    message->timestamp = fieldOr<std::int64_t>(entry, "time", 0);
    message->isRead = fieldOr<bool>(entry, "read", false);
    message->deliveryState = fieldOr<int>(entry, "state", kDeliveryPending);
    // A send under way at the stop was never confirmed, as for the stored ones.
    if (message->deliveryState == kDelivering) message->deliveryState = kDeliveryFailed;
    if (const auto bodies = entry.find("bodies"); bodies != entry.end() && bodies->is_array())
        for (const auto& body : *bodies) message->messageBodies.push_back(MessageBody::fromJson(body));
    if (const auto ext = entry.find("ext"); ext != entry.end() && ext->is_object()) message->ext = *ext;
    return message;
}

// The open stores, for closeAll(). Main thread only, as the stores are.
// (Never destroyed: a store held by a kit may close during the process's own exit.)
std::set<ChatStore*>& openStores() {
    static auto* stores = new std::set<ChatStore*>;
    return *stores;
}

}  // namespace

struct ChatStore::Impl {
    std::filesystem::path path;
    // True while the side file holds messages the store does not have yet.
    bool sideFileHeld = false;
    std::unique_ptr<SQLite::Database> db;
    std::unordered_map<std::string, std::weak_ptr<Message>> live;
    std::int64_t seq = 0;
    // New messages not written yet, oldest first, with their sequence numbers.
    std::vector<std::shared_ptr<Message>> unwritten;
    std::unordered_map<std::string, std::int64_t> unwrittenSeq;
    // Stored messages changed since they were written.
    std::map<std::string, std::shared_ptr<Message>> unsaved;
    bool sweptInterruptedSends = false;
    bool flushQueued = false;
    bool retryQueued = false;
    // Gone with the store: work queued on the run loop tests it first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The connection; opened again when the last try failed (a store that was locked
    // may be free now). Null when it cannot be opened.
    SQLite::Database* database() {
        if (!db) open();
        return db.get();
    }

    // A missing store is made 0600 before SQLite writes anything into it. An existing one
    // is left alone: closing a descriptor of it would drop the locks of the process's
    // other connections to it.
    static void touch(const std::filesystem::path& file) {
        if (fnd::AppPaths::fileExists(file)) return;
        const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }

    void open() {
        fnd::AppPaths::createDirectories(path.parent_path());
        touch(path);
        int code = SQLITE_OK;
        if (connect(code) || !isDamaged(code)) return;  // locked, read-only, full: kept, tried again later
        // Not a database: kept beside, with its journal, and a new one started.
        if (!fnd::moveAsideDatabase(path, "chat store")) return;
        touch(path);
        connect(code);
    }

    bool connect(int& code) {
        try {
            db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyMillis);
            for (const char* sql : kSchema) db->exec(sql);
            SQLite::Statement max(*db, "SELECT COALESCE(MAX(seq), 0) FROM messages");
            seq = max.executeStep() ? max.getColumn(0).getInt64() : 0;
        } catch (const std::exception& error) {
            code = resultCode(error);
            logFailure("open", error);
            db.reset();
            return false;
        }
        // Messages that waited for the file come after those in it.
        for (const auto& message : unwritten) unwrittenSeq[message->messageId] = ++seq;
        sweepInterruptedSends();
        return true;
    }

    // A message that was still being sent when the app stopped was never confirmed:
    // it is shown failed, so it can be sent again.
    void sweepInterruptedSends() {
        if (sweptInterruptedSends) return;
        try {
            SQLite::Statement sweep(*db, "UPDATE messages SET state = ? WHERE state = ?");
            sweep.bind(1, kDeliveryFailed);
            sweep.bind(2, kDelivering);
            const int count = sweep.exec();
            if (count > 0)
                fnd::AppLog::log("chat store: " + std::to_string(count) + " interrupted sends marked failed");
            sweptInterruptedSends = true;
        } catch (const std::exception& error) {
            logFailure("marking interrupted sends", error);
        }
    }

    std::shared_ptr<Message> fromRow(SQLite::Statement& row) {
        const std::string id = row.getColumn(0).getString();
        if (auto it = live.find(id); it != live.end())
            if (auto kept = it->second.lock()) return kept;
        auto message = std::make_shared<Message>();
        message->messageId = id;
        message->conversationChatter = row.getColumn(1).getString();
        message->from = row.getColumn(2).getString();
        message->to = row.getColumn(3).getString();
        message->timestamp = row.getColumn(4).getInt64();
        message->isRead = row.getColumn(5).getInt() != 0;
        message->deliveryState = row.getColumn(6).getInt();
        const fnd::Json bodies = parsed(row.getColumn(7).getString());
        if (bodies.is_array())
            for (const auto& body : bodies) message->messageBodies.push_back(MessageBody::fromJson(body));
        fnd::Json ext = parsed(row.getColumn(8).getString());
        message->ext = ext.is_object() ? std::move(ext) : fnd::Json::object();
        live[id] = message;
        return message;
    }

    // ---- writing ----

    void keep(const std::shared_ptr<Message>& message) {
        unwritten.push_back(message);
        unwrittenSeq[message->messageId] = ++seq;
        live[message->messageId] = message;
        queueFlush();
    }

    void forget(const std::string& messageId) {
        if (unwrittenSeq.erase(messageId) > 0)
            std::erase_if(unwritten, [&](const auto& message) { return message->messageId == messageId; });
        unsaved.erase(messageId);
    }

    // Writes at the end of this run-loop turn, once for all that came in it.
    void queueFlush() {
        if (flushQueued) return;
        flushQueued = true;
        fnd::dispatch::main([this, alive = std::weak_ptr<bool>(alive)] {
            if (alive.expired()) return;
            flushQueued = false;
            flush();
        });
    }

    void queueRetry() {
        if (retryQueued) return;
        retryQueued = true;
        fnd::RunLoop::main().performAfter(kRetrySeconds, [this, alive = std::weak_ptr<bool>(alive)] {
            if (alive.expired()) return;
            retryQueued = false;
            flush();
        });
    }

    bool flush(bool retryLater = true) {
        if (unwritten.empty() && unsaved.empty()) {
            dropSideFile();
            return true;
        }
        const std::size_t waiting = unwritten.size() + unsaved.size();
        if (database()) {
            try {
                writeWaiting();
                unwritten.clear();
                unwrittenSeq.clear();
                unsaved.clear();
                dropSideFile();
                return true;
            } catch (const std::exception& error) {
                logFailure("write", error);
                // A lock is waited out on the same connection; anything else is looked at
                // afresh by the next try, which also moves a damaged file aside.
                const int code = resultCode(error);
                if (code != SQLITE_BUSY && code != SQLITE_LOCKED) db.reset();
            }
        }
        fnd::AppLog::log("chat store: " + std::to_string(waiting) +
                         " messages kept in memory until the store can be written");
        if (retryLater) queueRetry();
        return false;
    }

    std::filesystem::path sideFile() const { return path.parent_path() / kUnwrittenFileName; }

    // Once the store holds everything, the side file has done its work.
    void dropSideFile() {
        if (!sideFileHeld) return;
        if (fnd::AppPaths::removeItem(sideFile())) sideFileHeld = false;
    }

    // Every message waiting now, whole, in the side file. False when it could not be written.
    bool writeSideFile() {
        fnd::Json messages = fnd::Json::array();
        for (const auto& message : unwritten) messages.push_back(sideEntry(*message, false));
        for (const auto& [id, message] : unsaved) messages.push_back(sideEntry(*message, true));
        const std::string text = fnd::writeJson(fnd::Json{{"messages", std::move(messages)}});
        if (text.empty() || !fnd::AppPaths::writeFileAtomically(sideFile(), text)) return false;
        sideFileHeld = true;
        return true;
    }

    // The messages the side file kept at the last close wait to be written again: new
    // ones as new, changed ones as changes. A side file that cannot be read is kept aside.
    void readSideFile() {
        const auto text = fnd::AppPaths::readStoredFile(sideFile(), "chat store");
        if (!text) return;
        readSideText(*text);
        flush();
    }

    void readSideText(const std::string& text) {
        const fnd::Json kept = parsed(text);
        const auto messages = kept.is_object() ? kept.find("messages") : kept.end();
        if (!kept.is_object() || messages == kept.end() || !messages->is_array()) {
            if (const auto aside = fnd::AppPaths::moveAside(sideFile()))
                fnd::AppLog::log("chat store: unreadable " + std::string(kUnwrittenFileName) + " kept as " +
                                 aside->filename().string());
            return;
        }
        sideFileHeld = true;
        std::size_t count = 0;
        for (const auto& entry : *messages) {
            auto message = fromSideEntry(entry);
            if (!message || unwrittenSeq.contains(message->messageId) || unsaved.contains(message->messageId))
                continue;
            keepExtWritable(*message);
            if (fieldOr<bool>(entry, "changed", false)) {
                unsaved[message->messageId] = message;
                live[message->messageId] = message;
                queueFlush();
            } else {
                keep(message);
            }
            ++count;
        }
        fnd::AppLog::log("chat store: " + std::to_string(count) + " messages kept at the last close to be written");
    }

    bool close() {
        bool kept = true;
        if (!unwritten.empty() || !unsaved.empty()) {
            if (db) db->setBusyTimeout(kClosingBusyMillis);
            if (!flush(false)) {
                const std::size_t waiting = unwritten.size() + unsaved.size();
                kept = writeSideFile();
                fnd::AppLog::log("chat store: " + std::to_string(waiting) + " messages it could not write " +
                                 (kept ? "kept in " + std::string(kUnwrittenFileName) + " for the next start"
                                       : std::string("could not be kept either")));
            }
        } else {
            dropSideFile();
        }
        db.reset();
        return kept;
    }

    // All waiting messages in one transaction; throws (and writes nothing) on failure.
    void writeWaiting() {
        SQLite::Transaction transaction(*db);
        SQLite::Statement insert(*db,
                                 "INSERT OR IGNORE INTO messages (id, chatter, sender, receiver, time, is_read, state,"
                                 " bodies, ext, seq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        SQLite::Statement list(*db, "INSERT OR IGNORE INTO conversations (chatter) VALUES (?)");
        std::set<std::string> listed;
        for (const auto& message : unwritten) {
            insert.bind(1, message->messageId);
            insert.bind(2, message->conversationChatter);
            insert.bind(3, message->from);
            insert.bind(4, message->to);
            insert.bind(5, static_cast<int64_t>(message->timestamp));
            insert.bind(6, message->isRead ? 1 : 0);
            insert.bind(7, message->deliveryState);
            insert.bind(8, bodiesText(*message));
            insert.bind(9, extText(*message));
            insert.bind(10, static_cast<int64_t>(unwrittenSeq[message->messageId]));
            insert.exec();
            insert.reset();
            if (listed.insert(message->conversationChatter).second) {
                list.bind(1, message->conversationChatter);
                list.exec();
                list.reset();
            }
        }
        SQLite::Statement change(
            *db, "UPDATE messages SET sender = ?, is_read = ?, state = ?, bodies = ?, ext = ? WHERE id = ?");
        for (const auto& [id, message] : unsaved) {
            change.bind(1, message->from);
            change.bind(2, message->isRead ? 1 : 0);
            change.bind(3, message->deliveryState);
            change.bind(4, bodiesText(*message));
            change.bind(5, extText(*message));
            change.bind(6, id);
            change.exec();
            change.reset();
        }
        transaction.commit();
    }

    // ---- reading ----

    template <class Bind>
    bool run(const char* what, const std::string& sql, Bind bind) {
        if (!database()) return false;
        try {
            SQLite::Statement statement(*db, sql);
            bind(statement);
            statement.exec();
            return true;
        } catch (const std::exception& error) {
            logFailure(what, error);
            return false;
        }
    }

    template <class Bind>
    std::vector<Placed> query(const std::string& sql, Bind bind) {
        std::vector<Placed> out;
        if (!database()) return out;
        try {
            SQLite::Statement statement(*db, sql);
            bind(statement);
            while (statement.executeStep()) {
                auto message = fromRow(statement);
                out.push_back({message, statement.getColumn(4).getInt64(), statement.getColumn(9).getInt64()});
            }
        } catch (const std::exception& error) {
            logFailure("query", error);
        }
        return out;
    }

    // Up to `count` messages of `chatter` before `before` (any time when none), stored or
    // waiting, newest first.
    std::vector<Placed> page(const std::string& chatter, std::size_t count, std::optional<std::int64_t> before) {
        const auto limit = static_cast<int64_t>(std::min<std::size_t>(count, INT64_MAX));
        auto rows = query(std::string("SELECT ") + kColumns + " FROM messages WHERE chatter = ?" +
                              (before ? " AND time < ?" : "") + " ORDER BY time DESC, seq DESC LIMIT ?",
                          [&](SQLite::Statement& s) {
                              int index = 1;
                              s.bind(index++, chatter);
                              if (before) s.bind(index++, static_cast<int64_t>(*before));
                              s.bind(index, limit);
                          });
        for (const auto& message : unwritten)
            if (message->conversationChatter == chatter && (!before || message->timestamp < *before))
                rows.push_back({message, message->timestamp, unwrittenSeq[message->messageId]});
        std::sort(rows.begin(), rows.end(), laterFirst);
        if (rows.size() > count) rows.resize(count);
        return rows;
    }
};

std::filesystem::path ChatStore::accountFolder(const std::string& account) {
    std::string name = fnd::percentEscape(account);
    if (name.empty() || name == "." || name == "..") name = "%" + name;
    return fnd::AppPaths::library() / "IM" / name;
}

bool ChatStore::closeAll() {
    bool kept = true;
    for (ChatStore* store : openStores()) kept = store->close() && kept;
    return kept;
}

ChatStore::ChatStore(const std::filesystem::path& folder) : impl_(std::make_unique<Impl>()) {
    impl_->path = folder / "chat.db";
    impl_->open();
    impl_->readSideFile();
    openStores().insert(this);
}

ChatStore::~ChatStore() {
    openStores().erase(this);
    close();
}

bool ChatStore::close() { return impl_->close(); }

bool ChatStore::isOpen() const { return impl_->db != nullptr; }
std::filesystem::path ChatStore::path() const { return impl_->path; }

bool ChatStore::insert(const std::shared_ptr<Message>& message) {
    if (!message || message->messageId.empty() || contains(message->messageId)) return false;
    keepExtWritable(*message);
    impl_->keep(message);
    return true;
}

bool ChatStore::update(const std::shared_ptr<Message>& message) {
    if (!message) return false;
    keepExtWritable(*message);
    // One waiting to be added is written as it is then.
    if (!impl_->unwrittenSeq.contains(message->messageId)) impl_->unsaved[message->messageId] = message;
    impl_->queueFlush();
    return true;
}

bool ChatStore::flush() { return impl_->flush(); }

std::size_t ChatStore::unwrittenCount() const { return impl_->unwritten.size() + impl_->unsaved.size(); }

bool ChatStore::remove(const std::string& messageId) {
    impl_->live.erase(messageId);
    const bool waiting = impl_->unwrittenSeq.contains(messageId);
    impl_->forget(messageId);
    return impl_->run("remove", "DELETE FROM messages WHERE id = ?",
                      [&](SQLite::Statement& s) { s.bind(1, messageId); }) ||
           waiting;
}

void ChatStore::removeAll(const std::string& chatter) {
    std::erase_if(impl_->live, [&](const auto& entry) {
        auto kept = entry.second.lock();
        return !kept || kept->conversationChatter == chatter;
    });
    std::vector<std::string> waiting;
    for (const auto& message : impl_->unwritten)
        if (message->conversationChatter == chatter) waiting.push_back(message->messageId);
    for (const auto& [id, message] : impl_->unsaved)
        if (message->conversationChatter == chatter) waiting.push_back(id);
    for (const auto& id : waiting) impl_->forget(id);
    impl_->run("remove all", "DELETE FROM messages WHERE chatter = ?",
               [&](SQLite::Statement& s) { s.bind(1, chatter); });
}

bool ChatStore::contains(const std::string& messageId) {
    if (impl_->unwrittenSeq.contains(messageId)) return true;
    if (!impl_->database()) return false;
    try {
        SQLite::Statement s(*impl_->db, "SELECT 1 FROM messages WHERE id = ?");
        s.bind(1, messageId);
        return s.executeStep();
    } catch (const std::exception& error) {
        logFailure("lookup", error);
        return false;
    }
}

std::shared_ptr<Message> ChatStore::find(const std::string& messageId) {
    if (impl_->unwrittenSeq.contains(messageId))
        if (auto kept = impl_->live[messageId].lock()) return kept;
    auto rows = impl_->query(std::string("SELECT ") + kColumns + " FROM messages WHERE id = ?",
                             [&](SQLite::Statement& s) { s.bind(1, messageId); });
    return rows.empty() ? nullptr : rows.front().message;
}

std::shared_ptr<Message> ChatStore::latest(const std::string& chatter) {
    auto rows = impl_->page(chatter, 1, std::nullopt);
    return rows.empty() ? nullptr : rows.front().message;
}

std::vector<std::shared_ptr<Message>> ChatStore::load(const std::string& chatter, std::size_t count,
                                                      std::int64_t before) {
    if (count == 0) return {};
    std::vector<std::shared_ptr<Message>> out;
    for (auto& row : impl_->page(chatter, count, before)) out.push_back(std::move(row.message));
    std::reverse(out.begin(), out.end());
    return out;
}

void ChatStore::markAllRead(const std::string& chatter) {
    for (auto& [id, weak] : impl_->live)
        if (auto kept = weak.lock(); kept && kept->conversationChatter == chatter) kept->isRead = true;
    impl_->run("mark read", "UPDATE messages SET is_read = 1 WHERE chatter = ? AND is_read = 0",
               [&](SQLite::Statement& s) { s.bind(1, chatter); });
}

std::size_t ChatStore::unreadCount(const std::string& chatter) {
    // Read flags changed on stored messages are written first, so the file counts them.
    if (!impl_->unsaved.empty()) impl_->flush();
    std::size_t count = 0;
    for (const auto& message : impl_->unwritten)
        if (message->conversationChatter == chatter && !message->isRead) ++count;
    if (!impl_->database()) return count;
    try {
        SQLite::Statement s(*impl_->db, "SELECT COUNT(*) FROM messages WHERE chatter = ? AND is_read = 0");
        s.bind(1, chatter);
        if (s.executeStep()) count += static_cast<std::size_t>(s.getColumn(0).getInt64());
    } catch (const std::exception& error) {
        logFailure("count", error);
    }
    return count;
}

void ChatStore::listConversation(const std::string& chatter) {
    impl_->run("list", "INSERT OR IGNORE INTO conversations (chatter) VALUES (?)",
               [&](SQLite::Statement& s) { s.bind(1, chatter); });
}

bool ChatStore::unlistConversation(const std::string& chatter) {
    if (!impl_->database()) return false;
    try {
        SQLite::Statement s(*impl_->db, "DELETE FROM conversations WHERE chatter = ?");
        s.bind(1, chatter);
        return s.exec() > 0;
    } catch (const std::exception& error) {
        logFailure("unlist", error);
        return false;
    }
}

std::vector<std::string> ChatStore::conversations() {
    std::set<std::string> out;
    for (const auto& message : impl_->unwritten) out.insert(message->conversationChatter);
    if (impl_->database()) {
        try {
            SQLite::Statement s(*impl_->db, "SELECT chatter FROM conversations");
            while (s.executeStep()) out.insert(s.getColumn(0).getString());
        } catch (const std::exception& error) {
            logFailure("conversations", error);
        }
    }
    return {out.begin(), out.end()};
}

}  // namespace kit
