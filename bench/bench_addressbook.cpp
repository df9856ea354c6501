// The address-book facade over 5,000 contacts (fixed seed: common surnames and given
// names, some Latin names, one or two phones each, some with dashes) in a temporary
// app home. Each benchmark times, in the same iteration, the facade and its baseline:
//   BM_ReadAllContacts: getPersonInfoArray against a bare SQLite select of the rows;
//   BM_SearchContacts/{"1","zh","张"}: searchContact on the cached list against a plain
//     substring scan of the same texts (full name, pinyin, dash-free phone text).
// "ratio" is the facade's time over the baseline's.

#include "core/SXAddressBookManager.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Number of contacts written to the fixture database; both the facade and the baselines read every
// one of them, so both sides of each ratio grow with it.
constexpr int kContacts = 5000;
using Clock = std::chrono::steady_clock;

// Seconds from `from` until now on the steady clock; each benchmark adds these per side and
// divides by the iteration count at the end.
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Builds a temporary app home holding the address-book database when constructed, and deletes that
// home when destroyed.
class BookFixture {
public:
    BookFixture() {
        // The folder name carries the process id, so two runs at the same time write to different
        // homes.
        home_ = std::filesystem::temp_directory_path() / ("kvn-bench-book-" + std::to_string(::getpid()));
        // The home is set first, before the database is written and before the facade is first
        // used.
        fnd::AppPaths::setHome(home_);
        // Called for its effect before the facade is created; the returned loop is not kept.
        fnd::RunLoop::main();
        fnd::Settings::shared().set("SystemVersion", "10.3");
        const std::vector<std::string> surnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                                   "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "曾"};
        const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                                "勇", "艳", "杰", "娟", "涛", "明", "超", "小", "贤", "长"};
        const std::vector<std::string> latin = {"Tom", "Alice", "Bob", "Mary", "Zoe", "Steven", "Lucy", "Jack"};
        // A fixed seed, so every run writes the same contacts and each search key finds the same
        // hits.
        std::mt19937 random(20261213);
        // pick(n) gives 0 … n-1 from the generator's next value by modulo. The data depends on the
        // order of the calls, so adding or moving a pick changes every later contact.
        auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
        std::vector<device::AddressBookContact> contacts(kContacts);
        for (auto& contact : contacts) {
            // About one contact in 20 gets only a Latin given name and no family name.
            if (pick(20) == 0) {
                contact.givenName = latin[pick(latin.size())];
            } else {
                contact.familyName = surnames[pick(surnames.size())];
                // Two given characters, or one when pick(3) is 0 (about a third of the Chinese
                // names).
                for (std::size_t k = pick(3) == 0 ? 1 : 2; k > 0; --k) contact.givenName += given[pick(given.size())];
            }
            // One phone, or two when pick(4) is 0 (about a quarter of the contacts).
            for (std::size_t k = pick(4) == 0 ? 2 : 1; k > 0; --k) {
                // "1", one digit from 3 to 9 and then nine random digits: 11 digits in all.
                std::string number = "1" + std::to_string(3 + pick(7));
                for (int d = 0; d < 9; ++d) number += static_cast<char>('0' + pick(10));
                // In a third of the numbers a dash goes after the first three digits, e.g. "158" +
                // "-" + eight more digits.
                if (pick(3) == 0) number.insert(3, "-");
                contact.phones.push_back({0, device::ContactLabel::kMobile, number});
            }
        }
        // bareSelect later opens this same default path.
        device::SqliteAddressBook::writeFixture(device::SqliteAddressBook::defaultPath(), contacts);
    }
    ~BookFixture() {
        // The error_code overload, so a failed removal at program exit reports nothing and throws
        // nothing.
        std::error_code error;
        std::filesystem::remove_all(home_, error);
    }

private:
    std::filesystem::path home_;
};

// A function-local static: built by whichever benchmark calls this first, and destroyed when the
// program exits.
BookFixture& fixture() {
    static BookFixture book;
    return book;
}

// The rows as a plain select reads them, nothing else done.
std::size_t bareSelect() {
    // The database is opened on each call, so the baseline's time includes opening the file.
    SQLite::Database db(device::SqliteAddressBook::defaultPath().string(), SQLite::OPEN_READONLY);
    std::vector<std::string> names, numbers;
    SQLite::Statement people(db, "SELECT id, uuid, given, family, nick FROM contacts ORDER BY id");
    while (people.executeStep()) names.push_back(people.getColumn(2).getString() + people.getColumn(3).getString());
    SQLite::Statement phones(db, "SELECT contact, id, label, number FROM phones ORDER BY contact, id");
    while (phones.executeStep()) numbers.push_back(phones.getColumn(3).getString());
    // The row total is returned so DoNotOptimize keeps a value that depends on every read.
    return names.size() + numbers.size();
}

void BM_ReadAllContacts(benchmark::State& state) {
    // Called so the database exists before the facade is first fetched.
    fixture();
    auto& facade = kvn::SXAddressBookManager::manager();
    double facadeTime = 0, bareTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(facade.getPersonInfoArray());
        facadeTime += seconds(start);
        start = Clock::now();
        benchmark::DoNotOptimize(bareSelect());
        bareTime += seconds(start);
    }
    state.counters["facade_ms"] = benchmark::Counter(facadeTime * 1000 / state.iterations());
    state.counters["select_ms"] = benchmark::Counter(bareTime * 1000 / state.iterations());
    // Both totals cover the same iterations, so this ratio equals the ratio of the two averages
    // above.
    state.counters["ratio"] = facadeTime / bareTime;
}
BENCHMARK(BM_ReadAllContacts)->Unit(benchmark::kMillisecond);

void searchBench(benchmark::State& state, const std::string& key) {
    fixture();
    auto& facade = kvn::SXAddressBookManager::manager();
    const auto contacts = facade.getPersonInfoArray();
    // The contact list is fetched and one search is run outside the timed loop, so the loop times
    // only repeated searches.
    facade.searchContact(key);  // pinyin worked out once per record, phone hits rewritten
    std::vector<std::string> fullnames, pinyins, phones;
    for (const auto& person : contacts) {
        fullnames.push_back(person->fullname.value_or(""));
        pinyins.push_back(person->pinyin());
        std::string phone = person->phoneNumber.value_or("");
        // Dashes are removed so a digit key matches across them: a number with a dash after "158"
        // is scanned as plain digits.
        phone.erase(std::remove(phone.begin(), phone.end(), '-'), phone.end());
        phones.push_back(phone);
    }
    double facadeTime = 0, scanTime = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        hits = facade.searchContact(key).size();
        facadeTime += seconds(start);
        start = Clock::now();
        // A fresh vector each iteration, so the scan's time includes its allocations.
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < fullnames.size(); ++i)
            if (fullnames[i].find(key) != std::string::npos || pinyins[i].find(key) != std::string::npos ||
                phones[i].find(key) != std::string::npos)
                found.push_back(i);
        benchmark::DoNotOptimize(found.data());
        scanTime += seconds(start);
    }
    // Taken from the last iteration; with fixed data and a fixed key it is the same in every
    // iteration.
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["facade_ms"] = benchmark::Counter(facadeTime * 1000 / state.iterations());
    state.counters["scan_ms"] = benchmark::Counter(scanTime * 1000 / state.iterations());
    state.counters["ratio"] = facadeTime / scanTime;
}
// Three keys: a digit that every phone contains, Latin letters for the pinyin, and a common
// surname for the full names.
BENCHMARK_CAPTURE(searchBench, key_1, std::string("1"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchBench, key_zh, std::string("zh"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchBench, key_zhang, std::string("张"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
