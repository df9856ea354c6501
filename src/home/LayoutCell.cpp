/*
 * Turns a section's layout type into a cell class name, then dequeues, creates through the shared
 * class registry, or falls back to a plain "LayoutCell", and asks the registered height function
 * for the row height. A filled cell reads its stored data source only when the section's layout
 * type matches the type it is asked about, so each read, jump and header update takes the type.
 * Selecting an item goes to the weakly held delegate, while a layout's own link is pushed as a web
 * page on the tab shell's navigation controller. The header is built once by
 * createHomeDefaultHeaderView and then sized by updateHomeDefaultHeaderViewType.
 */
#include "home/LayoutCell.h"

#include "core/UIColorAddition.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "shell/CustomView.h"
#include "shell/RoutingServices.h"
#include "shell/TSVRootViewController.h"

namespace kvn {

namespace {

constexpr const char* kPlainCell = "LayoutCell";
constexpr uint32_t kGrayBandColor = 0xEDEDED;
constexpr double kHeaderTop = 10;
constexpr double kLineGap = 16;
constexpr double kLineWidth = 40;
constexpr double kCollectionBelowHeader = 45.5;
constexpr double kCollectionWithoutHeader = 10;

std::shared_ptr<LayoutCell> makePlainCell() {
    return ui::View::make<LayoutCell>(ui::TableViewCellStyle::Default, kPlainCell);
}

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// ---- class-level operations -------------------------------------------------------

std::string LayoutCell::classNameForLayoutType(std::int32_t type) {
    // Type 7 shares the "LayoutCell2" class; type 13, zero, negatives and anything above 18 fall
    // to the plain cell. For example, 5 gives "LayoutCell5" and 13 gives "LayoutCell".
    switch (type) {
    case 7: return "LayoutCell2";
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12: case 14: case 15:
    case 16: case 17: case 18:
        return "LayoutCell" + std::to_string(type);
    default: return kPlainCell;
    }
}

std::shared_ptr<LayoutCell> LayoutCell::getCellForTableView(ui::TableView& tableView, const LayoutSection& section) {
    std::shared_ptr<LayoutCell> cell;
    // A section without a layout model gets a plain cell and is never passed to relayoutSubViews.
    if (!section.layoutModel) {
        cell = std::dynamic_pointer_cast<LayoutCell>(tableView.dequeueReusableCellWithIdentifier(kPlainCell));
        if (!cell) cell = makePlainCell();
    } else {
        std::string name = classNameForLayoutType(section.layoutModel->layoutModel);
        auto& registry = ui::ClassRegistry::shared();
        // A name with no registered class is treated as plain, so it is dequeued and created under
        // the plain identifier.
        if (name != kPlainCell && !registry.isRegistered(name)) name = kPlainCell;
        cell = std::dynamic_pointer_cast<LayoutCell>(tableView.dequeueReusableCellWithIdentifier(name));
        // The registry is asked only for a non-plain name after dequeuing found nothing, and the
        // reuse identifier equals the class name.
        if (!cell && name != kPlainCell)
            cell = std::dynamic_pointer_cast<LayoutCell>(
                registry.createTableViewCell(name, ui::TableViewCellStyle::Default, name));
        if (!cell) cell = makePlainCell();
        // Even a fallback plain cell receives the section here; the base relayoutSubViews ignores
        // it.
        cell->relayoutSubViews(section);
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

double LayoutCell::getCellHeight(const LayoutSection& section) {
    if (!section.layoutModel) return 0;
    const std::string name = classNameForLayoutType(section.layoutModel->layoutModel);
    if (name == kPlainCell) return 0;
    const auto height = ui::ClassRegistry::shared().heightFunction(name);
    // A missing entry or an empty stored function both give height 0, the same as a plain cell.
    if (!height || !*height) return 0;
    // The height function receives a pointer to the section wrapped in std::any, not a copy.
    return (*height)(std::any(&section));
}

double LayoutCell::calculateHeightLayoutCell(const LayoutSection&) { return 44; }

double LayoutCell::setHeightForLayoutCell(double height, const LayoutSection* section, std::int32_t type) {
    // The given height is used only when the type matches and the section has at least one item:
    // 120 for type 3 with an empty item list gives 0.
    if (!section || !section->layoutModel || section->layoutModel->layoutModel != type) return 0;
    return section->activityModels && !section->activityModels->empty() ? height : 0;
}

std::int32_t LayoutCell::getLayoutMdodel(const LayoutSection* section) {
    return section && section->layoutModel ? section->layoutModel->layoutModel : 0;
}

double LayoutCell::screenWidth() { return ui::Screen::main().size().width; }

// ---- filling and reading ----------------------------------------------------------

void LayoutCell::setup() { ui::TableViewCell::setup(); }

void LayoutCell::relayoutSubViews(const LayoutSection&) {}

const LayoutSection* LayoutCell::sectionOfType(std::int32_t type) const {
    // The returned pointer points into dataSource_ and stays valid only while that data source is
    // unchanged.
    if (!dataSource_ || !dataSource_->layoutModel || dataSource_->layoutModel->layoutModel != type) return nullptr;
    return &*dataSource_;
}

std::shared_ptr<LayoutModel> LayoutCell::getLayoutModelType(std::int32_t type) const {
    const auto* section = sectionOfType(type);
    return section ? section->layoutModel : nullptr;
}

std::shared_ptr<ActivityModel> LayoutCell::getActivityModel(long long index, std::int32_t type) const {
    const auto* section = sectionOfType(type);
    // A negative index, an index at or past the item count, or a type that doesn't match all give
    // null.
    if (!section || !section->activityModels || index < 0) return nullptr;
    const auto& items = *section->activityModels;
    return static_cast<unsigned long long>(index) < items.size() ? items[static_cast<std::size_t>(index)] : nullptr;
}

long long LayoutCell::getCollectionViewCountType(std::int32_t type) const {
    const auto* section = sectionOfType(type);
    return section && section->activityModels ? static_cast<long long>(section->activityModels->size()) : 0;
}

void LayoutCell::gotoActivityModelType(std::int32_t type, long long row) {
    // getActivityModel takes the index first and the type second.
    const auto item = getActivityModel(row, type);
    if (!item) return;
    // An item is only handed on while the weakly held delegate is still alive.
    if (auto delegate = degate()) delegate->LayoutCellDidSelected(item);
}

void LayoutCell::gotoLayoutModelType(std::int32_t type) {
    const auto model = getLayoutModelType(type);
    if (!model || !hasText(model->url)) return;
    auto& routing = RoutingServices::shared();
    // Without a tab shell, a navigation controller or a non-empty url nothing is pushed, and no
    // message is shown.
    const auto shell = routing.tabShell ? routing.tabShell() : nullptr;
    const auto navigation = shell ? shell->navigationController() : nullptr;
    if (!navigation) return;
    if (auto page = routing.makeWebPage(*model->url, std::nullopt, std::nullopt))
        navigation->pushViewController(page, true);
}

// ---- shared views -----------------------------------------------------------------

std::shared_ptr<ui::View> LayoutCell::creatGrayView(const std::shared_ptr<ui::View>& superview) {
    auto band = ui::View::create();
    band->setBackgroundColor(ui::Color::hex(kGrayBandColor));
    (superview ? superview : contentView())->addSubview(band);
    band->constraints().top(0).left(0).right(0).height(kGrayBandHeight);
    return band;
}

void LayoutCell::createHomeDefaultHeaderView() {
    // A second call does nothing, so the container, band and lines are built once per cell.
    if (headerView_) return;
    auto container = ui::View::create();
    container->setBackgroundColor(ui::Color::white());
    contentView()->addSubview(container);
    container->constraints().top(0).left(0).right(0).height(kHeaderContainerHeight);
    creatGrayView(container);

    headerView_ = ui::View::create();
    container->addSubview(headerView_);
    // The header starts 0 wide until updateHomeDefaultHeaderViewType sizes it to its title.
    headerView_->constraints().top(kHeaderTop).centerX().width(0).height(kHeaderHeight);

    const auto titleColor = UIColorAddition::colorWithHex(kDefaultTitleColor);
    headerTitleLab_ = CustomView::creatLabForColor(titleColor, 16, ui::TextAlignment::Left, headerView_);
    headerTitleLab_->constraints().centerX().right(0).centerY();

    leftLineView_ = ui::View::create();
    headerView_->addSubview(leftLineView_);
    // Each line is 40 points wide and 1 high, placed 16 points outside the title and centred on it
    // vertically; the right line mirrors this.
    leftLineView_->constraints().leftOf(headerTitleLab_, kLineGap).width(kLineWidth).height(1).equal(
        ui::LayoutAttribute::CenterY, headerTitleLab_, ui::LayoutAttribute::CenterY);
    rightLineView_ = ui::View::create();
    headerView_->addSubview(rightLineView_);
    rightLineView_->constraints().rightOf(headerTitleLab_, kLineGap).width(kLineWidth).height(1).equal(
        ui::LayoutAttribute::CenterY, headerTitleLab_, ui::LayoutAttribute::CenterY);
}

void LayoutCell::updateHomeDefaultHeaderViewType(std::int32_t type) {
    // Does nothing before createHomeDefaultHeaderView has run.
    if (!headerView_) return;
    const auto model = getLayoutModelType(type);
    const bool shown = model && hasText(model->title);
    if (shown) {
        headerTitleLab_->setText(*model->title);
        // A missing title colour falls back to the default, and that one colour is used for the
        // title and both lines.
        const auto color = UIColorAddition::colorWithHex(model->titleColor ? *model->titleColor : kDefaultTitleColor);
        headerTitleLab_->setTextColor(color);
        leftLineView_->setBackgroundColor(color);
        rightLineView_->setBackgroundColor(color);
        // The header is exactly as wide as its title.
        const auto size = headerTitleLab_->intrinsicContentSize().value_or(ui::Size{});
        headerView_->constraints().width(size.width).height(kHeaderHeight);
    } else {
        headerView_->constraints().height(0);
    }
    // A header of height 0 would still show the title and lines of an earlier
    // section on a reused cell; hiding it keeps the band plain.
    headerView_->setHidden(!shown);
    // Asking the container for layout is what makes the changed width and height take effect.
    if (auto container = headerView_->superview()) container->setNeedsLayout();
    hiddenHeaderViewUpateView(shown);
}

bool LayoutCell::hiddenHeaderViewUpateView(bool shown) {
    if (collectionView_) {
        auto frame = collectionView_->frame();
        // The collection view moves to y 45.5 below a shown header, or to y 10 when there is none;
        // its other frame values stay as they were.
        frame.origin.y = shown ? kCollectionBelowHeader : kCollectionWithoutHeader;
        collectionView_->setFrame(frame);
    }
    return shown;
}

int LayoutCell::rowsInLayoutSection(const ActivityLayout& layout, int section) {
    // Each layout section in range has exactly one row, and any other section index has none.
    return section >= 0 && static_cast<std::size_t>(section) < layout.size() ? 1 : 0;
}

double LayoutCell::heightInLayoutSection(const ActivityLayout& layout, int section) {
    // An out-of-range section gives height 0 before getCellHeight is reached.
    return rowsInLayoutSection(layout, section) ? getCellHeight(layout[section]) : 0;
}

std::shared_ptr<LayoutCell> LayoutCell::cellInLayoutSection(ui::TableView& tableView, const ActivityLayout& layout,
                                                            int section, std::weak_ptr<LayoutCellDelegate> delegate) {
    // The section must be in range, as rowsInLayoutSection reports, because at() is used here
    // without a check first.
    auto cell = getCellForTableView(tableView, layout.at(section));
    if (cell) cell->setDegate(std::move(delegate));
    return cell;
}

}  // namespace kvn
