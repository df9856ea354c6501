// The message store with 10,000 stored messages: storing them one by one (each insert is
// its own transaction, so this mostly measures the disk's sync time), listing them all
// and counting the unread ones. The "ratio_to_bare" counter of the listing is its
// time over a bare SQLite query of the same table (prepared once, columns read by
// position) measured in the same iterations.

#include "core/FMDBManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kvn::FMDBManager;
using kvn::NewInfomationModel;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 10000;

// Builds message number i deterministically, so every fill yields the same rows: for i = 42, msgid
// is "100042", bussCode is "B0" (42 % 7) and sSOCode is "S1", because 42 % 3 is 0; for i = 43 it
// is absent.
NewInfomationModel messageNumber(int i) {
    NewInfomationModel model;
    model.contentDesc = "您的话费已到账，本月套餐余量请在我的页面查看。消息编号 " + std::to_string(i);
    model.msgid = std::to_string(100000 + i);
    model.state = i % 2;   // every other message unread
    model.date = "2026-03-15 10:00:00";
    model.bussCode = "B" + std::to_string(i % 7);
    model.jumpPage = "3";
    model.jumpUrl = "http://127.0.0.1:18080/app/xq/html/notice.html?id=" + std::to_string(i);
    model.sSOCode = i % 3 ? std::optional<std::string>() : std::optional<std::string>("S1");
    return model;
}

// Leaves exactly the 10,000 messages in the store (the insert benchmark usually has).
void fillStore() {
    FMDBManager& store = FMDBManager::shareInstance();
    // Only the row count is compared, so any store already holding 10,000 rows is kept as it is;
    // otherwise it is emptied and refilled one insert at a time.
    if (store.select().size() == kMessages) return;
    store.clearAll();
    for (int i = 0; i < kMessages; ++i) store.insertDataWithModel(messageNumber(i));
}

// The baseline: the same statement through the C interface, every column read by position.
struct BareRow {
    std::string contentDesc, msgid, date, bussCode, jumpPage, jumpUrl, ssoCode;
    int state = 0;
};

// Reads the column as a blob and then asks for its byte count, so the length comes from SQLite
// rather than a terminator. A NULL column gives a null pointer and so an empty string.
std::string textColumn(sqlite3_stmt* statement, int index) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))) : std::string();
}

// Answers the number of rows read, or 0 if the statement fails to prepare, which the caller's row
// check then reports. Columns are taken by position from 1 to 8, so column 0 is never read and the
// table's column order must match.
std::size_t bareSelect(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    std::vector<BareRow> rows;
    if (sqlite3_prepare_v2(db, "select *from korvenatongxinTable", -1, &statement, nullptr) != SQLITE_OK) return 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        BareRow& row = rows.emplace_back();
        row.contentDesc = textColumn(statement, 1);
        row.msgid = textColumn(statement, 2);
        row.state = sqlite3_column_int(statement, 3);
        row.date = textColumn(statement, 4);
        row.bussCode = textColumn(statement, 5);
        row.jumpPage = textColumn(statement, 6);
        row.jumpUrl = textColumn(statement, 7);
        row.ssoCode = textColumn(statement, 8);
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

// The models are built before the loop and clearAll runs before the clock starts, so each timed
// span covers only the 10,000 inserts.
void BM_InsertTenThousandMessages(benchmark::State& state) {
    FMDBManager& store = FMDBManager::shareInstance();
    std::vector<NewInfomationModel> messages;
    for (int i = 0; i < kMessages; ++i) messages.push_back(messageNumber(i));
    for (auto _ : state) {
        store.clearAll();
        const auto start = Clock::now();
        for (const auto& message : messages) store.insertDataWithModel(message);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
// A fixed two iterations, since one iteration is 10,000 separate transactions.
BENCHMARK(BM_InsertTenThousandMessages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_SelectAllMessages(benchmark::State& state) {
    fillStore();
    sqlite3* db = nullptr;
    // A second, read-only connection to the store's file, so the bare query bypasses the manager.
    // A failed open can still hand back a handle, hence the close.
    if (sqlite3_open_v2(FMDBManager::databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("cannot open the store's file");
        return;
    }
    std::chrono::duration<double> bareTime{};
    std::chrono::duration<double> ourTime{};
    // The two sides take turns going first, so neither always inherits the other's
    // freed memory.
    bool bareFirst = true;
    for (auto _ : state) {
        std::size_t bareRows = 0;
        std::size_t ourRows = 0;
        double ourSeconds = 0;
        auto runBare = [&] {
            const auto start = Clock::now();
            bareRows = bareSelect(db);
            bareTime += Clock::now() - start;
        };
        auto runOurs = [&] {
            const auto start = Clock::now();
            {
                const std::vector<NewInfomationModel> rows = FMDBManager::shareInstance().select();
                benchmark::DoNotOptimize(rows.data());
                ourRows = rows.size();
            }
            const auto elapsed = Clock::now() - start;
            ourTime += elapsed;
            ourSeconds = std::chrono::duration<double>(elapsed).count();
        };
        if (bareFirst) {
            runBare();
            runOurs();
        } else {
            runOurs();
            runBare();
        }
        bareFirst = !bareFirst;
        // Both sides must see all 10,000 rows. A failed prepare or a short store stops the run
        // here instead of reporting a misleading ratio.
        if (ourRows != kMessages || bareRows != kMessages) {
            state.SkipWithError("the store does not hold 10,000 messages");
            break;
        }
        // Only the manager's time becomes the iteration time; the bare query's time goes only into
        // the counters below.
        state.SetIterationTime(ourSeconds);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kMessages);
    // Guards the division when the loop stopped before any timed run. For example, 300 ms of ours
    // against 100 ms of bare over 10 iterations gives bare_ms 10 and ratio_to_bare 3.
    if (bareTime.count() > 0 && state.iterations() > 0) {
        state.counters["bare_ms"] = 1000 * bareTime.count() / static_cast<double>(state.iterations());
        state.counters["ratio_to_bare"] = ourTime.count() / bareTime.count();
    }
}
BENCHMARK(BM_SelectAllMessages)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UnreadCount(benchmark::State& state) {
    fillStore();
    for (auto _ : state) {
        const std::int64_t unread = FMDBManager::shareInstance().getUnreadMsgCount();
        // State alternates between 0 and 1 over an even count, so exactly 5,000 of the 10,000
        // share each state.
        if (unread != kMessages / 2) {
            state.SkipWithError("unexpected unread count");
            break;
        }
        benchmark::DoNotOptimize(unread);
    }
}
BENCHMARK(BM_UnreadCount)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // A throw-away app home, so the benchmark never touches the user's messages.
    std::string pattern = "/tmp/korvena-bench-XXXXXX";
    // mkdtemp rewrites the trailing Xs in place, so pattern then holds the real directory name
    // passed to setHome.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary app home\n");
        return 1;
    }
    // The home must be set before any benchmark first touches the store, so its database file
    // lands inside the temporary directory.
    fnd::AppPaths::setHome(pattern);
    fnd::AppLog::setSink([](const std::string&) {});

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The store is closed before its directory is removed, so no open handle refers to the deleted
    // file.
    FMDBManager::shareInstance().close();
    fnd::AppPaths::setHome({});
    fnd::AppPaths::removeItem(pattern);
    return 0;
}
