#pragma once
// The personal centre ("个人中心"), pushed by the My page's header: avatar, nickname,
// phone number and the real-name state. Avatar and nickname lead to the membership
// host's pages, the real-name row to the real-name info page or the certification.
// Each opening fetches the account's certification data and stores it in the login
// record (the personal centre's certification merge).

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace kvn {

class MyPersonalCenterViewController : public MySuperViewController {
public:
    static constexpr const char* kClassName = "MyPersonalCenterViewController";
    static constexpr const char* kHeadPage = "/wap/home/headImg.html";
    static constexpr const char* kNicknamePage = "/wap/home/nickname.html";

    static std::shared_ptr<MyPersonalCenterViewController> create();

    const std::optional<std::string>& matchRate() const { return matchRate_; }
    void setMatchRate(std::optional<std::string> rate) { matchRate_ = std::move(rate); }
    const std::optional<std::string>& cnName() const { return cnName_; }
    const std::optional<std::string>& isRealName() const { return isRealName_; }

    // Verified: "isrealname" is "0" and the name is non-empty and not "未实名认证".
    static bool isVerified(const std::optional<std::string>& isRealName, const std::optional<std::string>& cnName);
    // The real-name row's text for a verified name: "*" and the name less its first character.
    static std::string maskedName(const std::string& cnName);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void upRealNameInfo();
    void getRealNameInfo();
    void enterWebViewWithUrl(const std::string& url);
    void gotoRealNameInfo();
    void gotoJVRCertification();

    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int numberOfRowsInSection(ui::TableView&, int section) override { return section == 0 ? 3 : 1; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 48; }
    double heightForHeaderInSection(ui::TableView&, int) override { return 16; }
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<MyPersonalCenterViewController> self();

    std::shared_ptr<ui::TableView> myTable_;
    std::optional<std::string> cnName_;
    std::optional<std::string> isRealName_;
    std::optional<std::string> matchRate_;
    fnd::ObserverToken realNameObserver_;
};

}  // namespace kvn
