#pragma once
// The runner's layout gallery: a plain table screen that shows one page's
// activity layout through the layout cell dispatcher, one section a row, as the
// tab screens will. The tour photographs it screenful by screenful.

#include <memory>
#include <string>

#include "home/LayoutModel.h"
#include "platform/ui/ViewController.h"

namespace ui {
class TableView;
}

namespace kvn {

class LayoutGallerySource;

class LayoutGalleryViewController : public ui::ViewController {
public:
    explicit LayoutGalleryViewController(ActivityLayout layout) : layout_(std::move(layout)) {}

    void viewDidLoad() override;
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

private:
    ActivityLayout layout_;
    std::shared_ptr<LayoutGallerySource> source_;
    std::shared_ptr<ui::TableView> tableView_;
};

}  // namespace kvn
