// The sandbox as a server: start and stop, fixture loading, pictures, the
// request log, and many clients at once.

#include "SandboxFixture.h"
#include "sandbox/PlaceholderPicture.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

using sandbox::PlaceholderPicture;
using sandbox::SandboxServer;
using sandboxtest::kMember;

namespace {

// Width and height from a PNG's IHDR chunk; none when the bytes are no PNG.
std::optional<std::pair<int, int>> pngSize(const std::string& bytes) {
    // Fewer than 24 bytes cannot hold the 8-byte signature, the chunk length, the "IHDR" type at
    // offset 12 and the two 4-byte sizes at offsets 16 and 20. Checking the size first keeps
    // word(20) inside the string.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    // Reads a 4-byte big-endian number starting at `at`. For example, bytes 00 00 02 EE give 750.
    const auto word = [&](size_t at) {
        int value = 0;
        for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::pair{word(16), word(20)};
}

// Every picture address in a fixture value.
void collectPictures(const fnd::Json& value, std::set<std::string>& out) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // Only these two keys count, and only when they hold a non-empty string. Recursion
            // still descends into every member, so pictures nested at any depth are found.
            if ((key == "actpurl" || key == "modeicourl") && member.is_string() && !member.get<std::string>().empty())
                out.insert(member.get<std::string>());
            collectPictures(member, out);
        }
    } else if (value.is_array()) {
        for (const auto& member : value) collectPictures(member, out);
    }
}

// When the shared settings lack a key, the failed expectation is recorded and a default-built
// Options is returned. The test goes on and fails later, at start().
SandboxServer::Options defaultOptions() {
    auto options = SandboxServer::optionsFrom(fnd::Settings::shared());
    EXPECT_TRUE(options);
    return options.value_or(SandboxServer::Options{});
}

class SandboxServerTest : public sandboxtest::SandboxFixture {};

}  // namespace

