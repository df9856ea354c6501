#include "platform/kits/ChatStore.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/JsonNesting.h"
#include "platform/foundation/text.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <unistd.h>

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

constexpr const char* kColumns = "id, chatter, sender, receiver, time, is_read, state, bodies, ext";

void logFailure(const char* what, const std::exception& error) {
    fnd::AppLog::log(std::string("chat store: ") + what + " failed: " + error.what());
}

// Stored JSON goes through the depth-limited reader: a value too deep to copy or
// write back reads as none.
fnd::Json parsed(const std::string& text) { return fnd::parseJson(text).value_or(fnd::Json()); }

// The stored form of a message's ext. One nested too deep to be written back (or
// copied) is dropped, from the message too, and the message is kept without it.
std::string extText(Message& message) {
    if (!message.ext.is_object()) return "{}";
    if (!fnd::jsonNestingFits(message.ext)) {
        fnd::AppLog::log("chat store: ext of message " + message.messageId + " nested too deep; kept without it");
        message.ext = fnd::Json::object();
        return "{}";
    }
    const std::string text = fnd::writeJson(message.ext);
    return text.empty() ? "{}" : text;
}

}  // namespace

struct ChatStore::Impl {
    std::filesystem::path path;
    std::unique_ptr<SQLite::Database> db;
    std::unordered_map<std::string, std::weak_ptr<Message>> live;
    std::int64_t seq = 0;

    bool tryOpen() {
        try {
            db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            for (const char* sql : kSchema) db->exec(sql);
            SQLite::Statement max(*db, "SELECT COALESCE(MAX(seq), 0) FROM messages");
            if (max.executeStep()) seq = max.getColumn(0).getInt64();
            return true;
        } catch (const std::exception& error) {
            logFailure("open", error);
            db.reset();
            return false;
        }
    }

    void open() {
        fnd::AppPaths::createDirectories(path.parent_path());
        // Made 0600 before SQLite writes anything into it.
        const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        if (tryOpen()) return;
        // Not a database we can use: keep it beside and start afresh.
        db.reset();
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            std::error_code ignored;
            std::filesystem::remove(path.string() + suffix, ignored);
        }
        fnd::AppPaths::moveAside(path);
        const int again = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (again >= 0) ::close(again);
        tryOpen();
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

    static std::string bodiesText(const Message& message) {
        fnd::Json bodies = fnd::Json::array();
        for (const auto& body : message.messageBodies) bodies.push_back(body.toJson());
        return fnd::writeJson(bodies);
    }

    template <class Bind>
    bool run(const char* what, const std::string& sql, Bind bind) {
        if (!db) return false;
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
    std::vector<std::shared_ptr<Message>> query(const std::string& sql, Bind bind) {
        std::vector<std::shared_ptr<Message>> out;
        if (!db) return out;
        try {
            SQLite::Statement statement(*db, sql);
            bind(statement);
            while (statement.executeStep()) out.push_back(fromRow(statement));
        } catch (const std::exception& error) {
            logFailure("query", error);
        }
        return out;
    }
};

std::filesystem::path ChatStore::accountFolder(const std::string& account) {
    std::string name = fnd::percentEscape(account);
    if (name.empty() || name == "." || name == "..") name = "%" + name;
    return fnd::AppPaths::library() / "IM" / name;
}

ChatStore::ChatStore(const std::filesystem::path& folder) : impl_(std::make_unique<Impl>()) {
    impl_->path = folder / "chat.db";
    impl_->open();
}

ChatStore::~ChatStore() = default;

bool ChatStore::isOpen() const { return impl_->db != nullptr; }
std::filesystem::path ChatStore::path() const { return impl_->path; }

bool ChatStore::insert(const std::shared_ptr<Message>& message) {
    if (!message || message->messageId.empty() || contains(message->messageId)) return false;
    listConversation(message->conversationChatter);
    const std::int64_t seq = ++impl_->seq;
    const bool ok = impl_->run("insert",
                               "INSERT INTO messages (id, chatter, sender, receiver, time, is_read, state, bodies, ext,"
                               " seq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               [&](SQLite::Statement& s) {
                                   s.bind(1, message->messageId);
                                   s.bind(2, message->conversationChatter);
                                   s.bind(3, message->from);
                                   s.bind(4, message->to);
                                   s.bind(5, static_cast<int64_t>(message->timestamp));
                                   s.bind(6, message->isRead ? 1 : 0);
                                   s.bind(7, message->deliveryState);
                                   s.bind(8, Impl::bodiesText(*message));
                                   s.bind(9, extText(*message));
                                   s.bind(10, static_cast<int64_t>(seq));
                               });
    if (ok) impl_->live[message->messageId] = message;
    return ok;
}

