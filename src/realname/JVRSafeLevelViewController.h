#pragma once
// The safety level page ("安全级别"): the account's four verification factors (phone
// number, ID card, face, bank card), each marked done or "待认证" from the marks its
// opener computed, and a hint row. An unverified ID card leads to the certification
// screen, an unverified face to the liveness check. The marks are fixed for the
// page's life.

#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

class JVRSafeLevelViewController : public MySuperViewController {
public:
    static constexpr const char* kClassName = "JVRSafeLevelViewController";
    static constexpr const char* kReuseIdentifier = "safeCell";
    static constexpr double kRowHeight = 48;
    static constexpr double kHeaderHeight = 16;
    static constexpr const char* kPending = "待认证";
    static constexpr const char* kHint = "完善待认证的信息可提高安全等级";

    static std::shared_ptr<JVRSafeLevelViewController> create();

    // Set by the opener before the push: "0" when the factor is satisfied.
    std::string teleString, idString, faceString, bankString;

    // ---- state ----
    const std::vector<std::string>& tableArray() const { return tableArray_; }
    const std::shared_ptr<ui::TableView>& safeTable() const { return safeTable_; }
    const std::optional<std::string>& cerName() const { return cerName_; }
    const std::optional<std::string>& cerNumber() const { return cerNumber_; }

    void viewDidLoad() override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // Tags of a row's parts, for tests.
    static constexpr int kTitleTag = 1, kDoneTag = 2, kPendingTag = 3, kLineTag = 4;

private:
    // The mark of row 0-3; none for the hint row.
    const std::string* markOf(int row) const;

    std::vector<std::string> tableArray_;
    std::shared_ptr<ui::TableView> safeTable_;
    std::optional<std::string> cerName_, cerNumber_;
};

}  // namespace kvn
