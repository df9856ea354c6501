// Pinyin search over 10,000 contacts (generated with a fixed seed: common surnames and
// given-name characters, some Latin names, one or two 11-digit phones each). Each query
// runs the engine's search (the list of the first character's initial, ranked, with
// phone hits) and, in the same iteration, a naive scan that matches every entry of the
// all-entries list with the same matcher and sorts alike. Reported: the time per query
// (goal: under 1 ms) and "ratio", the naive scan's time over the search's.
// BM_PolyphoneChain times one name match whose chains grow exponentially with the text.

#include "subnumber/search/SearchTree.h"

#include "KvnBuildPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kContacts = 10000;
const std::u16string kKeypad = u"22233344455566677778889999";

const std::uint16_t* units(const std::u16string& text) { return reinterpret_cast<const std::uint16_t*>(text.data()); }

class ContactIndex {
public:
    ContactIndex() {
        PinYinLoadMultiTable(KVN_SOURCE_DIR "/resources/multipy_unicode.dat");
        SearchTreeInit(&tree_);
        const std::u16string surnames =
            u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢"
            u"姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤";
        const std::u16string given =
            u"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红建文辉力斌宇浩凯鹏飞云峰波鑫琳志国海春晓婷雪梅"
            u"亮成林宁新长乐重行帅诗思爽淑松顺胜";
        const char16_t* latin[] = {u"Tom", u"Alice Zhang", u"Bob Smith", u"Mary", u"Zoe", u"Steven Li", u"Lucy", u"Jack"};
        std::mt19937 random(20261213);
        auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
        for (int id = 0; id < kContacts; ++id) {
            std::u16string name;
            if (pick(20) == 0) {
                name = latin[pick(std::size(latin))];
            } else {
                name += surnames[pick(surnames.size())];
                for (std::size_t k = pick(3) == 0 ? 1 : 2; k > 0; --k) name += given[pick(given.size())];
            }
            std::u16string phones;
            for (std::size_t k = pick(4) == 0 ? 2 : 1; k > 0; --k) {
                phones += u"1";
                phones += static_cast<char16_t>(u'3' + pick(7));
                for (int d = 0; d < 9; ++d) phones += static_cast<char16_t>(u'0' + pick(10));
                phones += u"/";
            }
            SearchTreeAddData(&tree_, id, units(name), name.size(), units(phones), phones.size());
        }
    }
    ~ContactIndex() {
        SearchTreeFree(&tree_);
        PinYinFreeMultiTable();
    }
    ContactIndex(const ContactIndex&) = delete;
    ContactIndex& operator=(const ContactIndex&) = delete;

    SearchTree* tree() { return &tree_; }

    void setTranslation(const std::u16string* translation) {
        SearchTreeSetMatchFunc(&tree_, translation ? units(*translation) : nullptr, translation ? translation->size() : 0);
    }

    // The engine's search; answers the number of hits.
    std::size_t search(const std::u16string& text) {
        Array names;
        Array phones;
        ArrayInit(&names);
        ArrayInit(&phones);
        SearchTreeSearch(&tree_, units(text), text.size(), nullptr, &names, &phones);
        std::size_t hits = static_cast<std::size_t>(names.size + phones.size);
        names.Reset(&names);
        phones.Reset(&phones);
        return hits;
    }

    // Every entry of the all-entries list through the same matcher, sorted alike, and the
    // same phone scan; answers the number of hits.
    std::size_t naive(const std::u16string& text) {
        SearchData parsed{0, nullptr, 0, nullptr, nullptr};
        std::u16string kept;
        for (char16_t c : text)
            if (c != u' ') kept += c;
        parsed.nameLen = static_cast<std::int64_t>(kept.size());
        parsed.pName = const_cast<std::uint16_t*>(units(kept));
        std::u16string pattern;
        for (char16_t c : text) {
            char16_t lower = c >= u'A' && c <= u'Z' ? c + 32 : c;
            pattern += tree_.iMatchFunc && lower >= u'a' && lower <= u'z' ? tree_.iMatchFunc[lower - u'a'] : lower;
        }
        const Array& all = tree_.iCachedHits[SEARCH_LIST_ALL];
        hits_.clear();
        std::size_t phoneHits = 0;
        for (std::int64_t i = 0; i < all.size; ++i) {
            auto* data = reinterpret_cast<const SearchData*>(all.GetValue(&all, i));
            std::int32_t score = SearchTreeMatchName(&tree_, data, &parsed, 0);
            if (score != SEARCH_NO_MATCH) {
                hits_.push_back({data, static_cast<std::uint32_t>(score), nullptr});
            } else if (data->pPhone) {
                std::u16string_view phone(reinterpret_cast<const char16_t*>(data->pPhone));
                phoneHits += phone.find(pattern) != std::u16string_view::npos;
            }
        }
        auto field = [](std::uint32_t score, int shift, std::uint32_t mask) { return (score >> shift) & mask; };
        std::stable_sort(hits_.begin(), hits_.end(), [&](const HitRecord& a, const HitRecord& b) {
            if (field(a.score, 8, 1) != field(b.score, 8, 1)) return field(a.score, 8, 1) > field(b.score, 8, 1);
            if (field(a.score, 0, 1) != field(b.score, 0, 1)) return field(a.score, 0, 1) > field(b.score, 0, 1);
            if (field(a.score, 24, 255) != field(b.score, 24, 255)) return field(a.score, 24, 255) < field(b.score, 24, 255);
            if (field(a.score, 16, 255) != field(b.score, 16, 255)) return field(a.score, 16, 255) > field(b.score, 16, 255);
            if (!a.key) a.key = SearchDataMakeSortKey(a.data);
            if (!b.key) b.key = SearchDataMakeSortKey(b.data);
            return SearchSortKeyCompare(a.key, b.key) < 0;
        });
        for (HitRecord& hit : hits_) std::free(hit.key);
        return hits_.size() + phoneHits;
    }

private:
    struct HitRecord {
        const SearchData* data;
        std::uint32_t score;
        mutable std::uint16_t* key;  // built when the sort first needs it
    };

