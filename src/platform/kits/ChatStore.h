#pragma once
// The instant-messaging kit's store of one account: messages and the list of
// conversations in SQLite, Library/IM/<escaped account>/chat.db (mode 0600 in 0700
// folders), out of Documents so the app's clean-ups leave it. A message read twice is
// one object, so a change made through the kit is seen by every holder. Main thread only.
//
// New and changed messages are written together at the end of the run-loop turn, in
// one transaction, and are read back from memory until then. A store that is locked
// (after a short wait), read-only or full loses none of them: they stay in memory, are
// shown as stored, and are written on a later try (every few seconds, at the next
// write, and at close). What close still cannot write is kept whole in a side file
// beside the store (kUnwrittenFileName, 0600), which the next opening writes into the
// store and then removes. Only a file that is not a database is moved aside (kept, with
// its journal) and a new one started; a locked one is opened again on later use. A
// message still being sent when the store was last closed is marked failed on opening.

#include "platform/kits/InstantMessage.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class ChatStore {
public:
    // The folder of an account under Library/IM (the name percent-escaped, so it is one plain name).
    static std::filesystem::path accountFolder(const std::string& account);

    static constexpr const char* kUnwrittenFileName = "unwritten.json";

    // Closes every open store (see close()), as the app does on every way it stops. True
    // when every message is kept, in a store or its side file.
    static bool closeAll();

    // Opens (creating) the store in `folder`, with the messages its side file kept.
    explicit ChatStore(const std::filesystem::path& folder);
    ~ChatStore();
    ChatStore(const ChatStore&) = delete;
    ChatStore& operator=(const ChatStore&) = delete;

    bool isOpen() const;
    std::filesystem::path path() const;

    // Adds the message (its conversation listed); false when its id is there already.
    // An ext nested deeper than the JSON reader reads is dropped, from the message too.
    bool insert(const std::shared_ptr<Message>& message);
    // Writes the message's state, read flag, bodies and ext.
    bool update(const std::shared_ptr<Message>& message);
    // Writes what is waiting now; true when nothing is left waiting.
    bool flush();
    // New or changed messages not written yet.
    std::size_t unwrittenCount() const;
    // Writes what is waiting, waiting longer for a lock; what still cannot be written
    // goes to the side file; then the connection is closed (a later use opens it again).
    // False when messages could be kept neither way (they stay in memory).
    bool close();
    bool remove(const std::string& messageId);
    void removeAll(const std::string& chatter);
    bool contains(const std::string& messageId);
    std::shared_ptr<Message> find(const std::string& messageId);

    std::shared_ptr<Message> latest(const std::string& chatter);
    // Up to `count` messages older than `before`, oldest first.
    std::vector<std::shared_ptr<Message>> load(const std::string& chatter, std::size_t count, std::int64_t before);
    void markAllRead(const std::string& chatter);
    std::size_t unreadCount(const std::string& chatter);

    // The conversation list.
    void listConversation(const std::string& chatter);
    bool unlistConversation(const std::string& chatter);
    std::vector<std::string> conversations();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kit
