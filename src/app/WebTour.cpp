#include "app/WebTour.h"
#include "app/TourWait.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace kvn {

namespace {

// Longest wait for a web page (real time while it loads).
constexpr double kPageSeconds = 30;
// Longest wait for a script's answer.
constexpr double kScriptSeconds = 5;
// Virtual time a turn of the wait for a page may move on before its load has started.
constexpr double kStartStepSeconds = 0.1;

// Runs the main loop until `done` holds or `seconds` of real time have gone by,
// without moving the virtual clock: only work other threads post (replies, the web
// engine's answers), what is queued and timers due now are handled. When `done`
// holds already, the loop does not run at all, so a screen caught in a passing state
// stays in it.
bool runInRealTime(const std::function<bool()>& done, double seconds) {
    if (tourStopped()) return false;
    if (done()) return true;
    auto& loop = fnd::RunLoop::main();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (tourWait(loop, done, 0)) return true;
        if (tourStopped() || std::chrono::steady_clock::now() >= until) return false;
    }
}

void collectWebViews(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<ui::WebView>>& out) {
    if (!view || view->isHidden() || view->alpha() < 0.01) return;
    if (auto web = std::dynamic_pointer_cast<ui::WebView>(view)) out.push_back(std::move(web));
    for (const auto& sub : view->subviews()) collectWebViews(sub, out);
}

}  // namespace

std::vector<std::shared_ptr<ui::WebView>> webPagesInSight(ui::Window& window) {
    std::vector<std::shared_ptr<ui::WebView>> all;
    for (const auto& sub : window.subviews()) collectWebViews(sub, all);
    std::vector<std::shared_ptr<ui::WebView>> seen;
    for (auto& web : all) {
        const ui::Rect frame = web->convertRectTo(web->bounds(), nullptr);
        if (frame.width() <= 0 || frame.height() <= 0) continue;
        const ui::Point centre{frame.x() + frame.width() / 2, frame.y() + frame.height() / 2};
        const auto hit = window.hitTest(centre);
        if (hit && (hit == web || hit->isDescendantOf(*web))) seen.push_back(std::move(web));
    }
    return seen;
}

bool waitForScreen(ui::Window& window, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto left = [&] {
        return std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
    };
    bool settled = runInRealTime([] { return fnd::PendingWork::outstanding() == 0; }, left());
    // A page's scripts may have filled it in since the engine's picture of its load.
    for (const auto& web : webPagesInSight(window)) {
        auto renewed = std::make_shared<bool>(false);
        web->renewSnapshot([renewed] { *renewed = true; });
        settled = runInRealTime([&] { return *renewed; }, std::max(left(), kScriptSeconds)) && settled;
    }
    return settled;
}

bool waitForWebPage(ui::WebView& webView, const std::string& ready) {
    auto& loop = fnd::RunLoop::main();
    bool holds = false;
    const auto check = [&] {
        if (holds || webView.isLoading() || !webView.mainDocumentURL()) return holds;
        auto answer = std::make_shared<std::optional<bool>>();
        webView.evaluateJavaScript(ready, [answer](const std::optional<std::string>& value) {
            *answer = value == "true";
        });
        runInRealTime([&] { return answer->has_value(); }, kScriptSeconds);
        holds = answer->value_or(false);
        return holds;
    };
    // Real time bounds the wait; the virtual clock moves only until the page has
    // started loading (the screen may start the load from a timer of its own).
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPageSeconds);
    bool loaded = check();
    while (!loaded && !tourStopped() && std::chrono::steady_clock::now() < until) {
        const bool started = webView.isLoading() || webView.mainDocumentURL().has_value();
        loaded = tourWait(loop, check, started ? 0 : kStartStepSeconds);
    }
    auto renewed = std::make_shared<bool>(false);
    webView.renewSnapshot([renewed] { *renewed = true; });
    runInRealTime([&] { return *renewed; }, kScriptSeconds);
    return loaded;
}

bool tapWebElement(ui::Window& window, ui::WebView& webView, const std::string& id) {
    auto& loop = fnd::RunLoop::main();
    std::optional<std::string> box;
    bool answered = false;
    webView.evaluateJavaScript("(function(){var b=document.getElementById('" + id + "');if(!b)return '';"
                               "b.scrollIntoView({block:'center'});var r=b.getBoundingClientRect();"
                               "return (r.left+r.width/2)+','+(r.top+r.height/2);})()",
                               [&](const std::optional<std::string>& value) {
                                   box = value;
                                   answered = true;
                               });
    tourWait(loop, [&] { return answered; }, kScriptSeconds);
    const auto comma = box ? box->find(',') : std::string::npos;
    if (comma == std::string::npos) return false;
    const ui::Point centre{std::atof(box->substr(0, comma).c_str()), std::atof(box->substr(comma + 1).c_str())};
    window.simulateTapAt(webView.convertPointTo(centre, nullptr));
    return true;
}

}  // namespace kvn
