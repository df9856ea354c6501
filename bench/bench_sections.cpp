// Name sections of the all-contacts screen, built off the main loop at every appearance:
// ChineseString::LetterSortArray over 5,000 contacts (generated with a fixed seed: common
// surnames and given-name characters, some Latin names, a few names starting with digits
// or symbols) against ICU's collator (Chinese) sorting the same display texts, each
// iteration timing both. A name's key is worked out once, when the contact first shows
// up and kept for the process, so the loop times builds whose keys are known. Reported:
// the sectioning time per run and "ratio", its time over the collator's (goal: at most 3).
//
// BM_FirstLetterSortArray times the first build of a process: the program starts itself
// again (at least 5 rounds of each kind) and the new process builds the sections once,
// then times ICU's collator sorting the same texts (made and used once first, the median
// of three sorts): each round's ratio compares the two on the same processor and in the
// same process. "keys" rounds make the transliterator and work out the names' keys ahead
// (ChineseString::prepare with the list), as the preload the sub-number mode starts on a
// worker has by then: the app's first build ("ratio", with "ratio_min" and "ratio_max" over the
// rounds; goal: at most 3). "first" rounds make only the transliterator ahead, so every
// key is new (names added since the mode started): "new_keys_ratio". "cold" rounds do
// neither, so every key is new and a name whose first character the build-time table of
// letters does not decide makes the transliterator: "cold_ratio" ("prepare_ms" is the
// "first" rounds' making of the transliterator). Times in ms, min and median over the
// rounds; "cpu_" ratios are the same in processor time, which a busy machine disturbs less.
//
// BM_OpenAllContacts times the all-contacts screen itself in fresh processes: an app home
// whose address book holds the same 5,000 names, the sub-number mode's start (its preload
// of the book and the keys, on a worker), then the screen's appearance, timed from its
// start on the main thread to its sections in the table. "at_once" rounds open it as the
// mode starts, the preload still reading the book ("ratio", with "ratio_min" and
// "ratio_max"; goal: at most 3); "after" rounds open it once the preload is done
// ("after_ratio", with its min and max). Each round's ratio is over the collator sorting
// the same texts in the same process. "push_ms" is the appearance's own time on the main
// thread (the median of the "at_once" rounds).
//
// BM_LongNameKey times one name's key (ChineseString::sortKey, worked out anew each time)
// for names of the argument's size in bytes, of each kind: nonspacing marks before a Han
// character, marks alone, blanks before marks, a word the transliteration reads together
// before marks, Han characters, Latin letters, digits, emoji, special characters, a mix,
// ideographic spaces before and after a name, ASCII special characters, line breaks then
// special characters.
// Each iteration times every kind once; reported: the slowest kind's mean time a key
// ("worst_ms"; goal at 1 MiB: under 1 ms) against an ordinary name's key ("ordinary_us",
// 张伟, the same iterations). Each name's key is worked out once before the timing (the
// transliterator and its tables are made once a process).

#include "core/SXPersonInfoEntity.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/TextMeasure.h"
#include "subnumber/ChineseString.h"
#include "subnumber/ContactsPreload.h"
#include "subnumber/XHAllContactsViewController.h"

#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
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

// The baseline in this process, on the processor it ran on: the collator sorting the
// same texts, made and used once before it is timed (the median of three sorts).
bool collatorBaseline(const std::vector<kvn::ChineseString::Item>& items, double& ms, double& cpu) {
    const auto collator = chineseCollator();
    if (!collator) return false;
    const auto texts = displayTexts(items);
    collatorSort(*collator, texts);
    std::vector<double> sorts, sortsCpu;
    for (int i = 0; i < 3; ++i) {
        const double sortCpu = cpuMs();
        const auto sortStart = std::chrono::steady_clock::now();
        collatorSort(*collator, texts);
        sorts.push_back(msSince(sortStart));
        sortsCpu.push_back(cpuMs() - sortCpu);
    }
    std::sort(sorts.begin(), sorts.end());
    std::sort(sortsCpu.begin(), sortsCpu.end());
    ms = sorts[1];
    cpu = sortsCpu[1];
    return true;
}

