// The engine against a loopback server: pages load over HTTP, the bridge
// carries calls both ways, only the top frame of an allowed origin reaches it,
// and failures come with the phone's error codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/JsBridge.h"
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "platform/webkit/WebKitEngine.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

namespace {

class Recorder : public ui::WebViewDelegate {
public:
    int started = 0;
    int finished = 0;
    std::vector<ui::WebError> failures;
    std::vector<ui::WebNavigationAction> navigations;
    std::vector<std::pair<std::string, bool>> responses;

    bool shouldStartLoad(ui::WebView&, const ui::WebNavigationAction& action) override {
        navigations.push_back(action);
        return action.url.find("refuse-me") == std::string::npos;
    }
    bool shouldLoadResponse(ui::WebView&, const std::string& url, bool mainFrame) override {
        responses.emplace_back(url, mainFrame);
        return true;
    }
    void didStartLoad(ui::WebView&) override { ++started; }
    void didFinishLoad(ui::WebView&) override { ++finished; }
    void didFailLoad(ui::WebView&, const ui::WebError& error) override { failures.push_back(error); }
};

bool runUntil(const std::function<bool()>& predicate, double seconds = 30) {
    return fnd::RunLoop::main().runUntil(predicate, seconds);
}

kvntest::LoopbackResponse html(const std::string& body) {
    return {200, {{"Content-Type", "text/html; charset=utf-8"}}, body};
}

std::optional<std::string> evaluate(ui::WebView& view, const std::string& script) {
    bool done = false;
    std::optional<std::string> result;
    view.evaluateJavaScript(script, [&](const std::optional<std::string>& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; })) << "the page's answer to " << script;
    return result;
}

// One home and one server for the suite: a new home is a new web context
// with processes of its own, and the server waits for idle connections of
// the engine when it stops.
class EngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new kvntest::TempHome();
        server = new kvntest::LoopbackServer();
    }
    static void TearDownTestSuite() {
        delete server;
        delete home;
    }
    void SetUp() override {
        webkit::install();
        if (!webkit::hasDisplay()) GTEST_SKIP() << "no display for the web engine";
        view = ui::WebView::create(ui::Rect{{0, 0}, {320, 480}});
        ASSERT_TRUE(view);
        recorder = std::make_shared<Recorder>();
        view->setDelegate(recorder);
    }
    void load(const std::string& url) {
        const int before = recorder->finished + static_cast<int>(recorder->failures.size());
        view->loadRequest(url);
        ASSERT_TRUE(runUntil([&] { return recorder->finished + static_cast<int>(recorder->failures.size()) > before; }));
    }

    static inline kvntest::TempHome* home = nullptr;
    static inline kvntest::LoopbackServer* server = nullptr;
    std::shared_ptr<ui::WebView> view;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(EngineTest, BridgeCarriesCallsBothWaysForTheTopFrameOfAnAllowedOrigin) {
    const std::string foreign = "http://localhost:" + std::to_string(server->port());
    server->on("GET", "/page", [foreign](const kvntest::RecordedRequest&) {
        return html(R"(<html><head><title>bridge</title><script>
            window.answers = [];
            document.addEventListener('kvnbridgeready', function () {
              KvnBridge.registerHandler('pageEcho', function (data, respond) { respond('page:' + data); });
              KvnBridge.callHandler('echo', 'hi', function (a) { window.answers.push(a === undefined ? 'undefined' : a); });
              KvnBridge.callHandler('silent', 'x', function (a) { window.answers.push('silent-' + a); });
              KvnBridge.callHandler('unknown', null, function (a) { window.answers.push('default:' + a); });
            });
            </script></head><body><iframe src=")" + foreign + R"(/frame"></iframe></body></html>)");
    });
    server->on("GET", "/frame", [](const kvntest::RecordedRequest&) {
        return html(R"(<html><body><script>
            window.top.postMessage({__kvnBridgeToApp: JSON.stringify({handlerName: 'echo', data: 'frame'})}, '*');
            window.postMessage({__kvnBridgeToApp: JSON.stringify({handlerName: 'echo', data: 'frame'})}, '*');
            </script></body></html>)");
    });

    std::vector<std::string> echoed;
    std::optional<fnd::Json> pageAnswer;
    auto bridge = ui::JsBridge::create(view, [](const std::string& origin) {
        return origin == *ui::webOrigin(server->url("/"));
    });
    bridge->registerHandler("echo", [&](const fnd::Json& data, const ui::JsResponder& respond) {
        echoed.push_back(data.is_string() ? data.get<std::string>() : "?");
        respond(fnd::Json(data.get<std::string>() + "!"));
        respond(fnd::Json("twice"));
    });
    bridge->registerHandler("silent", [](const fnd::Json&, const ui::JsResponder&) {});
    bridge->setDefaultHandler([](const fnd::Json&, const ui::JsResponder& respond) { respond(fnd::Json("received")); });

    load(server->url("/page"));
    EXPECT_EQ(recorder->finished, 1);
    ASSERT_TRUE(runUntil([&] { return evaluate(*view, "window.answers.length") == "2"; }, 10));
    EXPECT_EQ(evaluate(*view, "window.answers.join(',')"), "hi!,default:received");
    EXPECT_EQ(echoed, std::vector<std::string>{"hi"});   // the frame's two messages were dropped

    bridge->callHandler("pageEcho", fnd::Json("ping"), [&](const fnd::Json& answer) { pageAnswer = answer; });
    ASSERT_TRUE(runUntil([&] { return pageAnswer.has_value(); }));
    EXPECT_EQ(*pageAnswer, fnd::Json("page:ping"));

    // The main frame's response is the only main-frame one; the frame's is not.
    ASSERT_GE(recorder->responses.size(), 2u);
    EXPECT_TRUE(recorder->responses[0].second);
    EXPECT_FALSE(recorder->responses[1].second);
    EXPECT_TRUE(recorder->navigations.front().appStarted);
}

