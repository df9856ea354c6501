/*
 * Scripted web view: load calls go through begin(), which runs on the main run loop. There it asks
 * the delegate's start policy, hands non-web addresses over, marks the load and reports its start.
 * complete() then asks the response policy and either fails the load (refused or scripted failure)
 * or moves the history. navigate() plays a navigation the page starts, with the policy asked at
 * once. evaluateJavaScript records scripts and decodes bridge messages into replies and page
 * calls. callHandler and sendMessage feed the installed handler with an origin.
 */
#include "support/ScriptedWebView.h"

#include "platform/foundation/RunLoop.h"

namespace kvntest {

namespace {

// evaluateJavaScript strips this prefix and the script's last two characters to get the argument.
constexpr const char* kBridgePrefix = "window.KvnBridge&&window.KvnBridge._receive(";

// Shared across views and looked up after a view's own pages. install() and uninstall() both clear
// it.
std::map<std::string, ScriptedWebView::Page>& sharedPages() {
    static std::map<std::string, ScriptedWebView::Page> pages;
    return pages;
}

// A navigation the app started: a load, a reload or a step back.
ui::WebNavigationAction appNavigation(const std::string& url, ui::WebNavigationType type) {
    ui::WebNavigationAction action;
    action.url = url;
    action.type = type;
    action.appStarted = true;
    return action;
}

}  // namespace

// Holds shared pointers, so every view made stays alive until install() or uninstall() clears the
// list.
std::vector<std::shared_ptr<ScriptedWebView>>& ScriptedWebView::made() {
    static std::vector<std::shared_ptr<ScriptedWebView>> views;
    return views;
}

// Clears first so views and pages from an earlier test don't carry over.
void ScriptedWebView::install() {
    made().clear();
    sharedPages().clear();
    ui::WebView::setFactory([](const ui::Rect& frame) {
        auto view = ui::View::make<ScriptedWebView>(frame);
        made().push_back(view);
        return std::static_pointer_cast<ui::WebView>(view);
    });
}

void ScriptedWebView::uninstall() {
    ui::WebView::setFactory({});
    made().clear();
    sharedPages().clear();
}

void ScriptedWebView::setSharedPage(const std::string& url, Page page) { sharedPages()[url] = std::move(page); }

// A page set on this view wins over a shared page for the same address.
const ScriptedWebView::Page* ScriptedWebView::pageFor(const std::string& url) const {
    if (auto it = pages_.find(url); it != pages_.end()) return &it->second;
    if (auto it = sharedPages().find(url); it != sharedPages().end()) return &it->second;
    return nullptr;
}

// A pending new load already counts as the main document. Reloads and back loads show the current
// history entry until complete() runs.
std::optional<std::string> ScriptedWebView::mainDocumentURL() const {
    if (loading_ && loading_->kind == Kind::New) return loading_->url;
    if (index_ >= 0) return history_[static_cast<std::size_t>(index_)];
    return std::nullopt;
}

void ScriptedWebView::loadRequest(const std::string& url) {
    // Addresses with no web origin that are not file: are dropped without a trace, and are not
    // even listed in loads().
    if (!ui::webOrigin(url) && url.rfind("file:", 0) != 0) return;
    loads_.push_back(url);
    begin(url, Kind::New, appNavigation(url, ui::WebNavigationType::Other));
}

void ScriptedWebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    html_ = html;
    htmlBase_ = baseUrl;
    begin(baseUrl, Kind::New, appNavigation(baseUrl, ui::WebNavigationType::Other));
}

void ScriptedWebView::reload() {
    ++reloads_;
    // Counted even when there is nothing to reload.
    if (index_ < 0) return;
    const auto url = history_[static_cast<std::size_t>(index_)];
    begin(url, Kind::Reload, appNavigation(url, ui::WebNavigationType::Reload));
}

void ScriptedWebView::stopLoading() {
    ++stops_;
    loading_.reset();
}

void ScriptedWebView::goBack() {
    // Needs an earlier entry. index_ moves only when the load completes.
    if (index_ <= 0) return;
    const auto url = history_[static_cast<std::size_t>(index_ - 1)];
    begin(url, Kind::Back, appNavigation(url, ui::WebNavigationType::BackForward));
}

