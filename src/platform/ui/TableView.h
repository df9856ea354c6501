#pragma once
// A table: sections of rows stacked from the top under an optional table
// header view, each section with an optional header view and footer view, then
// an optional table footer view.
//
// Plain style: white, section headers pinned to the top while their section
// scrolls under them, no section spacing unless the delegate gives heights.
// Grouped style: the phone's grouped background with the white rows of each
// section standing on it; headers scroll with their rows; where the delegate
// gives no heights, the phone's grouped spacing (a deeper header over the first
// section, then a header and a footer around each section).
//
// Rows are realised lazily: only the rows inside the visible bounds have
// cells. The data source gives each cell (normally dequeued from the reuse
// pool, else made new); the table then sets the cell's frame to the row's
// rectangle, whatever height the cell gave itself, and tells the delegate
// will-display. Cells that scroll out, and all cells on reloadData, go back to
// the reuse pool under their reuse identifier (cells without one are dropped).
//
// Heights are doubles and stack as given (71.248 + 71.248 + ...): nothing is
// rounded. Data is read on the first layout or reloadData, and again for the
// visible rows on every reloadData. A table header or footer view's height is
// taken when it is set; set the view again after changing its height.
//
// Editing: a row whose data source says it can be edited offers deletion on a
// swipe (simulateSwipeToDelete); tapping the delete button commits the Delete
// editing style to the data source, which removes the row from its data and
// calls deleteRowsAtIndexPaths (with Fade the cell fades out over
// kRowAnimationDuration of run-loop time before it goes back to the pool).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };

enum class TableViewCellSeparatorStyle { None, SingleLine };

enum class TableViewRowAnimation { None, Fade, Automatic };

enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // Dequeue with the table's dequeueReusableCellWithIdentifier, else make a new cell.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) = 0;
    // Rows are not editable unless the data source says so.
    virtual bool canEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
    // The titles of the section index bar along the right edge; none: no bar.
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView&) { return {}; }
    // The section a touched index title leads to; by default the section of the title's number.
    virtual int sectionForSectionIndexTitle(TableView&, const std::string& /*title*/, int index) { return index; }
};

// Also hears the table's scrolling (ScrollViewDelegate).
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Default: the table's rowHeight.
    virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    // Section headers and footers: the style's spacing (none in a plain table) and
    // no view unless given.
    virtual double heightForHeaderInSection(TableView& tableView, int section);
    virtual double heightForFooterInSection(TableView& tableView, int section);
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int /*section*/) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, const IndexPath&) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) {
        return "Delete";
    }
};

class TableView : public ScrollView {
public:
    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kRowAnimationDuration = 0.3;
    // The grouped style's spacing: over the first section, over each later one, under each.
    static constexpr double kGroupedFirstHeaderHeight = 35;
    static constexpr double kGroupedHeaderHeight = 17.5;
    static constexpr double kGroupedFooterHeight = 17.5;
    // The grouped style's background, RGB 239, 239, 244.
    static Color groupedBackgroundColor();

