#pragma once
// A row (or item) in a section of a table or collection view. Ordered by
// section, then row.

#include <compare>
#include <string>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }
    static IndexPath forItem(int item, int section) { return IndexPath{section, item}; }
    // Collection views speak of items; an item is the row.
    int item() const { return row; }

    // "{section, row}", for logs and test messages.
    std::string description() const;

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}  // namespace ui
