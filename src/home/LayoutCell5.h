#pragma once
// Layout type 5: under the section header a block of four picture tiles: a tall
// one on the left (40 % of the screen width), a wide one above two small ones on
// the right. Row height 190 with a title, 154.5 without (0 without items).

#include "home/LayoutCell.h"

namespace ui {
class ImageView;
}

namespace kvn {

class LayoutCell5 : public LayoutCell {
public:
    static constexpr int kFirstTileTag = 500;
    static constexpr int kTiles = 4;
    static constexpr double kBlockHeight = 144.5;

    using LayoutCell::LayoutCell;

    static double calculateHeightLayoutCell(const LayoutSection& section);

    void relayoutSubViews(const LayoutSection& section) override;
    bool hiddenHeaderViewUpateView(bool shown) override;
    // A tap on the tile tagged `tag`.
    void tapCliked(int tag);

    const std::shared_ptr<ui::View>& collecView() const { return collecView_; }
    std::shared_ptr<ui::ImageView> tile(int index) const;

protected:
    void setup() override;

private:
    std::shared_ptr<ui::View> collecView_;
};

}  // namespace kvn
