#pragma once
// Plain screens under the class names of screens that modules above the one under
// test provide (the tab screens, the web page, the message centre, the chat), so
// that a test of a lower module can open them. Each is a MySuperViewController that
// draws the red bar with a title (and a back button unless it is a tab of the main
// shell); a real screen registered under the same name is kept.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "shell/MySuperViewController.h"
#include "shell/RoutingServices.h"

namespace kvntest {

inline constexpr uint32_t kStandInBackground = 0xEDEDED;

// A screen that only shows its bar.
class StandInScreenController : public kvn::MySuperViewController {
public:
    explicit StandInScreenController(std::string title) : title_(std::move(title)) {}

    void viewDidLoad() override {
        MySuperViewController::viewDidLoad();
        view()->setBackgroundColor(ui::Color::hex(kStandInBackground));
        setTitle(title_);
        createNavigationBarWithTitle(title_, !(isTabBarVC() && isHome()));
    }

private:
    std::string title_;
};

// The stand-in web page screen ("IndexViewController"): its bar shows the fixed
// title when one is given (else "网页") and its body the address it was opened
// with, so a test sees which page a tap would load.
class StandInWebPage : public kvn::MySuperViewController {
public:
    static constexpr const char* kDefaultTitle = "网页";

    void open(std::string urlHome, std::optional<std::string> mesStr, std::optional<std::string> STitle) {
        urlHome_ = std::move(urlHome);
        mesStr_ = std::move(mesStr);
        STitle_ = std::move(STitle);
    }
    const std::string& urlHome() const { return urlHome_; }
    const std::optional<std::string>& mesStr() const { return mesStr_; }
    const std::optional<std::string>& STitle() const { return STitle_; }

    void viewDidLoad() override {
        MySuperViewController::viewDidLoad();
        view()->setBackgroundColor(ui::Color::hex(kStandInBackground));
        const std::string title = STitle_ ? *STitle_ : kDefaultTitle;
        setTitle(title);
        createNavigationBarWithTitle(title, true);
        auto address = ui::Label::create(ui::Rect::make(15, 84, view()->bounds().width() - 30, 200));
        address->setNumberOfLines(0);
        address->setFont(ui::Font::system(14));
        address->setTextColor(ui::Color::hex(0x333333));
        address->setText(urlHome_);
        view()->addSubview(address);
    }

private:
    std::string urlHome_;
    std::optional<std::string> mesStr_;
    std::optional<std::string> STitle_;
};

// The class names covered by stand-ins, with their titles.
struct StandInScreen {
    std::string className;
    std::string title;
};

inline const std::vector<StandInScreen>& standInScreens() {
    static const std::vector<StandInScreen> screens = {
        {"KVNNewHomeViewController", "首页"},
        {"KVNActivityViewController", "活动"},
        {"TSVHomeViewController", "充值"},
        {"WealthViewController", "理财"},
        {"KVNNewMyViewController", "我的"},
        {"XHDialViewController", "拨号"},
        {"XHContactsViewController", "联系人"},
        {"XHPersonalCenterViewController", "个人中心"},
        {"IndexViewController", "网页"},
        {"MessageViewController", "消息中心"},
        {"ChatViewController", "在线客服"},
        {"NumberActivationViewController", "号码激活"},
        {"DucomentsTakingpicturesViewController", "证件拍照"},
        {"JVRDocumentUploadViewController", "实名认证"},
        {"VerifyPhoneViewController", "身份验证"},
        {"MyOrderViewController", "我的订单"},
        {"MyWalletViewController", "我的钱包"},
        {"SignViewController", "每日签到"},
        {"KVNFeedbackViewController", "意见反馈"},
    };
    return screens;
}

// Registers every stand-in whose class name has no registration yet; while the web
// page is the stand-in, the routing's web pages are stand-ins opened with their address.
inline void registerStandInScreens() {
    auto& registry = ui::ClassRegistry::shared();
    for (const auto& screen : standInScreens()) {
        if (registry.isRegistered(screen.className)) continue;
        if (screen.className == "IndexViewController") {
            registry.registerViewController<StandInWebPage>(screen.className);
            continue;
        }
        ui::ClassRegistry::Entry entry;
        entry.viewController = [title = screen.title]() -> std::shared_ptr<ui::ViewController> {
            return ui::ViewController::make<StandInScreenController>(title);
        };
        registry.registerClass(screen.className, std::move(entry));
    }
    if (!registry.createViewControllerAs<StandInWebPage>("IndexViewController")) return;
    kvn::RoutingServices::shared().makeWebPage = [](const std::string& urlHome,
                                                    const std::optional<std::string>& mesStr,
                                                    const std::optional<std::string>& STitle) {
        auto page = ui::ClassRegistry::shared().createViewController("IndexViewController");
        if (auto standIn = std::dynamic_pointer_cast<StandInWebPage>(page)) standIn->open(urlHome, mesStr, STitle);
        return page;
    };
}

}  // namespace kvntest
