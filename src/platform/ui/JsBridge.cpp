/*
 * Connects a web view's page messages to app handlers and carries app calls to page handlers, all
 * as JSON texts. create hooks the view's message handler to receive through a weak pointer.
 * receive filters by size, origin and JSON shape, then either settles a pending app callback by
 * responseId or dispatches to a named or default handler with a one-shot JsResponder. callHandler
 * and responder answers both leave through send, which evaluates script in the page. receive,
 * callHandler and the responder's delivery each check isActive first, so a bridge that was
 * replaced goes silent.
 */
#include "platform/ui/JsBridge.h"

#include "platform/foundation/AppLog.h"
#include "platform/foundation/MainThread.h"
#include "platform/ui/WebView.h"

namespace ui {

namespace {

// Data length for the log: the size of the value's JSON text (never the data).
std::size_t dataLength(const fnd::Json& data) { return data.is_null() ? 0 : fnd::writeJson(data).size(); }

// Reads an id or name as text: strings as they are, integers in decimal (a callbackId of 12
// becomes "12"). A missing member or any other type, a float included, gives none and counts as
// absent.
std::optional<std::string> textMember(const fnd::Json& message, const char* key) {
    auto it = message.find(key);
    if (it == message.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return std::nullopt;
}

}  // namespace

// answered is set before deliver runs, so a second answer is ignored even when it comes from
// inside the delivery. A default-made responder has no state and does nothing; one without deliver
// (the page did not wait) still marks itself answered.
void JsResponder::send(const std::optional<fnd::Json>& data) const {
    if (!state_ || state_->answered) return;
    state_->answered = true;
    if (state_->deliver) state_->deliver(data);
}

// The constructor is private, so a bridge only exists inside a shared_ptr, which receive's
// shared_from_this needs. Setting the owner and message handler replaces those of any earlier
// bridge, making that one inactive. The handler keeps only a weak pointer, so a message after the
// bridge is gone is dropped. A null web view gives a bridge that is never active.
std::shared_ptr<JsBridge> JsBridge::create(const std::shared_ptr<WebView>& webView,
                                           std::function<bool(const std::string& origin)> originGate) {
    KVN_ASSERT_MAIN_THREAD();
    std::shared_ptr<JsBridge> bridge(new JsBridge());
    bridge->webView_ = webView;
    bridge->originGate_ = std::move(originGate);
    if (webView) {
        webView->setBridgeOwner(bridge.get());
        std::weak_ptr<JsBridge> weak = bridge;
        webView->setMessageHandler([weak](const std::string& message, const std::string& origin) {
            if (auto self = weak.lock()) self->receive(message, origin);
        });
    }
    return bridge;
}

// Unhooks the view only while it still belongs to this bridge; a replaced bridge leaves the newer
// bridge's hookup alone.
JsBridge::~JsBridge() {
    if (auto view = webView_.lock(); view && view->bridgeOwner() == this) {
        view->setBridgeOwner(nullptr);
        view->setMessageHandler({});
    }
}

void JsBridge::registerHandler(const std::string& name, JsHandler handler) {
    KVN_ASSERT_MAIN_THREAD();
    handlers_[name] = std::move(handler);
}

bool JsBridge::isActive() const {
    auto view = webView_.lock();
    return view && view->bridgeOwner() == this;
}

// The stamped origin and the main document address both go through webOrigin. If either gives
// none, if they differ, or if the gate is missing or refuses, the message is rejected; the gate is
// asked only once the origins match.
bool JsBridge::admits(const std::string& origin) const {
    auto view = webView_.lock();
    if (!view) return false;
    const auto stamped = webOrigin(origin);
    const auto address = view->mainDocumentURL();
    const auto pageOrigin = address ? webOrigin(*address) : std::nullopt;
    return stamped && pageOrigin && *stamped == *pageOrigin && originGate_ && originGate_(*stamped);
}

void JsBridge::receive(const std::string& message, const std::string& origin) {
    KVN_ASSERT_MAIN_THREAD();
    if (!isActive()) return;
    // The size limit is checked before parsing, so an oversized message is never parsed.
    if (message.size() > kMaxMessageBytes) {
        fnd::AppLog::log("bridge: message of " + std::to_string(message.size()) + " bytes dropped");
        return;
    }
    if (!admits(origin)) {
        fnd::AppLog::log("bridge: message from an origin that may not use the bridge dropped");
        return;
    }
    const auto parsed = fnd::parseJson(message);
    if (!parsed || !parsed->is_object()) {
        fnd::AppLog::log("bridge: message that is not a JSON object dropped");
        return;
    }
    const fnd::Json& json = *parsed;

    // A responseId means the page is answering an earlier callHandler. The entry is erased before
    // its callback runs, so each id is answered at most once and a callback that calls callHandler
    // again works on a map without that entry.
    if (auto responseId = textMember(json, "responseId")) {
        auto it = callbacks_.find(*responseId);
        if (it == callbacks_.end()) return;   // unknown or already answered
        JsCallback callback = std::move(it->second);
        callbacks_.erase(it);
        const auto data = json.find("responseData");
        // A missing responseData reaches the callback as null.
        if (callback) callback(data == json.end() ? fnd::Json() : *data);
        return;
    }

    const auto name = textMember(json, "handlerName");
    if (!name || name->empty()) {
        fnd::AppLog::log("bridge: message without a handler name dropped");
        return;
    }
    const auto dataIt = json.find("data");
    const fnd::Json data = dataIt == json.end() ? fnd::Json() : *dataIt;
    const auto callbackId = textMember(json, "callbackId");

    // The state is shared, so every copy of the responder a handler keeps for a later answer sees
    // the same answered flag. Without a callbackId there is no deliver, and answering only marks
    // the call answered.
    auto state = std::make_shared<JsResponder::State>();
    if (callbackId) {
        std::weak_ptr<JsBridge> weak = weak_from_this();
        // The reply echoes the page's callbackId as responseId, and answerWithoutData leaves
        // responseData out. The bridge is looked up again when the answer comes, so an answer
        // after it was destroyed or replaced is dropped.
        state->deliver = [weak, id = *callbackId](const std::optional<fnd::Json>& answer) {
            auto self = weak.lock();
            if (!self || !self->isActive()) return;
            fnd::Json reply = fnd::Json::object();
            reply["responseId"] = id;
            if (answer) reply["responseData"] = *answer;
            self->send(reply);
        };
    }
    const JsResponder responder(state);

    auto it = handlers_.find(*name);
    fnd::AppLog::log("bridge: " + *name + " (" + std::to_string(dataLength(data)) + " bytes)" +
                     (it == handlers_.end() ? " to the default handler" : ""));
    // Copies: a handler may register others or drop the bridge while it runs.
    auto self = shared_from_this();
    // With no handler of that name the default handler runs. If neither exists, nothing runs and
    // the page's callback is never answered.
    JsHandler handler = it != handlers_.end() ? it->second : defaultHandler_;
    if (handler) handler(data, responder);
}

// An inactive bridge sends nothing and drops the callback without calling it. A call without a
// callback sends no callbackId, so the page's answer is not awaited.
void JsBridge::callHandler(const std::string& name, const fnd::Json& data, JsCallback callback) {
    KVN_ASSERT_MAIN_THREAD();
    if (!isActive()) return;
    fnd::Json message = fnd::Json::object();
    message["handlerName"] = name;
    message["data"] = data;
    if (callback) {
        // Pre-increment makes the first id app_1, then app_2; ids stay distinct within one bridge.
        const std::string id = "app_" + std::to_string(++nextCallbackId_);
        callbacks_[id] = std::move(callback);
        message["callbackId"] = id;
    }
    send(message);
}

// send itself does not check isActive; its callers do.
void JsBridge::send(const fnd::Json& message) {
    auto view = webView_.lock();
    if (!view) return;
    // The message travels as a JSON string literal of its JSON text.
    const std::string literal = fnd::writeJson(fnd::Json(fnd::writeJson(message)));
    view->evaluateJavaScript("window.KvnBridge&&window.KvnBridge._receive(" + literal + ");");
}

}  // namespace ui
