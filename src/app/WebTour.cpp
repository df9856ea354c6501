#include "app/WebTour.h"

#include <cstdlib>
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

}  // namespace

bool waitForWebPage(ui::WebView& webView, const std::string& ready) {
    auto& loop = fnd::RunLoop::main();
    bool holds = false;
    const bool loaded = loop.runUntil(
        [&] {
            if (holds || webView.isLoading() || !webView.mainDocumentURL()) return holds;
            bool answered = false;
            webView.evaluateJavaScript(ready, [&](const std::optional<std::string>& value) {
                holds = value == "true";
                answered = true;
            });
            loop.runUntil([&] { return answered; }, kScriptSeconds);
            return holds;
        },
        kPageSeconds);
    bool renewed = false;
    webView.renewSnapshot([&] { renewed = true; });
    loop.runUntil([&] { return renewed; }, kScriptSeconds);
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
    loop.runUntil([&] { return answered; }, kScriptSeconds);
    const auto comma = box ? box->find(',') : std::string::npos;
    if (comma == std::string::npos) return false;
    const ui::Point centre{std::atof(box->substr(0, comma).c_str()), std::atof(box->substr(comma + 1).c_str())};
    window.simulateTapAt(webView.convertPointTo(centre, nullptr));
    return true;
}

}  // namespace kvn
