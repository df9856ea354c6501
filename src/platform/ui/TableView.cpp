/*
 * TableView lays out sections of rows in a vertical scroll view, asking a data source for counts
 * and cells and an optional delegate for heights and header and footer views. computeGeometry
 * reads every count and height once into per-section geometry (top, each row's y and height,
 * rowsEnd, bottom), starting below the table header; loaded_ marks it current, and setters that
 * change it clear loaded_ so that ensureLoaded rereads it on the next layout or query.
 * layoutVisibleContent, run from layoutSubviews and from every offset change once loaded, recycles
 * cells whose rows left the bounds into a pool keyed by reuse identifier, asks for cells for rows
 * that came in, then places section views, the background and the index bar. realising_ guards
 * that pass against re-entry, and a reloadData asked for during it waits until it ends. Selection,
 * touches, swipe-to-delete and row deletion keep the index paths in visible_, selected_ and
 * touched_ in step with the geometry.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ui/Button.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

namespace ui {

namespace {

// Heights come from code and data alike: anything that is not a finite,
// non-negative number takes no room.
double sane(double height) { return std::isfinite(height) && height > 0 ? height : 0; }

// A row [y, y + h) is visible when it overlaps [top, bottom); a row of no
// height when it lies inside.
bool overlaps(double y, double h, double top, double bottom) {
    // Half-open window: with top 0 and bottom 100, a zero-height row at y 0 is visible and one at
    // y 100 is not.
    if (h <= 0) return y >= top && y < bottom;
    // A row at y 90, height 10, with bottom 100 is visible (90 < 100 and 100 > 0); a row starting
    // at 100 is not, so rows meeting the edge exactly are never realised.
    return y < bottom && y + h > top;
}

// Keeps `views[section]` (a section's header or footer, made by `make` the
// first time it shows) in `table` while `shown`, and drops it otherwise.
// Returns the view while it is shown.
template <class Make>
std::shared_ptr<View> showSectionView(View& table, std::map<int, std::shared_ptr<View>>& views, int section,
                                      bool shown, Make&& make) {
    auto it = views.find(section);
    if (!shown) {
        if (it == views.end()) return nullptr;
        // The view is removed only while it is still this table's subview, so a view that has been
        // put elsewhere stays where it is.
        if (it->second && it->second->superview().get() == &table) it->second->removeFromSuperview();
        views.erase(it);
        return nullptr;
    }
    if (it == views.end()) {
        // make runs once per span of being shown; a null it returns is stored as well, so while
        // the section stays shown nothing is added and make is not called again.
        it = views.emplace(section, make()).first;
        if (it->second) table.addSubview(it->second);
    }
    return it->second;
}

// The section index bar: the titles in a column centred on the bar's height; a touch
// (and a finger moving along the column) scrolls to the title under it.
class SectionIndexView : public View {
public:
    // The table is held weakly because the table owns this bar through sectionIndexView_.
    explicit SectionIndexView(std::weak_ptr<TableView> table) : table_(std::move(table)) {}

    std::vector<std::string> titles;
    Color titleColor;

    // Lines shrink to fit the bar: with a bar 300 high and 20 titles each line is the smaller of
    // kSectionIndexLineHeight and 15.
    double lineHeight() const {
        if (titles.empty()) return TableView::kSectionIndexLineHeight;
        return std::min(TableView::kSectionIndexLineHeight, bounds().height() / double(titles.size()));
    }
    // Centres the column vertically; it becomes negative only if lines could not shrink, which
    // lineHeight prevents for a non-empty list.
    double columnTop() const { return (bounds().height() - lineHeight() * double(titles.size())) / 2; }
    Rect titleRect(int index) const {
        return Rect::make(0, columnTop() + lineHeight() * index, bounds().width(), lineHeight());
    }

    void draw(Painter& painter, const Rect& bounds) const override {
        TextStyle style;
        style.font = Font::boldSystem(TableView::kSectionIndexFontSize);
        style.color = titleColor;
        style.alignment = TextAlignment::Center;
        style.numberOfLines = 1;
        style.lineBreakMode = LineBreakMode::Clip;
        for (int i = 0; i < int(titles.size()); ++i) {
            const Rect line = titleRect(i);
            // The text is at most one line of the font high and is centred within its title's
            // line.
            const double textHeight = std::min(line.height(), TextMeasure::lineHeight(style.font));
            painter.drawText(titles[std::size_t(i)],
                             Rect::make(bounds.x(), bounds.y() + line.y() + (line.height() - textHeight) / 2,
                                        bounds.width(), textHeight),
                             style);
        }
    }

    // Clearing last_ makes the first touch always scroll, even to the title the previous gesture
    // ended on.
    void touchesBegan(const Touch& touch) override {
        last_ = -1;
        follow(touch);
    }
    void touchesMoved(const Touch& touch) override { follow(touch); }
    void touchesEnded(const Touch&) override { last_ = -1; }
    void touchesCancelled(const Touch&) override { last_ = -1; }

private:
    void follow(const Touch& touch) {
        if (titles.empty()) return;
        // The y is measured from the column's top; clamping sends touches above or below the
        // column to the first or last title. With columnTop 50 and lines of 15, a touch at y 80
        // gives floor(30 / 15) = 2, and one at y 10 gives -3, clamped to 0.
        const double y = touch.locationIn(*this).y - columnTop();
        const int index = std::clamp(int(std::floor(y / lineHeight())), 0, int(titles.size()) - 1);
        // Scrolls only when the finger reaches a different title, so moving within one title does
        // not set the offset again.
        if (index == last_) return;
        last_ = index;
        if (auto table = table_.lock()) table->scrollToSectionIndexTitle(index);
    }

    std::weak_ptr<TableView> table_;
    int last_ = -1;
};

}  // namespace

// The default row height is the table's rowHeight; computeGeometry still passes it through sane.
double TableViewDelegate::heightForRowAtIndexPath(TableView& tableView, const IndexPath&) {
    return tableView.rowHeight();
}

// The default header and footer heights come from the table's style, as defaultHeaderHeight and
// defaultFooterHeight below give them.
double TableViewDelegate::heightForHeaderInSection(TableView& tableView, int section) {
    return tableView.defaultHeaderHeight(section);
}

double TableViewDelegate::heightForFooterInSection(TableView& tableView, int section) {
    return tableView.defaultFooterHeight(section);
}

// --- creation ---

std::shared_ptr<TableView> TableView::create(Rect frame, TableViewStyle style) { return make<TableView>(frame, style); }

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {}

TableView::~TableView() = default;

Color TableView::groupedBackgroundColor() { return Color::hex(0xEFEFF4); }

// Plain tables have no default header; grouped ones give the first section a header height of its
// own.
double TableView::defaultHeaderHeight(int section) const {
    if (style_ != TableViewStyle::Grouped) return 0;
    return section == 0 ? kGroupedFirstHeaderHeight : kGroupedHeaderHeight;
}

double TableView::defaultFooterHeight(int /*section*/) const {
    return style_ == TableViewStyle::Grouped ? kGroupedFooterHeight : 0;
}

