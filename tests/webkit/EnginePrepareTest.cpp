// The engine started ahead of the first page: the first web view takes over the web
// process of the blank page prepare() made, rather than waiting for one of its own. The
// start ahead is marked in the app home until its web process is up; a run that finds
// the mark (an earlier run ended while the engine started) starts nothing ahead.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/webkit/WebKitEngine.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

namespace {

// This process's web processes: its children named as the engine names them.
std::set<long> webProcesses() {
    std::set<long> found;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return found;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream children(std::string("/proc/self/task/") + entry->d_name + "/children");
        for (long pid = 0; children >> pid;) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "WebKitWebProces") found.insert(pid);
        }
    }
    ::closedir(tasks);
    return found;
}

class Loads : public ui::WebViewDelegate {
public:
    int ended = 0;
    void didFinishLoad(ui::WebView&) override { ++ended; }
    void didFailLoad(ui::WebView&, const ui::WebError&) override { ++ended; }
};

TEST(EnginePrepareTest, TheFirstWebViewTakesThePreparedWebProcess) {
    kvntest::TempHome home;
    webkit::install();
    if (!webkit::hasDisplay()) GTEST_SKIP() << "no display for the web engine";
    auto& loop = fnd::RunLoop::main();
    const auto before = webProcesses();

    webkit::prepare();
    std::set<long> prepared;
    ASSERT_TRUE(loop.runUntil(
        [&] {
            prepared.clear();
            for (const long pid : webProcesses())
                if (!before.count(pid)) prepared.insert(pid);
            return !prepared.empty();
        },
        60))
        << "no web process started ahead of the first page";

    auto view = ui::WebView::create(ui::Rect{{0, 0}, {320, 480}});
    ASSERT_TRUE(view);
    auto loads = std::make_shared<Loads>();
    view->setDelegate(loads);
    view->loadHTMLString("<html><body>first</body></html>", "http://localhost/");
    ASSERT_TRUE(loop.runUntil([&] { return loads->ended > 0; }, 60));
    std::set<long> started;
    for (const long pid : webProcesses())
        if (!before.count(pid) && !prepared.count(pid)) started.insert(pid);
    EXPECT_TRUE(started.empty()) << "the first page started a web process of its own";
    EXPECT_EQ(view->mainDocumentURL(), std::optional<std::string>("http://localhost/"));

    // Once a web view exists there is nothing to prepare (no blank page is made beside it).
    webkit::prepare();
    for (const long pid : webProcesses())
        if (!before.count(pid) && !prepared.count(pid)) started.insert(pid);
    EXPECT_TRUE(started.empty());
}

TEST(EnginePrepareTest, TheStartAheadIsMarkedUntilAWebProcessIsUp) {
    kvntest::TempHome home;
    webkit::install();
    if (!webkit::hasDisplay()) GTEST_SKIP() << "no display for the web engine";
    auto& loop = fnd::RunLoop::main();
    const auto mark = fnd::AppPaths::home() / ".web-starting";

    engine::prepareWeb();
    EXPECT_TRUE(fnd::AppPaths::fileExists(mark)) << "the start ahead is not marked";
    EXPECT_TRUE(loop.runUntil([&] { return !fnd::AppPaths::fileExists(mark); }, 60)) << "the mark stayed";

    // The mark of a run that ended while the engine started: nothing starts ahead, the
    // log says so, and the mark stays until a page's web process is up.
    // (Checked before the loop runs again: a page of an earlier test that comes up
    // clears it too.)
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(mark, ""));
    {
        kvntest::LogCapture log;
        engine::prepareWeb();
        EXPECT_NE(log.text().find("engine: the web engine is not started ahead: a run ended while it started"),
                  std::string::npos)
            << log.text();
    }
    EXPECT_TRUE(fnd::AppPaths::fileExists(mark));
    auto view = ui::WebView::create(ui::Rect{{0, 0}, {320, 480}});
    ASSERT_TRUE(view);
    auto loads = std::make_shared<Loads>();
    view->setDelegate(loads);
    view->loadHTMLString("<html><body>a page</body></html>", "http://localhost/");
    ASSERT_TRUE(loop.runUntil([&] { return loads->ended > 0; }, 60));
    EXPECT_FALSE(fnd::AppPaths::fileExists(mark)) << "a page's web process came up, and the mark stayed";
}

}  // namespace