constexpr std::string_view kChildFlag = "--first-build";

enum class Ahead { nothing, transliterator, keys };

// In the started process: "<prepare ms> <build ms> <build processor ms>" of one first build.
int firstBuildChild(Ahead ahead) {
    const auto items = makeContacts();
    double prepareMs = 0;
    if (ahead != Ahead::nothing) {
        const auto start = std::chrono::steady_clock::now();
        if (ahead == Ahead::keys) kvn::ChineseString::prepare(items);
        else kvn::ChineseString::transform("李");  // the transliterator, and the data it loads at its first use
        prepareMs = msSince(start);
    }
    const double cpu = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(kvn::ChineseString::LetterSortArray(items).size());
    const double buildMs = msSince(start);
    const double buildCpuMs = cpuMs() - cpu;
    double sortMs = 0, sortCpuMs = 0;
    if (!collatorBaseline(items, sortMs, sortCpuMs)) return 1;
    std::printf("%.6f %.6f %.6f %.6f %.6f\n", prepareMs, buildMs, buildCpuMs, sortMs, sortCpuMs);
    return 0;
}

// The all-contacts screen in a fresh process over an address book of the same names:
// "<appearance ms> <ms to the sections> 0 <collator ms> <collator processor ms>".
int openScreenChild(bool atOnce) {
    namespace fs = std::filesystem;
    const auto items = makeContacts();
    const fs::path home = fs::temp_directory_path() / ("kvn-bench-sections-" + std::to_string(::getpid()));
    fnd::AppPaths::setHome(home);
    fnd::RunLoop::main();
    fnd::Settings::shared().set("SystemVersion", "10.3");
    std::vector<device::AddressBookContact> contacts;
    for (const auto& item : items) {
        device::AddressBookContact contact;
        contact.givenName = std::get<std::shared_ptr<kvn::SXPersonInfoEntity>>(item)->displayName();
        contact.phones.push_back({1, device::ContactLabel::kMobile, "13800000000"});
        contacts.push_back(std::move(contact));
    }
    if (!device::SqliteAddressBook::writeFixture(device::SqliteAddressBook::defaultPath(), contacts)) return 1;
    // By the time a person can open the screen, the app has laid out and drawn text in
    // Latin and Han letters (its first screens): the fonts are loaded.
    ui::TextMeasure::prepare();
    benchmark::DoNotOptimize(ui::TextMeasure::sizeOfText("Tom 张伟 10086", ui::Font::system(14)));
    auto screen = kvn::XHAllContactsViewController::create();
    screen->view();  // made before the mode starts, as the contacts tab is
    // The mode starts: its preload on a worker, as the mode's root screen starts it.
    std::promise<void> preloaded;
    fnd::dispatch::global([&preloaded] {
        kvn::ContactsPreload::run();
        preloaded.set_value();
    });
    if (!atOnce) preloaded.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    screen->viewWillAppear(false);
    const double pushMs = msSince(start);
    const bool shown = fnd::RunLoop::main().runUntil([&] { return !screen->indexArray().empty(); }, 60);
    const double shownMs = msSince(start);
    if (atOnce) preloaded.get_future().wait();
    fnd::RunLoop::main().runUntil([] { return kvn::XHAllContactsViewController::rereadsInFlight() == 0; }, 60);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    if (!shown) return 1;
    double sortMs = 0, sortCpuMs = 0;
    if (!collatorBaseline(items, sortMs, sortCpuMs)) return 1;
    std::printf("%.6f %.6f %.6f %.6f %.6f\n", pushMs, shownMs, 0.0, sortMs, sortCpuMs);
    return 0;
}

