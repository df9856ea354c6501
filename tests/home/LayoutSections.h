#pragma once
// Layout sections made in code for the cell tests, and a delegate that records
// the items the cells report.

#include <memory>
#include <string>
#include <vector>

#include "home/LayoutCell.h"

namespace hometest {

// A section of layout type `type` with `items` items titled "<prefix>0", ...,
// each with a picture address and an introduction.
inline kvn::LayoutSection sectionOf(std::int32_t type, int items, const std::string& title = "", int colNum = 2,
                                    double cellScale = 1.0, const std::string& prefix = "item") {
    kvn::LayoutSection section;
    section.layoutModel = std::make_shared<kvn::LayoutModel>();
    section.layoutModel->layoutModel = type;
    section.layoutModel->title = title;
    section.layoutModel->colNum = colNum;
    section.layoutModel->cellScale = cellScale;
    if (items > 0) {
        section.activityModels.emplace();
        for (int i = 0; i < items; ++i) {
            auto model = std::make_shared<kvn::ActivityModel>();
            model->title = prefix + std::to_string(i);
            model->introduction = prefix + std::to_string(i) + " intro";
            model->picUrl = "http://pictures.test/" + std::to_string(i) + ".png";
            model->indexSort = i;
            model->layoutCode = type;
            section.activityModels->push_back(model);
        }
    }
    return section;
}

class RecordingDelegate : public kvn::LayoutCellDelegate {
public:
    void LayoutCellDidSelected(const std::shared_ptr<kvn::ActivityModel>& model) override { selected.push_back(model); }
    std::vector<std::shared_ptr<kvn::ActivityModel>> selected;
};

}  // namespace hometest