// The cases show which addresses parse. The name is made of letters, digits, '_' or '-' before one
// "_WxH". The file must end in ".png" and live directly under "/img/". A side of 0, a negative
// side or a side of 2401 is refused, while 1x1 and 750x1334 are accepted.
TEST(PlaceholderPicture, AddressesNameTheSize) {
    const struct {
        const char* path;
        bool valid;
        int width, height;
    } cases[] = {
        {"/img/ad_750x1334.png", true, 750, 1334},
        {"/img/home_banner_1_750x300.png", true, 750, 300},
        {"/img/a-b_1x1.png", true, 1, 1},
        {"/img/ad_750x1334.jpg", false, 0, 0},
        {"/img/_750x1334.png", false, 0, 0},
        {"/img/ad_750.png", false, 0, 0},
        {"/img/ad_0x10.png", false, 0, 0},
        {"/img/ad_10x2401.png", false, 0, 0},
        {"/img/ad_-5x10.png", false, 0, 0},
        {"/img/ad_10x10x10.png", false, 0, 0},
        {"/img/a.b_10x10.png", false, 0, 0},
        {"/img/../x_10x10.png", false, 0, 0},
        {"/pic/ad_10x10.png", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = PlaceholderPicture::parse(c.path);
        // An assertion, so the first address whose validity disagrees stops the test instead of
        // dereferencing an empty result below.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.path;
        if (!parsed) continue;
        EXPECT_EQ(parsed->width, c.width) << c.path;
        EXPECT_EQ(parsed->height, c.height) << c.path;
    }
}

// Every picture the fixtures name is served from the sandbox at the size its address gives.
TEST_F(SandboxServerTest, EveryFixturePictureIsServed) {
    std::set<std::string> pictures;
    // These nine fixture files are the ones whose picture keys are gathered. A file that fails to
    // parse stops the test and names the file.
    for (const auto& name : {"accounts", "advertisements", "supercharge", "page-home", "page-superrecharge",
                             "page-wealth", "page-mywealth", "page-my", "page-mysign"}) {
        std::ifstream in(SandboxServer::defaultFixtureDir() / (std::string(name) + ".json"));
        std::ostringstream text;
        text << in.rdbuf();
        const auto fixture = fnd::parseJson(text.str());
        ASSERT_TRUE(fixture) << name;
        collectPictures(*fixture, pictures);
    }
    // More than 50 addresses shows the two picture keys were actually found. Without this check, a
    // renamed key would leave the set empty and the loop below would pass vacuously.
    ASSERT_GT(pictures.size(), 50u);
    httplib::Client client("127.0.0.1", server().port());
    for (const auto& address : pictures) {
        // Fixture addresses carry the "{{base}}" prefix. The remainder after it is the path
        // requested from this server.
        ASSERT_TRUE(address.starts_with("{{base}}/img/")) << address;
        const auto path = address.substr(std::string("{{base}}").size());
        const auto expected = PlaceholderPicture::parse(path);
        ASSERT_TRUE(expected) << address;
        const auto res = client.Get(path.c_str());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/png") << path;
        // The served PNG's IHDR width and height must equal the size the address names, e.g. 750
        // and 1334 for ".../ad_750x1334.png".
        EXPECT_EQ(pngSize(res->body), std::pair(expected->width, expected->height)) << path;
    }
    // An address that is well formed but over the size limit gets 404, not a picture.
    const auto res = client.Get("/img/too_big_9000x9000.png");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

// The membership host's sign-on goes on only to its own pages; they and the finance pages are HTML.
TEST_F(SandboxServerTest, MembershipAndFinancePages) {
    httplib::Client client("127.0.0.1", server().port());
    const std::string base = server().url();
    // The redirect is followed only when pageUrl starts with this server's own base URL. Another
    // host, a relative path or an empty value is answered with 400 below.
    const auto redirect = client.Get("/sso/ssoPostRedirect.do", {{"pageUrl", base + "/wap/account/aBonus.html"}},
                                     httplib::Headers{});
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), base + "/wap/account/aBonus.html");
    for (const char* elsewhere : {"http://example.com/wap/x.html", "/wap/x.html", ""}) {
        const auto refused = client.Get("/sso/ssoPostRedirect.do", {{"pageUrl", elsewhere}}, httplib::Headers{});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << elsewhere;
    }
    for (const char* page : {"/wap/account/aBonus.html", "/wap/home/wool.html", "/wap/vip/myMember.html",
                             "/wap/vip/openMember.html", "/groupApp/index.do?proType=2", "/groupApp/billAcctView.do",
                             "/groupApp/wxShowBank.do", "/groupApp/payPswdreSet.do", "/wap/activity/acceptInvite.html",
                             "/wap/home/headImg.html", "/wap/home/nickname.html", "/app/xq/html/xq_customerService.html",
                             "/app/xq/html/xq_about.html"}) {
        const auto res = client.Get(page);
        ASSERT_TRUE(res) << page;
        EXPECT_EQ(res->status, 200) << page;
        EXPECT_NE(res->get_header_value("Content-Type").find("text/html"), std::string::npos) << page;
    }
    // A path that climbs out of "/groupApp" must not reach the fixture files. Any status other
    // than 200 passes.
    const auto outside = client.Get("/groupApp/../../fixtures/accounts.json");
    ASSERT_TRUE(outside);
    EXPECT_NE(outside->status, 200);
}

