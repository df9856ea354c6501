#pragma once
// The top-up number entry: a panel whose table shows, under an input row (brand
// label, number field grouped 3-4-4 with spaces, address-book and cancel
// buttons), the user's own number marked "您的号码" and the numbers topped up
// before ("历史号码"), with a "清除充值历史" button under them. The panel opens
// nothing itself; picks, cancels and address-book taps go to its delegate.
//
// The number field edits wherever the cursor is: the old text with the edit
// applied and its spaces removed is refused past 11 UTF-16 units; otherwise it is
// grouped (no trailing space) and set, with the cursor after the edit, in place of
// the keyboard's own edit. At the end of the text this gives the usual steps
// ("138 1", "138 1234 5678"; deleting 13 → 12 → 11 → 10 → 8 and 5 → 3).

#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
}  // namespace ui

namespace kvn {

class RechargeHistoryTableView;

// All three are optional: the defaults do nothing.
class RechargeHistoryViewDelegate {
public:
    virtual ~RechargeHistoryViewDelegate() = default;
    // A row or the return key: the number as shown, with its spaces.
    virtual void RechargeHistoryTableViewNumberSelected(RechargeHistoryTableView& /*view*/,
                                                        const std::string& /*number*/) {}
    virtual void onCancelButtonCliclked() {}
    virtual void showContactView() {}
};

// One section of the panel: its key and its rows.
struct RechargeHistorySection {
    std::string key;
    std::vector<std::string> rows;
};

class RechargeHistoryTableView : public ui::View,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextFieldDelegate {
public:
    static constexpr const char* kLoginNumberKey = "key.login.number";
    static constexpr const char* kHistoryNumberKey = "key.history.number";
    static constexpr const char* kCellIdentifier = "HistoryCell";
    static constexpr double kRowHeight = 44;
    static constexpr std::size_t kMaxDigits = 11;

    // Made with `frame` and configured at once.
    static std::shared_ptr<RechargeHistoryTableView> create(ui::Rect frame);
    explicit RechargeHistoryTableView(ui::Rect frame) : ui::View(frame) {}

    // Groups a number 3, 4 and the rest with spaces, counting UTF-16 units.
    static std::optional<std::string> formatPhoneNumber(const std::optional<std::string>& text);
    // The outlined button: border 0.5 and title in RGB 245, 78, 80, round ends.
    static std::shared_ptr<ui::Button> createBorderButton(ui::Rect frame, const std::string& title);

    // Removes every subview and builds the panel again, frame included.
    void cofigureSubviews();
    // The sections again from the login record and the stored history; reloads.
    void rechargeHistoryTableViewReloadData();
    // The field's text as shown.
    std::string getInputNumber() const;
    // Empties the field and closes its keyboard.
    void hideKeyboardView();

    std::shared_ptr<RechargeHistoryViewDelegate> degate() const { return degate_.lock(); }
    void setDegate(std::weak_ptr<RechargeHistoryViewDelegate> delegate) { degate_ = std::move(delegate); }

    const std::shared_ptr<ui::TableView>& historyTableView() const { return historyTableView_; }
    const std::shared_ptr<ui::View>& historyTableHeaderView() const { return historyTableHeaderView_; }
    const std::shared_ptr<ui::View>& historyTableFooterView() const { return historyTableFooterView_; }
    const std::shared_ptr<ui::TextField>& textField() const { return textField_; }
    const std::shared_ptr<ui::Button>& contactButton() const { return contactButton_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<ui::Button>& clearButton() const { return clearButton_; }
    const std::vector<RechargeHistorySection>& dataSource() const { return dataSource_; }

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView&) override;
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    double heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    double heightForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView&, int section) override;
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    // ---- number field ----
    bool shouldChangeCharactersInRange(ui::TextField&, fnd::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField&) override;

protected:
    void setup() override;

private:
    void initDataResource();
    bool isHistorySection(int section) const;
    void onCancel();
    void onContact();
    void onClear();
    std::shared_ptr<RechargeHistoryTableView> self();

    std::shared_ptr<ui::TableView> historyTableView_;
    std::shared_ptr<ui::View> historyTableHeaderView_;
    std::shared_ptr<ui::View> historyTableFooterView_;
    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<ui::Button> contactButton_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Button> clearButton_;
    std::vector<RechargeHistorySection> dataSource_;
    std::weak_ptr<RechargeHistoryViewDelegate> degate_;
};

}  // namespace kvn
