/*
 * Answers the table's data-source and delegate calls by passing dataSource_ and the section index
 * to LayoutCell's static helpers. Those helpers choose each section's row count, cell and height.
 */
#include "home/LayoutTableScreen.h"

#include "platform/ui/TableView.h"

namespace kvn {

int LayoutTableScreen::numberOfSectionsInTableView(ui::TableView&) { return static_cast<int>(dataSource_.size()); }

int LayoutTableScreen::numberOfRowsInSection(ui::TableView&, int section) {
    return LayoutCell::rowsInLayoutSection(dataSource_, section);
}

std::shared_ptr<ui::TableViewCell> LayoutTableScreen::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
    // Each cell gets the screen as its delegate through a weak pointer, so cells do not keep the
    // screen alive.
    const std::weak_ptr<LayoutCellDelegate> delegate =
        std::dynamic_pointer_cast<LayoutCellDelegate>(shared_from_this());
    return LayoutCell::cellInLayoutSection(tableView, dataSource_, indexPath.section, delegate);
}

double LayoutTableScreen::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return LayoutCell::heightInLayoutSection(dataSource_, indexPath.section);
}

void LayoutTableScreen::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
}

}  // namespace kvn
