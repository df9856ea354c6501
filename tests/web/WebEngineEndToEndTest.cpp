// The web page screen on the real engine against the in-process sandbox: the
// bridge-check page, a page of another origin, the login through the login
// pseudo-URL, and the fallback page for a refused connection.

#include "shell/RoutingFixture.h"

#include "core/UserLoginDataManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ContactPickers.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "support/FakeLocation.h"
#include "support/InMemoryAddressBook.h"
#include "support/PickerScript.h"
#include "platform/ui/WebView.h"
#include "platform/webkit/WebKitEngine.h"
#include "sandbox/SandboxServer.h"
#include "support/LoopbackServer.h"
#include "web/IndexViewController.h"
#include "web/WebServices.h"

namespace kvntest {
namespace {

using kvn::IndexViewController;

class WebEngineEndToEndTest : public RoutingFixture {
protected:
    void SetUp() override {
        RoutingFixture::SetUp();
        if (!webkit::install()) GTEST_SKIP() << "no display for the web engine";
        kvn::installWebServices();
        std::string missing;
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared(), &missing);
        ASSERT_TRUE(options) << missing;
        sandbox_ = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        ASSERT_FALSE(sandbox_->start());
        setSetting("ServerBase", sandbox_->url());
        setSetting("LoginPseudoUrl", "http://kvnlogin");
        setSetting("WebBridgeOrigins", fnd::Json::array({sandbox_->url()}));
    }
    void TearDown() override {
        RoutingFixture::TearDown();
        sandbox_.reset();
    }

    std::shared_ptr<IndexViewController> push(const std::string& url) {
        auto screen = IndexViewController::create();
        screen->urlHome = url;
        rootNav()->pushViewController(screen, false);
        return screen;
    }
    // Runs a script in the page and returns its result.
    static std::optional<std::string> evaluate(IndexViewController& screen, const std::string& script) {
        bool done = false;
        std::optional<std::string> result;
        screen.indexWebView()->evaluateJavaScript(script, [&](const std::optional<std::string>& value) {
            result = value;
            done = true;
        });
        VirtualClock::runUntil([&] { return done; }, 30);
        return result;
    }
    static bool waitFor(IndexViewController& screen, const std::string& condition) {
        return VirtualClock::runUntil(
            [&] {
                const auto view = screen.indexWebView();
                return !view->isLoading() && view->mainDocumentURL() && evaluate(screen, condition) == "true";
            },
            30);
    }

