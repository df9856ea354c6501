/*
 * Builds and refreshes the table that the wealth screens share. buildTable must run before the
 * header, table or pull header are used. It makes the table with this screen as its delegate and
 * data source, attaches the pull header and installs a new wealth header showing the stored
 * figures. getCapitalAndCredit replaces those figures when the query replies. reloadLayouts
 * refills the sections through the subclass's loadDataSource and closes the pull.
 */
#include "home/WealthPageViewController.h"

#include "core/PreferencesMgr.h"
#include "home/ActivityManager.h"
#include "home/AssetSummary.h"
#include "home/WealthHeaderView.h"
#include "platform/ui/IndexPath.h"

namespace kvn {

namespace {

constexpr uint32_t kBackground = 0xEDEDED;

}  // namespace

WealthPageViewController::~WealthPageViewController() {
    // The pull header is detached from the table when the screen is destroyed.
    if (header_) header_->detach();
}

std::shared_ptr<WealthPageViewController> WealthPageViewController::self() {
    return std::static_pointer_cast<WealthPageViewController>(shared_from_this());
}

void WealthPageViewController::buildTable(ui::Rect frame) {
    myTable_ = ui::TableView::create(frame);
    // The table gets weak references, so it does not keep the screen alive.
    myTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self()));
    myTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self()));
    myTable_->setBackgroundColor(ui::Color::hex(kBackground));
    myTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view()->addSubview(myTable_);
    header_ = ui::RefreshHeader::attach(myTable_);
    header_->setDelegate(std::weak_ptr<ui::RefreshHeaderDelegate>(self()));
    headerView_ = WealthHeaderView::create();
    myTable_->setTableHeaderView(headerView_);
    captital_ = PreferencesMgr::getCaptital();
    credit_ = PreferencesMgr::getCredit();
    updateHeaderView();
    myTable_->reloadData();
}

void WealthPageViewController::getCapitalAndCredit() {
    const std::weak_ptr<WealthPageViewController> weak = self();
    // Held weakly: a reply that arrives after the screen is gone is dropped.
    AssetSummary::getCapitalAndCredit([weak](double captital, double credit) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->captital_ = captital;
        screen->credit_ = credit;
        screen->updateHeaderView();
    });
}

void WealthPageViewController::updateHeaderView() {
    // Before buildTable there is no header yet, so calls at that point do nothing.
    if (!headerView_) return;
    headerView_->updateCaptital(captital_);
    headerView_->updateCredit(credit_);
    headerView_->updateHideButton();
}

void WealthPageViewController::reloadLayouts() {
    loadDataSource();
    if (myTable_) myTable_->reloadData();
    endRefreshing();
}

void WealthPageViewController::endRefreshing() {
    if (header_) header_->endRefreshing();
}

void WealthPageViewController::LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) {
    ActivityManager::shareInstance().onActivityClicked(model);
}

}  // namespace kvn