bool ChatStore::update(const std::shared_ptr<Message>& message) {
    if (!message) return false;
    return impl_->run("update",
                      "UPDATE messages SET sender = ?, is_read = ?, state = ?, bodies = ?, ext = ? WHERE id = ?",
                      [&](SQLite::Statement& s) {
                          s.bind(1, message->from);
                          s.bind(2, message->isRead ? 1 : 0);
                          s.bind(3, message->deliveryState);
                          s.bind(4, Impl::bodiesText(*message));
                          s.bind(5, extText(*message));
                          s.bind(6, message->messageId);
                      });
}

bool ChatStore::remove(const std::string& messageId) {
    impl_->live.erase(messageId);
    return impl_->run("remove", "DELETE FROM messages WHERE id = ?",
                      [&](SQLite::Statement& s) { s.bind(1, messageId); });
}

void ChatStore::removeAll(const std::string& chatter) {
    std::erase_if(impl_->live, [&](const auto& entry) {
        auto kept = entry.second.lock();
        return !kept || kept->conversationChatter == chatter;
    });
    impl_->run("remove all", "DELETE FROM messages WHERE chatter = ?",
               [&](SQLite::Statement& s) { s.bind(1, chatter); });
}

bool ChatStore::contains(const std::string& messageId) { return find(messageId) != nullptr; }

std::shared_ptr<Message> ChatStore::find(const std::string& messageId) {
    auto rows = impl_->query(std::string("SELECT ") + kColumns + " FROM messages WHERE id = ?",
                             [&](SQLite::Statement& s) { s.bind(1, messageId); });
    return rows.empty() ? nullptr : rows.front();
}

std::shared_ptr<Message> ChatStore::latest(const std::string& chatter) {
    auto rows = impl_->query(std::string("SELECT ") + kColumns +
                                 " FROM messages WHERE chatter = ? ORDER BY time DESC, seq DESC LIMIT 1",
                             [&](SQLite::Statement& s) { s.bind(1, chatter); });
    return rows.empty() ? nullptr : rows.front();
}

std::vector<std::shared_ptr<Message>> ChatStore::load(const std::string& chatter, std::size_t count,
                                                      std::int64_t before) {
    if (count == 0) return {};
    auto rows = impl_->query(std::string("SELECT ") + kColumns +
                                 " FROM messages WHERE chatter = ? AND time < ? ORDER BY time DESC, seq DESC LIMIT ?",
                             [&](SQLite::Statement& s) {
                                 s.bind(1, chatter);
                                 s.bind(2, static_cast<int64_t>(before));
                                 s.bind(3, static_cast<int64_t>(std::min<std::size_t>(count, INT64_MAX)));
                             });
    std::reverse(rows.begin(), rows.end());
    return rows;
}

void ChatStore::markAllRead(const std::string& chatter) {
    for (auto& [id, weak] : impl_->live)
        if (auto kept = weak.lock(); kept && kept->conversationChatter == chatter) kept->isRead = true;
    impl_->run("mark read", "UPDATE messages SET is_read = 1 WHERE chatter = ? AND is_read = 0",
               [&](SQLite::Statement& s) { s.bind(1, chatter); });
}

std::size_t ChatStore::unreadCount(const std::string& chatter) {
    if (!impl_->db) return 0;
    try {
        SQLite::Statement s(*impl_->db, "SELECT COUNT(*) FROM messages WHERE chatter = ? AND is_read = 0");
        s.bind(1, chatter);
        if (s.executeStep()) return static_cast<std::size_t>(s.getColumn(0).getInt64());
    } catch (const std::exception& error) {
        logFailure("count", error);
    }
    return 0;
}

void ChatStore::listConversation(const std::string& chatter) {
    impl_->run("list", "INSERT OR IGNORE INTO conversations (chatter) VALUES (?)",
               [&](SQLite::Statement& s) { s.bind(1, chatter); });
}

bool ChatStore::unlistConversation(const std::string& chatter) {
    if (!impl_->db) return false;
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
    std::vector<std::string> out;
    if (!impl_->db) return out;
    try {
        SQLite::Statement s(*impl_->db, "SELECT chatter FROM conversations ORDER BY chatter");
        while (s.executeStep()) out.push_back(s.getColumn(0).getString());
    } catch (const std::exception& error) {
        logFailure("conversations", error);
    }
    return out;
}

}  // namespace kit