bool ScriptedWebView::navigate(const std::string& url, ui::WebNavigationType type, bool userGesture, bool mainFrame,
                               const std::optional<std::string>& sourceOrigin) {
    const auto shown = mainDocumentURL();
    // Source origin: the given one, else the shown page's web origin, else none.
    ui::WebNavigationAction action{url, type, userGesture, false, mainFrame,
                                   sourceOrigin ? sourceOrigin : shown ? ui::webOrigin(*shown) : std::nullopt};
    auto delegate = this->delegate();
    // As the engine: such an address goes to the delegate only from the top frame.
    if (delegate && !ui::isNonWebURL(url) && delegate->takesOnlyFromTopFrame(*this, url)) {
        if (mainFrame) delegate->takeTopFrameNavigation(*this, action, shown);
        return false;
    }
    // Unlike begin(), the start policy is asked synchronously, and its answer is returned.
    if (delegate && !delegate->shouldStartLoad(*this, action)) return false;
    if (ui::handOverNonWebNavigation(action, shown)) return false;
    // A frame inside the page leaves loading_ and the history untouched. Only the response policy
    // is asked, with false marking a frame that is not the main one.
    if (!mainFrame) return delegate ? delegate->shouldLoadResponse(*this, url, false) : true;
    // The policy was asked already: the load goes on from its start.
    loading_ = Loading{url, Kind::New};
    auto self = std::static_pointer_cast<ScriptedWebView>(shared_from_this());
    fnd::dispatch::main([weak = std::weak_ptr<ScriptedWebView>(self), url] {
        auto view = weak.lock();
        // Skipped when the view is gone, stopLoading() ran, or a load of another address replaced
        // this one before the run loop got here.
        if (!view || !view->loading_ || view->loading_->url != url) return;
        if (auto d = view->delegate()) d->didStartLoad(*view);
        if (view->autoFinish) view->complete();
    });
    return true;
}

void ScriptedWebView::begin(const std::string& url, Kind kind, const ui::WebNavigationAction& action) {
    auto self = std::static_pointer_cast<ScriptedWebView>(shared_from_this());
    // Everything, including the policy, happens later on the main loop. A weak pointer lets a view
    // released meanwhile drop the load.
    fnd::dispatch::main([weak = std::weak_ptr<ScriptedWebView>(self), url, kind, action] {
        auto view = weak.lock();
        if (!view) return;
        auto delegate = view->delegate();
        if (delegate && !delegate->shouldStartLoad(*view, action)) return;
        if (ui::handOverNonWebNavigation(action, view->mainDocumentURL())) return;
        view->loading_ = Loading{url, kind};
        if (auto d = view->delegate()) d->didStartLoad(*view);
        if (auto d = view->delegate()) d->didChangeProgress(*view, 0.1);
        // Delegate callbacks may have stopped this load or started another, so the load is checked
        // before it completes.
        if (view->autoFinish && view->loading_ && view->loading_->url == url) view->complete();
    });
}

// Order: response policy (refused: error 102 in the WebKit domain), then the page's scripted
// failure, then success. A refusal or failure leaves the history unchanged.
void ScriptedWebView::complete() {
    if (!loading_) return;
    const Loading loading = *loading_;
    // Keeps the view alive while delegate callbacks may drop its last reference.
    auto self = shared_from_this();
    auto delegate = this->delegate();
    if (delegate && !delegate->shouldLoadResponse(*this, loading.url, true)) {
        loading_.reset();
        if (auto d = this->delegate())
            d->didFailLoad(*this, ui::WebError{ui::kWebKitErrorDomain, 102, "Frame load interrupted"});
        return;
    }
    if (const Page* page = pageFor(loading.url); page && page->failure) {
        loading_.reset();
        if (auto d = this->delegate()) d->didFailLoad(*this, *page->failure);
        return;
    }
    loading_.reset();
    if (loading.kind == Kind::New) {
        // Drops the forward entries. With history [a,b,c], index 1 and a new load of d: [a,b]
        // becomes [a,b,d] and index_ is 2. A reload changes neither.
        history_.resize(static_cast<std::size_t>(index_ + 1));
        history_.push_back(loading.url);
        index_ = static_cast<int>(history_.size()) - 1;
    } else if (loading.kind == Kind::Back) {
        --index_;
    }
    if (auto d = this->delegate()) d->didChangeProgress(*this, 1.0);
    if (auto d = this->delegate()) d->didFinishLoad(*this);
}

