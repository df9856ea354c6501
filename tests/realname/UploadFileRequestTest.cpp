// The picture uploads: body builders in key order, the reply's addresses, and both
// requests end to end against the in-process sandbox, whose addresses serve the
// pictures back.

#include "realname/UploadFileRequest.h"

#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "core/IdImageHelper.h"
#include "platform/crypto/Base64.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "realname/RealNameSandbox.h"
#include "support/LoopbackServer.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using kvn::UploadFileRequest;
using Outcome = UploadFileRequest::Outcome;
using fnd::Json;

// The reply is written as JSON text and passed through base64StringFromText with the body key,
// giving addresses() bytes in the same form it is given for a real reply.
fnd::Bytes enciphered(const Json& reply) {
    const auto text = kvn::CommonFunc::base64StringFromText(fnd::writeJson(reply), kvn::CommonFunc::bodyKey());
    return fnd::Bytes(text.begin(), text.end());
}

TEST(UploadBodies, KeysInOrderValuesEscaped) {
    // The temporary home makes stored information start empty, which is why the first
    // jvrUploadBody writes the phone as "(null)".
    kvntest::TempHome home;
    EXPECT_EQ(UploadFileRequest::uploadBody("A", "B", "C"), R"({"img1":"A","img2":"B","img3":"C"})");
    EXPECT_EQ(UploadFileRequest::jvrUploadBody({"p1", "p2", "w1", "w2"}),
              R"x({"img1":"p1","img2":"p2","img3":"w1","img4":"w2","phone":"(null)"})x");
    // A login number containing a quote shows that values are escaped, and with eight pictures the
    // keys run img1 to img8 before phone.
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"170\"1"})");
    EXPECT_EQ(UploadFileRequest::jvrUploadBody({"1", "2", "3", "4", "5", "6", "7", "8"}),
              R"({"img1":"1","img2":"2","img3":"3","img4":"4","img5":"5","img6":"6","img7":"7","img8":"8","phone":"170\"1"})");
}

// The table shows that CODE is ignored and a longer list than sent is kept whole. It gives no
// addresses for a list that is too short, has an empty item, or is empty; the same holds when img
// is not a string or missing, or when the reply is not an object.
TEST(UploadReplies, AddressesByPosition) {
    const struct {
        const char* name;
        Json reply;
        std::size_t sent;
        std::optional<std::vector<std::string>> expected;
    } cases[] = {
        {"three", Json{{"CODE", "0000"}, {"img", "a,b,c"}}, 3, std::vector<std::string>{"a", "b", "c"}},
        {"refused code still accepted", Json{{"CODE", "9999"}, {"img", "a,b,c,d"}}, 4,
         std::vector<std::string>{"a", "b", "c", "d"}},
        {"more than sent", Json{{"img", "a,b,c,d"}}, 3, std::vector<std::string>{"a", "b", "c", "d"}},
        {"too few", Json{{"img", "a,b"}}, 3, std::nullopt},
        {"an empty address", Json{{"img", "a,,b"}}, 3, std::nullopt},
        {"empty", Json{{"img", ""}}, 1, std::nullopt},
        {"a number", Json{{"img", 5}}, 1, std::nullopt},
        {"no img", Json{{"CODE", "0000"}}, 1, std::nullopt},
        {"an array", Json::array({"a"}), 1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(UploadFileRequest::addresses(enciphered(c.reply), c.sent), c.expected) << c.name;
    // A body that is not an enciphered reply, such as an HTML error page, also gives no addresses.
    const std::string html = "<html>502</html>";
    EXPECT_EQ(UploadFileRequest::addresses(fnd::Bytes(html.begin(), html.end()), 1), std::nullopt);
}

class UploadEndToEndTest : public realnametest::RealNameSandboxTest {
protected:
    void SetUp() override {
        RealNameSandboxTest::SetUp();
        // A login number is stored so jvrUpload bodies carry a real phone value.
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17012345678"})");
    }

    // JPEG texts of small watermarked pictures of different colours.
    static std::vector<std::string> pictures(std::size_t n) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < n; ++i) {
            // Red rises by 0.1 and blue falls by 0.1 per index, so each picture differs; channels
            // stay within 0 to 1 while n is at most 11, for example index 7 gives 0.7 and 0.3.
            const auto picture = ui::Image::filled(ui::Color::rgba(0.1 * i, 0.5, 1 - 0.1 * i, 1), {40, 30}, 1);
            out.push_back(*kvn::IdImageHelper::UIImageToBase64Str(kvn::IdImageHelper::watermarked(picture)));
        }
        return out;
    }

    // A fresh Result reads as not done with TransportError, so a request that never completes
    // cannot pass as Accepted.
    struct Result {
        bool done = false;
        Outcome outcome = Outcome::TransportError;
        std::vector<std::string> addresses;
    };
    // The completion captures r by reference, so r must outlive the request.
    UploadFileRequest::Completion recordInto(Result& r) {
        return [&r](Outcome outcome, const std::vector<std::string>& addresses) {
            r = {true, outcome, addresses};
        };
    }

    // The address is fetched with a plain GET while the virtual clock runs for up to 30 seconds. A
    // body comes back only for status 200; any error or other status gives nullopt.
    std::optional<std::string> get(const std::string& url) {
        std::optional<std::string> body;
        bool done = false;
        net::HttpRequest request;
        request.url = url;
        net::HttpClient::shared().send(std::move(request),
                                       [&](std::optional<net::HttpResponse> response, std::optional<net::HttpError>) {
                                           if (response && response->status == 200) body = response->text();
                                           done = true;
                                       });
        EXPECT_TRUE(kvntest::VirtualClock::runUntil([&] { return done; }, 30));
        return body;
    }

    // There must be one address per sent picture, in order, each under the sandbox URL. Fetching
    // it must return bytes whose base64 equals the JPEG text that was sent.
    void expectServedBack(const std::vector<std::string>& sent, const std::vector<std::string>& addresses) {
        ASSERT_EQ(addresses.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_TRUE(addresses[i].starts_with(server->url())) << addresses[i];
            const auto body = get(addresses[i]);
            ASSERT_TRUE(body) << addresses[i];
            EXPECT_EQ(crypto::base64Encode(fnd::Bytes(body->begin(), body->end())), sent[i]) << i;
        }
    }

};

