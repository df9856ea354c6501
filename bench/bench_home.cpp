// Activity layouts: storing a 100-section reply (4 items each) with
// ActivityManager::parseJsonString (JSON read, the cache write through the
// preferences store, the sections and models), and the same text read by a bare
// JSON parse in the same iterations. "ratio_to_bare" is the first over the second;
// "sections_ratio" leaves the cache write out (reading the sections only).
//
// The home tab's frame: the same reply (layout types 1-18 in turn, pictures from
// the app's own images) through parseJsonString, the home tab's reload on the page
// notice and a first render of the window into memory. "budget_ratio" is the time
// per iteration over the 16.7 ms frame; the goal is under 0.3. The same reply
// stored again writes nothing; "/1" stores a changed reply every frame.

#include "home/ActivityManager.h"
#include "home/HomeServices.h"
#include "home/KVNNewHomeViewController.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "../tests/shell/StandInScreens.h"   // the screens the home tab names, from the tests
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Json.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using kvn::ActivityManager;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudget = 1.0 / 60;

// `localPictures`: no picture addresses, so the cells show the app's own images.
std::string hundredSections(bool localPictures = false) {
    fnd::Json actlist = fnd::Json::array();
    for (int s = 0; s < 100; ++s) {
        fnd::Json section = {{"actindex", std::to_string(s)},  {"acttype", "1"},
                             {"modelayouttype", std::to_string(s % 18 + 1)},
                             {"modename", "精选活动"},         {"modenamecolor", "#2ab3fc"},
                             {"modeacttxt", "更多"},             {"modeicourl", ""},
                             {"modeacturl", "http://127.0.0.1:18080/app/xq/html/more.html"},
                             {"columnNum", "2"},                 {"aspectRatio", "0.8"}};
        fnd::Json items = fnd::Json::array();
        for (int i = 0; i < 4; ++i) {
            items.push_back({{"actId", std::to_string(s * 10 + i)},
                             {"acttitle", "流量月包 第" + std::to_string(i) + "档"},
                             {"dataname", "流量月包"},
                             {"actintroduction", "每月领取 1G 流量"},
                             {"actstatus", "1"},
                             {"isLogin", i % 2 ? "1" : "0"},
                             {"actiontype", "normalUrl"},
                             {"acturl", "http://127.0.0.1:18080/app/xq/html/flow.html"},
                             {"actpurl", localPictures ? "" : "http://127.0.0.1:18080/img/flow_375x180.png"},
                             {"showName", "流量月包"},
                             {"umengKey", "home_flow"},
                             {"productMount", "9.9"},
                             {"discount_info_position", "1"},
                             {"discount_info", "8折"},
                             {"discount_info_color", "#F64141"}});
        }
        section["actdata"] = items;
        actlist.push_back(section);
    }
    return fnd::writeJson(fnd::Json{{"CODE", "0000"}, {"MESSAGE", "成功"}, {"actlist", actlist}});
}

void BM_ParseHundredSections(benchmark::State& state) {
    const std::string reply = hundredSections();
    auto& manager = ActivityManager::shareInstance();
    Clock::duration ours{}, bare{}, sections{};
    for (auto _ : state) {
        auto start = Clock::now();
        manager.parseJsonString(reply, "home");
        const auto iteration = Clock::now() - start;
        ours += iteration;

        start = Clock::now();
        auto parsed = nlohmann::ordered_json::parse(reply);
        benchmark::DoNotOptimize(parsed);
        bare += Clock::now() - start;

        start = Clock::now();
        const auto object = fnd::parseJson(reply);
        auto layout = ActivityManager::readSections((*object)["actlist"], "home");
        benchmark::DoNotOptimize(layout);
        sections += Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(iteration).count());
    }
    if (manager.activitiesDic().at("home").size() != 100) state.SkipWithError("the reply was not stored");
    const double n = static_cast<double>(state.iterations());
    state.counters["parseJsonString_ms"] = 1000 * std::chrono::duration<double>(ours).count() / n;
    state.counters["bare_parse_ms"] = 1000 * std::chrono::duration<double>(bare).count() / n;
    state.counters["ratio_to_bare"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(bare);
    state.counters["sections_ratio"] = std::chrono::duration<double>(sections) / std::chrono::duration<double>(bare);
    state.counters["reply_kb"] = reply.size() / 1024.0;
}
BENCHMARK(BM_ParseHundredSections)->Unit(benchmark::kMillisecond)->UseManualTime();

// Argument 0: the same reply every frame (a refresh that brings the cached layout
// again: the store writes nothing). Argument 1: two replies in turn, one section
// title apart, so every frame writes the preferences file.
void BM_HomeTabFrame(benchmark::State& state) {
    const std::string replies[2] = {hundredSections(true), [] {
                                        std::string other = hundredSections(true);
                                        const auto at = other.find("精选活动");
                                        return other.replace(at, 12, "最新活动");
                                    }()};
    const bool changing = state.range(0) == 1;
    std::size_t turn = 0;
    kvn::registerLayoutCells();
    kvn::registerHomeScreens();
    kvntest::registerStandInScreens();
    auto window = ui::Window::create();
    auto home = ui::ViewController::make<kvn::KVNNewHomeViewController>();
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    const ui::Size screen = ui::Screen::main().size();
    const double scale = ui::Screen::main().scale();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(screen.width * scale),
                                                          static_cast<int>(screen.height * scale));
    auto& manager = ActivityManager::shareInstance();
    Clock::duration total{};
    for (auto _ : state) {
        const auto start = Clock::now();
        manager.parseJsonString(replies[changing ? turn++ % 2 : 0], "home");
        home->getHomeViewActivityCliked();
        window->layoutIfNeeded();
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        {
            ui::Painter painter(cr);
            ui::renderView(painter, *window);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const auto iteration = Clock::now() - start;
        total += iteration;
        state.SetIterationTime(std::chrono::duration<double>(iteration).count());
    }
    cairo_surface_destroy(surface);
    if (home->dataSource().size() != 100) state.SkipWithError("the home tab did not take the reply");
    const double perIteration = std::chrono::duration<double>(total).count() / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1000 * perIteration;
    state.counters["budget_ratio"] = perIteration / kFrameBudget;
    state.counters["visible_cells"] = static_cast<double>(home->tableView()->visibleCells().size());
}
BENCHMARK(BM_HomeTabFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // A throw-away app home: the reply is cached through the user defaults.
    std::string pattern = "/tmp/korvena-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a temporary app home\n");
        return 1;
    }
    fnd::AppPaths::setHome(pattern);
    fnd::AppLog::setSink([](const std::string&) {});
    // No server: the home tab's advertisement request fails at once.
    fnd::Settings::shared().set("ServerBase", "");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    fnd::UserDefaults::standard().synchronize();
    fnd::AppPaths::setHome({});
    fnd::AppPaths::removeItem(pattern);
    return 0;
}
