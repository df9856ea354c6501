// The contact screens over an address book with names of a megabyte. The app home's
// book holds the run command's eight contacts and, in "loaded" rounds, four more whose
// names are a megabyte each: 1,000,000 "a"; 250,000 random code points of every plane;
// 250,000 CJK extension B characters; 500,000 combining marks then 张 (each with a
// number the dial search finds). Each round is a fresh process of this program: the app
// launched offline on the virtual clock, then each contacts screen opened as a person
// opens it and drawn whole at scale 2, as the window's first frame of it:
//   home_contacts   the home tab's contact button: the contact picker
//   all_contacts    the sub-number mode's all-contacts screen, its sections in
//   search          its search for "a" (the megabyte of "a" among the results)
//   dial_search     the sub-number mode opened on its dial screen, "139" typed
// Reported per screen: the loaded rounds' times in ms (min, median, max) and the
// baseline's (the same screen without the four names, "base_", in the same run),
// "extra_ms" the difference of the medians (goal: under 200), and the peak resident
// memory while the screen opens (its high-water mark, reset before it opens) over the
// baseline's, "extra_peak_mb" (goal: under 20).

#include "app/AppRunner.h"
#include "app/HomeTour.h"
#include "home/KVNNewHomeViewController.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "shell/AppDelegate.h"
#include "shell/GuideOperationView.h"
#include "shell/TSVRootViewController.h"
#include "subnumber/XHAllContactsViewController.h"
#include "subnumber/XHDialViewController.h"
#include "subnumber/XSPCallKeyboardView.h"
#include "subnumber/XSWCustomSearchBar.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kChildFlag = "--long-names-round";
constexpr const char* kScreens[] = {"home_contacts", "all_contacts", "search", "dial_search"};

void appendUtf8(std::string& out, char32_t c) {
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    out.append(bytes, static_cast<std::size_t>(length));
}

std::vector<std::string> longNames() {
    std::vector<std::string> names(4);
    names[0].assign(1000000, 'a');
    std::mt19937 random(83);
    std::uniform_int_distribution<std::uint32_t> anyPoint(1, 0x10FFFF);
    for (int i = 0; i < 250000;) {
        const char32_t c = anyPoint(random);
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // halves of pairs are no characters
        appendUtf8(names[1], c);
        ++i;
    }
    std::uniform_int_distribution<std::uint32_t> extensionB(0x20000, 0x2A6DF);
    for (int i = 0; i < 250000; ++i) appendUtf8(names[2], extensionB(random));
    for (int i = 0; i < 500000; ++i) appendUtf8(names[3], 0x0301);
    names[3] += "张";
    return names;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The process's resident high-water mark starts again from what it holds now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
    return 0;
}

