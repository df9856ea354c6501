// The bridge over a scripted web view: answers at most once and keep "", no
// data and no answer apart; bad messages, foreign origins and old bridges get
// nothing; page handlers answer through callbacks.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/JsBridge.h"
#include "platform/ui/WebView.h"
#include "support/ScriptedWebView.h"
#include "support/VirtualClock.h"

namespace {

constexpr const char* kJsBridgePage = "http://carrier.test/app/page.html";

class JsBridgeTest : public kvntest::VirtualClockTest {
protected:
    void SetUp() override {
        view = ui::View::make<kvntest::ScriptedWebView>();
        view->loadRequest(kJsBridgePage);
        advance(0);
        bridge = makeBridge();
    }
    std::shared_ptr<ui::JsBridge> makeBridge() {
        auto made = ui::JsBridge::create(view, [](const std::string& origin) {
            return origin == "http://carrier.test:80";
        });
        made->registerHandler("text", [](const fnd::Json&, const ui::JsResponder& respond) {
            respond(fnd::Json(""));
            respond(fnd::Json("again"));
        });
        made->registerHandler("nothing", [](const fnd::Json&, const ui::JsResponder& respond) {
            respond.answerWithoutData();
        });
        made->registerHandler("never", [this](const fnd::Json& data, const ui::JsResponder&) { seen.push_back(data); });
        made->setDefaultHandler([](const fnd::Json&, const ui::JsResponder& respond) { respond(fnd::Json("received")); });
        return made;
    }

    std::shared_ptr<kvntest::ScriptedWebView> view;
    std::shared_ptr<ui::JsBridge> bridge;
    std::vector<fnd::Json> seen;
};

TEST_F(JsBridgeTest, AnswersOnceAndKeepsEmptyNoDataAndNoAnswerApart) {
    const auto text = view->callHandler("text", fnd::Json("x"));
    const auto nothing = view->callHandler("nothing");
    const auto never = view->callHandler("never", fnd::Json::object({{"a", 1}}));
    const auto unknown = view->callHandler("notRegistered");

    ASSERT_EQ(view->replies(text).size(), 1u);
    EXPECT_EQ(view->replies(text)[0].data, fnd::Json(""));
    ASSERT_EQ(view->replies(nothing).size(), 1u);
    EXPECT_FALSE(view->replies(nothing)[0].data.has_value());
    EXPECT_TRUE(view->replies(never).empty());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], fnd::Json::object({{"a", 1}}));
    ASSERT_EQ(view->replies(unknown).size(), 1u);
    EXPECT_EQ(view->replies(unknown)[0].data, fnd::Json("received"));
}

TEST_F(JsBridgeTest, DropsBadMessagesForeignOriginsAndCallsToAnOldBridge) {
    for (const std::string& bad : {std::string("not json"), std::string("[1,2]"), std::string(R"({"data":"x"})"),
                                   std::string(R"({"handlerName":""})"),
                                   R"({"handlerName":"never","data":")" + std::string(ui::JsBridge::kMaxMessageBytes, 'a') +
                                       "\"}"})
        view->sendMessage(bad);
    // Another origin, or a page origin the gate refuses.
    view->callHandler("never", fnd::Json("x"), true, "http://evil.test");
    view->callHandler("never", fnd::Json("x"), true, "http://carrier.test:8080");
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(view->evaluated().empty());   // not even the default handler answered

    // Answers to unknown or spent callback ids change nothing.
    int answers = 0;
    bridge->callHandler("setFrontPic", fnd::Json("base64"), [&](const fnd::Json&) { ++answers; });
    ASSERT_EQ(view->pageCalls().size(), 1u);
    const std::string id = view->pageCalls()[0]["callbackId"];
    view->sendMessage(R"({"responseId":"app_999","responseData":1})");
    view->sendMessage(R"({"responseId":")" + id + R"(","responseData":1})");
    view->sendMessage(R"({"responseId":")" + id + R"(","responseData":2})");
    EXPECT_EQ(answers, 1);

    // A new bridge takes over; the old one neither receives nor answers late.
    ui::JsResponder late;
    bridge->registerHandler("later", [&](const fnd::Json&, const ui::JsResponder& respond) { late = respond; });
    const auto lateId = view->callHandler("later");
    auto replacement = makeBridge();
    EXPECT_FALSE(bridge->isActive());
    late(fnd::Json("too late"));
    EXPECT_TRUE(view->replies(lateId).empty());
    view->callHandler("never", fnd::Json("new"));
    EXPECT_EQ(seen.size(), 1u);   // only the new bridge's handler ran
}

}  // namespace
