// The chat's store with 10,000 messages in one conversation: a page of the latest N
// messages before a time (N = 20 … 200), as the chat screen loads it, each text put
// through the emoji conversion. The "ratio_to_bare" counter is its time over a bare
// SQLite query of the same page (prepared once, columns read by position, no
// conversion) measured in the same iterations.

#include "chat/Emoji.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/kits/ChatStore.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One message a minute, so the times run from kFirstTime to 9,999 minutes after it.
constexpr int kMessages = 10000;
// The conversation every row belongs to, and the key that both page queries filter on.
constexpr const char* kChatter = "kvnChat09";
constexpr std::int64_t kFirstTime = 1767225600000;  // 2026-01-01, one message a minute after

// Shared by every argument of the benchmark: filled on the first call, and reset in main before
// the home is removed.
std::unique_ptr<kit::ChatStore> gStore;

// Fills the store in one transaction through SQLite (storing one by one would mostly
// measure the disk's sync time); the rows are in the store's own form.
bool fillStore() {
    // Later arguments reuse the store that is already filled.
    if (gStore) return true;
    const auto folder = kit::ChatStore::accountFolder("17012345678");
    gStore = std::make_unique<kit::ChatStore>(folder);
    if (!gStore->isOpen()) return false;
    sqlite3* db = nullptr;
    // A second connection to the store's file, opened read-write beside the store's own
    // connection.
    if (sqlite3_open_v2(gStore->path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO messages (id, chatter, sender, receiver, time, is_read, state, bodies, ext, seq)"
                       " VALUES (?, ?, ?, ?, ?, 1, 2, ?, ?, ?)",
                       -1, &insert, nullptr);
    // The ext column is the same for every row, so it is dumped once, outside the loop.
    const fnd::Json ext = {{"weichat", {{"visitor", {{"phone", "17012345678"}, {"trueName", "沙盒用户"}}},
                                        {"queueName", "shouqian"}}}};
    const std::string extText = ext.dump();
    for (int i = 0; i < kMessages; ++i) {
        // Even-numbered messages go from the account to the chatter and odd-numbered ones come
        // back, so sender and receiver swap each row.
        const bool mine = i % 2 == 0;
        const std::string id = "m" + std::to_string(i);
        // Each text carries bracketed sequences, so ourPage's conversion has work to do on every
        // message.
        const std::string text = "第 " + std::to_string(i) + " 条消息 [):] 您好，请问还有什么可以帮您 [(D)][:D]";
        const std::string bodies = fnd::Json::array({kit::MessageBody::makeText(text).toJson()}).dump();
        // SQLITE_TRANSIENT makes SQLite copy strings that die inside the loop; the constants and
        // extText outlive the statement, so they use SQLITE_STATIC.
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, kChatter, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, mine ? "17012345678" : kChatter, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, mine ? kChatter : "17012345678", -1, SQLITE_STATIC);
        // Message i is i minutes after kFirstTime; e.g. i = 3 gives kFirstTime + 180,000 ms.
        sqlite3_bind_int64(insert, 5, kFirstTime + 60000LL * i);
        sqlite3_bind_text(insert, 6, bodies.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, extText.c_str(), -1, SQLITE_STATIC);
        // Sequence numbers run from 1 to kMessages, one higher than the index.
        sqlite3_bind_int64(insert, 8, i + 1);
        sqlite3_step(insert);
        // Resetting lets the same prepared statement take the next row's bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Only the COMMIT's result decides ok; the earlier steps are not checked one by one.
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    // Reopened, so the store sees the rows' sequence numbers.
    gStore = std::make_unique<kit::ChatStore>(folder);
    return ok && gStore->isOpen();
}

// The columns the baseline copies out, so that it also pays for building strings.
struct BareRow {
    std::string id, sender, receiver, bodies, ext;
    std::int64_t time = 0;
    int isRead = 0, state = 0;
};

// Reads the bytes with their stored length, so text with embedded zero bytes stays whole; a NULL
// column gives an empty string.
std::string column(sqlite3_stmt* statement, int index) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))) : std::string();
}