struct Round {
    double prepareMs = 0;
    double buildMs = 0;
    double buildCpuMs = 0;
    double collatorMs = 0;
    double collatorCpuMs = 0;
};

constexpr const char* kAheadNames[] = {"cold", "prepared", "keys"};
constexpr const char* kOpenNames[] = {"after", "at_once"};

// One round in a new process of this program, started with `kind`.
bool runRound(const char* kind, Round& round) {
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return false;
    std::string command = "'";
    command.append(self.data(), std::size_t(length));
    command += "' ";
    command += kChildFlag;
    command += " ";
    command += kind;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return false;
    const int read = std::fscanf(child, "%lf %lf %lf %lf %lf", &round.prepareMs, &round.buildMs, &round.buildCpuMs,
                                 &round.collatorMs, &round.collatorCpuMs);
    return pclose(child) == 0 && read == 5 && round.collatorMs > 0 && round.collatorCpuMs > 0;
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
    // Per kind of round: the build's times and its ratios to the collator of the same process.
    struct Kind {
        Ahead ahead;
        std::vector<double> build, ratio, cpuRatio, prepare, collator;
    };
    Kind kinds[] = {{Ahead::keys, {}, {}, {}, {}, {}}, {Ahead::transliterator, {}, {}, {}, {}, {}},
                    {Ahead::nothing, {}, {}, {}, {}, {}}};
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            for (auto& kind : kinds) {
                Round round;
                if (!runRound(kAheadNames[static_cast<int>(kind.ahead)], round)) {
                    state.SkipWithError("the started process failed");
                    return;
                }
                kind.build.push_back(round.buildMs);
                kind.ratio.push_back(round.buildMs / round.collatorMs);
                kind.cpuRatio.push_back(round.buildCpuMs / round.collatorCpuMs);
                kind.prepare.push_back(round.prepareMs);
                kind.collator.push_back(round.collatorMs);
            }
        }
        state.SetIterationTime(spreadOf(kinds[0].build).median / 1e3);
    }
    const auto report = [&state](const Kind& kind, const std::string& name, const std::string& ratioName) {
        const auto build = spreadOf(kind.build), ratio = spreadOf(kind.ratio), cpu = spreadOf(kind.cpuRatio);
        state.counters[name + "_min_ms"] = build.min;
        state.counters[name + "_ms"] = build.median;
        state.counters[ratioName] = ratio.median;
        state.counters[ratioName + "_min"] = ratio.min;
        state.counters[ratioName + "_max"] = *std::max_element(kind.ratio.begin(), kind.ratio.end());
        state.counters["cpu_" + ratioName] = cpu.median;
    };
    report(kinds[0], "keys", "ratio");
    report(kinds[1], "first", "new_keys_ratio");
    report(kinds[2], "cold", "cold_ratio");
    state.counters["prepare_ms"] = spreadOf(kinds[1].prepare).median;
    state.counters["collator_ms"] = spreadOf(kinds[0].collator).median;
    state.counters["collator_min_ms"] = spreadOf(kinds[0].collator).min;
}

void BM_OpenAllContacts(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    struct Kind {
        const char* name;
        std::vector<double> push, shown, ratio, collator;
    };
    Kind kinds[] = {{kOpenNames[1], {}, {}, {}, {}}, {kOpenNames[0], {}, {}, {}, {}}};
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            for (auto& kind : kinds) {
                Round round;
                if (!runRound(kind.name, round)) {
                    state.SkipWithError("the started process failed");
                    return;
                }
                kind.push.push_back(round.prepareMs);
                kind.shown.push_back(round.buildMs);
                kind.ratio.push_back(round.buildMs / round.collatorMs);
                kind.collator.push_back(round.collatorMs);
            }
        }
        state.SetIterationTime(spreadOf(kinds[0].shown).median / 1e3);
    }
    const auto report = [&state](const Kind& kind, const std::string& prefix) {
        const auto shown = spreadOf(kind.shown), ratio = spreadOf(kind.ratio);
        state.counters[prefix + "min_ms"] = shown.min;
        state.counters[prefix + "ms"] = shown.median;
        state.counters[prefix + "max_ms"] = *std::max_element(kind.shown.begin(), kind.shown.end());
        state.counters[prefix + "ratio"] = ratio.median;
        state.counters[prefix + "ratio_min"] = ratio.min;
        state.counters[prefix + "ratio_max"] = *std::max_element(kind.ratio.begin(), kind.ratio.end());
    };
    report(kinds[0], "");
    report(kinds[1], "after_");
    state.counters["push_ms"] = spreadOf(kinds[0].push).median;
    state.counters["collator_ms"] = spreadOf(kinds[0].collator).median;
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

