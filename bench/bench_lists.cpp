// Laying out a 1,000-item flow layout: the grouped tiles of the home page (a
// wide tile and two narrow ones per line, 0.5 apart) in a 375 × 667 view. The
// "budget_ratio" counter is the time per operation over a 60 Hz frame budget
// (16.7 ms) on this machine (goal: under 0.1).
//   BM_FlowLayoutPrepare: the layout computes every item and answers the
//   visible rectangle.
//   BM_CollectionViewReload: the view reloads: the layout as above, then the
//   visible cells come back from the reuse pool and are placed.

#include "platform/ui/CollectionView.h"
#include "platform/ui/FlowLayout.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace ui;

constexpr double kFrameBudget = 1.0 / 60.0;
constexpr int kItems = 1000;

struct GroupedTiles : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    int numberOfItemsInSection(CollectionView&, int) override { return kItems; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
        return cv.dequeueReusableCellWithReuseIdentifier("Tile", ip);
    }
    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, const FlowLayout&, const IndexPath& ip) override {
        return ip.item() % 3 == 0 ? Size{172, 130} : Size{100, 130};
    }
    std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, const FlowLayout&, int) override {
        return 0.5;
    }
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, const FlowLayout&, int) override {
        return 0.5;
    }
};

struct Fixture {
    Fixture() {
        cv = CollectionView::create(Rect::make(0, 0, 375, 667), layout);
        cv->setDataSource(tiles);
        cv->setDelegate(tiles);
        cv->reloadData();
    }
    std::shared_ptr<GroupedTiles> tiles = std::make_shared<GroupedTiles>();
    std::shared_ptr<FlowLayout> layout = std::make_shared<FlowLayout>();
    std::shared_ptr<CollectionView> cv;
};

template <class Operation>
void measure(benchmark::State& state, Operation operation) {
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        operation();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["items"] = kItems;
    state.counters["budget_ratio"] = seconds / static_cast<double>(state.iterations()) / kFrameBudget;
}

void BM_FlowLayoutPrepare(benchmark::State& state) {
    Fixture f;
    measure(state, [&] {
        f.layout->prepareLayout();
        auto visible = f.layout->layoutAttributesForElementsInRect(f.cv->bounds());
        benchmark::DoNotOptimize(visible.data());
    });
    if (f.layout->collectionViewContentSize().height <= 0) state.SkipWithError("nothing laid out");
}
BENCHMARK(BM_FlowLayoutPrepare)->Unit(benchmark::kMicrosecond);

void BM_CollectionViewReload(benchmark::State& state) {
    Fixture f;
    measure(state, [&] { f.cv->reloadData(); });
    if (f.cv->visibleCells().size() != 18) state.SkipWithError("unexpected visible cells");
}
BENCHMARK(BM_CollectionViewReload)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