// The statement is prepared once by the caller, so each call resets and rebinds it before
// stepping.
std::size_t barePage(sqlite3_stmt* statement, std::int64_t count, std::int64_t before) {
    std::vector<BareRow> rows;
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, kChatter, -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, before);
    sqlite3_bind_int64(statement, 3, count);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        BareRow& row = rows.emplace_back();
        row.id = column(statement, 0);
        // Column 1 (chatter) is skipped; the WHERE clause fixes it to kChatter for every row.
        row.sender = column(statement, 2);
        row.receiver = column(statement, 3);
        row.time = sqlite3_column_int64(statement, 4);
        row.isRead = sqlite3_column_int(statement, 5);
        row.state = sqlite3_column_int(statement, 6);
        row.bodies = column(statement, 7);
        row.ext = column(statement, 8);
    }
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

// Needs each message to have at least one body, because front() on an empty list is undefined. The
// converted sizes are summed so the conversion cannot be optimized away.
std::size_t ourPage(std::size_t count, std::int64_t before) {
    const auto page = gStore->load(kChatter, count, before);
    std::size_t converted = 0;
    for (const auto& message : page) {
        const std::string shown = kvn::ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(
            std::optional(message->messageBodies.front().text));
        converted += shown.size();
    }
    benchmark::DoNotOptimize(converted);
    return page.size();
}

void BM_PageOfMessages(benchmark::State& state) {
    if (!fillStore()) {
        state.SkipWithError("cannot fill the chat store");
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    // The bare query mirrors the page the store loads: newest first, with ties broken by seq.
    if (sqlite3_open_v2(gStore->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT id, chatter, sender, receiver, time, is_read, state, bodies, ext FROM messages"
                           " WHERE chatter = ? AND time < ? ORDER BY time DESC, seq DESC LIMIT ?",
                           -1, &statement, nullptr) != SQLITE_OK) {
        // Runs whichever step failed; sqlite3_close accepts a null handle.
        sqlite3_close(db);
        state.SkipWithError("cannot open the store's file");
        return;
    }
    const auto count = static_cast<std::size_t>(state.range(0));
    std::chrono::duration<double> bareTime{};
    std::chrono::duration<double> ourTime{};
    bool bareFirst = true;
    std::int64_t page = 0;
    for (auto _ : state) {
        // Pages walk back from the newest message, as a user pulls for older ones.
        const std::int64_t before = kFirstTime + 60000LL * (kMessages - static_cast<std::int64_t>(count) * (page % 40));
        ++page;
        std::size_t bareRows = 0, ourRows = 0;
        double ourSeconds = 0;
        auto runBare = [&] {
            const auto start = Clock::now();
            bareRows = barePage(statement, static_cast<std::int64_t>(count), before);
            bareTime += Clock::now() - start;
        };
        auto runOurs = [&] {
            const auto start = Clock::now();
            ourRows = ourPage(count, before);
            const auto elapsed = Clock::now() - start;
            ourTime += elapsed;
            ourSeconds = std::chrono::duration<double>(elapsed).count();
        };
        // The order alternates each iteration, so neither side always runs with the caches the
        // other has just warmed.
        if (bareFirst) {
            runBare();
            runOurs();
        } else {
            runOurs();
            runBare();
        }
        bareFirst = !bareFirst;
        // A page count of zero, or one that differs from the baseline, ends the run, so the ratio
        // never compares unequal work.
        if (ourRows != bareRows || ourRows == 0) {
            state.SkipWithError("the pages differ");
            break;
        }
        // With UseManualTime, the reported time is only the store's page; the bare query feeds
        // only the counters.
        state.SetIterationTime(ourSeconds);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // One item per message loaded, so the report also shows messages per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    // Guards the divisions below when the run was skipped before any iteration.
    if (bareTime.count() > 0 && state.iterations() > 0) {
        state.counters["bare_us"] = 1e6 * bareTime.count() / static_cast<double>(state.iterations());
        state.counters["ratio_to_bare"] = ourTime.count() / bareTime.count();
    }
}
BENCHMARK(BM_PageOfMessages)->Arg(20)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // A throw-away app home, so the benchmark never touches a user's chat.
    std::string pattern = "/tmp/korvena-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real folder used by setHome and
    // by the removal.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary app home\n");
        return 1;
    }
    fnd::AppPaths::setHome(pattern);
    // Log lines are discarded, so logging is kept out of both the timings and the benchmark's
    // output.
    fnd::AppLog::setSink([](const std::string&) {});

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The store is closed before its home is cleared and removed.
    gStore.reset();
    fnd::AppPaths::setHome({});
    fnd::AppPaths::removeItem(pattern);
    return 0;
}