    std::unique_ptr<sandbox::SandboxServer> sandbox_;
};

TEST_F(WebEngineEndToEndTest, BridgeCheckPagePassesAndAnotherOriginGetsNothing) {
    login(true);
    auto check = push(sandbox_->url("/check/bridge.html"));
    ASSERT_TRUE(waitFor(*check, "document.title.indexOf('PASS') === 0 || document.title.indexOf('FAIL') === 0"));
    EXPECT_EQ(evaluate(*check, "document.title"), "PASS") << evaluate(*check, "document.body.innerText").value_or("");

    // The same page from another origin: the app answers nothing.
    const std::string foreign = "http://localhost:" + std::to_string(sandbox_->port()) + "/check/bridge.html";
    auto other = push(foreign);
    ASSERT_TRUE(waitFor(*other, "document.readyState === 'complete'"));
    EXPECT_EQ(evaluate(*other, "String(document.querySelectorAll('li').length)"), "0");
}

TEST_F(WebEngineEndToEndTest, LoginPseudoUrlSignsInOnTheLoginPageAndOpensTheCodesPage) {
    login(false);
    auto first = push(sandbox_->url("/app/xq/html/recharge.html"));
    ASSERT_TRUE(waitFor(*first, "document.readyState === 'complete'"));
    evaluate(*first, "location.href = 'http://kvnlogin?0205'; 'ok'");
    ASSERT_TRUE(VirtualClock::runUntil([&] { return rootNav()->topViewController() != first; }, 30));
    auto loginScreen = std::dynamic_pointer_cast<IndexViewController>(rootNav()->topViewController());
    ASSERT_TRUE(loginScreen);
    ASSERT_TRUE(waitFor(*loginScreen, "!!document.getElementById('login')"));
    settle();

    // One tap on "登录".
    const auto webView = loginScreen->indexWebView();
    window->simulateTapAt(webView->convertPointTo(ui::Point{webView->bounds().size.width / 2, 244}, nullptr));
    ASSERT_TRUE(VirtualClock::runUntil([&] { return rootNav()->topViewController() == first; }, 30));
    EXPECT_TRUE(kvn::UserLoginDataManager::isLogin());
    EXPECT_EQ(kvn::UserLoginDataManager::getLoginNum(), "17012345678");
    ASSERT_TRUE(waitFor(*first, "location.search.indexOf('bussCode=0205') >= 0"));
    EXPECT_EQ(evaluate(*first, "document.title"), "业务 0205");
}

TEST_F(WebEngineEndToEndTest, RefusedConnectionShowsTheFallbackPage) {
    auto screen = push("http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/app/xq/html/login.html");
    ASSERT_TRUE(waitFor(*screen, "document.title === '网络异常'"));
    EXPECT_EQ(screen->indexWebView()->mainDocumentURL().value_or("").rfind("file://", 0), 0u);
}

TEST_F(WebEngineEndToEndTest, IdPhotoPageGetsPicturesNumberCityAndCopies) {
    // The document camera by name: a screen that hands back a fixed picture text.
    using Block = std::function<void(const std::optional<std::string>&)>;
    const auto saved = ui::ClassRegistry::shared().entry("CameraViewController");
    std::vector<Block> blocks;
    ui::ClassRegistry::Entry entry;
    entry.viewController = [] { return ui::ViewController::create(); };
    entry.operations.named["setBlock"] =
        std::function<void(ui::ViewController&, Block)>([&](ui::ViewController&, Block block) { blocks.push_back(block); });
    ui::ClassRegistry::shared().registerClass("CameraViewController", entry);
    struct Restore {
        std::optional<ui::ClassRegistry::Entry> entry;
        ~Restore() {
            if (entry) ui::ClassRegistry::shared().registerClass("CameraViewController", *entry);
            else ui::ClassRegistry::shared().unregisterClass("CameraViewController");
        }
    } restore{saved};
    auto book = std::make_shared<InMemoryAddressBook>();
    book->add("客服", {"+86 138-1234-5678"});
    ScopedAddressBook bookScope{book};
    FakeLocationInstalled location;
    location.service().location = device::Location{23.1291, 113.2644, 10, 0};
    location.geocoder().answers.push_back({{device::Placemark{std::nullopt, std::string("广州市"), std::string("广东省")}}, {}});
    setSetting("LocationAccess", "authorizedAlways");
    setSetting("ContactsAccess", "authorized");
    setSetting("SystemVersion", "10.3");

    auto page = push(sandbox_->url("/app/xq/html/idPhotos.html"));
    ASSERT_TRUE(waitFor(*page, "!!window.received"));

    // Camera: the picture text reaches the side's page handler.
    evaluate(*page, "camera('front'); 'ok'");
    ASSERT_TRUE(VirtualClock::runUntil([&] { return !blocks.empty(); }, 30));
    settle();
    blocks.back()(std::string("QUJD\r\nREVG"));
    page->dismissViewController(false);
    settle();
    ASSERT_TRUE(waitFor(*page, "window.received.front === 'QUJD\\r\\nREVG'"));

    // Album: the picture comes through the crop step as line-broken JPEG text.
    evaluate(*page, "album('back'); 'ok'");
    std::shared_ptr<ui::ImagePickerController> picker;
    ASSERT_TRUE(VirtualClock::runUntil(
        [&] { return (picker = std::dynamic_pointer_cast<ui::ImagePickerController>(page->presentedViewController())) != nullptr; },
        30));
    settle();
    ASSERT_TRUE(PickerScript::chooseFromAlbum(*picker, 0));
    std::shared_ptr<ui::ImageCropViewController> crop;
    ASSERT_TRUE(VirtualClock::runUntil(
        [&] {
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(page->presentedViewController());
            crop = navigation ? std::dynamic_pointer_cast<ui::ImageCropViewController>(navigation->topViewController())
                              : nullptr;
            return crop != nullptr;
        },
        30));
    settle();
    crop->doneButton()->simulateTap();
    ASSERT_TRUE(waitFor(*page, "typeof window.received.back === 'string' && window.received.back.indexOf('/9j/') === 0"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(window.received.album)"), "\"\"");
    EXPECT_EQ(evaluate(*page, "String(window.received.back.split('\\r\\n')[0].length)"), "64");

    // Contacts, city and position, copy.
    settle();
    evaluate(*page, "contacts(); 'ok'");
    std::shared_ptr<ui::ContactPickerViewController> contacts;
    ASSERT_TRUE(VirtualClock::runUntil(
        [&] {
            return (contacts = std::dynamic_pointer_cast<ui::ContactPickerViewController>(page->presentedViewController())) !=
                   nullptr;
        },
        30));
    settle();
    ASSERT_TRUE(contacts->simulateSelectContact(0));
    contacts->simulateSelectPhone(0);
    ASSERT_TRUE(waitFor(*page, "window.received.number === '13812345678'"));
    evaluate(*page, "position(); city(); 'ok'");
    ASSERT_TRUE(waitFor(*page, "window.received.city.length >= 1 && window.received.position !== null"));
    EXPECT_EQ(evaluate(*page, "window.received.city[0]"), "广州市|guangzhoushi");
    EXPECT_EQ(evaluate(*page, "window.received.position"), "0.000000, 0.000000");
    evaluate(*page, "copyText(); 'ok'");
    ASSERT_TRUE(VirtualClock::runUntil([] { return ui::Pasteboard::general().string() == "KVN-ORDER-20261213"; }, 30));
}

}  // namespace
}  // namespace kvntest