    static std::shared_ptr<TableView> create(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    // Public for make_shared; use create() or View::make<T>() so setup() runs.
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }
    // The style's section spacing, used where the delegate gives no height.
    double defaultHeaderHeight(int section) const;
    double defaultFooterHeight(int section) const;

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    // The table's delegate is also its scroll view's delegate.
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // --- appearance ---
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    // The rows' separator colour (the phone's light grey unless set).
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    // Once set, every row gets this separator inset as it is displayed (before
    // the delegate's will-display); until then rows keep their own.
    std::optional<EdgeInsets> separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets inset);
    // Fills the visible area behind the rows; none by default.
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<View>& view);
    // Above the first section / below the last; heights taken now.
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(const std::shared_ptr<View>& view);

    // --- section index bar (titles from the data source) ---
    static constexpr double kSectionIndexWidth = 15;
    static constexpr double kSectionIndexLineHeight = 14;
    static constexpr double kSectionIndexFontSize = 11;
    // The titles' colour; the phone's blue by default.
    const Color& sectionIndexColor() const { return sectionIndexColor_; }
    void setSectionIndexColor(const Color& color);
    // Behind the titles; a pale white by default.
    const Color& sectionIndexBackgroundColor() const { return sectionIndexBackgroundColor_; }
    void setSectionIndexBackgroundColor(const Color& color);
    // The titles shown, as read with the data; empty when there is no bar.
    const std::vector<std::string>& sectionIndexTitles() const { return sectionIndexTitles_; }
    // The bar while it shows (pinned to the right edge of the visible area).
    std::shared_ptr<View> sectionIndexView() const;
    // Scrolls the title's section (the one the data source names) to the top, as a touch
    // on the title does. False when there is no such title or section.
    bool scrollToSectionIndexTitle(int index);
    // A finger tap on the bar's title `index`, delivered through the window.
    bool simulateTapSectionIndex(int index);

    // --- data ---
    // Reads the sections, rows and heights again and asks for the visible
    // rows' cells again; visible cells go back to the pool, selection clears.
    void reloadData();
    // These read the data first when it has not been read yet.
    int numberOfSections();
    int numberOfRowsInSection(int section);
    // A free cell with the identifier (prepared for reuse), none when there is none.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // --- rows on screen ---
    // The visible cell of the row; none when the row is not visible.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    // In index path order.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The visible header (footer) view of the section, none otherwise.
    std::shared_ptr<View> headerViewForSection(int section) const;
    std::shared_ptr<View> footerViewForSection(int section) const;

    // --- geometry (content coordinates); empty rectangles for rows that do not exist ---
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    // Where the section's header lies in the content (before any pinning).
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // --- selection ---
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // Clears the selection (no delegate call); the cell unselects, fading when animated.
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // --- editing ---
    // After the data source has removed the rows from its data.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    // The row offering its delete button, if any.
    std::optional<IndexPath> indexPathForDeleteConfirmation() const;

    // --- driving it as a person would (tests, scripted tours) ---
    // A finger tap on a visible row: highlight, then selection and did-select.
    // False when the row is not visible.
    bool simulateTapRow(const IndexPath& indexPath);
    // A swipe to the left on a visible, editable row with the Delete style:
    // shows the delete button. False when the row offers no deletion.
    bool simulateSwipeToDelete(const IndexPath& indexPath);
    // A tap on the delete button shown; false when none is shown.
    bool simulateTapDeleteConfirmation();

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    void setup() override;
    void contentOffsetDidChange() override;
    // A drag closes the delete button.
    void dragWillBegin() override;

private:
    struct SectionGeometry {
        double top = 0;             // where the header starts
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowY;   // where each row starts
        std::vector<double> rowHeights;
        double rowsEnd = 0;         // where the footer starts
        double bottom = 0;          // after the footer
    };

    void ensureLoaded();
    void computeGeometry();
    void shiftGeometry(double delta);
    void updateContentSize();
    // Realises the rows, headers and footers inside the visible bounds and
    // returns the others to the pool.
    void layoutVisibleContent();
    void placeSectionViews();
    void recycleCell(const std::shared_ptr<TableViewCell>& cell);
    void recycleAll();
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& indexPath);
    bool rowExists(const IndexPath& indexPath) const;
    void selectRowByUser(const IndexPath& indexPath);
    void hideDeleteConfirmation();
    void confirmDelete(const std::weak_ptr<TableViewCell>& cell);
    void placeTableHeaderAndFooter();
    void placeSectionIndex();

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;

    double rowHeight_ = kDefaultRowHeight;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = TableViewCell::defaultSeparatorColor();
    std::optional<EdgeInsets> separatorInset_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    double tableHeaderHeight_ = 0;
    double tableFooterHeight_ = 0;

    bool loaded_ = false;
    bool realising_ = false;
    bool reloadRequested_ = false;
    double laidOutWidth_ = -1;
    std::vector<SectionGeometry> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> headers_;
    std::map<int, std::shared_ptr<View>> footers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> touched_;
    std::weak_ptr<TableViewCell> deleteConfirmationCell_;
    std::vector<std::string> sectionIndexTitles_;
    Color sectionIndexColor_ = Color::hex(0x007AFF);
    Color sectionIndexBackgroundColor_ = Color::white(1, 0.7);
    std::shared_ptr<View> sectionIndexView_;
};

}  // namespace ui
