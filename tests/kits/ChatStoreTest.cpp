/*
 * Exercises the per-account SQLite chat store behind LocalInstantMessagingClient: a conversation's
 * paging and unread counts, and where the store file is kept and with which file mode. It also
 * covers a damaged file, over-deep JSON, a database locked by another connection, sends cut off by
 * a stop, and unwritten messages kept beside the store. Most tests log in through loginAs and read
 * messages back through conversations. Others open a ChatStore on an account folder directly and
 * inspect chat.db with SQLiteCpp. Work the client queues on the main loop runs only when deliver()
 * or advance() is called, so each check follows one of those.
 */
#include "KitFixture.h"
#include "support/LogCapture.h"
#include "support/TestUtil.h"

#include "platform/foundation/AppPaths.h"
#include "platform/kits/ChatStore.h"
#include "platform/kits/LocalInstantMessagingClient.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class ChatStoreTest : public kvntest::KitTest {
protected:
    // A fresh client per test, recording into the fixture's recorder.
    std::shared_ptr<kit::LocalInstantMessagingClient> im = std::make_shared<kit::LocalInstantMessagingClient>(recorder);

    // The login completes only once deliver() runs the queued work; an ASSERT in a void helper
    // ends only this helper, so a failed login shows up as a later failure in the caller.
    void loginAs(const std::string& name) {
        im->addAccount(name, "pw");
        im->asyncLoginWithUsername(name, "pw", {});
        deliver();
        ASSERT_TRUE(im->isLoggedIn());
    }
};

}  // namespace