void TableView::setup() {
    ScrollView::setup();
    // Grouped tables use groupedBackgroundColor behind their sections; plain ones are white.
    // Vertical bounce is on even when the content is shorter than the bounds.
    setBackgroundColor(style_ == TableViewStyle::Grouped ? groupedBackgroundColor() : Color::white());
    setAlwaysBounceVertical(true);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    // Clearing loaded_ makes the next layout or query reread every count and height.
    dataSource_ = std::move(dataSource);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    // ScrollView keeps its own weak copy for the scroll callbacks; delegate_ here is the typed one
    // used for heights, views, display and selection.
    ScrollView::setDelegate(delegate);
    delegate_ = std::move(delegate);
    loaded_ = false;
    setNeedsLayout();
}

// --- appearance ---

void TableView::setRowHeight(double height) {
    // A non-finite or negative height becomes 0, and the geometry is reread since rows without a
    // delegate take this height.
    rowHeight_ = sane(height);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    // Only cells on screen are updated here; cells made later take the colour in makeCell.
    for (const auto& [ip, cell] : visible_) cell->setSeparatorColor(color);
}

void TableView::setSeparatorInset(EdgeInsets inset) {
    separatorInset_ = inset;
    for (const auto& [ip, cell] : visible_) cell->setSeparatorInset(inset);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // Any style but None shows the separator.
    for (const auto& [ip, cell] : visible_) cell->setShowsSeparator(style != TableViewCellSeparatorStyle::None);
}

void TableView::setBackgroundView(const std::shared_ptr<View>& view) {
    // Setting the same view again does nothing, so it is not removed and re-inserted.
    if (backgroundView_ == view) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    if (!view) return;
    // The background covers the visible bounds, not the content, and is inserted at index 0 so it
    // lies behind every row.
    view->setFrame(Rect{contentOffset(), bounds().size});
    insertSubview(view, 0);
}

void TableView::setTableHeaderView(const std::shared_ptr<View>& view) {
    // Keeps the table alive while views are moved and layout calls out to other code.
    auto keep = shared_from_this();
    if (tableHeaderView_ && tableHeaderView_ != view) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = view;
    const double height = view ? sane(view->frame().height()) : 0;
    // Only the change in height moves the rows: a header going from 100 to 150 high shifts every
    // section down by 50 without asking the delegate again.
    const double delta = height - tableHeaderHeight_;
    tableHeaderHeight_ = height;
    if (view) addSubview(view);
    // When not loaded there is nothing to shift; computeGeometry starts from the new
    // tableHeaderHeight_.
    if (loaded_ && delta != 0) {
        shiftGeometry(delta);
        for (const auto& [ip, cell] : visible_) cell->setFrame(rectForRowAtIndexPath(ip));
        updateContentSize();
    }
    placeTableHeaderAndFooter();
    if (loaded_) layoutVisibleContent();
}

