#include "app/TourScroll.h"

#include "platform/ui/TableView.h"

#include <algorithm>

namespace kvn {

bool photographScreenfuls(ui::TableView& table, double step, const std::function<bool(int index)>& photograph) {
    int index = 1;
    for (double offset = 0;; offset += step) {
        // Where a user's scroll stops: the table's end and its bottom inset.
        const double end = std::max(0.0, table.maxContentOffset().y);
        offset = std::min(offset, end);
        table.setContentOffset({0, offset});
        table.layoutIfNeeded();
        if (!photograph(index++)) return false;
        if (offset >= end || step <= 0) return true;
    }
}

}  // namespace kvn