TEST_F(SandboxServerTest, LogsOneLinePerRequestWithoutSecrets) {
    // A second server, separate from the fixture's, so the log captures only the three requests
    // below.
    SandboxServer logged(defaultOptions());
    // The mutex guards `lines` between the log callback and the checks after stop(), which may run
    // on different threads.
    std::mutex mutex;
    std::vector<std::string> lines;
    logged.setRequestLog([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    ASSERT_FALSE(logged.start());

    const auto token = tokenOf(kMember);
    const std::string body = fnd::writeJson(fnd::Json{{"token", token}, {"userId", "900001"}});
    // The body is sealed with the BodyKey the same way the request layer does. The server must
    // decipher it to log the reply's CODE.
    const auto sealed = kvn::CommonFunc::base64StringFromText(body, kvn::CommonFunc::bodyKey());
    httplib::Client client("127.0.0.1", logged.port());
    ASSERT_TRUE(client.Post("/app/logonin/getjvruserinfo", sealed, "application/json"));
    ASSERT_TRUE(client.Post("/shotnum-api/gateway/v1?serviceName=TokenService&methodName=getToken",
                            fnd::writeJson(tokenRequest(kMember)), "application/json"));
    ASSERT_TRUE(client.Get("/img/x_2x2.png"));
    logged.stop();

    std::lock_guard lock(mutex);
    // Exactly one line per request, in request order. Each line holds the method, path, status and
    // a short result: the envelope CODE, the gateway's service.method and respCode, or "png".
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "POST /app/logonin/getjvruserinfo 200 CODE=0000");
    EXPECT_EQ(lines[1], "POST /shotnum-api/gateway/v1 TokenService.getToken 200 respCode=000000");
    EXPECT_EQ(lines[2], "GET /img/x_2x2.png 200 png");
    const auto& settings = fnd::Settings::shared();
    // No line may contain the carrier token, the sealed body, the BodyKey, the gateway secret or
    // the gateway app key.
    for (const auto& line : lines)
        for (const auto& secret : {token, sealed, settings.string("BodyKey"), settings.string("GatewaySecret"),
                                   settings.string("GatewayAppKey")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(SandboxServerTest, ManyClientsAtOnce) {
    constexpr int kRequests = 24;
    const std::string key = kvn::CommonFunc::bodyKey();
    // The counters are shared pointers because the callbacks hold copies of them. Errors also
    // count as answered, so runUntil ends even when requests fail, while `good` counts only
    // success codes.
    auto answered = std::make_shared<int>(0);
    auto good = std::make_shared<int>(0);
    // All 24 requests are posted before the clock runs, so they are in flight together,
    // alternating between the home and wealth pages.
    for (int i = 0; i < kRequests; ++i) {
        const auto page = i % 2 ? "home" : "wealth";
        const fnd::Json body = {{"pagesize", "100"}, {"index", "0"},  {"pagename", page}, {"actchannel", "4"},
                                {"appOs", "3"},      {"appVersion", ""}, {"phone", ""},   {"picLevel", "2"},
                                {"imei", ""},        {"token", ""},   {"userid", ""}};
        kvn::PostHttpRequest::POSTRequestUrlStr(
            server().url("/app/activity/queryActivityList"), fnd::writeJson(body), key,
            [answered, good](const fnd::Bytes& reply) {
                ++*answered;
                if (kvn::PostHttpRequest::getRespCodeisSuccess(kvn::PostHttpRequest::getResultData(reply))) ++*good;
            },
            [answered](const net::HttpError&) { ++*answered; });
    }
    ASSERT_TRUE(runUntil([&] { return *answered == kRequests; }, 30));
    EXPECT_EQ(*good, kRequests);
}

// The listening socket's backlog as the kernel keeps it: 32 clients connecting
// at once are queued, not dropped and retried a second later.
TEST_F(SandboxServerTest, ListenBacklogTakesEffect) {
    std::optional<unsigned> backlog;
    // The server runs in this process, so its listening socket is among this process's
    // descriptors. It is the one that accepts connections, is IPv4 and is bound to the server's
    // port.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        int listening = 0;
        socklen_t size = sizeof listening;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
            ntohs(address.sin_port) != server().port())
            continue;
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize), 0);
        backlog = info.tcpi_sacked;  // a listening socket's largest accept queue
    }
    ASSERT_TRUE(backlog);
    // The kernel cuts every backlog to its somaxconn.
    unsigned most = 512;
    std::ifstream("/proc/sys/net/core/somaxconn") >> most;
    EXPECT_EQ(*backlog, std::min(512u, most));
}