void TableView::setTableFooterView(const std::shared_ptr<View>& view) {
    auto keep = shared_from_this();
    if (tableFooterView_ && tableFooterView_ != view) tableFooterView_->removeFromSuperview();
    tableFooterView_ = view;
    // The footer lies after every section, so a new height changes only the content size, not the
    // rows.
    tableFooterHeight_ = view ? sane(view->frame().height()) : 0;
    if (view) addSubview(view);
    if (loaded_) updateContentSize();
    placeTableHeaderAndFooter();
}

// The views keep whatever height they have now; the rows go by the heights taken when they were set.
void TableView::placeTableHeaderAndFooter() {
    const double width = bounds().width();
    // Header and footer take the table's width and keep their own heights.
    if (tableHeaderView_) tableHeaderView_->setFrame(Rect::make(0, 0, width, tableHeaderView_->frame().height()));
    if (tableFooterView_) {
        // The footer starts where the last section ends, or right under the table header when
        // there are no sections.
        const double y = sections_.empty() ? tableHeaderHeight_ : sections_.back().bottom;
        tableFooterView_->setFrame(Rect::make(0, y, width, tableFooterView_->frame().height()));
    }
}

// --- data ---

void TableView::ensureLoaded() {
    // Cells and section views are recycled before the reread because their index paths may name
    // different rows afterwards.
    if (loaded_) return;
    recycleAll();
    computeGeometry();
    placeTableHeaderAndFooter();
}

void TableView::computeGeometry() {
    // Holds the table while the data source and delegate run, since they may drop the last owner.
    auto keep = shared_from_this();
    auto ds = dataSource_.lock();
    auto dg = delegate_.lock();
    std::vector<SectionGeometry> sections;
    // A negative section count counts as none, and no data source means no sections.
    const int count = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    sections.reserve(std::size_t(count));
    // Worked example: a table header 100 high, a header of 20, two rows of 44 and a footer of 10
    // give top 100, rowY 120 and 164, rowsEnd 208 and bottom 218.
    double y = tableHeaderHeight_;
    for (int s = 0; s < count; ++s) {
        SectionGeometry g;
        g.top = y;
        g.headerHeight = sane(dg ? dg->heightForHeaderInSection(*this, s) : defaultHeaderHeight(s));
        y += g.headerHeight;
        const int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        g.rowY.reserve(std::size_t(rows));
        g.rowHeights.reserve(std::size_t(rows));
        for (int r = 0; r < rows; ++r) {
            // Without a delegate every row takes rowHeight_, which setRowHeight has already made
            // sane.
            const double h = dg ? sane(dg->heightForRowAtIndexPath(*this, IndexPath{s, r})) : rowHeight_;
            g.rowY.push_back(y);
            g.rowHeights.push_back(h);
            y += h;
        }
        g.rowsEnd = y;
        g.footerHeight = sane(dg ? dg->heightForFooterInSection(*this, s) : defaultFooterHeight(s));
        y += g.footerHeight;
        g.bottom = y;
        sections.push_back(std::move(g));
    }
    sections_ = std::move(sections);
    // The index titles are read along with the geometry, so they too change only on a reload.
    sectionIndexTitles_ = ds ? ds->sectionIndexTitlesForTableView(*this) : std::vector<std::string>{};
    loaded_ = true;
    updateContentSize();
}

// Moves every y by the same amount, used when only the table header's height changed.
void TableView::shiftGeometry(double delta) {
    for (auto& g : sections_) {
        g.top += delta;
        for (double& y : g.rowY) y += delta;
        g.rowsEnd += delta;
        g.bottom += delta;
    }
}

void TableView::updateContentSize() {
    // The content is as wide as the bounds and as tall as the sections plus the table footer.
    const double sectionsEnd = sections_.empty() ? tableHeaderHeight_ : sections_.back().bottom;
    setContentSize({bounds().width(), sectionsEnd + tableFooterHeight_});
}

void TableView::reloadData() {
    // During a realising pass a reload would recycle the cells being laid out, so it is only noted
    // and run when the pass ends.
    if (realising_) {
        reloadRequested_ = true;
        return;
    }
    auto keep = shared_from_this();
    // Selection, touch and delete button are cleared because their index paths may name other rows
    // after the reread.
    hideDeleteConfirmation();
    selected_.reset();
    touched_.reset();
    recycleAll();
    computeGeometry();
    placeTableHeaderAndFooter();
    layoutVisibleContent();
}