// The largest step of brightness (0-255) between neighbouring pixels inside
// `box` (pixels): how sharp the edges of black glyphs on white are.
int sharpestEdge(const ui::Image& picture, int left, int top, int right, int bottom) {
    const auto level = [&](int x, int y) {
        const ui::Color c = picture.colorAt(x, y);
        return static_cast<int>(std::lround(255 * (c.r + c.g + c.b) / 3));
    };
    int sharpest = 0;
    for (int y = top; y + 1 < bottom; ++y)
        for (int x = left; x + 1 < right; ++x) {
            sharpest = std::max(sharpest, std::abs(level(x, y) - level(x + 1, y)));
            sharpest = std::max(sharpest, std::abs(level(x, y) - level(x, y + 1)));
        }
    return sharpest;
}

TEST_F(EngineTest, PagesDrawAtTheScreensScaleAsSharpAsTheAppsOwnText) {
    server->on("GET", "/text", [](const kvntest::RecordedRequest&) {
        return html(R"(<html><body style="margin:0;background:#fff;color:#000;font:17px sans-serif">)"
                    R"(Hello 你好 Web</body></html>)");
    });
    auto host = ui::View::create(ui::Rect{{0, 0}, {320, 80}});
    host->setBackgroundColor(ui::Color::white());
    view->setFrame(ui::Rect{{0, 0}, {320, 40}});
    host->addSubview(view);
    auto label = ui::Label::create(ui::Rect{{0, 40}, {320, 40}});
    label->setText("Hello 你好 Web");
    label->setTextColor(ui::Color::black());
    host->addSubview(label);

    load(server->url("/text"));
    // The page is laid out in points: its CSS width is the view's.
    EXPECT_EQ(evaluate(*view, "String(window.innerWidth)"), "320");
    bool drawn = false;
    view->renewSnapshot([&] { drawn = true; });
    ASSERT_TRUE(runUntil([&] { return drawn; }));

    const auto picture = ui::Image::fromData(ui::render(*host, 2));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixelWidth(), 640);
    const int page = sharpestEdge(*picture, 0, 0, 640, 80);
    const int native = sharpestEdge(*picture, 0, 80, 640, 160);
    EXPECT_GE(native, 200);
    EXPECT_GE(page, native * 9 / 10) << "page " << page << ", label " << native;
}

