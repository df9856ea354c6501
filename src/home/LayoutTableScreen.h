#pragma once
// A screen whose table lists activity layout sections: one section a layout, one row
// a section, each row the section's layout cell with its height; a tapped row is only
// deselected (the cells report their items to the screen as their delegate).

#include <memory>

#include "home/LayoutCell.h"
#include "home/LayoutModel.h"
#include "shell/MySuperViewController.h"

namespace kvn {

class LayoutTableScreen : public MySuperViewController, public LayoutCellDelegate {
public:
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The sections the table lists.
    const ActivityLayout& dataSource() const { return dataSource_; }

protected:
    ActivityLayout dataSource_;
};

}  // namespace kvn
