/*
 * Draws layout type 5 as a fixed block of four tagged image tiles and three hairlines inside
 * collecView_, under the default header. setup builds the tiles and their tap handlers once.
 * relayoutSubViews fills the tiles from the section's first four items. hiddenHeaderViewUpateView
 * moves the block when the header is shown or hidden. A tap turns the tile's tag back into an item
 * index for gotoActivityModelType.
 */
#include "home/LayoutCell5.h"

#include "home/CollectionLayoutCell.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr double kTopWithHeader = 45.5;
constexpr double kTopWithoutHeader = 10;
constexpr uint32_t kLineColor = 0xEBEBEB;

}  // namespace

double LayoutCell5::calculateHeightLayoutCell(const LayoutSection& section) {
    // Untitled means there is no model, or the title is present but empty. A title that is missing
    // altogether counts as titled.
    const bool untitled = !section.layoutModel || (section.layoutModel->title && section.layoutModel->title->empty());
    // This gives 10 + 144.5 = 154.5 without a title and 45.5 + 144.5 = 190 with one. The layout
    // type passed is the literal 5, not the section's model.
    return setHeightForLayoutCell(untitled ? kTopWithoutHeader + kBlockHeight : kTopWithHeader + kBlockHeight,
                                  &section, 5);
}

void LayoutCell5::setup() {
    LayoutCell::setup();
    setBackgroundColor(ui::Color::hex(kLineColor));
    createHomeDefaultHeaderView();
    collecView_ = ui::View::create();
    collecView_->setBackgroundColor(ui::Color::white());
    contentView()->addSubview(collecView_);
    collecView_->constraints().top(kTopWithHeader).left(0).right(0).bottom(0);

    const double s = screenWidth();
    // On a 375 screen, u = 150, w = 225 and small = 112. The small tiles start at x 150.5 and 263,
    // each 112 wide. The lower row runs from y 73.5 to 144.5.
    const double u = 0.4 * s;
    const double w = 0.6 * s;
    const double small = (w - 1) / 2;
    const ui::Rect tiles[kTiles] = {
        ui::Rect::make(0, 0, u, kBlockHeight),
        ui::Rect::make(u + 0.5, 0, w - 0.5, 73),
        ui::Rect::make(u + 0.5, 73.5, small, 71),
        ui::Rect::make(u + 1 + small, 73.5, small, 71),
    };
    // Each hairline fills one of the 0.5-point gaps between the tiles: one right of the tall tile,
    // one under the wide tile, and one between the two small tiles.
    const ui::Rect lines[] = {
        ui::Rect::make(u, 0, 0.5, kBlockHeight),
        ui::Rect::make(u + 0.5, 73, w - 0.5, 0.5),
        ui::Rect::make(u + 0.5 + small, 73.5, 0.5, 71),
    };
    for (int i = 0; i < kTiles; ++i) {
        auto tile = ui::ImageView::create(tiles[i]);
        // Tags 500 to 503 let tile() find each picture later and tell taps apart.
        tile->setTag(kFirstTileTag + i);
        tile->setUserInteractionEnabled(true);
        tile->addGestureRecognizer(ui::TapGestureRecognizer::create(
            [weak = std::weak_ptr<View>(shared_from_this()), tag = kFirstTileTag + i](ui::GestureRecognizer&) {
                if (auto self = std::static_pointer_cast<LayoutCell5>(weak.lock())) self->tapCliked(tag);
            }));
        collecView_->addSubview(tile);
    }
    for (const auto& frame : lines) {
        auto line = ui::View::create(frame);
        line->setBackgroundColor(ui::Color::hex(kLineColor));
        collecView_->addSubview(line);
    }
}

std::shared_ptr<ui::ImageView> LayoutCell5::tile(int index) const {
    // Returns null when no subview has the tag or the view found is not an image view.
    // relayoutSubViews then skips that tile.
    return std::dynamic_pointer_cast<ui::ImageView>(collecView_->viewWithTag(kFirstTileTag + index));
}

void LayoutCell5::relayoutSubViews(const LayoutSection& section) {
    setDataSource(section);
    headerTitleLab()->setText(section.layoutModel ? section.layoutModel->title.value_or("") : "");
    const std::size_t count = section.activityModels ? section.activityModels->size() : 0;
    for (int i = 0; i < kTiles; ++i) {
        // A tile without an item is cleared, so no picture of an earlier section stays.
        if (auto view = tile(i))
            CollectionLayoutCell::setPicture(*view, static_cast<std::size_t>(i) < count
                                                        ? (*section.activityModels)[static_cast<std::size_t>(i)]
                                                        : nullptr);
    }
    // Unlike calculateHeightLayoutCell, this passes the section's model.
    updateHomeDefaultHeaderViewType(getLayoutMdodel(&section));
}

bool LayoutCell5::hiddenHeaderViewUpateView(bool shown) {
    // Moves the block to 45.5 below a shown header or 10 without one. The flag is returned
    // unchanged.
    collecView_->constraints().top(shown ? kTopWithHeader : kTopWithoutHeader);
    contentView()->setNeedsLayout();
    return shown;
}

void LayoutCell5::tapCliked(int tag) {
    const auto& section = dataSource();
    // Subtracting 500 turns tags 500 to 503 into item indexes 0 to 3.
    gotoActivityModelType(getLayoutMdodel(section ? &*section : nullptr), tag - kFirstTileTag);
}

}  // namespace kvn