int TableView::numberOfSections() {
    ensureLoaded();
    return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    ensureLoaded();
    // Out-of-range sections have no rows rather than failing.
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[std::size_t(section)].rowY.size());
}

bool TableView::rowExists(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
           ip.row < int(sections_[std::size_t(ip.section)].rowY.size());
}

// Returns the most recently pooled cell for the identifier, prepared for reuse, or null when none
// is pooled, so the data source then makes a new one.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// --- realising rows ---

void TableView::recycleCell(const std::shared_ptr<TableViewCell>& cell) {
    if (!cell) return;
    // A cell leaving the table takes its delete button away with it.
    if (deleteConfirmationCell_.lock() == cell) hideDeleteConfirmation();
    if (cell->superview().get() == this) cell->removeFromSuperview();
    // Cells with an empty reuse identifier are dropped instead of pooled.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::recycleAll() {
    // The loop walks a moved-out copy, so visible_ is already empty and stays untouched while
    // recycleCell runs.
    auto cells = std::move(visible_);
    visible_.clear();
    for (const auto& [ip, cell] : cells) recycleCell(cell);
    // Header and footer views are not pooled; the delegate is asked for them again when they next
    // show.
    for (auto* views : {&headers_, &footers_}) {
        for (const auto& [section, view] : *views)
            if (view && view->superview().get() == this) view->removeFromSuperview();
        views->clear();
    }
}

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& ip) {
    std::shared_ptr<TableViewCell> cell;
    if (auto ds = dataSource_.lock()) cell = ds->cellForRowAtIndexPath(*this, ip);
    // A data source returning null still gets a row drawn, so the table keeps no gap.
    if (!cell) cell = TableViewCell::create();  // a blank row rather than a hole
    if (!rowExists(ip)) return nullptr;         // the data changed under us
    cell->setFrame(rectForRowAtIndexPath(ip));
    cell->setShowsSeparator(separatorStyle_ != TableViewCellSeparatorStyle::None);
    cell->setSeparatorColor(separatorColor_);
    // Without a table-wide inset the cell keeps its own separator inset.
    if (separatorInset_) cell->setSeparatorInset(*separatorInset_);
    cell->setSelected(selected_ == ip);
    // A cell the data source returns is added only if it is not already one of this table's
    // subviews.
    if (cell->superview().get() != this) addSubview(cell);
    visible_[ip] = cell;
    // willDisplayCell comes after the cell is framed, added and tracked in visible_.
    if (auto dg = delegate_.lock()) dg->willDisplayCell(*this, *cell, ip);
    return cell;
}

void TableView::layoutVisibleContent() {
    // A realising pass never nests; offset changes made during one are picked up by the next.
    if (realising_) return;
    auto keep = shared_from_this();
    ensureLoaded();
    realising_ = true;
    // The window is the bounds at the current offset; content insets are not counted.
    const double top = contentOffset().y;
    const double bottom = top + bounds().height();

    // First pass: cells whose rows no longer exist or have left the window go back to the pool;
    // erase comes before recycle so the iterator stays valid.
    for (auto it = visible_.begin(); it != visible_.end();) {
        const IndexPath ip = it->first;
        bool keepRow = false;
        if (rowExists(ip)) {
            const auto& g = sections_[std::size_t(ip.section)];
            keepRow = overlaps(g.rowY[std::size_t(ip.row)], g.rowHeights[std::size_t(ip.row)], top, bottom);
        }
        if (keepRow) {
            ++it;
            continue;
        }
        auto cell = it->second;
        it = visible_.erase(it);
        recycleCell(cell);
    }

    // Second pass: sections lie in order of y, so it stops at the first starting below the window
    // and skips those whose rows end above it; a pending reload ends it early.
    for (int s = 0; s < int(sections_.size()) && !reloadRequested_; ++s) {
        const auto& g = sections_[std::size_t(s)];
        if (g.top >= bottom) break;
        if (g.rowsEnd < top) continue;
        const std::size_t rows = g.rowY.size();
        // The first row that ends below the top (or, of no height, lies at or below it).
        std::size_t first = 0, last = rows;
        while (first < last) {
            const std::size_t mid = (first + last) / 2;
            const double y = g.rowY[mid], h = g.rowHeights[mid];
            if (y + h > top || (h <= 0 && y >= top))
                last = mid;
            else
                first = mid + 1;
        }
        for (std::size_t r = first; r < rows && !reloadRequested_; ++r) {
            // makeCell calls the data source and delegate, which may reread the geometry, so the
            // section is re-indexed each time rather than held by reference.
            if (s >= int(sections_.size()) || r >= sections_[std::size_t(s)].rowY.size()) break;
            const auto& row = sections_[std::size_t(s)];
            // Rows are in order of y, so the first row starting at or below the bottom ends the
            // section.
            if (row.rowY[r] >= bottom) break;
            if (!overlaps(row.rowY[r], row.rowHeights[r], top, bottom)) continue;
            const IndexPath ip{s, int(r)};
            // Rows already on screen keep their cell and are not asked for again.
            if (visible_.count(ip)) continue;
            makeCell(ip);
        }
    }
    placeSectionViews();
    // realising_ is cleared first so the pending reload runs now instead of being deferred again.
    realising_ = false;
    if (reloadRequested_) {
        reloadRequested_ = false;
        reloadData();
    }
}

