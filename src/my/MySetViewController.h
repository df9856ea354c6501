#pragma once
// The settings list ("设置"): the payment-password pages, cache clearing, the
// customer-service and about pages, the feedback form and, while logged in, the
// logout button. Logout clears cookies and the URL cache, logs the chat account
// off, tells the web pages ("cleanWeb"), empties Documents (core/DocumentsCleanup),
// clears the push alias, marks the user logged out and opens the login page.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <string>

namespace ui {
class NavigationController;
}

namespace kvn {

class MySetViewController : public MySuperViewController, public ui::AlertViewDelegate {
public:
    static constexpr const char* kClassName = "MySetViewController";
    static constexpr const char* kPayPasswordPage = "/groupApp/payPswdreSet.do";
    static constexpr const char* kCustomerServicePage = "/app/xq/html/xq_customerService.html";
    static constexpr const char* kAboutPage = "/app/xq/html/xq_about.html";

    static std::shared_ptr<MySetViewController> create();

    // The row titles of sections 0-2 (empty for a spacer row).
    static std::string rowTitle(int section, int row);
    // "缓存大小为%.2fM,确定要清理缓存么?" for a cache of that many bytes, else "当前无可清理的缓存！".
    static std::string cacheMessage(std::uintmax_t bytes);
    // Verified for the payment-password pages: "isrealname" "0" and a usable "cnName".
    static bool isVerified();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void upRealNameInfo();
    void enterWebView(const std::string& url);
    void gotoJVRCertification();
    void clearWebViewCache();
    void doLoginOut();
    void loginOut();
    void removeCache();
    void doRemoveWebCached();

    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }

    int numberOfSectionsInTableView(ui::TableView&) override;
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(ui::TableView&, int section) override { return section == 3 ? 72 : 0; }
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    std::shared_ptr<MySetViewController> self();
    std::shared_ptr<ui::NavigationController> shellNavigation() const;
    void clearCache();

    std::shared_ptr<ui::TableView> myTable_;
    std::weak_ptr<ui::AlertView> cacheAlert_;
    std::weak_ptr<ui::AlertView> logoutAlert_;
    bool cacheAlertClears_ = false;
    fnd::ObserverToken realNameObserver_;
};

}  // namespace kvn
