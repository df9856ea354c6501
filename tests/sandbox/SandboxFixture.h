#pragma once
// The in-process sandbox for one test, on a free loopback port and the virtual
// clock, with helpers that go through the app's request layer: api() posts an
// enciphered body with the BodyKey and deciphers the reply, gateway() posts plain
// JSON to the sub-number gateway, post() sends a body as it is.

#include "core/CommonFunc.h"
#include "core/MyMD5.h"
#include "core/PostHttpRequest.h"
#include "platform/foundation/Settings.h"
#include "sandbox/SandboxServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace sandboxtest {

// What one request got back.
struct Outcome {
    bool done = false;
    std::optional<fnd::Bytes> reply;     // a 2xx reply
    std::optional<net::HttpError> error;  // anything else
    std::string text() const { return reply ? std::string(reply->begin(), reply->end()) : std::string(); }
};

// Default fixture subscribers: the first is a member with a sub-number, the second neither.
inline const std::string kMember = "17012345678";
inline const std::string kPlain = "17087654321";

class SandboxFixture : public kvntest::VirtualClockTest {
protected:
    void SetUp() override {
        std::string missing;
        auto options = sandbox::SandboxServer::optionsFrom(fnd::Settings::shared(), &missing);
        ASSERT_TRUE(options) << missing;
        server_ = std::make_unique<sandbox::SandboxServer>(std::move(*options));
        const auto error = server_->start();
        ASSERT_FALSE(error) << *error;
    }

    sandbox::SandboxServer& server() { return *server_; }

    // Posts `text` to the sandbox path; with a key the request layer enciphers it.
    Outcome post(const std::string& path, const std::optional<std::string>& text,
                 const std::optional<std::string>& key) {
        auto outcome = std::make_shared<Outcome>();
        kvn::PostHttpRequest::POSTRequestUrlStr(
            server_->url(path), text, key,
            [outcome](const fnd::Bytes& reply) {
                outcome->reply = reply;
                outcome->done = true;
            },
            [outcome](const net::HttpError& error) {
                outcome->error = error;
                outcome->done = true;
            });
        EXPECT_TRUE(runUntil([&] { return outcome->done; }, 30)) << path;
        return *outcome;
    }

    // The deciphered envelope of an API call; none when the reply did not decipher.
    std::optional<fnd::Json> api(const std::string& path, const fnd::Json& body) {
        const auto outcome = post(path, fnd::writeJson(body), kvn::CommonFunc::bodyKey());
        EXPECT_TRUE(outcome.reply) << path << ": " << (outcome.error ? outcome.error->description : "");
        return outcome.reply ? kvn::PostHttpRequest::getResultData(outcome.reply) : std::nullopt;
    }

    // The plain JSON reply of a gateway call; none when it is not JSON.
    std::optional<fnd::Json> gateway(const std::string& service, const std::string& method, const fnd::Json& body) {
        const auto outcome = post("/shotnum-api/gateway/v1?serviceName=" + service + "&methodName=" + method,
                                  fnd::writeJson(body), std::nullopt);
        return outcome.reply ? fnd::parseJson(outcome.text()) : std::nullopt;
    }

    // The token request body the app builds: appsecret = Base64(md5(timestamp + nonce + mdn + secret)).
    static fnd::Json tokenRequest(const std::string& mdn, const std::string& timestamp = "-1294967296",
                                  const std::string& nonce = "42") {
        const auto& settings = fnd::Settings::shared();
        const auto signature = kvn::CommonFunc::base64StringFromText(
            kvn::MyMD5::md5(timestamp + nonce + mdn + settings.string("GatewaySecret")));
        return fnd::Json{{"appkey", settings.string("GatewayAppKey")},
                         {"appsecret", signature},
                         {"timestamp", timestamp},
                         {"nonce", nonce},
                         {"mdn", mdn}};
    }

    // The carrier token of a fixture subscriber.
    std::string tokenOf(const std::string& loginNumber) {
        const auto account = server_->account(loginNumber);
        EXPECT_TRUE(account) << loginNumber;
        return account ? (*account)["loginRecord"]["TOKEN"].get<std::string>() : std::string();
    }

private:
    std::unique_ptr<sandbox::SandboxServer> server_;
};

}  // namespace sandboxtest