TEST_F(EngineTest, ForeignOriginGetsNothingAndFailuresCarryThePhonesCodes) {
    server->on("GET", "/gated", [](const kvntest::RecordedRequest&) {
        return html(R"(<script>document.addEventListener('kvnbridgeready', function () {
            KvnBridge.callHandler('echo', 'x', function () { document.title = 'answered'; }); });</script>)");
    });
    int calls = 0;
    auto bridge = ui::JsBridge::create(view, [](const std::string&) { return false; });
    bridge->registerHandler("echo", [&](const fnd::Json&, const ui::JsResponder& respond) {
        ++calls;
        respond(fnd::Json(""));
    });
    load(server->url("/gated"));
    EXPECT_EQ(evaluate(*view, "document.title"), "");
    EXPECT_EQ(calls, 0);

    load("http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()) + "/");
    ASSERT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->failures[0].domain, ui::kWebURLErrorDomain);
    EXPECT_EQ(recorder->failures[0].code, -1004);

    // A navigation the delegate refuses never starts.
    const int started = recorder->started;
    view->loadRequest(server->url("/refuse-me"));
    ASSERT_TRUE(runUntil([&] {
        return !recorder->navigations.empty() && recorder->navigations.back().url.find("refuse-me") != std::string::npos;
    })) << "the refused navigation's question";
    EXPECT_EQ(recorder->started, started);
}

TEST_F(EngineTest, AddressesThatLeaveTheWebTellTheirFrameTapAndSourceAndNeverLoad) {
    const std::string foreign = "http://localhost:" + std::to_string(server->port());
    server->on("GET", "/dialler", [foreign](const kvntest::RecordedRequest&) {
        return html(R"(<html><body style="margin:0">
            <iframe src=")" + foreign + R"(/foreign-dialler"
                    style="position:absolute;left:0;top:0;width:320px;height:200px;border:0"></iframe>
            <a href="tel:3" style="position:absolute;left:0;top:300px;width:320px;height:100px;display:block">call</a>
            <script>window.onload = function () { setTimeout(function () { location.href = 'tel:1'; }, 0); };</script>
            </body></html>)");
    });
    server->on("GET", "/foreign-dialler", [](const kvntest::RecordedRequest&) {
        return html(R"(<html><body style="margin:0" onclick="location.href = 'tel:2'">
            <div style="height:200px">tap</div></body></html>)");
    });
    struct HandedOver {
        ui::WebNavigationAction action;
        std::optional<std::string> topDocument;
    };
    std::vector<HandedOver> handed;
    ui::setNonWebNavigationHandler([&handed](const ui::WebNavigationAction& action,
                                             const std::optional<std::string>& top) {
        handed.push_back({action, top});
    });
    const auto find = [&handed](const std::string& url) -> const HandedOver* {
        for (const auto& h : handed)
            if (h.action.url == url) return &h;
        return nullptr;
    };

    // Taps reach a page on the screen: one in a shown window.
    const auto window = ui::Window::create(ui::Rect{{0, 0}, {320, 480}});
    window->setHidden(false);
    window->addSubview(view);
    load(server->url("/dialler"));
    ASSERT_TRUE(runUntil([&] { return find("tel:1") != nullptr; }));
    view->simulateTapAt(ui::Point{160, 100});   // in the foreign frame
    ASSERT_TRUE(runUntil([&] { return find("tel:2") != nullptr; }));
    view->simulateTapAt(ui::Point{160, 350});   // on the top frame's link
    ASSERT_TRUE(runUntil([&] { return find("tel:3") != nullptr; }));
    ui::setNonWebNavigationHandler({});

    const std::string page = server->url("/dialler");
    const std::string own = *ui::webOrigin(page);
    const struct {
        const char* url;
        bool mainFrame;
        bool gesture;
        std::optional<std::string> source;   // none: no tap, so nothing is told
    } cases[] = {{"tel:1", true, false, std::nullopt},
                 {"tel:2", false, true, ui::webOrigin(foreign)},
                 {"tel:3", true, true, own}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const HandedOver* h = find(c.url);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->action.mainFrame, c.mainFrame);
        EXPECT_EQ(h->action.userGesture, c.gesture);
        EXPECT_FALSE(h->action.appStarted);
        EXPECT_EQ(h->action.sourceOrigin, c.source);
        EXPECT_EQ(h->topDocument, std::optional<std::string>(page));
    }
    // The page stayed as it was: no load the screens would hear of.
    EXPECT_EQ(recorder->started, 1);
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_TRUE(recorder->failures.empty());
    EXPECT_EQ(view->mainDocumentURL(), page);

    // A web navigation tells where it came from too.
    evaluate(*view, "location.href = '/refuse-me'; 'ok'");
    ASSERT_TRUE(runUntil([&] { return recorder->navigations.back().url.find("refuse-me") != std::string::npos; }));
    EXPECT_EQ(recorder->navigations.back().sourceOrigin, std::optional<std::string>(own));
}

