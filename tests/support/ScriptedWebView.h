#pragma once
// A scripted web view for unit tests: no engine, pages are what the test says.
// Loads run through the main run loop in the engine's order (policy, start,
// response, finish or failure) and keep a history; scripts are recorded and
// answered by the test; the page's bridge calls are sent by the test and the
// bridge's replies to them collected.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/WebView.h"

namespace kvntest {

class ScriptedWebView : public ui::WebView {
public:
    struct Page {
        std::string title;                      // document.title
        std::optional<ui::WebError> failure = std::nullopt;  // the load fails with this
    };
    // One answer of the bridge to a page call: the data, none when answered without data.
    struct Reply {
        std::optional<fnd::Json> data;
    };

    explicit ScriptedWebView(const ui::Rect& frame = {}) : ui::WebView(frame) {}

    // Makes every ui::WebView::create() a ScriptedWebView; the views made are
    // listed in `made()` (until uninstall()).
    static void install();
    static void uninstall();
    static std::vector<std::shared_ptr<ScriptedWebView>>& made();

    // --- what the pages are ---
    void setPage(const std::string& url, Page page) { pages_[url] = std::move(page); }
    static void setSharedPage(const std::string& url, Page page);
    // Answers evaluateJavaScript (default: document.title of the page shown, none otherwise).
    std::function<std::optional<std::string>(const std::string& script)> scriptAnswer;
    // When false a load stops after its start until finishLoad() / failLoad().
    bool autoFinish = true;

    // --- the page acting ---
    // The page navigates (a link tap by default); returns whether the view let it.
    // `mainFrame` false: a frame inside the page navigates. `sourceOrigin`: the
    // origin of the document that started it, by default the shown page's.
    bool navigate(const std::string& url, ui::WebNavigationType type = ui::WebNavigationType::LinkClicked,
                  bool userGesture = true, bool mainFrame = true,
                  const std::optional<std::string>& sourceOrigin = std::nullopt);
    void finishLoad();
    void failLoad(const ui::WebError& error);
    // The page's bridge script calls handler `name`; `origin` defaults to the
    // page's own. Returns the call's callback id ("" when `wantsAnswer` is false).
    std::string callHandler(const std::string& name, const std::optional<fnd::Json>& data = std::nullopt,
                            bool wantsAnswer = true, const std::optional<std::string>& origin = std::nullopt);
    // Sends a raw wire message.
    void sendMessage(const std::string& message, const std::optional<std::string>& origin = std::nullopt);
    // The bridge's answers to the call with that id, in order (more than one is a fault).
    std::vector<Reply> replies(const std::string& callbackId) const;
    // The app's calls of page handlers: {"handlerName","data","callbackId"}.
    const std::vector<fnd::Json>& pageCalls() const { return pageCalls_; }

    // --- what the app did ---
    const std::vector<std::string>& loads() const { return loads_; }          // requested addresses
    const std::vector<std::string>& evaluated() const { return evaluated_; }  // scripts, bridge messages too
    std::vector<std::string> scripts() const;                                  // scripts, bridge messages left out
    int reloads() const { return reloads_; }
    int stops() const { return stops_; }
    const std::vector<std::string>& history() const { return history_; }
    std::optional<std::string> htmlShown() const { return html_; }
    std::optional<std::string> htmlBase() const { return htmlBase_; }

    // --- ui::WebView ---
    void loadRequest(const std::string& url) override;
    void loadHTMLString(const std::string& html, const std::string& baseUrl) override;
    void reload() override;
    void stopLoading() override;
    void goBack() override;
    bool canGoBack() const override { return index_ > 0; }
    bool isLoading() const override { return loading_.has_value(); }
    std::optional<std::string> mainDocumentURL() const override;
    void evaluateJavaScript(const std::string& script, ui::WebScriptCompletion completion) override;
    void setMessageHandler(ui::WebMessageHandler handler) override { handler_ = std::move(handler); }

private:
    enum class Kind { New, Reload, Back };
    struct Loading {
        std::string url;
        Kind kind = Kind::New;
    };
    void begin(const std::string& url, Kind kind, const ui::WebNavigationAction& action);
    void complete();
    const Page* pageFor(const std::string& url) const;

    std::map<std::string, Page> pages_;
    std::vector<std::string> history_;
    int index_ = -1;
    std::optional<Loading> loading_;
    std::optional<std::string> html_;
    std::optional<std::string> htmlBase_;
    std::vector<std::string> loads_;
    std::vector<std::string> evaluated_;
    int reloads_ = 0;
    int stops_ = 0;
    ui::WebMessageHandler handler_;
    int nextCallbackId_ = 0;
    std::map<std::string, std::vector<Reply>> replies_;
    std::vector<fnd::Json> pageCalls_;
};

}  // namespace kvntest
