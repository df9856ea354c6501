#pragma once
// Activity layouts under test: a temporary app home, the virtual clock, a
// loopback carrier server whose queryActivityList reply the test sets per page,
// recorded page notifications, and login helpers.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/CommonFunc.h"
#include "core/EBF.h"
#include "home/ActivityManager.h"
#include "home/HomeServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Screen.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

namespace hometest {

inline const char* const kPageNotifications[] = {
    "Home_View_Activity_changed_notification",     "Caifu_View_Activity_changed_notification",
    "My_Caifu_View_Activity_changed_notification", "My_View_Activity_changed_notification",
    "MySign_View_Activity_changed_notification",   "TSVHome_View_Activity_changed_notification",
};

// A reply envelope with "CODE" "0000" and the given sections.
inline fnd::Json okReply(const fnd::Json& actlist) {
    return fnd::Json{{"CODE", "0000"}, {"MESSAGE", "成功"}, {"actlist", actlist}};
}

// One section of layout type `layout` with `items` items titled "<prefix>0", ...
inline fnd::Json section(int layout, int items, const std::string& prefix = "item") {
    fnd::Json s = {{"actindex", "0"}, {"acttype", "1"}, {"modelayouttype", std::to_string(layout)}};
    fnd::Json data = fnd::Json::array();
    for (int i = 0; i < items; ++i)
        data.push_back({{"acttitle", prefix + std::to_string(i)}, {"actpurl", ""}, {"actiontype", "normalUrl"}});
    s["actdata"] = data;
    return s;
}

class ActivityFixture : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        saved_ = fnd::Settings::shared().value("ServerBase");
        fnd::Settings::shared().set("ServerBase", server.url(""));
        kvn::ActivityManager::reset();
        server.on("POST", kvn::ActivityManager::kQueryActivityListPath, [this](const kvntest::RecordedRequest& r) {
            const auto text = kvn::CommonFunc::textFromBase64String(r.body, kvn::CommonFunc::bodyKey());
            const auto body = text ? fnd::parseJson(*text) : std::nullopt;
            const std::string page = body && body->contains("pagename") ? (*body)["pagename"].get<std::string>() : "";
            std::lock_guard lock(mutex_);
            kvntest::LoopbackResponse response;
            if (const auto it = replies_.find(page); it != replies_.end()) response = it->second;
            return response;
        });
        for (const char* name : kPageNotifications)
            observers_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, [this](const fnd::Notification& n) { posted.push_back(n.name); }));
    }
    void TearDown() override {
        observers_.clear();
        kvn::ActivityManager::reset();
        fnd::Settings::shared().set("ServerBase", saved_.value_or(fnd::Json(nullptr)));
        ui::Screen::resetMainSize();
    }

    // The page's next replies: an enciphered envelope, raw bytes, or a status.
    void replyWith(const std::string& page, const fnd::Json& envelope) {
        replyRaw(page, kvn::CommonFunc::base64StringFromText(fnd::writeJson(envelope), kvn::CommonFunc::bodyKey()));
    }
    void replyRaw(const std::string& page, const std::string& body, int status = 200) {
        std::lock_guard lock(mutex_);
        replies_[page] = kvntest::LoopbackResponse{status, {}, body};
    }

    // Runs a download to its completion: `start` is given the completion.
    template <class F>
    void download(F&& start) {
        bool done = false;
        start([&done] { done = true; });
        ASSERT_TRUE(clock_.runUntil([&] { return done; }, 30));
    }
    // A download of `page` that leaves the shared flag as it is.
    void fetch(const std::string& page) {
        download([&](kvn::ActivityManager::Completion done) { manager().downoadActivities(page, done); });
    }

    static void login(const std::string& number = "17012345678", const std::string& token = "sandbox-token-17012345678") {
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + number + R"(","TOKEN":")" + token +
                                         R"(","JVR_USER_ID":"900001"})");
        kvn::EBF::setlogin_type("1");
    }

    static kvn::ActivityManager& manager() { return kvn::ActivityManager::shareInstance(); }

private:
    // Declared before the server, which answers from them until it is gone.
    std::mutex mutex_;
    std::map<std::string, kvntest::LoopbackResponse> replies_;
    std::optional<fnd::Json> saved_;
    std::vector<fnd::ObserverToken> observers_;

protected:
    std::vector<std::string> posted;
    kvntest::VirtualClock clock_;
    kvntest::LoopbackServer server;
};

}  // namespace hometest
