/*
 * Builds the shared parts of the ticker rows. setup fixes the ticker width from the cell's bounds
 * and the subclass's offset, then the subclass lays out its fixed views with the make helpers.
 * Each fill stores the section, doubling a lone item when the subclass asks, copies the items and
 * rebuilds the banner's pages. The banner gets those pages through callbacks that share one page
 * list. A tap maps its page to an item index and reports that item to the degate.
 */
#include "home/TickerLayoutCell.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace kvn {

namespace {

constexpr double kDotSize = 6;
constexpr uint32_t kDotColor = 0xFFC849;

}  // namespace

void TickerLayoutCell::setup() {
    LayoutCell::setup();
    // Screens 320 points wide or less count as narrow, and the subclass's offset for that case is
    // added to the cell's own width.
    const double narrow = screenWidth() <= 320;
    // The width is fixed once here, so later changes to the cell's bounds do not resize the ticker
    // or its pages.
    tickerWidth_ = bounds().width() + widthOffset(narrow);
    // Runs after tickerWidth_ is set because makeTicker reads it, and it must call makeTicker
    // before any fill, since updateCycleScrollView dereferences mainScorllView_.
    createCommunityView();
}

std::shared_ptr<ui::View> TickerLayoutCell::makeContainer(double top) {
    auto container = ui::View::create();
    container->setBackgroundColor(ui::Color::white());
    contentView()->addSubview(container);
    // Pinned to the content view's sides and bottom, starting `top` points below its top.
    container->constraints().top(top).left(0).right(0).bottom(0);
    return container;
}

void TickerLayoutCell::makeTicker(const std::shared_ptr<ui::View>& container, ui::Rect frame) {
    // Any width in the frame the subclass passes is replaced by the fixed ticker width.
    frame.size.width = tickerWidth_;
    mainScorllView_ = ui::VerticalCycleBanner::create(frame, kInterval);
    mainScorllView_->setBackgroundColor(ui::Color::clear());
    container->addSubview(mainScorllView_);
}

std::shared_ptr<ui::View> TickerLayoutCell::makeLine(const std::shared_ptr<ui::View>& container) {
    auto line = ui::View::create();
    line->setBackgroundColor(ui::Color::hex(kLineColor));
    container->addSubview(line);
    return line;
}

std::shared_ptr<ui::View> TickerLayoutCell::makePicture(const std::shared_ptr<ui::View>& container,
                                                        const char* name) {
    auto picture = ui::ImageView::create();
    picture->setImage(ui::Image::named(name));
    container->addSubview(picture);
    return picture;
}

std::shared_ptr<ui::View> TickerLayoutCell::makePage(double width, double height) {
    auto page = ui::View::create(ui::Rect::make(0, 0, width, height));
    page->setBackgroundColor(ui::Color::white());
    return page;
}

std::shared_ptr<ui::View> TickerLayoutCell::makeDot(const std::shared_ptr<ui::View>& page, double x, double y) {
    auto dot = ui::View::create(ui::Rect::make(x, y, kDotSize, kDotSize));
    dot->setBackgroundColor(ui::Color::hex(kDotColor));
    // A radius of half the 6-point side turns the square into a round dot.
    dot->setCornerRadius(kDotSize / 2);
    page->addSubview(dot);
    return dot;
}

std::shared_ptr<ui::Label> TickerLayoutCell::makeLabel(const std::shared_ptr<ui::View>& page, ui::Rect frame,
                                                       uint32_t color, double fontSize,
                                                       const std::optional<std::string>& text) {
    auto label = ui::Label::create(frame);
    label->setTextColor(ui::Color::hex(color));
    label->setFont(ui::Font::system(fontSize));
    // Without text the label is left with whatever text it was created with.
    if (text) label->setText(*text);
    page->addSubview(label);
    return label;
}

void TickerLayoutCell::relayoutSubViews(const LayoutSection& section) {
    // For example, a section with one item in a type that doubles becomes [item, item], so the
    // banner has two identical pages to roll between; other counts pass through unchanged.
    if (doublesSingleItem() && section.activityModels && section.activityModels->size() == 1) {
        // One item rolls between two identical pages.
        LayoutSection doubled = section;
        const auto item = section.activityModels->front();
        doubled.activityModels = std::vector{item, item};
        setDataSource(std::move(doubled));
    } else {
        setDataSource(section);
    }
    setCommunityTitleArr(dataSource()->activityModels);
}

void TickerLayoutCell::setCommunityTitleArr(const std::optional<std::vector<std::shared_ptr<ActivityModel>>>& items) {
    // An absent list becomes empty, so the banner is given zero pages.
    communityTitleArr_ = items.value_or(std::vector<std::shared_ptr<ActivityModel>>{});
    updateCycleScrollView();
}

void TickerLayoutCell::updateCycleScrollView() {
    // The pages are built once per fill and shared by both callbacks, so the count and the indexed
    // pages always agree and stay alive as long as the banner keeps the callbacks.
    auto pages = std::make_shared<std::vector<std::shared_ptr<ui::View>>>(createBannerView());
    mainScorllView_->setPageViewCallback([pages](int index) -> std::shared_ptr<ui::View> {
        // An index outside the list, such as 2 with two pages, yields no view instead of reading
        // past the end.
        return index >= 0 && static_cast<std::size_t>(index) < pages->size() ? (*pages)[index] : nullptr;
    });
    mainScorllView_->setPageCountCallback([pages] { return static_cast<int>(pages->size()); });
    // The banner belongs to the cell, so the tap callback holds the cell weakly to avoid a cycle;
    // a tap after the cell is gone does nothing.
    mainScorllView_->setTapCallback([weak = std::weak_ptr<TickerLayoutCell>(
                                         std::static_pointer_cast<TickerLayoutCell>(shared_from_this()))](int page) {
        if (auto self = weak.lock()) self->tapped(page);
    });
}

void TickerLayoutCell::tapped(int page) {
    const auto& section = dataSource();
    // With no data source the layout lookup gets null, and getActivityModel may then return no
    // item.
    const auto item = getActivityModel(itemIndexOfPage(page), getLayoutMdodel(section ? &*section : nullptr));
    // A page without an item still reaches the delegate, with none.
    if (auto delegate = degate()) delegate->LayoutCellDidSelected(item);
}

}  // namespace kvn
