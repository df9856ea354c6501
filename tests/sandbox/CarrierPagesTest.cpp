// Every address the sandbox's fixtures hand out (layouts, headers, tiles, floating
// and launch advertisements, pay results) and every carrier page the app's own
// headers and defaults link to answers 200, so no tap lands on "not found".

#include "SandboxFixture.h"
#include "platform/foundation/AppPaths.h"
#include "platform/net/HttpClient.h"

#include <filesystem>
#include <set>

namespace {

// The status of a GET of `url`; 0 when there was no answer.
int statusOfGet(const std::string& url, std::string* body = nullptr) {
    bool done = false;
    int status = 0;
    net::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = 20;
    net::HttpClient::shared().send(std::move(request), [&](std::optional<net::HttpResponse> response,
                                                           std::optional<net::HttpError>) {
        if (response) {
            status = response->status;
            if (body) *body = response->text();
        }
        done = true;
    });
    EXPECT_TRUE(kvntest::VirtualClock::runUntil([&] { return done; }, 30)) << url;
    return status;
}

// Every text of `value` that starts with `base`, except payment notification
// callbacks ("notify_url", "notifyUrl_dic": server to server, never opened).
void collectAddresses(const fnd::Json& value, const std::string& base, std::set<std::string>& out) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.starts_with(base)) out.insert(text);
    } else if (value.is_object()) {
        for (const auto& [name, member] : value.items())
            if (name.find("notify") == std::string::npos) collectAddresses(member, base, out);
    } else if (value.is_array()) {
        for (const auto& member : value) collectAddresses(member, base, out);
    }
}

class CarrierPagesTest : public sandboxtest::SandboxFixture {};

}  // namespace

TEST_F(CarrierPagesTest, EveryFixtureAddressAnswers) {
    std::set<std::string> addresses;
    const std::string placeholder = "{{base}}";
    for (const auto& entry : std::filesystem::directory_iterator(sandbox::SandboxServer::defaultFixtureDir())) {
        if (entry.path().extension() != ".json") continue;
        const auto text = fnd::AppPaths::readFile(entry.path());
        ASSERT_TRUE(text) << entry.path();
        const auto json = fnd::parseJson(*text);
        ASSERT_TRUE(json) << entry.path();
        collectAddresses(*json, placeholder, addresses);
    }
    ASSERT_GT(addresses.size(), 150u);
    for (const auto& address : addresses) {
        const auto url = server().url() + address.substr(placeholder.size());
        EXPECT_EQ(statusOfGet(url), 200) << url;
    }
}

TEST_F(CarrierPagesTest, PagesTheAppLinksToAnswerInTheCarriersLook) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/app/xq/html/xq_service.html", "我的服务"},
        {"/app/xq/html/commLogin.html", "登录"},
        {"/app/xq/html/accrualRecharge.html", "累计充值"},
        {"/app/xq/html/ticket.html#from=index", "优惠券"},
        {"/app/xq/html/float_activity.html", "悬浮活动"},
        {"/app/xq/html/xq_activity.html", "活动快报"},
    };
    for (const auto& c : cases) {
        std::string body;
        EXPECT_EQ(statusOfGet(server().url(c.path), &body), 200) << c.path;
        EXPECT_NE(body.find(std::string("<h1>") + c.title + "</h1>"), std::string::npos) << c.path;
        EXPECT_NE(body.find("#F64141"), std::string::npos) << c.path;
    }
    // The pay result pages the app builds answer too.
    for (const char* path : {"/app/xq/html/orderSucess.html?type=1&out_trade_no='SBX1'&total_fee='30'",
                             "/app/xq/html/orderFail.html?type=3", "/app/xq/html/paySuccess.html?from=qq"})
        EXPECT_EQ(statusOfGet(server().url(path)), 200) << path;
    // Pages nobody links to are still not found.
    EXPECT_EQ(statusOfGet(server().url("/app/xq/html/nosuchpage.html")), 404);
}
