#pragma once
// What the wealth tab and the my-wealth page share: a table whose header is a
// WealthHeaderView with the user's total assets and credit, whose sections are
// the layouts of one activity page, and whose pull-to-refresh header the owner
// answers. Item taps go to the activity manager.

#include "home/LayoutCell.h"
#include "home/LayoutTableScreen.h"
#include "platform/ui/RefreshHeader.h"

#include <memory>

namespace kvn {

class WealthHeaderView;

class WealthPageViewController : public LayoutTableScreen,
                                 public ui::RefreshHeaderDelegate {
public:
    ~WealthPageViewController() override;

    // The asset figures: (-1, -1) at once while logged out, else the query's when it replies.
    void getCapitalAndCredit();
    // The header from the screen's figures and the eye for the login state.
    void updateHeaderView();
    // The page's sections again.
    virtual void loadDataSource() = 0;

    void LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) override;

    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }
    const std::shared_ptr<WealthHeaderView>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::RefreshHeader>& header() const { return header_; }
    double captital() const { return captital_; }
    double credit() const { return credit_; }

protected:
    // The table at `frame` on the 0xEDEDED background, with the pull-to-refresh
    // header and a new wealth header showing the stored figures.
    void buildTable(ui::Rect frame);
    // The sections loaded again, the table reloaded, the pull ended.
    void reloadLayouts();
    void endRefreshing();

    std::shared_ptr<ui::TableView> myTable_;
    std::shared_ptr<WealthHeaderView> headerView_;
    std::shared_ptr<ui::RefreshHeader> header_;
    double captital_ = -1;
    double credit_ = -1;

private:
    std::shared_ptr<WealthPageViewController> self();
};

}  // namespace kvn
