/*
 * Shows one activity layout in a table, with a section for each layout entry and a single row in
 * each. viewDidLoad builds one LayoutGallerySource that serves as both data source and delegate.
 * The source reads the controller's layout by reference and asks the layout cell dispatcher for
 * each cell and its height. Cell taps come back to the source and are only logged.
 */
#include "app/LayoutGallery.h"

#include "home/LayoutCell.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/TableView.h"

namespace kvn {

// One section a row; taps are only logged.
class LayoutGallerySource : public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public LayoutCellDelegate,
                            public std::enable_shared_from_this<LayoutGallerySource> {
public:
    explicit LayoutGallerySource(const ActivityLayout& layout) : layout_(layout) {}

    int numberOfSectionsInTableView(ui::TableView&) override { return static_cast<int>(layout_.size()); }
    int numberOfRowsInSection(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
        auto cell = LayoutCell::getCellForTableView(table, layout_[path.section]);
        // weak_from_this yields a live pointer only because viewDidLoad creates the source with
        // make_shared.
        cell->setDegate(weak_from_this());
        return cell;
    }
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override {
        return LayoutCell::getCellHeight(layout_[path.section]);
    }
    void LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) override {
        // A tap with no model logs "nothing"; a model without a title logs an empty name.
        fnd::AppLog::log("gallery: tapped " + (model ? model->title.value_or("") : std::string("nothing")));
    }

private:
    // Refers to the controller's layout_, which the controller holds alongside source_.
    const ActivityLayout& layout_;
};

void LayoutGalleryViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::hex(0xEDEDED));
    source_ = std::make_shared<LayoutGallerySource>(layout_);
    tableView_ = ui::TableView::create(view()->bounds());
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(ui::Color::hex(0xEDEDED));
    tableView_->setDataSource(source_);
    tableView_->setDelegate(source_);
    view()->addSubview(tableView_);
}

}  // namespace kvn