TEST_F(UploadEndToEndTest, BothRequestsGiveAddressesServingThePicturesBack) {
    const auto three = pictures(3);
    Result r;
    UploadFileRequest::upload(three[0], three[1], three[2], recordInto(r));
    ASSERT_TRUE(clock.runUntil([&] { return r.done; }, 35));
    EXPECT_EQ(r.outcome, Outcome::Accepted);
    expectServedBack(three, r.addresses);

    for (std::size_t n : {4u, 8u}) {
        const auto sent = pictures(n);
        // The Result is reset so a stale done flag from the previous request cannot end the wait
        // early.
        r = {};
        UploadFileRequest::jvrUpload(sent, recordInto(r));
        ASSERT_TRUE(clock.runUntil([&] { return r.done; }, 35));
        EXPECT_EQ(r.outcome, Outcome::Accepted) << n;
        expectServedBack(sent, r.addresses);
    }
    // The sandbox count is 3 + 4 + 8 = 15 pictures across the three uploads.
    EXPECT_EQ(server->uploadedPictures(), 15u);
}

TEST_F(UploadEndToEndTest, FailuresByKind) {
    const auto sent = pictures(4);
    // run starts a request on a fresh Result, waits up to 35 virtual seconds for it and returns
    // whatever was recorded.
    const auto run = [&](auto&& start) {
        Result r;
        start(r);
        EXPECT_TRUE(clock.runUntil([&] { return r.done; }, 35));
        return r;
    };
    // Both sandbox modes, a reply with no img and one with too few addresses, map to the same
    // NoAddresses outcome.
    server->setUploadMode(sandbox::UploadMode::NoAddresses);
    EXPECT_EQ(run([&](Result& r) { UploadFileRequest::jvrUpload(sent, recordInto(r)); }).outcome, Outcome::NoAddresses);
    server->setUploadMode(sandbox::UploadMode::TooFewAddresses);
    EXPECT_EQ(run([&](Result& r) { UploadFileRequest::jvrUpload(sent, recordInto(r)); }).outcome, Outcome::NoAddresses);
    server->setUploadMode(sandbox::UploadMode::Normal);
    // Not a JPEG: the server refuses without "img".
    EXPECT_EQ(run([&](Result& r) { UploadFileRequest::upload("QUJD", sent[1], sent[2], recordInto(r)); }).outcome,
              Outcome::NoAddresses);

    // A loopback server that answers 200 with an empty body gives NoReply, which is kept apart
    // from a reply that lacks addresses.
    kvntest::LoopbackServer loopback;
    loopback.on("POST", UploadFileRequest::kUploadPath,
                [](const kvntest::RecordedRequest&) { return kvntest::LoopbackResponse{200, {}, ""}; });
    settings.set("ServerBase", loopback.url(""));
    EXPECT_EQ(run([&](Result& r) { UploadFileRequest::upload(sent[0], sent[1], sent[2], recordInto(r)); }).outcome,
              Outcome::NoReply);
    // A port with nothing listening fails the connection itself, which maps to TransportError.
    settings.set("ServerBase", "http://127.0.0.1:" + std::to_string(kvntest::LoopbackServer::closedPort()));
    EXPECT_EQ(run([&](Result& r) { UploadFileRequest::upload(sent[0], sent[1], sent[2], recordInto(r)); }).outcome,
              Outcome::TransportError);
}

}  // namespace