TEST_F(ChatStoreTest, PagesLatestBeforeATimeOldestFirst) {
    loginAs("17000000001");
    // Twenty-five incoming texts, m1 to m25, at timestamps 1000 to 25000.
    for (int i = 1; i <= 25; ++i)
        im->deliverIncoming("svc", kit::MessageBody::makeText("m" + std::to_string(i)), {}, 1000LL * i);
    auto conversation = im->conversationForChatter("svc", 0);
    ASSERT_TRUE(conversation);
    // The twenty messages strictly before 25001 are the newest twenty, m6 to m25, returned oldest
    // first.
    auto page = conversation->loadNumbersOfMessages(20, 25'001);
    ASSERT_EQ(page.size(), 20u);
    EXPECT_EQ(page.front()->messageBodies.front().text, "m6");
    EXPECT_EQ(page.back()->messageBodies.front().text, "m25");
    // Asking for 40 returns all 25; before 3000 only m1 (1000) and m2 (2000) qualify, since m3 at
    // 3000 is not strictly before it.
    EXPECT_EQ(conversation->loadNumbersOfMessages(40, 25'001).size(), 25u);
    EXPECT_EQ(conversation->loadNumbersOfMessages(5, 3'000).size(), 2u);  // strictly before
    EXPECT_EQ(conversation->latestMessage()->messageBodies.front().text, "m25");
    // The same message is one object, wherever it is read from.
    EXPECT_EQ(conversation->latestMessage(), page.back());

    // All 25 incoming messages start unread; marking them read also changes the objects already
    // returned in page, because they are the same shared objects.
    EXPECT_EQ(conversation->unreadMessagesCount(), 25u);
    conversation->markAllMessagesAsRead();
    EXPECT_EQ(conversation->unreadMessagesCount(), 0u);
    EXPECT_TRUE(page.front()->isRead);

    // Removing the newest message makes m24 the latest; removing the conversation succeeds once
    // and returns false the second time, when it is already gone.
    EXPECT_TRUE(conversation->removeMessage(page.back()));
    EXPECT_EQ(conversation->latestMessage()->messageBodies.front().text, "m24");
    conversation->removeAllMessages();
    EXPECT_FALSE(conversation->latestMessage());
    EXPECT_TRUE(im->removeConversationByChatter("svc", false, true));
    EXPECT_FALSE(im->removeConversationByChatter("svc", false, true));
}

TEST_F(ChatStoreTest, StoreIsPrivatePerAccountAndSurvivesALogin) {
    // The name holds a slash and dots; the folder name below shows the slash escaped as %2F while
    // the dots stay.
    loginAs("a/b..");
    const std::string path = im->storePath();
    EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), fnd::AppPaths::library() / "IM");
    EXPECT_EQ(std::filesystem::path(path).parent_path().filename(), "a%2Fb..");
    // Once the type bits are masked off, the store file's mode must be exactly 0600: readable and
    // writable by its owner only.
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The lambda builds a Message by value, and make_shared moves it into the shared object the
    // client sends.
    auto sent = im->asyncSendMessage(std::make_shared<kit::Message>([] {
        kit::Message m;
        m.to = "svc";
        m.messageBodies.push_back(kit::MessageBody::makeText("hello"));
        m.ext = {{"weichat", {{"queueName", "shouqian"}}}};
        return m;
    }()));
    deliver();
    EXPECT_EQ(sent->deliveryState, kit::kDelivered);

    // After log-off no conversation can be reached; logging in again as the same account reopens
    // the same file and gives back the sent message with its ext, delivery state and sender.
    im->asyncLogoffWithUnbindDeviceToken(false, {});
    deliver();
    EXPECT_FALSE(im->conversationForChatter("svc", 0));
    loginAs("a/b..");
    auto back = im->conversationForChatter("svc", 0)->latestMessage();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->messageBodies.front().text, "hello");
    EXPECT_EQ(back->ext["weichat"]["queueName"], "shouqian");
    EXPECT_EQ(back->deliveryState, kit::kDelivered);
    EXPECT_EQ(back->from, "a/b..");
}

TEST_F(ChatStoreTest, DamagedDatabaseIsMovedAside) {
    // Before the first login the store file is replaced by 4096 bytes that are not a database.
    const auto folder = kit::ChatStore::accountFolder("17000000009");
    fnd::AppPaths::createDirectories(folder);
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(folder / "chat.db", std::string(4096, 'x')));
    loginAs("17000000009");
    auto conversation = im->conversationForChatter("svc", 0);
    ASSERT_TRUE(conversation);
    im->deliverIncoming("svc", kit::MessageBody::makeText("after"));
    EXPECT_EQ(conversation->latestMessage()->messageBodies.front().text, "after");
    // The damaged file is renamed to a name starting with chat.db.broken instead of being deleted;
    // exactly one such file appears, while a new store takes the new message.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("chat.db.broken")) ++aside;
    EXPECT_EQ(aside, 1);
}

TEST_F(ChatStoreTest, ExtTooDeepIsDroppedAndTheMessageKept) {
    // 60,000 levels, made level by level: written or copied recursively, it ends the process.
    const auto deepExt = [] {
        fnd::Json deep = fnd::Json::object();
        // Each step moves the previous object into a new outer one, so no deep copy or recursion
        // happens while the value is built.
        for (int level = 0; level < 60000; ++level) {
            fnd::Json outer = fnd::Json::object();
            outer["a"] = std::move(deep);
            deep = std::move(outer);
        }
        return deep;
    };
    const auto folder = kit::ChatStore::accountFolder("17000000010");
    {
        kit::ChatStore store(folder);
        auto message = std::make_shared<kit::Message>();
        message->messageId = "deep";
        message->conversationChatter = "svc";
        message->messageBodies.push_back(kit::MessageBody::makeText("still here"));
        message->ext = deepExt();
        // insert succeeds but replaces the over-deep ext with an empty object in the message
        // itself; update does the same.
        ASSERT_TRUE(store.insert(message));
        EXPECT_EQ(message->ext, fnd::Json::object());
        message->ext = deepExt();
        EXPECT_TRUE(store.update(message));
        EXPECT_EQ(message->ext, fnd::Json::object());
    }
    // A new ChatStore on the same folder reads the row back from disk, with the text kept and the
    // ext empty.
    kit::ChatStore reopened(folder);
    const auto back = reopened.find("deep");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->messageBodies.front().text, "still here");
    EXPECT_EQ(back->ext, fnd::Json::object());
}