// The app's own scripts in the page (its calls of the page's functions, the bridge's
// answers) run as gestures in the engine; only the person's input is a tap.
TEST_F(EngineTest, OnlyThePersonsInputIsATap) {
    server->on("GET", "/caller", [](const kvntest::RecordedRequest&) {
        return html(R"(<html><body style="margin:0">
            <script>function call(n) { location.href = 'tel:' + n; }</script>
            <a href="tel:5" style="display:block;height:200px">call</a></body></html>)");
    });
    std::vector<ui::WebNavigationAction> handed;
    ui::setNonWebNavigationHandler([&handed](const ui::WebNavigationAction& action, const std::optional<std::string>&) {
        handed.push_back(action);
    });
    const auto window = ui::Window::create(ui::Rect{{0, 0}, {320, 480}});
    window->setHidden(false);
    window->addSubview(view);
    load(server->url("/caller"));
    evaluate(*view, "call(4); 'ok'");
    ASSERT_TRUE(runUntil([&] { return !handed.empty(); }));
    view->simulateTapAt(ui::Point{160, 100});
    ASSERT_TRUE(runUntil([&] { return handed.size() == 2; }));
    // A later script of the app's, after the tap has been taken.
    evaluate(*view, "call(6); 'ok'");
    ASSERT_TRUE(runUntil([&] { return handed.size() == 3; }));
    ui::setNonWebNavigationHandler({});
    const std::pair<const char*, bool> expected[] = {{"tel:4", false}, {"tel:5", true}, {"tel:6", false}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(handed[i].url, expected[i].first);
        EXPECT_EQ(handed[i].userGesture, expected[i].second) << expected[i].first;
    }
}

// A delegate that takes the login pseudo-URL only from the top frame.
class TopFrameTaker : public Recorder {
public:
    std::vector<ui::WebNavigationAction> taken;
    bool takesOnlyFromTopFrame(ui::WebView&, const std::string& url) override {
        return url.rfind("http://kvnlogin", 0) == 0;
    }
    void takeTopFrameNavigation(ui::WebView&, const ui::WebNavigationAction& action,
                                const std::optional<std::string>&) override {
        taken.push_back(action);
    }
};