void TableView::placeSectionViews() {
    const double top = contentOffset().y;
    const double bottom = top + bounds().height();
    const double width = bounds().width();
    auto dg = delegate_.lock();
    for (int s = 0; s < int(sections_.size()); ++s) {
        const auto& g = sections_[std::size_t(s)];
        // Header: in a plain table pinned to the top edge while its section is under it.
        const bool pinned = style_ == TableViewStyle::Plain;
        // In a plain table a header shows while any of its section's rows is under the top edge;
        // in a grouped one only while the header itself overlaps the window.
        const bool headerShown = g.headerHeight > 0 && g.top < bottom && (pinned ? g.rowsEnd > top : g.top + g.headerHeight > top);
        if (auto view = showSectionView(*this, headers_, s, headerShown,
                                        [&] { return dg ? dg->viewForHeaderInSection(*this, s) : nullptr; })) {
            const double pin = top + contentInset().top;
            // Worked example with a header at 100, 20 high, rows ending at 300 and no inset: at
            // offset 50 it stays at 100, at 150 it pins at 150, and at 290 it is pushed up to 280
            // by the section's end.
            const double y = pinned ? std::max(g.top, std::min(pin, g.rowsEnd - g.headerHeight)) : g.top;
            view->setFrame(Rect::make(0, y, width, g.headerHeight));
            // Brought to the front so pinned headers cover the rows scrolling beneath them.
            bringSubviewToFront(view);
        }
        // A footer sits right after its section's rows and shows only while it overlaps the
        // window.
        const bool footerShown = g.footerHeight > 0 && overlaps(g.rowsEnd, g.footerHeight, top, bottom);
        if (auto view = showSectionView(*this, footers_, s, footerShown,
                                        [&] { return dg ? dg->viewForFooterInSection(*this, s) : nullptr; }))
            view->setFrame(Rect::make(0, g.rowsEnd, width, g.footerHeight));
    }
    if (backgroundView_) {
        // The background follows the offset so it always fills the visible bounds, behind every
        // other subview.
        backgroundView_->setFrame(Rect{contentOffset(), bounds().size});
        sendSubviewToBack(backgroundView_);
    }
    placeSectionIndex();
}

void TableView::placeSectionIndex() {
    // With no titles the bar is removed; it is made once and then only updated.
    if (sectionIndexTitles_.empty()) {
        if (sectionIndexView_) sectionIndexView_->removeFromSuperview();
        sectionIndexView_.reset();
        return;
    }
    if (!sectionIndexView_) {
        // Casting shared_from_this is right since this object is a TableView.
        sectionIndexView_ = View::make<SectionIndexView>(std::static_pointer_cast<TableView>(shared_from_this()));
        addSubview(sectionIndexView_);
    }
    // sectionIndexView_ is only ever set to a SectionIndexView above.
    auto& bar = static_cast<SectionIndexView&>(*sectionIndexView_);
    bar.titles = sectionIndexTitles_;
    bar.titleColor = sectionIndexColor_;
    bar.setBackgroundColor(sectionIndexBackgroundColor_);
    // The bar runs the full visible height at the right edge; its y follows the offset so it stays
    // on screen while the content scrolls.
    bar.setFrame(Rect::make(bounds().width() - kSectionIndexWidth, contentOffset().y, kSectionIndexWidth,
                            bounds().height()));
    bringSubviewToFront(sectionIndexView_);
}

void TableView::setSectionIndexColor(const Color& color) {
    sectionIndexColor_ = color;
    if (sectionIndexView_) placeSectionIndex();
}

void TableView::setSectionIndexBackgroundColor(const Color& color) {
    sectionIndexBackgroundColor_ = color;
    if (sectionIndexView_) placeSectionIndex();
}

std::shared_ptr<View> TableView::sectionIndexView() const { return sectionIndexView_; }

