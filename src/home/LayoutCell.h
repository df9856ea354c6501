#pragma once
// The table cell of one layout section and the dispatcher that turns a section
// into a row: the cell class is picked by the section's layout type ("LayoutCell"
// + the number; type 7 shows as "LayoutCell2"; 13, numbers without a class and
// classes not registered give the plain LayoutCell, height 0), made through
// ui::ClassRegistry with its class name as reuse identifier, asked for the row
// height through its registered height function and filled with the section.
//
// The base also holds what the layout cells share: the common section header
// (title between two side lines over the gray band), the gray band itself, safe
// access to the section of the cell's own layout type, and the report of a
// tapped item to the cell's delegate.
//
// A subclass registers with registerLayoutCell<T>(name), overrides
// calculateHeightLayoutCell (a static function the registration picks up) and
// relayoutSubViews, builds its fixed views in setup() and reads its section only
// through the accessors below with its own layout type.

#include "home/LayoutModel.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TableViewCell.h"

#include <any>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class CollectionView;
class Label;
class TableView;
}  // namespace ui

namespace kvn {

class LayoutCellDelegate {
public:
    virtual ~LayoutCellDelegate() = default;
    // A tapped item; none when the tap found no item (a ticker page past the items).
    virtual void LayoutCellDidSelected(const std::shared_ptr<ActivityModel>& model) = 0;
};

class LayoutCell : public ui::TableViewCell {
public:
    static constexpr double kGrayBandHeight = 10;
    static constexpr double kHeaderContainerHeight = 45;
    static constexpr double kHeaderHeight = 35;
    static constexpr const char* kDefaultTitleColor = "#2ab3fc";

    LayoutCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
        : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

    // ---- class-level operations ----
    // The class that shows layout type `type` ("LayoutCell" for types without one).
    static std::string classNameForLayoutType(std::int32_t type);
    // The row's cell, dequeued from `tableView` or made, filled with `section`;
    // selection highlighting off. The caller sets its degate.
    static std::shared_ptr<LayoutCell> getCellForTableView(ui::TableView& tableView, const LayoutSection& section);
    // The row height: 0 for a section without a header or a type without a
    // registered class, else that class's calculateHeightLayoutCell.
    static double getCellHeight(const LayoutSection& section);

    // ---- a tab's layout table: one section per layout, one row in each ----
    static int rowsInLayoutSection(const ActivityLayout& layout, int section);
    // 0 for a section beyond the layout.
    static double heightInLayoutSection(const ActivityLayout& layout, int section);
    // The row's cell with `delegate` as its degate.
    static std::shared_ptr<LayoutCell> cellInLayoutSection(ui::TableView& tableView, const ActivityLayout& layout,
                                                           int section, std::weak_ptr<LayoutCellDelegate> delegate);
    // The base class's row height.
    static double calculateHeightLayoutCell(const LayoutSection& section);
    // `height` when the section's layout type is `type` and it has items, else 0.
    static double setHeightForLayoutCell(double height, const LayoutSection* section, std::int32_t type);
    // The section's layout type; 0 without a section or header.
    static std::int32_t getLayoutMdodel(const LayoutSection* section);

    // Registers T (made from style and reuse identifier) under `name` with its
    // height function T::calculateHeightLayoutCell; the section reaches it as a
    // `const LayoutSection*` in the std::any.
    template <class T>
    static void registerLayoutCell(const std::string& name) {
        ui::ClassRegistry::Operations operations;
        operations.height = [](const std::any& data) {
            const auto* section = std::any_cast<const LayoutSection*>(&data);
            return section && *section ? T::calculateHeightLayoutCell(**section) : 0.0;
        };
        ui::ClassRegistry::shared().registerTableViewCell<T>(name, std::move(operations));
    }

    // ---- filling ----
    // Fills the cell from the section; the base does nothing.
    virtual void relayoutSubViews(const LayoutSection& section);

    // ---- the section, read for one layout type ----
    std::shared_ptr<LayoutModel> getLayoutModelType(std::int32_t type) const;
    // None for another type, an index out of range (negative too) or no items.
    std::shared_ptr<ActivityModel> getActivityModel(long long index, std::int32_t type) const;
    long long getCollectionViewCountType(std::int32_t type) const;
    // Reports the item at `row` to the degate, when there is one.
    void gotoActivityModelType(std::int32_t type, long long row);
    // Opens the header's page in the web page screen on the main tab shell's
    // navigation controller; nothing when its url is missing or empty.
    void gotoLayoutModelType(std::int32_t type);

    // ---- shared views ----
    // The 10-point gray band at the top of `superview` (none: the content view).
    std::shared_ptr<ui::View> creatGrayView(const std::shared_ptr<ui::View>& superview = nullptr);
    // The common section header, built once.
    void createHomeDefaultHeaderView();
    // Shows the header for a titled section of `type`, hides it otherwise.
    void updateHomeDefaultHeaderViewType(std::int32_t type);
    // Moves collectionView below the header (y 45.5) or to the band's foot (y 10).
    virtual bool hiddenHeaderViewUpateView(bool shown);

    // ---- fields ----
    const std::optional<LayoutSection>& dataSource() const { return dataSource_; }
    void setDataSource(std::optional<LayoutSection> section) { dataSource_ = std::move(section); }
    std::shared_ptr<LayoutCellDelegate> degate() const { return degate_.lock(); }
    void setDegate(std::weak_ptr<LayoutCellDelegate> delegate) { degate_ = std::move(delegate); }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    void setCollectionView(std::shared_ptr<ui::CollectionView> view) { collectionView_ = std::move(view); }
    const std::shared_ptr<ui::View>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::Label>& headerTitleLab() const { return headerTitleLab_; }
    const std::shared_ptr<ui::View>& leftLineView() const { return leftLineView_; }
    const std::shared_ptr<ui::View>& rightLineView() const { return rightLineView_; }

    // The main screen's width, which the cells size themselves by.
    static double screenWidth();

protected:
    void setup() override;
    // The section of `type`, if the cell shows one.
    const LayoutSection* sectionOfType(std::int32_t type) const;
    // A header of the cell's own (type 9 builds one instead of the common header).
    void setHeaderView(std::shared_ptr<ui::View> view) { headerView_ = std::move(view); }

private:
    std::optional<LayoutSection> dataSource_;
    std::weak_ptr<LayoutCellDelegate> degate_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<ui::Label> headerTitleLab_;
    std::shared_ptr<ui::View> leftLineView_;
    std::shared_ptr<ui::View> rightLineView_;
};

}  // namespace kvn
