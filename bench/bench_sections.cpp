// Name sections of the all-contacts screen, built off the main loop at every appearance:
// ChineseString::LetterSortArray over 5,000 contacts (generated with a fixed seed: common
// surnames and given-name characters, some Latin names, a few names starting with digits
// or symbols) against ICU's collator (Chinese) sorting the same display texts, each
// iteration timing both. A name's key is worked out once, when the contact first shows
// up and kept for the process, so the loop times builds whose keys are known. Reported:
// the sectioning time per run and "ratio", its time over the collator's (goal: at most 3).
//
// BM_FirstLetterSortArray times the first build of a process, every key new: the program
// starts itself again once a round (at least 5) and the new process builds the sections
// once. "first" rounds make the transliterator ahead (ChineseString::prepare, "prepare_ms"),
// every key is new; "keys" rounds also work out the names' keys ahead, as the app does
// when the sub-number mode starts; "cold" rounds do neither, so their build makes the
// transliterator. Reported: min and median of each over the rounds in ms, and "ratio"
// (median) and "ratio_min", the first build's time over the collator sorting the same texts
// in this process (its median over as many rounds, "collator_us"); "cpu_ratio" and
// "cpu_ratio_min" are the same in processor time, which a busy machine disturbs less.

#include "core/SXPersonInfoEntity.h"
#include "subnumber/ChineseString.h"

#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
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

std::vector<std::string> displayTexts(const std::vector<kvn::ChineseString::Item>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(std::get<std::shared_ptr<kvn::SXPersonInfoEntity>>(item)->displayName());
    return texts;
}

std::unique_ptr<icu::Collator> chineseCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    if (U_FAILURE(status)) collator.reset();
    return collator;
}

// The baseline: a copy of the texts sorted by the collator.
void collatorSort(const icu::Collator& collator, const std::vector<std::string>& texts) {
    auto copy = texts;
    std::sort(copy.begin(), copy.end(), [&collator](const std::string& a, const std::string& b) {
        UErrorCode error = U_ZERO_ERROR;
        return collator.compareUTF8(a, b, error) == UCOL_LESS;
    });
    benchmark::DoNotOptimize(copy.data());
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// This thread's processor time in ms: on a busy machine, what the work itself took.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

constexpr std::string_view kChildFlag = "--first-build";

enum class Ahead { nothing, transliterator, keys };

// In the started process: "<prepare ms> <build ms> <build processor ms>" of one first build.
int firstBuildChild(Ahead ahead) {
    const auto items = makeContacts();
    double prepareMs = 0;
    if (ahead != Ahead::nothing) {
        const auto start = std::chrono::steady_clock::now();
        kvn::ChineseString::prepare(ahead == Ahead::keys ? items : std::vector<kvn::ChineseString::Item>{});
        prepareMs = msSince(start);
    }
    const double cpu = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(kvn::ChineseString::LetterSortArray(items).size());
    const double buildMs = msSince(start);
    std::printf("%.6f %.6f %.6f\n", prepareMs, buildMs, cpuMs() - cpu);
    return 0;
}

struct Round {
    double prepareMs = 0;
    double buildMs = 0;
    double buildCpuMs = 0;
};

constexpr const char* kAheadNames[] = {"cold", "prepared", "keys"};

// One round in a new process of this program.
bool firstBuildRound(Ahead ahead, Round& round) {
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return false;
    std::string command = "'";
    command.append(self.data(), std::size_t(length));
    command += "' ";
    command += kChildFlag;
    command += " ";
    command += kAheadNames[static_cast<int>(ahead)];
    FILE* child = popen(command.c_str(), "r");
    if (!child) return false;
    const int read = std::fscanf(child, "%lf %lf %lf", &round.prepareMs, &round.buildMs, &round.buildCpuMs);
    return pclose(child) == 0 && read == 3;
}

struct Spread {
    double min = 0;
    double median = 0;
};

Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[(values.size() - 1) / 2]};
}