// Only the top frame's own navigation is handed over, with the page it came from: not a
// server's redirect (the page's own server's or another's), not a frame's navigation to
// the same address asked for first, and also from a page that sends no referrer.
TEST_F(EngineTest, AnAddressTakenOnlyFromTheTopFrameIsItsOwnNavigationAndNeverARedirect) {
    const std::string foreign = "http://localhost:" + std::to_string(server->port());
    const std::string pseudo = "http://kvnlogin/?0205";
    server->on("GET", "/to-login", [pseudo](const kvntest::RecordedRequest&) {
        return kvntest::LoopbackResponse{302, {{"Location", pseudo}}, ""};
    });
    server->on("GET", "/taker", [](const kvntest::RecordedRequest&) { return html("<html><body>taker</body></html>"); });
    server->on("GET", "/framed", [foreign, pseudo](const kvntest::RecordedRequest&) {
        return html("<html><body><iframe src='" + foreign + "/foreign-login'></iframe><script>"
                    "window.onmessage = function () { setTimeout(function () { location.href = '" + pseudo +
                    "'; }, 200); };</script></body></html>");
    });
    server->on("GET", "/foreign-login", [pseudo](const kvntest::RecordedRequest&) {
        return html("<html><body><script>location.href = '" + pseudo + "'; parent.postMessage('asked', '*');"
                    "</script></body></html>");
    });
    server->on("GET", "/no-referrer", [](const kvntest::RecordedRequest&) {
        return html("<html><head><meta name='referrer' content='no-referrer'></head><body>quiet</body></html>");
    });
    auto taker = std::make_shared<TopFrameTaker>();
    recorder = taker;
    view->setDelegate(taker);
    const std::string own = *ui::webOrigin(server->url("/"));

    // Redirects by the page's own server and by another's: nothing is handed over; the
    // top frame's own navigation after them is.
    load(server->url("/taker"));
    for (const std::string& redirect : {server->url("/to-login"), foreign + "/to-login"}) {
        SCOPED_TRACE(redirect);
        const auto failures = taker->failures.size();
        evaluate(*view, "location.href = '" + redirect + "'; 'ok'");
        ASSERT_TRUE(runUntil([&] { return taker->failures.size() > failures; }));
        EXPECT_TRUE(taker->taken.empty());
    }
    evaluate(*view, "location.href = '" + pseudo + "'; 'ok'");
    ASSERT_TRUE(runUntil([&] { return !taker->taken.empty(); }));
    ASSERT_EQ(taker->taken.size(), 1u);
    EXPECT_EQ(taker->taken[0].url, pseudo);
    EXPECT_EQ(taker->taken[0].sourceOrigin, std::optional<std::string>(own));

    // A frame of another origin asks for the address first: the top frame's is still its own.
    taker->taken.clear();
    load(server->url("/framed"));
    ASSERT_TRUE(runUntil([&] { return !taker->taken.empty(); }));
    EXPECT_EQ(taker->taken[0].sourceOrigin, std::optional<std::string>(own));

    // A page that sends no referrer: its own navigation comes from it.
    taker->taken.clear();
    load(server->url("/no-referrer"));
    evaluate(*view, "location.href = '" + pseudo + "'; 'ok'");
    ASSERT_TRUE(runUntil([&] { return !taker->taken.empty(); }));
    EXPECT_EQ(taker->taken[0].sourceOrigin, std::optional<std::string>(own));
}

// Sign-on addresses carry the password and the token in their query: the engine keeps
// no response on disk (a page loaded twice reaches the server twice), and whatever
// files its processes write under the home are the user's alone.
TEST_F(EngineTest, SignOnPagesStayOffTheDiskAndTheEngineFilesArePrivate) {
    int served = 0;
    server->on("GET", "/signon", [&served](const kvntest::RecordedRequest&) {
        ++served;
        return kvntest::LoopbackResponse{
            200, {{"Content-Type", "text/html"}, {"Cache-Control", "public, max-age=3600"}}, "<p>signed on</p>"};
    });
    const std::string secret = "tok-3c1f9a77e2";
    const std::string url = server->url("/signon?PWD=pw-8d21&TOKEN=" + secret);
    server->on("GET", "/between", [](const kvntest::RecordedRequest&) { return html("<p>between</p>"); });
    load(url);
    load(server->url("/between"));
    load(url);
    EXPECT_EQ(served, 2) << "the second visit came from the engine's cache";

    namespace fs = std::filesystem;
    int files = 0;
    for (const fs::path& root : {fnd::AppPaths::caches() / "WebKit", fnd::AppPaths::library() / "WebKit"}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            std::error_code statError;
            const auto status = it->symlink_status(statError);
            if (statError || !fs::exists(status)) continue;  // gone while the engine works
            EXPECT_EQ(status.permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
                << it->path() << " is open to others";
            if (!it->is_regular_file(statError)) continue;
            ++files;
            const auto content = fnd::AppPaths::readFile(it->path()).value_or("");
            EXPECT_EQ(content.find(secret), std::string::npos) << it->path() << " keeps the sign-on token";
        }
    }
    EXPECT_GT(files, 0) << "the engine wrote nothing to look at";
}

