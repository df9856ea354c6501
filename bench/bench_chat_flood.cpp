// A flood of 5,000 messages from the customer service while the chat screen is open:
// each arrives in a run-loop turn of its own, as the XMPP client hands them over, and
// is stored, told to the screen and shown. Timed until the screen shows them all and
// the store holds them all. The "ratio_to_rows" counter is its time over building the
// screen's rows for the same 5,000 messages once (time rows, view models and heights),
// measured in the same run.

#include "chat/ChatServices.h"
#include "chat/ChatViewController.h"
#include "chat/EMChatViewCell.h"
#include "chat/EMIMHelper.h"
#include "core/EBF.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/CallRecorder.h"
#include "platform/kits/LocalInstantMessagingClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The messages are one second apart, starting at kFirstTime, in both the flood and rowsOnce.
constexpr int kMessages = 5000;
// The account the messages arrive from; main also sets it as IMCustomerServiceAccount.
constexpr const char* kService = "kvnservice";
constexpr std::int64_t kFirstTime = 1767225600000;

// The same i gives the same text in the flood and in rowsOnce, so both do equal work.
std::string textOf(int i) { return "第 " + std::to_string(i) + " 条消息 [):] 您好，请问还有什么可以帮您"; }

// Returns -1 when the file cannot be opened or the count cannot be read. The handle is closed even
// after a failed open, because sqlite3_open_v2 can still hand one back.
std::int64_t storedCount(const std::string& path) {
    sqlite3* db = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM messages", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Seconds to build the rows of `kMessages` messages once, with their heights.
double rowsOnce(const std::shared_ptr<ui::TableView>& table) {
    // The messages are built before the clock starts, so only formatting and the row heights are
    // timed.
    std::vector<std::shared_ptr<kit::Message>> messages;
    for (int i = 0; i < kMessages; ++i) {
        auto message = std::make_shared<kit::Message>();
        message->messageId = "r" + std::to_string(i);
        message->from = kService;
        message->conversationChatter = kService;
        message->timestamp = kFirstTime + 1000LL * i;
        message->messageBodies.push_back(kit::MessageBody::makeText(textOf(i)));
        messages.push_back(std::move(message));
    }
    const auto start = Clock::now();
    auto rows = kvn::ChatViewController::initWithChatter(kService, 0)->formatMessages(messages);
    double heights = 0;
    int index = 0;
    for (const auto& row : rows) {
        if (auto* model = std::get_if<std::shared_ptr<kvn::MessageModel>>(&row))
            heights += kvn::EMChatViewCell::tableView(*table, ui::IndexPath{0, index}, **model);
        ++index;
    }
    benchmark::DoNotOptimize(heights);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_FloodWhileTheChatIsOpen(benchmark::State& state) {
    double floodSeconds = 0, rowsSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A different account each round, e.g. round 0 gives "170" followed by 10000000.
        const std::string account = "170" + std::to_string(10000000 + round++);
        auto im = std::make_shared<kit::LocalInstantMessagingClient>(std::make_shared<kit::CallRecorder>());
        kit::InstantMessagingClient::setShared(im);
        kvn::EMIMHelper::reset();
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + account + R"(","CUST_NAME":"张三"})");
        kvn::EBF::setlogin_type("1");
        auto window = ui::Window::create();
        auto nav = ui::NavigationController::create(ui::ViewController::create());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto screen = kvn::ChatViewController::initWithChatter(kService, 0);
        nav->pushViewController(screen, false);
        // Runs the tasks queued by the setup, so the login is done before it is checked.
        fnd::RunLoop::main().runPending();
        if (!im->isLoggedIn()) {
            state.SkipWithError("the chat account did not log in");
            return;
        }
        state.ResumeTiming();

        const auto start = Clock::now();
        for (int i = 0; i < kMessages; ++i)
            fnd::dispatch::main([im, i] {
                im->deliverIncoming(kService, kit::MessageBody::makeText(textOf(i)), fnd::Json::object(),
                                    kFirstTime + 1000LL * i);
            });
        // Runs until a pass runs nothing, which also covers tasks queued by the deliveries
        // themselves.
        while (fnd::RunLoop::main().runPending() > 0) {
        }
        // The layout is forced inside the timed span, so showing the rows counts.
        screen->tableView()->layoutIfNeeded();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        floodSeconds += seconds;

        state.PauseTiming();
        const auto shown = screen->dataSource().size();
        const auto stored = storedCount(im->storePath());
        // At least kMessages rows must be shown (the data source can also hold time rows), and
        // exactly kMessages rows must be stored.
        if (shown < static_cast<std::size_t>(kMessages) || stored != kMessages) {
            state.SkipWithError(("shown " + std::to_string(shown) + ", stored " + std::to_string(stored)).c_str());
            return;
        }
        // Timed by its own clock while the framework is paused, so it adds nothing to the
        // iteration's time.
        rowsSeconds += rowsOnce(screen->tableView());
        nav.reset();
        screen.reset();
        window.reset();
        // The controllers and window are dropped first, then their pending tasks run, and the
        // shared client is cleared before the next round installs a new one.
        fnd::RunLoop::main().runPending();
        kit::InstantMessagingClient::setShared(nullptr);
        state.ResumeTiming();
    }
    if (rowsSeconds > 0) state.counters["ratio_to_rows"] = floodSeconds / rowsSeconds;
    state.counters["rows_ms"] = 1e3 * rowsSeconds / static_cast<double>(state.iterations());
}
// A fixed three rounds; each round does a full setup and 5,000 deliveries.
BENCHMARK(BM_FloodWhileTheChatIsOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/kvn-bench-chat-flood-XXXXXX";
    // mkdtemp fills in the X's in place; the program stops with status 1 if no folder can be made.
    if (!mkdtemp(pattern)) return 1;
    fnd::AppPaths::setHome(pattern);
    fnd::AppLog::setSink([](const std::string&) {});
    // These settings are written before installChatServices and before any benchmark runs.
    for (const auto& [name, value] : {std::pair{"IMAppKey", "test#korvena"}, {"IMSharedPassword", "sharedPw9"},
                                      {"IMCustomerServiceAccount", kService}})
        fnd::Settings::shared().set(name, value);
    kvn::installChatServices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fnd::AppPaths::setHome({});
    std::filesystem::remove_all(pattern);
    return 0;
}