TEST_F(ChatStoreTest, StoredExtTooDeepReadsAsNone) {
    const auto folder = kit::ChatStore::accountFolder("17000000011");
    std::string deep;
    // The same 60,000 levels as text, closed by a 1 and then all the closing braces.
    for (int level = 0; level < 60000; ++level) deep += "{\"a\":";
    deep += "1" + std::string(60000, '}');
    {
        // Opening the store once creates chat.db and its messages table, so the raw insert below
        // has a table to write into.
        kit::ChatStore store(folder);
        ASSERT_TRUE(store.isOpen());
    }
    {
        SQLite::Database db(folder / "chat.db", SQLite::OPEN_READWRITE);
        // The row goes straight into the table, with the ten values in the table's column order
        // and the deep text used as both the bodies array and the ext.
        SQLite::Statement row(db, "INSERT INTO messages VALUES ('old', 'svc', 'svc', 'me', 1, 0, 2, ?, ?, 1)");
        row.bind(1, "[" + deep + "]");
        row.bind(2, deep);
        row.exec();
    }
    kit::ChatStore store(folder);
    // A row whose JSON is too deep to parse reads as a message with no bodies and an empty ext,
    // not as a failure.
    const auto back = store.find("old");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ext, fnd::Json::object());
    EXPECT_TRUE(back->messageBodies.empty());
}

namespace {

// The files next to a chat store whose names start with "chat.db.broken".
std::size_t keptAsideBeside(const std::filesystem::path& folder) {
    // Counts entries directly in folder only; directory_iterator does not descend into subfolders.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("chat.db.broken")) ++count;
    return count;
}

}  // namespace

TEST_F(ChatStoreTest, StoreLockedAtLoginKeepsItsHistory) {
    const auto folder = kit::ChatStore::accountFolder("17000000012");
    {
        kit::ChatStore store(folder);
        auto message = std::make_shared<kit::Message>();
        message->messageId = "old";
        message->conversationChatter = "svc";
        ASSERT_TRUE(store.insert(message));
    }
    // Another connection holds an exclusive lock, so the new ChatStore fails to open, but it must
    // not treat the locked file as damaged and move it aside.
    SQLite::Database other(folder / "chat.db", SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    kit::ChatStore store(folder);
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(keptAsideBeside(folder), 0u);
    // Once the lock is released, the next find reopens the store and sees the message written
    // before.
    other.exec("ROLLBACK");
    // Opened again on later use, with its history.
    EXPECT_TRUE(store.find("old"));
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(keptAsideBeside(folder), 0u);
}

TEST_F(ChatStoreTest, MessagesArrivingWhileLockedAreShownKeptAndWrittenLater) {
    // Collects log output so the test can look for the line logged when writes are held back.
    kvntest::LogCapture log;
    loginAs("17000000013");
    auto conversation = im->conversationForChatter("svc", 0);
    im->deliverIncoming("svc", kit::MessageBody::makeText("before"), {}, 1000);
    deliver();

    // Another connection locks the account's file, so the store's writes fail while the client
    // keeps running.
    SQLite::Database other(im->storePath(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    im->deliverIncoming("svc", kit::MessageBody::makeText("held"), {}, 2000);
    auto sent = im->asyncSendMessage(std::make_shared<kit::Message>([] {
        kit::Message m;
        m.to = "svc";
        m.messageBodies.push_back(kit::MessageBody::makeText("reply"));
        return m;
    }()));
    deliver();
    // The send still completes while the store is locked, and the log says the messages were kept
    // in memory.
    EXPECT_EQ(sent->deliveryState, kit::kDelivered);
    EXPECT_NE(log.text().find("kept in memory"), std::string::npos);
    // Shown as stored while they wait (after whatever of the store can be read while it is locked).
    EXPECT_EQ(conversation->latestMessage(), sent);
    // Held messages are shown along with whatever the locked store can still read, so only their
    // places from the end are checked: held next to last, reply last.
    const auto shown = conversation->loadNumbersOfMessages(10, INT64_MAX);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2]->messageBodies.front().text, "held");
    EXPECT_GE(conversation->unreadMessagesCount(), 1u);

    other.exec("ROLLBACK");
    // Advancing the virtual clock lets the store retry the held writes now that the lock is gone;
    // the file then has before, held and reply.
    advance(10);  // tried again
    {
        SQLite::Database file(im->storePath(), SQLite::OPEN_READONLY);
        EXPECT_EQ(file.execAndGet("SELECT COUNT(*) FROM messages").getInt(), 3);
    }
    im->asyncLogoffWithUnbindDeviceToken(false, {});
    deliver();
    // A fresh login reads from the file only, so all three were written, and they come back in
    // time order.
    loginAs("17000000013");
    const auto back = im->conversationForChatter("svc", 0)->loadNumbersOfMessages(10, INT64_MAX);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1]->messageBodies.front().text, "held");
    EXPECT_EQ(back[2]->messageBodies.front().text, "reply");
    EXPECT_EQ(back[2]->deliveryState, kit::kDelivered);
}