void BM_FirstLetterSortArray(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    const auto texts = displayTexts(makeContacts());
    const auto collator = chineseCollator();
    if (!collator) {
        state.SkipWithError("no collator");
        return;
    }
    std::vector<double> first, firstCpu, cold, known, prepare, baseline, baselineCpu;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            Round round;
            if (!firstBuildRound(Ahead::transliterator, round)) {
                state.SkipWithError("the started process failed");
                return;
            }
            first.push_back(round.buildMs);
            firstCpu.push_back(round.buildCpuMs);
            prepare.push_back(round.prepareMs);
            if (!firstBuildRound(Ahead::nothing, round)) {
                state.SkipWithError("the started process failed");
                return;
            }
            cold.push_back(round.buildMs);
            if (!firstBuildRound(Ahead::keys, round)) {
                state.SkipWithError("the started process failed");
                return;
            }
            known.push_back(round.buildMs);
            const double cpu = cpuMs();
            const auto start = std::chrono::steady_clock::now();
            collatorSort(*collator, texts);
            baseline.push_back(msSince(start));
            baselineCpu.push_back(cpuMs() - cpu);
        }
        state.SetIterationTime(spreadOf(first).median / 1e3);
    }
    const auto firstSpread = spreadOf(first), coldSpread = spreadOf(cold), baseSpread = spreadOf(baseline);
    state.counters["first_min_ms"] = firstSpread.min;
    state.counters["first_ms"] = firstSpread.median;
    state.counters["cold_min_ms"] = coldSpread.min;
    state.counters["cold_ms"] = coldSpread.median;
    state.counters["prepare_ms"] = spreadOf(prepare).median;
    const auto knownSpread = spreadOf(known);
    state.counters["keys_min_ms"] = knownSpread.min;
    state.counters["keys_ms"] = knownSpread.median;
    state.counters["collator_us"] = baseSpread.median * 1e3;
    state.counters["collator_min_us"] = baseSpread.min * 1e3;
    if (baseSpread.median > 0) {
        state.counters["ratio"] = firstSpread.median / baseSpread.median;
        state.counters["ratio_min"] = firstSpread.min / baseSpread.min;
        state.counters["cold_ratio"] = coldSpread.median / baseSpread.median;
        state.counters["keys_ratio"] = knownSpread.median / baseSpread.median;
    }
    // The same in processor time.
    const auto firstCpuSpread = spreadOf(firstCpu), baseCpuSpread = spreadOf(baselineCpu);
    state.counters["first_cpu_ms"] = firstCpuSpread.median;
    state.counters["collator_cpu_us"] = baseCpuSpread.median * 1e3;
    if (baseCpuSpread.median > 0) {
        state.counters["cpu_ratio"] = firstCpuSpread.median / baseCpuSpread.median;
        state.counters["cpu_ratio_min"] = firstCpuSpread.min / baseCpuSpread.min;
    }
}

void BM_LetterSortArray(benchmark::State& state) {
    const auto items = makeContacts();
    const auto texts = displayTexts(items);
    const auto collator = chineseCollator();
    if (!collator) {
        state.SkipWithError("no collator");
        return;
    }
    benchmark::DoNotOptimize(kvn::ChineseString::LetterSortArray(items).size());  // the keys, once

    std::chrono::duration<double> collatorTime{};
    std::chrono::duration<double> sectionTime{};
    std::size_t sections = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = kvn::ChineseString::LetterSortArray(items);
        const auto middle = std::chrono::steady_clock::now();
        collatorSort(*collator, texts);
        const auto end = std::chrono::steady_clock::now();
        sections = result.size();
        sectionTime += middle - start;
        collatorTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.counters["sections"] = static_cast<double>(sections);
    if (state.iterations() > 0 && collatorTime.count() > 0) {
        state.counters["collator_us"] = collatorTime.count() * 1e6 / static_cast<double>(state.iterations());
        state.counters["ratio"] = sectionTime.count() / collatorTime.count();
    }
}

}  // namespace

BENCHMARK(BM_LetterSortArray)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FirstLetterSortArray)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
    if (argc >= 3 && argv[1] == kChildFlag) {
        for (int ahead = 0; ahead < 3; ++ahead)
            if (argv[2] == std::string_view(kAheadNames[ahead])) return firstBuildChild(static_cast<Ahead>(ahead));
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
