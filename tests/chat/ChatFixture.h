#pragma once
// Each chat test runs in its own app home on the virtual clock, with a fresh local
// messaging kit, the chat's services installed and the chat settings set.

#include "chat/ChatServices.h"
#include "chat/EMIMHelper.h"
#include "core/EBF.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/kits/LocalInstantMessagingClient.h"
#include "shell/RoutingServices.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <map>
#include <memory>
#include <string>

namespace kvntest {

class ChatTest : public TempHomeTest {
protected:
    static constexpr const char* kPassword = "sharedPw9";
    static constexpr const char* kService = "kvnservice";
    static constexpr const char* kNumber = "17000000001";

    void SetUp() override {
        for (const auto& [name, value] : std::map<std::string, std::string>{
                 {"IMAppKey", "test#korvena"}, {"IMSharedPassword", kPassword},
                 {"IMCustomerServiceAccount", kService}}) {
            saved_[name] = fnd::Settings::shared().value(name).value_or(fnd::Json(nullptr));
            fnd::Settings::shared().set(name, value);
        }
        im = std::make_shared<kit::LocalInstantMessagingClient>(recorder);
        kit::InstantMessagingClient::setShared(im);
        kvn::RoutingServices::reset();
        kvn::installChatServices();
        kvn::EMIMHelper::reset();
    }

    void TearDown() override {
        kvn::RoutingServices::reset();
        kit::InstantMessagingClient::setShared(nullptr);
        for (const auto& [name, value] : saved_) fnd::Settings::shared().set(name, value);
        kvn::EMIMHelper::reset();
    }

    // The app user logged in (or only the record written).
    static void logIn(const std::string& number = kNumber, bool flag = true) {
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + number + R"(","CUST_NAME":"张三"})");
        kvn::EBF::setlogin_type(flag ? "1" : "0");
    }
    static void deliver() { fnd::RunLoop::main().runPending(); }
    static kvn::EMIMHelper& helper() { return kvn::EMIMHelper::defaultHelper(); }

    // Logs the chat account in through the helper; true when it answered YES.
    bool chatLogin() {
        std::optional<bool> answer;
        helper().loginEasemobSDK([&](bool ok) { answer = ok; });
        deliver();
        return answer.value_or(false);
    }

    std::shared_ptr<kit::CallRecorder> recorder = std::make_shared<kit::CallRecorder>();
    std::shared_ptr<kit::LocalInstantMessagingClient> im;

private:
    VirtualClock clock_;
    std::map<std::string, fnd::Json> saved_;
};

}  // namespace kvntest
