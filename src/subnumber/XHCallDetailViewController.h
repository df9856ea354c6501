#pragma once
// One entry of the sub-number call log: the other party (its contact's name when the
// number is a contact's), the time of the call and its duration or the missed-call
// mark. From here the user calls the party again through the sub-number, opens the
// party's contact detail, or saves an unknown party into the address book.
// The dial screen sets callData, then pushes the screen.

#include "core/SXPersonInfoEntity.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ActionSheet.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace kvn {

class XHContactSaveFlow;

class XHCallDetailViewController : public MySuperViewController, public ui::ActionSheetDelegate {
public:
    static constexpr const char* kTitle = "通话详情";
    static constexpr double kBottomBarHeight = 52;
    static constexpr double kContactRowHeight = 96;
    static constexpr double kRecordRowHeight = 41;
    static constexpr double kRecordHeaderHeight = 52;

    static std::shared_ptr<XHCallDetailViewController> create();

    // The call-log entry: text fields "flag", "amdn", "bmdn", "start_time", "duration".
    fnd::Json callData;

    const std::shared_ptr<SXPersonInfoEntity>& entity() const { return entity_; }
    bool isXH() const { return isXH_; }
    const std::shared_ptr<ui::TableView>& detailTable() const { return detailTable_; }
    // The bottom bar as last built, and its columns' buttons (none when not shown).
    const std::shared_ptr<ui::View>& bottomBar() const { return bottomBar_; }
    const std::shared_ptr<ui::Button>& callButton() const { return callButton_; }
    const std::shared_ptr<ui::Button>& addButton() const { return addButton_; }
    const std::shared_ptr<XHContactSaveFlow>& saveFlow() const { return saveFlow_; }

    // The other party: "bmdn" of an outgoing call ("flag" "1" or "2"), else "amdn"; ""
    // when that field is missing or not a text.
    std::string partyNumber() const;
    // The party's contact, when there is one; an unknown number leaves entity as it was.
    void refreshEntity();
    // "今天 HH:mm", "昨天 HH:mm" or "yyyy-MM-dd HH:mm" of a "yyyy-MM-dd HH:mm:ss" text in
    // the local zone; "" for a text that reads as no date.
    static std::string getTimeDescription(const std::optional<std::string>& text);
    // "59秒", "01分钟15秒", "01小时02分钟05秒", "02分钟", "01时00分"; negative counts as 0.
    static std::string timeFormatted(long long seconds);
    // The duration text's whole seconds: its leading integer, 0 when it has none.
    static long long durationSeconds(const std::optional<std::string>& text);

    void callNumber();
    void addContact();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

private:
    void buildBottomBar();
    std::optional<std::string> field(const char* key) const;
    bool isOutgoing() const;
    std::shared_ptr<XHContactSaveFlow> makeSaveFlow();

    std::shared_ptr<SXPersonInfoEntity> entity_;
    bool isXH_ = false;
    std::shared_ptr<ui::TableView> detailTable_;
    std::shared_ptr<ui::View> bottomBar_;
    std::shared_ptr<ui::Button> callButton_;
    std::shared_ptr<ui::Button> addButton_;
    std::shared_ptr<XHContactSaveFlow> saveFlow_;
};

}  // namespace kvn
