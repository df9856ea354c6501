// The chat screen's rebuild of its rows for 1,000 stored messages, as every page load
// and every return to the foreground does it: the time rows, a view model per message
// and each row's height. The "ratio_to_measure" counter is its time over measuring the
// same 1,000 texts alone (the bubble's text measure), timed in the same iterations.

#include "chat/ChatViewController.h"
#include "chat/EMChatTextBubbleView.h"
#include "chat/EMChatViewCell.h"
#include "platform/foundation/AppPaths.h"
#include "platform/ui/TableView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 1000;
constexpr std::int64_t kFirstTime = 1767225600000;

std::vector<std::shared_ptr<kit::Message>> storedMessages() {
    std::vector<std::shared_ptr<kit::Message>> list;
    for (int i = 0; i < kMessages; ++i) {
        auto message = std::make_shared<kit::Message>();
        message->messageId = "m" + std::to_string(i);
        message->from = i % 2 ? "kvnservice" : "17012345678";
        message->conversationChatter = "kvnservice";
        message->timestamp = kFirstTime + 45000LL * i;  // every other one gets a time row
        std::string text = "第 " + std::to_string(i) + " 条消息 [):] 您好，请问还有什么可以帮您 [(D)][:D]";
        if (i % 10 == 0) text += " 详情请看 http://www.korvena.cn/help 或回复菜单查看更多常见问题";
        message->messageBodies.push_back(kit::MessageBody::makeText(text));
        list.push_back(std::move(message));
    }
    return list;
}

void BM_RebuildRows(benchmark::State& state) {
    const auto messages = storedMessages();
    auto chat = kvn::ChatViewController::initWithChatter("kvnservice", 0);
    auto table = ui::TableView::create();
    std::vector<std::string> texts;
    for (const auto& model : chat->formatMessages(messages))
        if (auto* m = std::get_if<std::shared_ptr<kvn::MessageModel>>(&model)) texts.push_back((*m)->content);
    std::chrono::duration<double> ourTime{}, measureTime{};
    for (auto _ : state) {
        auto start = Clock::now();
        // A full rebuild starts from 1970, as the screen does.
        auto rows = kvn::ChatViewController::initWithChatter("kvnservice", 0)->formatMessages(messages);
        double heights = 0;
        int index = 0;
        for (const auto& row : rows) {
            if (auto* model = std::get_if<std::shared_ptr<kvn::MessageModel>>(&row))
                heights += kvn::EMChatViewCell::tableView(*table, ui::IndexPath{0, index}, **model);
            ++index;
        }
        benchmark::DoNotOptimize(heights);
        const auto middle = Clock::now();
        double measured = 0;
        for (const auto& text : texts) measured += kvn::EMChatTextBubbleView::textSize(text).height;
        benchmark::DoNotOptimize(measured);
        const auto end = Clock::now();
        ourTime += middle - start;
        measureTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    if (measureTime.count() > 0 && state.iterations() > 0) {
        state.counters["measure_ms"] = 1e3 * measureTime.count() / static_cast<double>(state.iterations());
        state.counters["ratio_to_measure"] = ourTime.count() / measureTime.count();
    }
}
BENCHMARK(BM_RebuildRows)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/kvn-bench-chat-rows-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    fnd::AppPaths::setHome(pattern);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fnd::AppPaths::setHome({});
    std::filesystem::remove_all(pattern);
    return 0;
}
