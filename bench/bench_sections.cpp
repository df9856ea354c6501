// Name sections of the all-contacts screen, built off the main loop at every appearance:
// ChineseString::LetterSortArray over 5,000 contacts (generated with a fixed seed: common
// surnames and given-name characters, some Latin names, a few names starting with digits
// or symbols) against ICU's collator (Chinese) sorting the same display texts, each
// iteration timing both. A name's key is worked out once, when the contact first shows
// up: "first_ms" is that first build, with every key new. Reported: the sectioning time
// per run and "ratio", its time over the collator's (goal: at most 3).

#include "core/SXPersonInfoEntity.h"
#include "subnumber/ChineseString.h"

#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kContacts = 5000;

std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::vector<kvn::ChineseString::Item> makeContacts() {
    const auto surnames = characters(
        "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢"
        "姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤长");
    const auto given = characters(
        "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红建文辉力斌宇浩凯鹏飞云峰波鑫琳志国海春晓婷雪梅"
        "亮成林宁新长乐重行帅诗思爽淑松顺胜");
    const char* latin[] = {"Tom", "Alice Zhang", "bob smith", "Mary", "Zoe", "(Steven) Li", "lucy", "Émile"};
    const char* other[] = {"10086", "12345客服", "#快递", "😀小王"};
    std::mt19937 random(20261214);
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    std::vector<kvn::ChineseString::Item> items;
    items.reserve(kContacts);
    for (int i = 0; i < kContacts; ++i) {
        auto person = std::make_shared<kvn::SXPersonInfoEntity>();
        const std::size_t kind = pick(40);
        if (kind == 0) {
            person->fullname = other[pick(std::size(other))];
        } else if (kind < 3) {
            person->fullname = latin[pick(std::size(latin))];
        } else {
            std::string name = surnames[pick(surnames.size())];
            for (std::size_t k = pick(3) == 0 ? 1 : 2; k > 0; --k) name += given[pick(given.size())];
            person->fullname = name;
        }
        items.emplace_back(std::move(person));
    }
    return items;
}

void BM_LetterSortArray(benchmark::State& state) {
    const auto items = makeContacts();
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(std::get<std::shared_ptr<kvn::SXPersonInfoEntity>>(item)->displayName());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    if (U_FAILURE(status) || !collator) {
        state.SkipWithError("no collator");
        return;
    }
    auto before = [&collator](const std::string& a, const std::string& b) {
        UErrorCode error = U_ZERO_ERROR;
        return collator->compareUTF8(a, b, error) == UCOL_LESS;
    };
    const auto first = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(kvn::ChineseString::LetterSortArray(items).size());
    const double firstSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();

    std::chrono::duration<double> collatorTime{};
    std::chrono::duration<double> sectionTime{};
    std::size_t sections = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = kvn::ChineseString::LetterSortArray(items);
        const auto middle = std::chrono::steady_clock::now();
        auto copy = texts;
        std::sort(copy.begin(), copy.end(), before);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(copy.data());
        sections = result.size();
        sectionTime += middle - start;
        collatorTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.counters["sections"] = static_cast<double>(sections);
    state.counters["first_ms"] = firstSeconds * 1e3;
    if (state.iterations() > 0 && collatorTime.count() > 0) {
        state.counters["collator_us"] = collatorTime.count() * 1e6 / static_cast<double>(state.iterations());
        state.counters["ratio"] = sectionTime.count() / collatorTime.count();
    }
}

}  // namespace

BENCHMARK(BM_LetterSortArray)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