bool TableView::scrollToSectionIndexTitle(int index) {
    auto keep = shared_from_this();
    ensureLoaded();
    if (index < 0 || index >= int(sectionIndexTitles_.size())) return false;
    auto ds = dataSource_.lock();
    // The data source maps the title to a section; without one the title's index is taken as the
    // section.
    const int section = ds ? ds->sectionForSectionIndexTitle(*this, sectionIndexTitles_[std::size_t(index)], index)
                           : index;
    if (section < 0 || section >= int(sections_.size())) return false;
    // The upper bound is raised to the lower one when the content is shorter than the bounds, so
    // the clamp range is never inverted.
    const double y = std::clamp(sections_[std::size_t(section)].top - contentInset().top, minContentOffset().y,
                                std::max(minContentOffset().y, maxContentOffset().y));
    // The jump is immediate, so a finger sliding along the bar moves the content with no lag.
    setContentOffset({contentOffset().x, y}, false);
    return true;
}

bool TableView::simulateTapSectionIndex(int index) {
    auto keep = shared_from_this();
    // Laying out first makes sure the bar exists and has its frame before a title's rectangle is
    // read.
    layoutIfNeeded();
    auto bar = std::dynamic_pointer_cast<SectionIndexView>(sectionIndexView_);
    if (!bar || index < 0 || index >= int(bar->titles.size())) return false;
    // The tap goes through the bar's own touch handling, as a finger's would.
    bar->simulateTapAt(bar->titleRect(index).center());
    return true;
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    auto keep = shared_from_this();
    ensureLoaded();
    const double width = bounds().width();
    // Only a width change re-frames rows, header and footer and resizes the content; heights are
    // not reread.
    if (width != laidOutWidth_) {
        laidOutWidth_ = width;
        for (const auto& [ip, cell] : visible_) cell->setFrame(rectForRowAtIndexPath(ip));
        placeTableHeaderAndFooter();
        updateContentSize();
    }
    layoutVisibleContent();
}

void TableView::contentOffsetDidChange() {
    // Before the geometry is read there is nothing to realise; otherwise every scroll step
    // realises rows coming into view.
    if (!loaded_) return;
    layoutVisibleContent();
}

// Dragging the table closes any open delete button.
void TableView::dragWillBegin() { hideDeleteConfirmation(); }