    SearchTree tree_;
    std::vector<HitRecord> hits_;
};

ContactIndex& index() {
    static ContactIndex contacts;
    return contacts;
}

void BM_Search(benchmark::State& state, const std::u16string& text, bool keypad) {
    using Clock = std::chrono::steady_clock;
    ContactIndex& contacts = index();
    contacts.setTranslation(keypad ? &kKeypad : nullptr);
    std::chrono::duration<double> naiveTime{};
    std::chrono::duration<double> ourTime{};
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(contacts.naive(text));
        const auto middle = Clock::now();
        hits = contacts.search(text);
        benchmark::DoNotOptimize(hits);
        const auto end = Clock::now();
        naiveTime += middle - start;
        ourTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    contacts.setTranslation(nullptr);
    state.counters["hits"] = static_cast<double>(hits);
    if (ourTime.count() > 0 && naiveTime.count() > 0) {
        state.counters["naive_us"] = naiveTime.count() * 1e6 / static_cast<double>(state.iterations());
        state.counters["ratio"] = naiveTime.count() / ourTime.count();
    }
}

BENCHMARK_CAPTURE(BM_Search, z, std::u16string(u"z"), false)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, zs, std::u16string(u"zs"), false)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, zhangs, std::u16string(u"zhangs"), false)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, zhang_s, std::u16string(u"张s"), false)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, phone_138, std::u16string(u"138"), false)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, keypad_97, std::u16string(u"97"), true)->Unit(benchmark::kMicrosecond)->UseManualTime();

// One name of 20 polyphones that each read na, nai, ne and nei, and a text whose last unit
// fails at every position: the first seed's chains number 4^19, the match's states a few
// hundred. Reported: the time of one name match.
void BM_PolyphoneChain(benchmark::State& state) {
    PinYinLoadMultiTable(KVN_SOURCE_DIR "/resources/multipy_unicode.dat");
    SearchTree tree;
    SearchTreeInit(&tree);
    const std::u16string name = std::u16string(20, u'那') + u"x";
    const std::u16string text = std::u16string(19, u'n') + u"x";
    SearchTreeAddData(&tree, 1, units(name), name.size(), nullptr, 0);
    SearchTreeSearch(&tree, units(text), text.size(), nullptr, nullptr, nullptr);
    const SearchData* entry = SearchTreeFindData(&tree, 1);
    std::int32_t score = 0;
    for (auto _ : state) {
        score = SearchTreeMatchName(&tree, entry, tree.iCurSeachData, 0);
        benchmark::DoNotOptimize(score);
    }
    state.counters["start"] = static_cast<double>(static_cast<std::uint32_t>(score) >> 24);
    SearchTreeFree(&tree);
}
BENCHMARK(BM_PolyphoneChain)->Unit(benchmark::kMicrosecond);

// A name of 40 characters, a run of 6,000 punctuation marks and one more character, and a
// text that fails only at its end, past the run. Reported: the time of one add (its letter
// pairs jump the run from each of its units), one search and one name match (whose nodes
// before the run jump it), each linear in the run's length.
void BM_PunctuationRun(benchmark::State& state) {
    PinYinLoadMultiTable(KVN_SOURCE_DIR "/resources/multipy_unicode.dat");
    const std::u16string name = std::u16string(40, u'张') + std::u16string(6000, u'-') + u"三";
    const std::u16string text = std::u16string(40, u'z') + u"x";
    std::int32_t score = 0;
    for (auto _ : state) {
        SearchTree tree;
        SearchTreeInit(&tree);
        SearchTreeAddData(&tree, 1, units(name), name.size(), nullptr, 0);
        SearchTreeSearch(&tree, units(text), text.size(), nullptr, nullptr, nullptr);
        score = SearchTreeMatchName(&tree, SearchTreeFindData(&tree, 1), tree.iCurSeachData, 0);
        benchmark::DoNotOptimize(score);
        SearchTreeFree(&tree);
    }
    state.counters["matched"] = score != SEARCH_NO_MATCH;
}
BENCHMARK(BM_PunctuationRun)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
