#pragma once
// Layout type 12: the lower carousel under the gray band, with gray page dots. Its
// row is screen width × 100 / 375 + 10 points whatever the section holds.

#include "home/LayoutCell1.h"

namespace kvn {

class LayoutCell12 : public LayoutCell1 {
public:
    using LayoutCell1::LayoutCell1;

    static double calculateHeightLayoutCell(const LayoutSection& section);

    void setPagingImage() override;
};

}  // namespace kvn