// The app's web processes (its children running the engine's web process).
std::vector<int> webProcessIds() {
    std::vector<int> ids;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::istringstream children(fnd::AppPaths::readFile(task.path() / "children").value_or(""));
        for (int id = 0; children >> id;) {
            const auto name = fnd::AppPaths::readFile("/proc/" + std::to_string(id) + "/comm").value_or("");
            if (name.rfind("WebKitWebProces", 0) == 0) ids.push_back(id);
        }
    }
    return ids;
}

// A page opened while another is shown runs in the web process the first one has:
// no second process is started for it, and both pages keep working.
TEST_F(EngineTest, APageOpenedOverAnotherSharesItsWebProcess) {
    server->on("GET", "/under", [](const kvntest::RecordedRequest&) { return html("<title>under</title>"); });
    server->on("GET", "/over", [](const kvntest::RecordedRequest&) { return html("<title>over</title>"); });
    load(server->url("/under"));
    const auto before = webProcessIds();
    ASSERT_FALSE(before.empty());

    auto over = ui::WebView::create(ui::Rect{{0, 0}, {320, 480}});
    ASSERT_TRUE(over);
    auto overRecorder = std::make_shared<Recorder>();
    over->setDelegate(overRecorder);
    over->loadRequest(server->url("/over"));
    ASSERT_TRUE(runUntil([&] { return overRecorder->finished + overRecorder->failures.size() > 0; }));
    EXPECT_EQ(overRecorder->finished, 1);

    std::vector<int> started;
    for (int id : webProcessIds())
        if (std::find(before.begin(), before.end(), id) == before.end()) started.push_back(id);
    EXPECT_TRUE(started.empty()) << "a second web process was started for the page over the first";
    EXPECT_EQ(evaluate(*over, "document.title"), "over");
    EXPECT_EQ(evaluate(*view, "document.title"), "under");
}

}  // namespace

namespace engine_process_test {

bool mapsMention(const std::string& part) {
    return fnd::AppPaths::readFile("/proc/self/maps").value_or("").find(part) != std::string::npos;
}

// Pages are drawn in software: the system's GL driver (with Mesa, its LLVM too) stays
// out of the app's process, while its web processes draw as usual, and the environment
// is as it was once GTK has started. In a process of its own, where GTK has not started.
TEST(EngineProcess, PagesDrawWithoutTheGlDriverInTheAppsProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kvntest::TempHome home;
            engine::keepGlOutOfThisProcess();
            if (std::getenv("GDK_GL") == nullptr) std::_Exit(2);
            webkit::install();
            if (!webkit::hasDisplay()) std::_Exit(0);   // nothing to draw without a display
            if (std::getenv("GDK_GL") != nullptr || std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES") != nullptr)
                std::_Exit(3);
            auto view = ui::WebView::create(ui::Rect{{0, 0}, {40, 40}});
            auto recorder = std::make_shared<Recorder>();
            view->setDelegate(recorder);
            view->loadHTMLString("<html><body style=\"margin:0;background:#00ff00\"></body></html>", "http://127.0.0.1/");
            if (!runUntil([&] { return recorder->finished + recorder->failures.size() > 0; }) || recorder->finished != 1)
                std::_Exit(4);
            bool drawn = false;
            view->renewSnapshot([&] { drawn = true; });
            if (!runUntil([&] { return drawn; })) std::_Exit(5);
            const auto picture = ui::Image::fromData(ui::render(*view, 1));
            const ui::Color middle = picture ? picture->colorAt(20, 20) : ui::Color::clear();
            if (middle.g < 0.9 || middle.r > 0.1 || middle.b > 0.1) std::_Exit(6);
            std::_Exit(mapsMention("libLLVM") || mapsMention("_dri.so") ? 7 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace engine_process_test