// `piece` repeated to `bytes` (whole pieces), after `head` and before `tail`.
std::string nameOf(std::string_view head, std::string_view piece, std::size_t bytes, std::string_view tail = {}) {
    std::string name(head);
    while (name.size() + piece.size() + tail.size() <= bytes) name += piece;
    name += tail;
    return name;
}

void BM_LongNameKey(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::string mark = "\xCC\x81";  // U+0301, a nonspacing mark
    const std::vector<std::string> names = {
        nameOf("", mark, bytes, "李"),
        nameOf("", mark, bytes),
        nameOf(std::string(bytes / 2, ' '), mark, bytes, "李"),
        nameOf("藏", mark, bytes, "文"),
        nameOf("", "张", bytes),
        nameOf("", "a", bytes),
        nameOf("", "7", bytes),
        nameOf("", "😀", bytes),
        nameOf("", "【】", bytes, "李"),
        nameOf("", "李a1😀\xCC\x81 ", bytes),
        nameOf("", "\xE3\x80\x80", bytes, "李"),  // U+3000, the ideographic space
        nameOf("李", "\xE3\x80\x80", bytes),
        nameOf("", "-", bytes, "李"),
        nameOf(std::string(bytes / 2, '\n'), ",", bytes, "李"),
    };
    const std::string ordinary = "张伟";
    // Once each first: the transliterator and the tables it loads are made once a process.
    for (const auto& name : names) kvn::ChineseString::sortKey(name);
    std::vector<std::chrono::duration<double>> times(names.size());
    std::chrono::duration<double> ordinaryTime{};
    for (auto _ : state) {
        auto slowest = std::chrono::duration<double>::zero();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(kvn::ChineseString::sortKey(names[i]));
            const auto took = std::chrono::steady_clock::now() - start;
            times[i] += took;
            slowest = std::max<std::chrono::duration<double>>(slowest, took);
        }
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(kvn::ChineseString::sortKey(ordinary));
        ordinaryTime += std::chrono::steady_clock::now() - start;
        state.SetIterationTime(slowest.count());
    }
    const auto rounds = static_cast<double>(state.iterations());
    if (rounds == 0) return;
    double worst = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const double ms = times[i].count() * 1e3 / rounds;
        state.counters["kind" + std::to_string(i) + "_ms"] = ms;
        worst = std::max(worst, ms);
    }
    state.counters["worst_ms"] = worst;
    state.counters["ordinary_us"] = ordinaryTime.count() * 1e6 / rounds;
}

}  // namespace

BENCHMARK(BM_LongNameKey)->Arg(32 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LetterSortArray)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FirstLetterSortArray)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_OpenAllContacts)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
    if (argc >= 3 && argv[1] == kChildFlag) {
        for (int ahead = 0; ahead < 3; ++ahead)
            if (argv[2] == std::string_view(kAheadNames[ahead])) return firstBuildChild(static_cast<Ahead>(ahead));
        for (int atOnce = 0; atOnce < 2; ++atOnce)
            if (argv[2] == std::string_view(kOpenNames[atOnce])) return openScreenChild(atOnce == 1);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