// For autoFinish false. Does nothing when no load is pending.
void ScriptedWebView::finishLoad() { complete(); }

void ScriptedWebView::failLoad(const ui::WebError& error) {
    loading_.reset();
    auto self = shared_from_this();
    if (auto d = delegate()) d->didFailLoad(*this, error);
}

void ScriptedWebView::evaluateJavaScript(const std::string& script, ui::WebScriptCompletion completion) {
    evaluated_.push_back(script);
    // The argument is a JSON string literal whose text is JSON again. With responseId it is a
    // reply, kept under that id (no responseData gives a Reply without data). Otherwise it is the
    // app calling a page handler.
    if (script.rfind(kBridgePrefix, 0) == 0) {
        const std::string literal = script.substr(std::string(kBridgePrefix).size(),
                                                  script.size() - std::string(kBridgePrefix).size() - 2);
        const auto text = fnd::parseJson(literal, {.allowFragments = true});
        const auto message = text && text->is_string() ? fnd::parseJson(text->get<std::string>()) : std::nullopt;
        if (message && message->contains("responseId")) {
            Reply reply;
            if (message->contains("responseData")) reply.data = (*message)["responseData"];
            replies_[(*message)["responseId"].get<std::string>()].push_back(reply);
        } else if (message) {
            pageCalls_.push_back(*message);
        }
    }
    std::optional<std::string> answer;
    // scriptAnswer answers everything, document.title too. Without it, document.title gives the
    // shown page's title or "" when no page is scripted, and any other script gets none.
    if (scriptAnswer) {
        answer = scriptAnswer(script);
    } else if (script == "document.title") {
        const auto url = mainDocumentURL();
        const Page* page = url ? pageFor(*url) : nullptr;
        answer = page ? page->title : std::string();
    }
    // The completion always runs later on the main loop, never inside this call.
    if (completion) fnd::dispatch::main([completion, answer] { completion(answer); });
}

std::vector<std::string> ScriptedWebView::scripts() const {
    std::vector<std::string> result;
    for (const auto& script : evaluated_)
        if (script.rfind(kBridgePrefix, 0) != 0) result.push_back(script);
    return result;
}

std::string ScriptedWebView::callHandler(const std::string& name, const std::optional<fnd::Json>& data,
                                         bool wantsAnswer, const std::optional<std::string>& origin) {
    fnd::Json message = fnd::Json::object();
    message["handlerName"] = name;
    if (data) message["data"] = *data;
    std::string id;
    if (wantsAnswer) {
        // Ids run cb_1, cb_2, … per view.
        id = "cb_" + std::to_string(++nextCallbackId_);
        message["callbackId"] = id;
    }
    sendMessage(fnd::writeJson(message), origin);
    return id;
}

void ScriptedWebView::sendMessage(const std::string& message, const std::optional<std::string>& origin) {
    // With no handler installed, the message is dropped.
    if (!handler_) return;
    const auto url = mainDocumentURL();
    // The origin is the given one, else the shown page's web origin, else "null" (also when that
    // address has no web origin).
    const std::string from = origin ? *origin : url ? ui::webOrigin(*url).value_or("null") : "null";
    // Called through a copy, so a handler that replaces itself while running is not destroyed
    // mid-call.
    auto handler = handler_;
    handler(message, from);
}

// An id with no replies gives an empty list.
std::vector<ScriptedWebView::Reply> ScriptedWebView::replies(const std::string& callbackId) const {
    auto it = replies_.find(callbackId);
    return it == replies_.end() ? std::vector<Reply>{} : it->second;
}

}  // namespace kvntest
