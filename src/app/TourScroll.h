#pragma once
// The tour's way through a long table: from the top, a step at a time, a picture at
// each stop. The last stop ends on the table's end, where a user's scroll stops, so no
// picture shows the empty space past it.

#include <functional>

namespace ui {
class TableView;
}

namespace kvn {

// Scrolls `table` to offset 0, `step`, 2 × `step`, ... (the last held at the table's
// end) and calls `photograph` with the picture's number (1, 2, ...) at each stop; the
// table is left at the last stop. False as soon as `photograph` answers false.
bool photographScreenfuls(ui::TableView& table, double step, const std::function<bool(int index)>& photograph);

}  // namespace kvn
