#pragma once
// The first tab of the sub-number mode: the sub-number call log kept in step with the
// gateway, the dial pad, a search of the address book while a number is typed, relay
// calls from the bottom bar or a row, deletes, the detail screens and the two ways to
// add the typed number to the phone's contacts.
//
// The call log: each fetch ("ShortNumberService"/"getCallLogs", entries newer than the
// last "requestTime") puts its batch above the rows shown, leaving out entries already
// listed; the rows the screen adds itself for a relay call just ended ("ismyadd") go at
// the next successful fetch. One fetch runs at a time: one asked for meanwhile runs once
// after it, with the time the first one brought. The
// typed number is the pad's whole number (also kept under "numberStr" in the user
// defaults while typed). The bottom bar (pad key, dial key) lies on the key window over
// the tab bar; it is hidden when the screen disappears and removed with the screen.
// Main thread.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ActionSheet.h"
#include "shell/MySuperViewController.h"
#include "shell/TSVRootViewController.h"
#include "subnumber/XSPCallKeyboardView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace kvn {

class XHCallReporter;
class XHContactSaveFlow;
struct SXPersonInfoEntity;

class XHDialViewController : public MySuperViewController,
                             public DialPadScreen,
                             public XSPCallKeyboardDelegate,
                             public ui::ActionSheetDelegate {
public:
    static constexpr const char* kClassName = "XHDialViewController";
    static constexpr const char* kTitle = "通话记录";
    static constexpr const char* kNumberKey = "numberStr";
    static constexpr const char* kCellIdentifier = "KStaticSection1";
    static constexpr double kRowHeight = 56;
    static constexpr double kPadHeight = 325;
    static constexpr double kBottomBarHeight = 55;
    static constexpr double kPadAnimation = 0.25;
    static constexpr double kClearDelay = 1.0;
    // Row parts, by tag in the cell's content view.
    static constexpr int kNameTag = 1, kNumberTag = 2, kTimeTag = 3, kInfoTag = 4, kOutgoingTag = 5,
                         kSeparatorTag = 6;

    static std::shared_ptr<XHDialViewController> create();
    XHDialViewController();
    ~XHDialViewController() override;

    // --- the root tab controller's questions ---
    bool isShowKeyBoard() const override { return padShown_; }
    void toggleKeyBoardView() override;

    // --- call log ---
    // Fetches the entries newer than the last request time; while a fetch is under way,
    // one more runs after it.
    void getCallLogs();
    // A fetch's reply: merges a "000000" batch, redraws.
    void callLogsReplied(const fnd::Bytes& reply);
    // A fetch (with its one token renewal) is under way.
    bool isFetchingCallLogs() const { return fetching_; }
    void delCallLogsWithCalllogIds(const fnd::Json& ids);
    // The local row of a relay call just ended goes on top.
    void addMyCalllog(const fnd::Json& row);
    void removeMyAddCalllog();
    // Installs the call-event handling (once, at load).
    void doCTCallCenter();

    // --- typed number ---
    void searchWithText(const std::string& text);
    void clearNumberAndHideCallButton();
    // The bottom bar's keys.
    void dialButtonClick();
    void padButtonClick();
    // The add button's choice.
    void showAddContactChoice();

    // The other party of an entry: "bmdn" for "flag" "1" or "2", else "amdn"; "" when not a text.
    static std::string partyOf(const fnd::Json& entry);
    // "HH:mm" today, "昨天" yesterday, else "yyyy-MM-dd"; "" when unreadable.
    static std::string timeTextOf(const std::optional<std::string>& startTime);
    // The call record's texts (the call-event handling keeps the record).
    static std::string getLocaleDate(fnd::Date date);
    static long componentFromDate(fnd::Date from, fnd::Date to);

    // --- state, for the tab controller, tests and the tour ---
    const std::vector<fnd::Json>& callLogs() const { return callLogs_; }
    const std::string& lastRequestTime() const { return lastRequestTime_; }
    bool hasLocalRows() const { return hasLocalRows_; }
    bool isSearching() const { return searching_; }
    const std::vector<std::shared_ptr<SXPersonInfoEntity>>& searchResults() const { return searchResults_; }
    const std::optional<std::string>& searchText() const { return searchText_; }
    const std::string& numberForContacts() const { return numberForContacts_; }
    const fnd::Json& idsToDelete() const { return idsToDelete_; }
    std::shared_ptr<XSPCallKeyboardView> pad() const { return pad_.lock(); }
    const std::shared_ptr<ui::TableView>& callTable() const { return callTable_; }
    const std::shared_ptr<ui::Label>& headerLabel() const { return headerLabel_; }
    const std::shared_ptr<ui::View>& bottomBar() const { return bottomBar_; }
    const std::shared_ptr<ui::Button>& padKey() const { return padKey_; }
    const std::shared_ptr<ui::Button>& dialKey() const { return dialKey_; }
    const std::shared_ptr<XHContactSaveFlow>& saveFlow() const { return saveFlow_; }
    XHCallReporter* reporter() const { return reporter_.get(); }

    // --- screen ---
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- pad ---
    bool implementsDidClickNumber() const override { return true; }
    void didClickNumber(XSPCallKeyboardView& pad, const std::string& key) override;
    bool implementsDidClickDeleteButton() const override { return true; }
    void didClickDeleteButton(XSPCallKeyboardView& pad, ui::Button& button) override;
    bool implementsDidClickAddButton() const override { return true; }
    void didClickAddButton(XSPCallKeyboardView& pad, ui::Button& button) override;

    void clickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

    // --- table ---
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;
    std::string titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;

private:
    void numberChanged();
    void updateHeader();
    void redraw();
    void layoutPad();
    void ensureBottomBar();
    void setBottomBarHidden(bool hidden);
    void scheduleClear();
    void infoButtonClick(const ui::TableViewCell& cell);
    // The two row kinds of the table: a found contact while searching, else a call-log entry.
    std::shared_ptr<ui::TableViewCell> makeRowCell(double width);
    void showContactRow(ui::TableViewCell& cell, const std::shared_ptr<SXPersonInfoEntity>& contact);
    void showCallLogRow(ui::TableViewCell& cell, const fnd::Json& entry);
    void fetchCallLogs(bool renewed);
    void fetchEnded();
    void delCallLogs(const fnd::Json& ids, bool renewed);
    std::shared_ptr<XHContactSaveFlow> makeSaveFlow();
    std::shared_ptr<XHDialViewController> self();

    std::vector<fnd::Json> callLogs_;
    std::string lastRequestTime_;
    bool fetching_ = false;    // a fetch is under way
    bool fetchAgain_ = false;  // one more was asked for meanwhile
    bool hasLocalRows_ = false;
    bool searching_ = false;
    std::vector<std::shared_ptr<SXPersonInfoEntity>> searchResults_;
    std::optional<std::string> searchText_;
    std::shared_ptr<SXPersonInfoEntity> lastDrawnContact_;
    std::string lastDrawnNumber_;
    std::string numberForContacts_;
    fnd::Json idsToDelete_ = fnd::Json::array();
    bool padShown_ = true;
    std::weak_ptr<XSPCallKeyboardView> pad_;
    std::shared_ptr<ui::TableView> callTable_;
    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<ui::Label> headerLabel_;
    std::shared_ptr<ui::View> bottomBar_;
    std::shared_ptr<ui::Button> padKey_;
    std::shared_ptr<ui::Button> dialKey_;
    std::shared_ptr<XHContactSaveFlow> saveFlow_;
    std::unique_ptr<XHCallReporter> reporter_;
};

}  // namespace kvn
