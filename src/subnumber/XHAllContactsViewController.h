#pragma once
// Every contact of the address book in alphabetical sections with an index bar; the
// sub-number contacts carry "小号"; a search over the whole book in one section. A row
// opens the contact's detail screen, where contacts are marked.
//
// Each appearance builds the sections from the facade's cache on the global queue (the
// table shows them on a later turn of the main loop; with no cache yet, the book is read
// there too, or the sub-number mode's reading under way is taken), then, when the
// sections came from a cache of earlier, re-reads the whole book on the global queue (the
// facade swaps its cache whole) and reloads the table on the main queue: an appearance
// reads the book once. The sections keep the state of the appearance; the search, which
// reads the cache, sees the new contacts at once.

#include "core/SXPersonInfoEntity.h"
#include "subnumber/ChineseString.h"
#include "subnumber/XHContactSearchScreen.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Label;
class View;
}  // namespace ui

namespace kvn {

class XHAllContactsViewController : public XHContactSearchScreen {
public:
    static constexpr const char* kTitle = "全部联系人";
    // A plain table's own section header height.
    static constexpr double kSectionHeaderHeight = 22;

    static std::shared_ptr<XHAllContactsViewController> create();

    // --- state ---
    // The facade's contact cache, read afresh at every call (empty when there is none).
    PersonList allContactsArray() const;
    const std::vector<std::string>& indexArray() const { return indexArray_; }
    const std::vector<std::vector<ChineseString>>& allContactsSortArray() const { return allContactsSortArray_; }
    // Section builds and re-reads of the address book (by any such screen) not yet back on
    // the main queue.
    static int rereadsInFlight();

    // --- views ---
    const std::shared_ptr<ui::TableView>& allContactsTable() const { return allContactsTable_; }

    // --- operations ---
    void setContactsAndIndexArray();
    void searchContact(const std::string& key) override;
    std::shared_ptr<SXPersonInfoEntity> getSXPersonInfoEntity(const ui::IndexPath& indexPath) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void customSearchBarCancelButtonClicked(XSWCustomSearchBar& bar) override;

    // Table
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::vector<std::string> sectionIndexTitlesForTableView(ui::TableView& tableView) override;
    int sectionForSectionIndexTitle(ui::TableView& tableView, const std::string& title, int index) override;
    double heightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    std::shared_ptr<ui::TableView> listTable() const override { return allContactsTable_; }

private:
    // The sections on a worker; with `thenReread`, the whole book re-read after them unless
    // they were built from a reading made for them.
    void buildSections(bool thenReread);
    static void rereadAddressBook(std::weak_ptr<XHAllContactsViewController> weak);

    std::uint64_t sectionsGeneration_ = 0;  // of the latest section build
    std::vector<std::string> indexArray_;
    std::vector<std::vector<ChineseString>> allContactsSortArray_;
    std::shared_ptr<ui::TableView> allContactsTable_;
};

}  // namespace kvn
