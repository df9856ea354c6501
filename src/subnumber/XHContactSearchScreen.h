#pragma once
// What the two sub-number contact screens share: the search bar under the red bar, the
// red status strip that takes the bar's place in search mode, the no-result label, and
// the "resignKeyboard" rule: after the contact detail screen's back button posted it,
// the next begin of editing resets the search instead of entering search mode.

#include "core/SXPersonInfoEntity.h"
#include "platform/foundation/NotificationCenter.h"
#include "shell/MySuperViewController.h"
#include "subnumber/XSWCustomSearchBar.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Label;
class TableView;
class View;
}  // namespace ui

namespace kvn {

class XHContactSearchScreen : public MySuperViewController, public XSWCustomSearchBarDelegate {
public:
    using PersonList = std::vector<std::shared_ptr<SXPersonInfoEntity>>;
    static constexpr const char* kResignKeyboard = "resignKeyboard";
    static constexpr const char* kNoResult = "没有找到联系人";
    static constexpr const char* kPlaceholder = "搜索";
    static constexpr double kSearchBarHeight = 44;
    static constexpr double kStatusHeight = 20;

    bool isSearching() const { return isSearching_; }
    const std::optional<std::string>& resignKeyboardNoti() const { return resignKeyboardNoti_; }
    // The text searched for last, attached to the screen under "searchKey".
    std::optional<std::string> searchKey() const;
    // The results of the current search.
    const PersonList& searchDataSource() const { return searchDataSource_; }

    const std::shared_ptr<ui::View>& statusView() const { return statusView_; }
    const std::shared_ptr<XSWCustomSearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<ui::Label>& noSearchLbl() const { return noSearchLbl_; }

    // Search mode: the bar's place goes to the status strip, the search bar moves up to
    // 20 and the table below it; otherwise the bar, the search bar at 64 and the table
    // at 108, the no-result label hidden. The table fills the view below and reloads.
    void switchTableViewType();
    // Keeps the broadcast's name until the next begin of editing acts on it.
    void resignKeyboardClick(const fnd::Notification& notification);
    virtual void searchContact(const std::string& key) = 0;

    // XSWCustomSearchBarDelegate
    std::optional<bool> customSearchBarTextShouldBeginEditing(XSWCustomSearchBar&) override { return true; }
    void customSearchBarTextDidBeginEditing(XSWCustomSearchBar& bar) override;
    void customSearchBar(XSWCustomSearchBar& bar, const std::string& text) override;

    // Rows: 56 points in search mode, else 44.
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    // Observes "resignKeyboard" (object the same text) from the first call on.
    void observeResignKeyboard();
    // The first steps of a search: hides the no-result label, remembers the key and fills
    // searchDataSource from the whole address book. Whether anything was found.
    bool findContacts(const std::string& key);
    // The result of a search row; none beyond the results.
    std::shared_ptr<SXPersonInfoEntity> searchResultAt(int row) const;
    // Each made once.
    void makeStatusView();
    void makeSearchBar();
    void makeNoSearchLabel();
    // The table switchTableViewType moves.
    virtual std::shared_ptr<ui::TableView> listTable() const = 0;

    bool isSearching_ = false;
    std::optional<std::string> resignKeyboardNoti_;
    PersonList searchDataSource_;
    std::shared_ptr<ui::View> statusView_;
    std::shared_ptr<XSWCustomSearchBar> searchBar_;
    std::shared_ptr<ui::Label> noSearchLbl_;

private:
    fnd::ObserverToken resignObserver_;
};

}  // namespace kvn