// The key window drawn whole at scale 2, as the display draws a frame.
void drawWindow() {
    const auto window = ui::Application::shared().keyWindow();
    if (!window) return;
    const ui::Size size = ui::Screen::main().size();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width * 2),
                                                          static_cast<int>(size.height * 2));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    {
        window->layoutIfNeeded();
        ui::Painter painter(cr);
        ui::renderView(painter, *window);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// One round in this process: "<screen> <ms> <peak MB>" a line.
int round(bool loaded) {
    namespace fs = std::filesystem;
    fnd::AppLog::setSink([](const std::string&) {});
    const fs::path home = fs::temp_directory_path() / ("kvn-bench-long-names-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(home, ignored);
    std::string error;
    auto options = kvn::parseAppArguments({"--home", home.string()}, error);
    if (!options || kvn::AppRunner::prepare(*options)) return 1;
    // Offline: every server address is refused at once.
    for (const char* name : {"ServerBase", "MemberBase", "GatewayBase", "FinanceBase", "FeedbackBase"})
        fnd::Settings::shared().set(name, "http://127.0.0.1:9");
    fs::remove(device::SqliteAddressBook::defaultPath(), ignored);
    kvn::seedRunAddressBook();
    if (loaded) {
        auto contacts = device::SqliteAddressBook().contacts();
        int number = 11;
        for (auto& name : longNames()) {
            device::AddressBookContact contact;
            contact.givenName = std::move(name);
            contact.phones.push_back({0, device::ContactLabel::kMobile, "139000000" + std::to_string(number++)});
            contacts.push_back(std::move(contact));
        }
        if (!device::SqliteAddressBook::writeFixture(device::SqliteAddressBook::defaultPath(), contacts)) return 1;
    }

    fnd::Clock::useVirtual(fnd::Clock::now());
    auto& loop = fnd::RunLoop::main();
    auto delegate = kvn::AppRunner::launch(5);
    loop.advance(2);
    const auto shell = delegate->tsvBarController();
    const auto nav = shell ? shell->navigationController() : nullptr;
    if (!nav) return 1;
    if (const auto& onWindow = delegate->window()->subviews(); !onWindow.empty())
        if (auto guide = std::dynamic_pointer_cast<kvn::GuideOperationView>(onWindow.back()))
            for (int i = 0; i < kvn::GuideOperationView::kPhaseCount && !guide->isFinish(); ++i) guide->simulateTap();
    loop.advance(2);
    drawWindow();

    std::map<std::string, std::pair<double, double>> figures;
    const auto measure = [&](const char* screen, const std::function<bool()>& open) {
        resetPeak();
        const auto start = std::chrono::steady_clock::now();
        const bool opened = open();
        drawWindow();
        figures[screen] = {msSince(start), peakMegabytes()};
        return opened;
    };

    const auto homeTab = std::dynamic_pointer_cast<kvn::KVNNewHomeViewController>(shell->currentVC());
    if (!homeTab) return 1;
    const bool picked = measure("home_contacts", [&] {
        homeTab->contactButton()->simulateTap();
        loop.advance(1);
        return homeTab->presentedViewController() != nullptr;
    });
    if (!picked) return 1;
    homeTab->dismissViewController(false);
    loop.advance(1);

    std::shared_ptr<kvn::XHAllContactsViewController> all;
    const bool listed = measure("all_contacts", [&] {
        all = kvn::XHAllContactsViewController::create();
        nav->pushViewController(all, false);
        loop.runUntil([&] { return kvn::XHAllContactsViewController::rereadsInFlight() == 0; }, 60);
        loop.advance(1);
        return !all->indexArray().empty();
    });
    if (!listed) return 1;
    const bool searched = measure("search", [&] {
        all->searchBar()->tapAction();
        all->searchBar()->searchTxtField()->insertText("a");
        loop.advance(1);
        return !all->searchDataSource().empty();
    });
    if (!searched) return 1;
    all->searchBar()->resetSearchBar();
    nav->popToRootViewController(false);
    loop.advance(1);

    const bool dialled = measure("dial_search", [&] {
        auto mode = kvn::TSVRootViewController::create(kvn::RootTypeSubNumber, 0);
        nav->pushViewController(mode, false);
        loop.advance(1);
        const auto dial = std::dynamic_pointer_cast<kvn::XHDialViewController>(mode->dialView());
        const auto pad = dial ? dial->pad() : nullptr;
        if (!pad) return false;
        for (const char digit : std::string("139"))
            for (const auto& key : pad->keys())
                if (key->tag() == kvn::XSPCallKeyboardView::kZeroTag + (digit - '0')) pad->numberButtonClick(*key);
        loop.advance(1);
        return true;
    });
    if (!dialled) return 1;

    for (const auto& [screen, figure] : figures) std::printf("%s %.3f %.3f\n", screen.c_str(), figure.first, figure.second);
    std::fflush(stdout);
    all.reset();
    delegate.reset();
    kvn::AppRunner::shutDown();
    fs::remove_all(home, ignored);
    return 0;
}

using Figures = std::map<std::string, std::pair<double, double>>;

bool runRound(bool loaded, Figures& figures) {
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) return false;
    const std::string command = "'" + std::string(self.data(), std::size_t(length)) + "' " + std::string(kChildFlag) +
                                (loaded ? " loaded" : " base");
    FILE* child = popen(command.c_str(), "r");
    if (!child) return false;
    std::array<char, 64> name{};
    double ms = 0, peak = 0;
    while (std::fscanf(child, "%63s %lf %lf", name.data(), &ms, &peak) == 3) figures[name.data()] = {ms, peak};
    return pclose(child) == 0 && figures.size() == std::size(kScreens);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[(values.size() - 1) / 2];
}

void BM_LongNameScreens(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    std::map<std::string, std::vector<double>> loadedMs, baseMs, loadedPeak, basePeak;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            for (const bool loaded : {false, true}) {
                Figures figures;
                if (!runRound(loaded, figures)) {
                    state.SkipWithError("a round's process failed");
                    return;
                }
                for (const auto& [screen, figure] : figures) {
                    (loaded ? loadedMs : baseMs)[screen].push_back(figure.first);
                    (loaded ? loadedPeak : basePeak)[screen].push_back(figure.second);
                }
            }
        }
        state.SetIterationTime(median(loadedMs["search"]) / 1e3);
    }
    for (const char* screen : kScreens) {
        const std::string s = screen;
        const auto& times = loadedMs[s];
        state.counters[s + "_min_ms"] = *std::min_element(times.begin(), times.end());
        state.counters[s + "_ms"] = median(times);
        state.counters[s + "_max_ms"] = *std::max_element(times.begin(), times.end());
        state.counters[s + "_base_min_ms"] = *std::min_element(baseMs[s].begin(), baseMs[s].end());
        state.counters[s + "_base_ms"] = median(baseMs[s]);
        state.counters[s + "_base_max_ms"] = *std::max_element(baseMs[s].begin(), baseMs[s].end());
        state.counters[s + "_extra_ms"] = median(times) - median(baseMs[s]);
        state.counters[s + "_peak_mb"] = median(loadedPeak[s]);
        state.counters[s + "_base_peak_mb"] = median(basePeak[s]);
        state.counters[s + "_extra_peak_mb"] = median(loadedPeak[s]) - median(basePeak[s]);
    }
}

}  // namespace

BENCHMARK(BM_LongNameScreens)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
    if (argc == 3 && argv[1] == kChildFlag) return round(std::string_view(argv[2]) == "loaded");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