TEST_F(SandboxServerTest, StartAndStop) {
    EXPECT_TRUE(server().isRunning());
    EXPECT_EQ(server().url("/x"), "http://127.0.0.1:" + std::to_string(server().port()) + "/x");

    // The port is taken.
    SandboxServer second(defaultOptions());
    // start() returns an error text on failure. With the port taken, that text must name the port
    // and the server stays stopped.
    const auto error = second.start(server().port());
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(std::to_string(server().port())), std::string::npos) << *error;
    EXPECT_FALSE(second.isRunning());

    server().stop();
    // A second stop() on a stopped server must be harmless.
    server().stop();
    EXPECT_FALSE(server().isRunning());
    // Once stopped, a request gets a transport error rather than a reply.
    const auto outcome = post("/app/activity/activitylist", "{}", kvn::CommonFunc::bodyKey());
    EXPECT_TRUE(outcome.error);

    // A stopped server starts again.
    ASSERT_FALSE(server().start());
    const auto reply = api("/app/activity/activitylist", fnd::Json{{"acttype", "6"}});
    EXPECT_TRUE(kvn::PostHttpRequest::getRespCodeisSuccess(reply));
}

TEST(SandboxSettings, MissingKeysAreNamed) {
    fnd::Settings settings;
    settings.set("BodyKey", "a3ZuU2J4NEs=");
    std::string error;
    // With only the BodyKey set, the error names both missing gateway keys and never echoes the
    // BodyKey value.
    EXPECT_FALSE(SandboxServer::optionsFrom(settings, &error));
    EXPECT_NE(error.find("GatewayAppKey"), std::string::npos) << error;
    EXPECT_NE(error.find("GatewaySecret"), std::string::npos) << error;
    EXPECT_EQ(error.find("a3ZuU2J4NEs="), std::string::npos) << error;

    auto noKey = defaultOptions();
    // An empty BodyKey makes start() return an error, i.e. the server refuses to run.
    noKey.bodyKey.clear();
    SandboxServer server(noKey);
    EXPECT_TRUE(server.start());
}

TEST(SandboxFixtures, BrokenFixtureFoldersFailToStart) {
    // The folder name carries the process id, so concurrent runs do not collide. remove_all first
    // clears leftovers from an earlier run.
    const auto root = std::filesystem::temp_directory_path() / ("kvn-sandbox-fixtures-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    // Each broken case starts from a full copy of the default fixtures, so only the one damaged
    // file can cause the failure.
    const auto copy = [&](const std::string& name) {
        const auto dir = root / name;
        std::filesystem::create_directories(dir);
        for (const auto& entry : std::filesystem::directory_iterator(SandboxServer::defaultFixtureDir()))
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
        return dir;
    };
    const auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };

    const auto broken = copy("broken");
    write(broken / "page-home.json", "{\"loggedOut\": [");
    const auto notObject = copy("array");
    write(notObject / "updateinfo.json", "[]");
    const auto missing = copy("missing");
    std::filesystem::remove(missing / "accounts.json");

    const struct {
        std::filesystem::path dir;
        const char* named;
    } cases[] = {
        {root / "absent", "absent"},
        {broken, "page-home.json"},
        {notObject, "updateinfo.json"},
        {missing, "accounts.json"},
    };
    // Four failures: a missing folder, truncated JSON, a top-level array where an object is
    // needed, and a missing file. Each error must name the folder or file, and the server must not
    // be running.
    for (const auto& c : cases) {
        auto options = defaultOptions();
        options.fixtureDir = c.dir;
        SandboxServer server(options);
        const auto error = server.start();
        ASSERT_TRUE(error) << c.dir;
        EXPECT_NE(error->find(c.named), std::string::npos) << *error;
        EXPECT_FALSE(server.isRunning());
    }
    std::filesystem::remove_all(root);
}
