#pragma once
// The web view: a view that shows one web page and runs its scripts. It is an
// interface; the app, the end-to-end tests and the tour make the engine's view
// (src/platform/webkit installs its factory), unit tests a scripted double.
//
// Every delegate call and completion arrives on the main run loop. The view
// keeps its delegate weakly.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class WebView;

enum class WebNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// A navigation about to start in any frame of the page.
struct WebNavigationAction {
    std::string url;
    WebNavigationType type = WebNavigationType::Other;
    bool userGesture = false;   // started by a tap on the page
    bool appStarted = false;    // started by the app (load, reload, back)
    // The frame it is for: false for a frame inside the page. The engine tells
    // frames apart for a tap's navigation to "tel:"; any other navigation counts
    // as the top frame's, and its source stands for where it came from.
    bool mainFrame = true;
    // The origin of the document that started it, as webOrigin writes it (the
    // engine reads the request's referrer); none when the app started it or it
    // is not told (a navigation that leaves the web without a tap, or to a scheme
    // other than "tel").
    std::optional<std::string> sourceOrigin;
};

// A load that failed. Codes and domains are the phone's: "NSURLErrorDomain"
// -999 (cancelled), -1003 (host not found), -1017 (reply not understood) ...;
// "WebKitErrorDomain" for loads the engine itself refused.
struct WebError {
    std::string domain;
    int code = 0;
    std::string description;
};

inline constexpr const char* kWebURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Every navigation of any frame; false refuses it.
    virtual bool shouldStartLoad(WebView&, const WebNavigationAction&) { return true; }
    // Every document response (the frame's page itself, not its pictures or
    // scripts); false refuses it.
    virtual bool shouldLoadResponse(WebView&, const std::string& /*url*/, bool /*mainFrame*/) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    virtual void didFailLoad(WebView&, const WebError&) {}
    // Progress of the main frame's load, 0 to 1.
    virtual void didChangeProgress(WebView&, double /*progress*/) {}
    // Addresses the delegate never loads and takes only as the top frame's own
    // navigation (shouldStartLoad refuses them when asked). When the page asks for
    // one, the engine cannot yet tell which frame it is for: it lets the navigation
    // start and, once it has started in the top frame, stops it and hands it to
    // takeTopFrameNavigation with the address of the page the top frame shows
    // (`topDocument`, none before the first page); in a frame inside the page it
    // goes nowhere and the delegate never hears of it.
    virtual bool takesOnlyFromTopFrame(WebView&, const std::string& /*url*/) { return false; }
    virtual void takeTopFrameNavigation(WebView&, const WebNavigationAction&,
                                        const std::optional<std::string>& /*topDocument*/) {}
};

// Messages of the page's bridge script: the message text and the origin of
// the top frame that sent it, as the engine stamped it.
using WebMessageHandler = std::function<void(const std::string& message, const std::string& origin)>;
using WebScriptCompletion = std::function<void(const std::optional<std::string>& result)>;

class WebView : public View {
public:
    using Factory = std::function<std::shared_ptr<WebView>(const Rect& frame)>;

    // A new web view from the installed factory; none when no factory is installed.
    static std::shared_ptr<WebView> create(const Rect& frame = {});
    // Installs the factory (an empty one removes it).
    static void setFactory(Factory factory);
    static bool hasFactory();

    explicit WebView(const Rect& frame = {}) : View(frame) {}

    // --- loading ---
    // Loads the address; an address that is not a URL loads nothing.
    virtual void loadRequest(const std::string& url) = 0;
    // Shows the HTML text; relative links resolve against `baseUrl`.
    virtual void loadHTMLString(const std::string& html, const std::string& baseUrl) = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual void goBack() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool isLoading() const = 0;
    // The address of the main frame's document; none before the first load.
    virtual std::optional<std::string> mainDocumentURL() const = 0;

    // Runs the script in the page; the completion gets the result as text
    // (none for undefined, a failure or a page that went away).
    virtual void evaluateJavaScript(const std::string& script, WebScriptCompletion completion = {}) = 0;

    // Replaces the receiver of the bridge script's messages (none: dropped).
    virtual void setMessageHandler(WebMessageHandler handler) = 0;

    // Renews the picture of the page that draw() shows (the engine does so by
    // itself after each load and resize); the completion runs once it is in place.
    virtual void renewSnapshot(std::function<void()> completion);

    // --- the desktop's input beyond touches (the display hands it on; the engine's
    //     view gives it to the page, the double ignores it) ---
    // A key of the desktop's keyboard while the view is first responder: its
    // press or release, the key's symbol and hardware code, and the modifiers held
    // (GDK's values: the engine's own toolkit).
    struct Key {
        bool press = true;
        unsigned keyval = 0;
        unsigned keycode = 0;
        unsigned modifiers = 0;
    };
    virtual void sendKey(const Key&) {}
    // The wheel turned over `location` (own coordinates) by `notches` (positive:
    // further down or right; fractions from smooth wheels and touchpads).
    virtual void sendWheel(Point /*location*/, Point /*notches*/) {}

    // --- flags ---
    bool bounces() const { return bounces_; }
    virtual void setBounces(bool bounces) { bounces_ = bounces; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    virtual void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }
    bool isOpaque() const { return opaque_; }
    virtual void setOpaque(bool opaque) { opaque_ = opaque; }

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<WebViewDelegate>& delegate) { delegate_ = delegate; }

    // The bridge that receives the messages now (JsBridge marks itself).
    const void* bridgeOwner() const { return bridgeOwner_; }
    void setBridgeOwner(const void* owner) { bridgeOwner_ = owner; }

private:
    const void* bridgeOwner_ = nullptr;
    std::weak_ptr<WebViewDelegate> delegate_;
    bool bounces_ = true;
    bool scalesPageToFit_ = false;
    bool opaque_ = true;
};

// The origin of an address as "scheme://host:port" (scheme and host in lower
// case, the scheme's default port written out); none for an address without
// a scheme and a host.
std::optional<std::string> webOrigin(const std::string& url);

// Whether the address's scheme is not a web one ("tel:", other apps' links).
bool isNonWebURL(const std::string& url);

// A navigation to such an address never loads in the view: the view hands it
// to the app's handler with the address of the page in its top frame (none
// before the first load), and the app decides whether to follow it. Until a
// handler is installed nothing is followed.
using NonWebNavigationHandler =
    std::function<void(const WebNavigationAction& action, const std::optional<std::string>& topDocument)>;
void setNonWebNavigationHandler(NonWebNavigationHandler handler);
// Hands the navigation over when its address is not a web one; true when it did
// (the view then refuses the load).
bool handOverNonWebNavigation(const WebNavigationAction& action, const std::optional<std::string>& topDocument);

}  // namespace ui
