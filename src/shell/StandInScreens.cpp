/*
 * Builds plain screens for class names whose real screens come from other parts. A table pairs
 * each name with a title, a generic controller draws only its titled bar, and a web-page screen
 * also prints the address it was opened with. registerStandInScreens walks the table and registers
 * a factory only for names the class registry does not yet know, so earlier registrations win.
 */
#include "shell/StandInScreens.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "shell/MySuperViewController.h"

namespace kvn {

namespace {

constexpr uint32_t kBackgroundColor = 0xEDEDED;

// A screen that only shows its bar: the title, and the back button unless it
// is a tab of the main tab shell (the sub-number tabs lead back to it).
class StandInScreenController : public MySuperViewController {
public:
    explicit StandInScreenController(std::string title) : title_(std::move(title)) {}

    void viewDidLoad() override {
        MySuperViewController::viewDidLoad();
        view()->setBackgroundColor(ui::Color::hex(kBackgroundColor));
        setTitle(title_);
        // Main-mode tabs have both isTabBarVC and isHome set and get no back button; sub-number
        // tabs (isHome false) and pushed screens keep one. TSVRootViewController sets both flags
        // before it adds the screen.
        createNavigationBarWithTitle(title_, !(isTabBarVC() && isHome()));
    }

private:
    std::string title_;
};

}  // namespace

// Only stores the arguments; viewDidLoad reads urlHome_, so the address shows only if open runs
// before the view loads.
void StandInWebPage::open(std::string urlHome, std::optional<std::string> mesStr, std::optional<std::string> STitle) {
    urlHome_ = std::move(urlHome);
    mesStr_ = std::move(mesStr);
    STitle_ = std::move(STitle);
}

void StandInWebPage::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::hex(kBackgroundColor));
    const std::string title = STitle_ ? *STitle_ : kDefaultTitle;
    setTitle(title);
    createNavigationBarWithTitle(title, true);
    // The label sits 84 points down with 15-point side margins, e.g. 345 wide on a 375-wide view;
    // zero lines lets a long address wrap.
    auto address = ui::Label::create(ui::Rect::make(15, 84, view()->bounds().width() - 30, 200));
    address->setNumberOfLines(0);
    address->setFont(ui::Font::system(14));
    address->setTextColor(ui::Color::hex(0x333333));
    address->setText(urlHome_);
    view()->addSubview(address);
}

const std::vector<StandInScreen>& standInScreens() {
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
        {"NumberActivationViewController", "号码激活"},
        {"MyWalletViewController", "我的钱包"},
        {"SignViewController", "每日签到"},
        {"KVNFeedbackViewController", "意见反馈"},
    };
    return screens;
}

void registerStandInScreens() {
    auto& registry = ui::ClassRegistry::shared();
    for (const auto& screen : standInScreens()) {
        // A name listed twice in the table is registered on its first pass and skipped on its
        // second.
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
}

}  // namespace kvn