// --- rows on screen ---

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    // Linear search; only rows with a cell on screen have a path.
    for (const auto& [ip, visibleCell] : visible_)
        if (visibleCell.get() == &cell) return ip;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
    ensureLoaded();
    for (int s = 0; s < int(sections_.size()); ++s) {
        const auto& g = sections_[std::size_t(s)];
        // Sections are in order of y: a point above a section's top lies before every later one.
        if (point.y < g.top) break;
        // Points in the footer, or below the rows, skip to the next section, whose top then ends
        // the search.
        if (point.y >= g.rowsEnd) continue;
        // upper_bound finds the first row starting after the point, so the one before it is the
        // candidate. With rows at 120 and 164, 44 high, y 170 gives row 1 (170 < 208).
        auto it = std::upper_bound(g.rowY.begin(), g.rowY.end(), point.y);
        if (it == g.rowY.begin()) return std::nullopt;  // on the header
        std::size_t r = std::size_t(it - g.rowY.begin()) - 1;
        // Rows of no height share their y with the next; the point is on the one with height.
        if (point.y < g.rowY[r] + g.rowHeights[r]) return IndexPath{s, int(r)};
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    cells.reserve(visible_.size());
    // Cells come in visible_'s key order.
    for (const auto& [ip, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    paths.reserve(visible_.size());
    for (const auto& [ip, cell] : visible_) paths.push_back(ip);
    return paths;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) const {
    // Only headers shown at the moment are kept; any other section gives null.
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) const {
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

// --- geometry ---

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    // A row that does not exist gives an empty rectangle; rows always span the table's width.
    if (!rowExists(ip)) return Rect{};
    const auto& g = sections_[std::size_t(ip.section)];
    return Rect::make(0, g.rowY[std::size_t(ip.row)], bounds().width(), g.rowHeights[std::size_t(ip.row)]);
}

Rect TableView::rectForHeaderInSection(int section) {
    ensureLoaded();
    if (section < 0 || section >= int(sections_.size())) return Rect{};
    const auto& g = sections_[std::size_t(section)];
    return Rect::make(0, g.top, bounds().width(), g.headerHeight);
}

Rect TableView::rectForFooterInSection(int section) {
    ensureLoaded();
    if (section < 0 || section >= int(sections_.size())) return Rect{};
    const auto& g = sections_[std::size_t(section)];
    return Rect::make(0, g.rowsEnd, bounds().width(), g.footerHeight);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    auto keep = shared_from_this();
    ensureLoaded();
    if (!rowExists(ip)) return;
    const Rect row = rectForRowAtIndexPath(ip);
    const double height = bounds().height();
    const EdgeInsets inset = contentInset();
    const double current = contentOffset().y;
    // With None the table scrolls only when the row is not wholly inside the inset bounds, then to
    // the nearer edge: a row at 500 to 544 with offset 0 and height 400 goes to Bottom, giving y
    // 544 - 400 = 144.
    if (position == TableViewScrollPosition::None) {
        if (row.minY() >= current + inset.top && row.maxY() <= current + height - inset.bottom) return;
        position = row.minY() < current + inset.top ? TableViewScrollPosition::Top : TableViewScrollPosition::Bottom;
    }
    double y = current;
    switch (position) {
        case TableViewScrollPosition::Top: y = row.minY() - inset.top; break;
        // Middle centres the row in the bounds and does not count the insets.
        case TableViewScrollPosition::Middle: y = row.midY() - height / 2; break;
        case TableViewScrollPosition::Bottom: y = row.maxY() - height + inset.bottom; break;
        case TableViewScrollPosition::None: break;
    }
    // The result is clamped so the content never rests outside its limits.
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// --- selection ---

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    // Only the selected row can be deselected; any other path does nothing.
    if (selected_ != ip) return;
    selected_.reset();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

void TableView::selectRowByUser(const IndexPath& ip) {
    auto keep = shared_from_this();
    auto dg = delegate_.lock();
    // The old row is deselected, and the delegate told, before the new one is selected; tapping
    // the selected row again sends didSelect again with no didDeselect.
    if (selected_ && *selected_ != ip) {
        const IndexPath old = *selected_;
        selected_.reset();
        if (auto cell = cellForRowAtIndexPath(old)) cell->setSelected(false);
        if (dg) dg->didDeselectRowAtIndexPath(*this, old);
    }
    selected_ = ip;
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(true);
    if (dg) dg->didSelectRowAtIndexPath(*this, ip);
}

void TableView::touchesBegan(const Touch& touch) {
    touched_.reset();
    // While a delete button is open a touch only closes it; no row is highlighted or selected.
    if (deleteConfirmationCell_.lock()) {
        hideDeleteConfirmation();  // a touch elsewhere closes the delete button, and does no more
        return;
    }
    // The touched row is kept so the touch's end can select it; touches off every row do nothing.
    touched_ = indexPathForRowAtPoint(touch.locationIn(*this));
    if (!touched_) return;
    if (auto cell = cellForRowAtIndexPath(*touched_)) cell->setHighlighted(true);
}

// A moving finger neither cancels nor moves the highlight.
void TableView::touchesMoved(const Touch&) {}

void TableView::touchesEnded(const Touch&) {
    auto ip = std::exchange(touched_, std::nullopt);
    if (!ip) return;
    auto cell = cellForRowAtIndexPath(*ip);
    if (cell) cell->setHighlighted(false);
    // The row is selected only if it still has a cell on screen when the finger lifts.
    if (cell) selectRowByUser(*ip);
}

void TableView::touchesCancelled(const Touch&) {
    auto ip = std::exchange(touched_, std::nullopt);
    if (!ip) return;
    if (auto cell = cellForRowAtIndexPath(*ip)) cell->setHighlighted(false);
}

// Follows the touch path: false when the row has no cell on screen, true when the tap only closed
// a delete button.
bool TableView::simulateTapRow(const IndexPath& ip) {
    auto keep = shared_from_this();
    auto cell = cellForRowAtIndexPath(ip);
    if (!cell) return false;
    if (deleteConfirmationCell_.lock()) {
        hideDeleteConfirmation();
        return true;
    }
    cell->setHighlighted(true);
    cell->setHighlighted(false);
    selectRowByUser(ip);
    return true;
}

// --- editing ---

std::optional<IndexPath> TableView::indexPathForDeleteConfirmation() const {
    auto cell = deleteConfirmationCell_.lock();
    if (!cell) return std::nullopt;
    return indexPathForCell(*cell);
}

bool TableView::simulateSwipeToDelete(const IndexPath& ip) {
    auto keep = shared_from_this();
    auto cell = cellForRowAtIndexPath(ip);
    auto ds = dataSource_.lock();
    // Needs a cell on screen and a data source that allows editing the row; a delegate must also
    // give the Delete style, while with no delegate Delete is assumed.
    if (!cell || !ds || !ds->canEditRowAtIndexPath(*this, ip)) return false;
    auto dg = delegate_.lock();
    if (dg && dg->editingStyleForRowAtIndexPath(*this, ip) != TableViewCellEditingStyle::Delete) return false;
    hideDeleteConfirmation();
    const std::string title = dg ? dg->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : "Delete";
    std::weak_ptr<TableViewCell> weakCell = cell;
    // The button's action holds the table and cell weakly, so the cell does not keep itself or the
    // table alive.
    cell->showDeleteConfirmation(title, [weak = weak_from_this(), weakCell]() {
        if (auto self = std::static_pointer_cast<TableView>(weak.lock())) self->confirmDelete(weakCell);
    });
    deleteConfirmationCell_ = cell;
    return true;
}

bool TableView::simulateTapDeleteConfirmation() {
    auto cell = deleteConfirmationCell_.lock();
    if (!cell || !cell->deleteConfirmationButton()) return false;
    auto button = cell->deleteConfirmationButton();
    // Sends the button's TouchUpInside actions directly, which reach confirmDelete.
    button->sendActions(ControlEventTouchUpInside);
    return true;
}

void TableView::hideDeleteConfirmation() {
    // The weak pointer is cleared before the cell is told, so code it calls already sees no open
    // button.
    auto cell = std::exchange(deleteConfirmationCell_, {}).lock();
    if (cell) cell->hideDeleteConfirmation();
}

void TableView::confirmDelete(const std::weak_ptr<TableViewCell>& weakCell) {
    auto keep = shared_from_this();
    auto cell = weakCell.lock();
    if (!cell) return;
    // The path is read before the button closes; a cell no longer on screen commits nothing.
    auto ip = indexPathForCell(*cell);
    hideDeleteConfirmation();
    if (!ip) return;
    // The table changes no rows here; they leave only when the data source calls
    // deleteRowsAtIndexPaths or reloadData.
    if (auto ds = dataSource_.lock()) ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, *ip);
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation) {
    auto keep = shared_from_this();
    if (!loaded_) return;  // the next layout reads everything anyway
    hideDeleteConfirmation();
    std::map<int, std::vector<int>> deleted;
    // Paths to missing rows are dropped, and each section's rows are sorted and deduplicated for
    // the counting and searches below.
    for (const auto& ip : indexPaths)
        if (rowExists(ip)) deleted[ip.section].push_back(ip.row);
    for (auto& [section, rows] : deleted) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    // The data source must already tell the new counts; when it does not, read everything again.
    auto ds = dataSource_.lock();
    // With 5 rows in a section and 2 deleted, the data source must now say 3; any mismatch in
    // sections or rows falls back to a full reload.
    bool consistent = ds && ds->numberOfSectionsInTableView(*this) == int(sections_.size());
    for (int s = 0; consistent && s < int(sections_.size()); ++s) {
        const auto it = deleted.find(s);
        const int removed = it == deleted.end() ? 0 : int(it->second.size());
        consistent = ds->numberOfRowsInSection(*this, s) == int(sections_[std::size_t(s)].rowY.size()) - removed;
    }
    if (!consistent) {
        reloadData();
        return;
    }
    // Maps old paths to new ones: with rows 1 and 3 deleted, row 2 becomes 1, row 4 becomes 2, and
    // row 3 gives none.
    auto newPath = [&](const IndexPath& ip) -> std::optional<IndexPath> {
        const auto it = deleted.find(ip.section);
        if (it == deleted.end()) return ip;
        if (std::binary_search(it->second.begin(), it->second.end(), ip.row)) return std::nullopt;
        const int before = int(std::lower_bound(it->second.begin(), it->second.end(), ip.row) - it->second.begin());
        return IndexPath{ip.section, ip.row - before};
    };
    std::vector<std::shared_ptr<TableViewCell>> leaving;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (const auto& [ip, cell] : visible_) {
        if (auto to = newPath(ip))
            moved[*to] = cell;
        else
            leaving.push_back(cell);
    }
    visible_ = std::move(moved);
    // The selection follows its row, or is cleared when its row was deleted.
    if (selected_) selected_ = newPath(*selected_);
    touched_.reset();

    // The geometry is reread from the new counts and the surviving cells are moved to their new
    // rows.
    computeGeometry();
    for (const auto& [ip, cell] : visible_) cell->setFrame(rectForRowAtIndexPath(ip));
    placeTableHeaderAndFooter();
    for (const auto& cell : leaving) {
        // Without an animation deleted cells go back to the pool at once; otherwise they fade out
        // over kRowAnimationDuration and are recycled then, or just removed if the table is gone.
        if (animation == TableViewRowAnimation::None) {
            recycleCell(cell);
            continue;
        }
        View::animate(
            kRowAnimationDuration, [cell] { cell->setAlpha(0); },
            [weak = weak_from_this(), cell](bool) {
                if (auto self = std::static_pointer_cast<TableView>(weak.lock()))
                    self->recycleCell(cell);
                else
                    cell->removeFromSuperview();
            });
    }
    const double maxY = maxContentOffset().y;
    // When the content has shrunk below the offset, the offset is pulled back to its maximum,
    // except during a drag.
    if (!isDragging() && contentOffset().y > maxY) setContentOffset({contentOffset().x, maxY});
    layoutVisibleContent();
}

}  // namespace ui