TEST_F(ChatStoreTest, SendInterruptedByAKilledAppIsFailedAtTheNextLogin) {
    {
        // Writes two messages straight into the store, one still marked as delivering, as an app
        // killed mid-send would leave them.
        kit::ChatStore store(kit::ChatStore::accountFolder("17000000014"));
        for (const auto& [id, state] : {std::pair{"sending", kit::kDelivering}, {"sent", kit::kDelivered}}) {
            auto message = std::make_shared<kit::Message>();
            message->messageId = id;
            message->conversationChatter = "svc";
            message->deliveryState = state;
            ASSERT_TRUE(store.insert(message));
        }
    }
    // At login a message left in kDelivering becomes kDeliveryFailed, while the delivered one is
    // left as it is.
    loginAs("17000000014");
    auto conversation = im->conversationForChatter("svc", 0);
    const auto messages = conversation->loadNumbersOfMessages(10, INT64_MAX);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->deliveryState, kit::kDeliveryFailed);
    EXPECT_EQ(messages[1]->deliveryState, kit::kDelivered);
}

TEST_F(ChatStoreTest, StoredBodiesOfTheWrongKindReadAsDefaults) {
    // Each field has the wrong JSON kind or a number out of range: type as a string, negative
    // width and duration, an enormous height, a latitude past 90, text as a number; each one reads
    // as its default.
    const auto body = kit::MessageBody::fromJson(
        fnd::Json::parse(R"({"type":"2","width":-5,"height":1e300,"duration":-1,"latitude":500,"text":7})"));
    EXPECT_EQ(body.type, 0);
    EXPECT_EQ(body.size, (kit::ImSize{0, 0}));
    EXPECT_EQ(body.duration, 0);
    EXPECT_EQ(body.latitude, 0);
    EXPECT_EQ(body.text, "");
    // A JSON array instead of an object gives a text body.
    EXPECT_EQ(kit::MessageBody::fromJson(fnd::Json::array()).type, kit::kMessageBodyText);
}

namespace {

std::shared_ptr<kit::Message> textMessage(const std::string& id, const std::string& text, std::int64_t time) {
    // An incoming text from svc in the svc conversation, with the given id and timestamp.
    auto message = std::make_shared<kit::Message>();
    message->messageId = id;
    message->conversationChatter = "svc";
    message->from = "svc";
    message->timestamp = time;
    message->messageBodies.push_back(kit::MessageBody::makeText(text));
    return message;
}

}  // namespace

