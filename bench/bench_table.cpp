// Reloading a table of 100 sections (three rows of fractional heights and a
// section header each) in a 375×667 viewport: the data source is asked for
// every section's counts and heights and for the visible rows' cells, which
// come back from the reuse pool. The "budget_ratio" counter is the time per
// reload over a 60 Hz frame budget (16.7 ms) on this machine (goal: under 0.1).

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using namespace ui;

constexpr double kFrameBudget = 1.0 / 60.0;
constexpr int kSections = 100;
constexpr int kRowsPerSection = 3;

class BenchCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
};

struct Sections : TableViewDataSource, TableViewDelegate {
    int numberOfSectionsInTableView(TableView&) override { return kSections; }
    int numberOfRowsInSection(TableView&, int) override { return kRowsPerSection; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        auto cell = tv.dequeueReusableCellWithIdentifier("BenchCell");
        if (!cell) cell = ClassRegistry::shared().createTableViewCell("BenchCell", TableViewCellStyle::Default, "BenchCell");
        cell->textLabel()->setText("第 " + std::to_string(ip.section) + " 组 · row " + std::to_string(ip.row));
        return cell;
    }
    double heightForRowAtIndexPath(TableView&, const IndexPath& ip) override { return ip.row == 0 ? 71.248 : 44.5; }
    double heightForHeaderInSection(TableView&, int) override { return 10; }
    std::shared_ptr<View> viewForHeaderInSection(TableView&, int) override {
        auto band = View::create();
        band->setBackgroundColor(Color::hex(0xEDEDED));
        return band;
    }
};

void BM_ReloadTable(benchmark::State& state) {
    ClassRegistry::shared().registerTableViewCell<BenchCell>("BenchCell");
    auto sections = std::make_shared<Sections>();
    auto table = TableView::create(Rect::make(0, 0, 375, 667));
    table->setDataSource(sections);
    table->setDelegate(sections);
    table->reloadData();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        table->reloadData();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(table->visibleCells().size());
    }
    state.counters["rows"] = kSections * kRowsPerSection;
    state.counters["visible"] = double(table->visibleCells().size());
    state.counters["budget_ratio"] = seconds / static_cast<double>(state.iterations()) / kFrameBudget;
    ClassRegistry::shared().unregisterClass("BenchCell");
}
BENCHMARK(BM_ReloadTable)->Unit(benchmark::kMicrosecond);

// Scrolling the same table from top to bottom a screen at a time, each step
// realising the rows that come in and pooling those that leave.
void BM_ScrollTableByScreens(benchmark::State& state) {
    ClassRegistry::shared().registerTableViewCell<BenchCell>("BenchCell");
    auto sections = std::make_shared<Sections>();
    auto table = TableView::create(Rect::make(0, 0, 375, 667));
    table->setDataSource(sections);
    table->setDelegate(sections);
    table->reloadData();
    const double end = table->contentSize().height;
    int steps = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        table->setContentOffset({0, 0});
        for (double y = 667; y < end; y += 667) {
            table->setContentOffset({0, y});
            ++steps;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["budget_ratio_per_screen"] = seconds / steps / kFrameBudget;
    ClassRegistry::shared().unregisterClass("BenchCell");
}
BENCHMARK(BM_ScrollTableByScreens)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
