#pragma once
// The page-to-app bridge over a web view. The page's script (resources/web/
// kvn-bridge.js, window.KvnBridge) calls named handlers of the app with one
// data value and may get one answer back; the app calls handlers the page
// registered (page handlers) the same way.
//
// Wire messages are JSON texts:
//   page → app  {"handlerName": name, "data": value, "callbackId": id}   (callbackId when it waits)
//               {"responseId": id, "responseData": value}                 (its answer to the app)
//   app → page  {"responseId": id, "responseData": value}                 ("responseData" left out:
//               {"handlerName": name, "data": value, "callbackId": id}     answered without data)
//
// A message is handled only when the origin the engine stamped on it equals
// the origin of the web view's main-frame address and the gate accepts that
// origin; anything else is dropped unanswered, the default handler included.
// A bridge stops working once another bridge takes over the web view's
// messages; its late answers are dropped. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace ui {

class WebView;

// The answer channel of one call: the first call answers, later ones are ignored.
class JsResponder {
public:
    // Answers with a value (a text "" is a real answer).
    void operator()(const fnd::Json& data) const { send(data); }
    // Answers without data: the page's callback gets undefined.
    void answerWithoutData() const { send(std::nullopt); }
    bool answered() const { return state_ && state_->answered; }

    struct State {
        bool answered = false;
        std::function<void(const std::optional<fnd::Json>&)> deliver;
    };
    explicit JsResponder(std::shared_ptr<State> state = {}) : state_(std::move(state)) {}

private:
    void send(const std::optional<fnd::Json>& data) const;
    std::shared_ptr<State> state_;
};

// A handler gets the call's data (null when the page sent none) and its responder.
using JsHandler = std::function<void(const fnd::Json& data, const JsResponder& respond)>;
// The page's answer to a page handler call (null when it answered without data).
using JsCallback = std::function<void(const fnd::Json& responseData)>;

class JsBridge : public std::enable_shared_from_this<JsBridge> {
public:
    // Largest message taken from a page; longer ones are dropped.
    static constexpr std::size_t kMaxMessageBytes = 1 << 20;

    // A bridge over `webView` that takes over its messages. `originGate` says
    // whether an origin (as ui::webOrigin writes it) may use the bridge.
    static std::shared_ptr<JsBridge> create(const std::shared_ptr<WebView>& webView,
                                            std::function<bool(const std::string& origin)> originGate);

    // Registers `handler` under `name`; a later registration replaces it.
    void registerHandler(const std::string& name, JsHandler handler);
    bool hasHandler(const std::string& name) const { return handlers_.count(name) != 0; }
    // The handler for names without one.
    void setDefaultHandler(JsHandler handler) { defaultHandler_ = std::move(handler); }

    // Calls the page handler `name` with `data`; `callback` gets the page's answer.
    void callHandler(const std::string& name, const fnd::Json& data, JsCallback callback = {});

    // Whether this bridge still receives the web view's messages.
    bool isActive() const;
    std::shared_ptr<WebView> webView() const { return webView_.lock(); }

    // Takes one wire message from the page (what the web view's message handler gets).
    void receive(const std::string& message, const std::string& origin);

    ~JsBridge();

private:
    JsBridge() = default;
    void send(const fnd::Json& message);
    bool admits(const std::string& origin) const;

    std::weak_ptr<WebView> webView_;
    std::function<bool(const std::string&)> originGate_;
    std::map<std::string, JsHandler> handlers_;
    JsHandler defaultHandler_;
    std::map<std::string, JsCallback> callbacks_;
    long nextCallbackId_ = 0;
};

}  // namespace ui