TEST_F(ChatStoreTest, WhatTheStoreCannotTakeAtStopIsKeptForTheNextStart) {
    kvntest::LogCapture log;
    const auto folder = kit::ChatStore::accountFolder("17000000015");
    {
        kit::ChatStore store(folder);
        ASSERT_TRUE(store.insert(textMessage("stored", "first", 1000)));
    }
    // The next start is played in a copy of the account's folder as it was before this run.
    const auto nextRun = kit::ChatStore::accountFolder("17000000016");
    ASSERT_TRUE(fnd::AppPaths::createDirectories(nextRun));
    // The copy holds only the first message, so anything more that reaches it can only come from
    // the side file.
    std::filesystem::copy_file(folder / "chat.db", nextRun / "chat.db");

    kit::ChatStore store(folder);
    const auto stored = store.find("stored");
    ASSERT_TRUE(stored);
    // With the file locked, two inserts and one update cannot be written and are held in memory,
    // which unwrittenCount reports as three.
    SQLite::Database other(folder / "chat.db", SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    ASSERT_TRUE(store.insert(textMessage("held", "second", 2000)));
    auto sending = textMessage("sending", "third", 3000);
    sending->deliveryState = kit::kDelivering;
    ASSERT_TRUE(store.insert(sending));
    stored->isRead = true;
    stored->ext = fnd::Json{{"k", "v"}};
    store.update(stored);
    deliver();
    ASSERT_EQ(store.unwrittenCount(), 3u);

    // closeAll writes the held changes to kUnwrittenFileName beside the store, with mode 0600, and
    // returns true because they are kept somewhere.
    EXPECT_TRUE(kit::ChatStore::closeAll());
    const auto side = folder / kit::ChatStore::kUnwrittenFileName;
    ASSERT_TRUE(fnd::AppPaths::fileExists(side));
    EXPECT_EQ(kvntest::modeOf(side), 0600u);
    EXPECT_NE(log.text().find("kept in unwritten.json for the next start"), std::string::npos) << log.text();
    // The side file is copied next to the earlier copy of chat.db, so the next start finds both.
    std::filesystem::copy_file(side, nextRun / kit::ChatStore::kUnwrittenFileName);
    other.exec("ROLLBACK");

    {
        // A store opened on that folder applies the side file at once and deletes it.
        kit::ChatStore later(nextRun);
        EXPECT_EQ(later.unwrittenCount(), 0u) << "written at once";
        EXPECT_FALSE(fnd::AppPaths::fileExists(nextRun / kit::ChatStore::kUnwrittenFileName));
    }
    {
        SQLite::Database file(nextRun / "chat.db", SQLite::OPEN_READONLY);
        EXPECT_EQ(file.execAndGet("SELECT COUNT(*) FROM messages").getInt(), 3);
        // The update to stored is applied too, not only the two inserts.
        EXPECT_EQ(file.execAndGet("SELECT is_read FROM messages WHERE id = 'stored'").getInt(), 1);
    }
    kit::ChatStore reopened(nextRun);
    const auto held = reopened.find("held");
    ASSERT_TRUE(held);
    ASSERT_EQ(held->messageBodies.size(), 1u);
    EXPECT_EQ(held->messageBodies.front().text, "second");
    EXPECT_EQ(held->timestamp, 2000);
    const auto changed = reopened.find("stored");
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->isRead);
    EXPECT_EQ(changed->ext, (fnd::Json{{"k", "v"}}));
    EXPECT_EQ(reopened.load("svc", 10, INT64_MAX).size(), 3u);
    // The message that was still delivering when the store stopped reads as failed at the next
    // start.
    EXPECT_EQ(reopened.find("sending")->deliveryState, kit::kDeliveryFailed) << "a send the stop cut off";
}

TEST_F(ChatStoreTest, MessagesKeptNowhereFailTheStopAndABrokenSideFileIsKeptAside) {
    kvntest::LogCapture log;
    const auto folder = kit::ChatStore::accountFolder("17000000017");
    const auto side = folder / kit::ChatStore::kUnwrittenFileName;
    ASSERT_TRUE(fnd::AppPaths::createDirectories(folder));
    // A side file that is not JSON is renamed to a name starting with unwritten.json.broken when
    // the store opens, and the store still opens.
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(side, "not json"));
    kit::ChatStore store(folder);
    EXPECT_FALSE(fnd::AppPaths::fileExists(side));
    std::size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("unwritten.json.broken")) ++aside;
    EXPECT_EQ(aside, 1u);

    // Nothing waiting: a stop keeps everything.
    EXPECT_TRUE(kit::ChatStore::closeAll());
    // A side file that cannot be written either: the stop fails, the message stays in memory.
    ASSERT_TRUE(fnd::AppPaths::createDirectories(side / "in-the-way"));
    // A directory at the side file's path blocks writing it, and the lock blocks the database, so
    // the held message has nowhere to go: closeAll returns false, logs this and keeps the message
    // in memory.
    SQLite::Database other(folder / "chat.db", SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    ASSERT_TRUE(store.insert(textMessage("lost?", "text", 1000)));
    EXPECT_FALSE(kit::ChatStore::closeAll());
    EXPECT_EQ(store.unwrittenCount(), 1u);
    EXPECT_NE(log.text().find("could not be kept either"), std::string::npos) << log.text();
    other.exec("ROLLBACK");
    // Once the lock is gone, closeAll writes the message into the database and nothing stays held.
    EXPECT_TRUE(kit::ChatStore::closeAll());
    EXPECT_TRUE(store.find("lost?"));
    EXPECT_EQ(store.unwrittenCount(), 0u);
}
