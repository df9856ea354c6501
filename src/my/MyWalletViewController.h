#pragma once
// The wallet ("钱包"): five rows of the group's finance products with the
// user's amounts and counts from the asset query (asked once per opening, only
// when logged in), each opening its product page through single sign-on.

#include "platform/foundation/Json.h"
#include "platform/ui/TableViewCell.h"
#include "shell/MySuperViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace kvn {

// One wallet row: icon, title, value (and the caption "余额" in the change
// row), the arrow and a bottom line.
class MyWalletCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "KStaticSection1";

    static std::shared_ptr<MyWalletCell> create();
    MyWalletCell();

    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& valueLabel() const { return valueLabel_; }
    const std::shared_ptr<ui::Label>& captionLabel() const { return captionLabel_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }
    const std::shared_ptr<ui::ImageView>& arrowView() const { return arrowView_; }
    const std::string& iconName() const { return iconName_; }

    // Shows one product: `amount` rows in red, count rows in grey without the
    // bottom line; `withCaption` sizes the value to its text and shows "余额".
    void show(const std::string& title, const std::string& icon, const std::string& value, bool amount,
              bool withCaption);

protected:
    void setup() override;

private:
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> valueLabel_;
    std::shared_ptr<ui::Label> captionLabel_;
    std::shared_ptr<ui::View> lineView_;
    std::shared_ptr<ui::ImageView> arrowView_;
    std::string iconName_;
};

class MyWalletViewController : public MySuperViewController {
public:
    static constexpr double kSpacerHeight = 16;
    static constexpr double kRowHeight = 48;

    // What a product row shows and opens.
    struct Product {
        const char* title;
        const char* icon;
        const char* key;  // the summary's label
        bool amount;      // "￥%.2f", else "%@张"
    };
    // The product of a row; none for the spacers and rows past the list.
    static const Product* productAt(const ui::IndexPath& indexPath);
    // The page a product row opens before single sign-on; empty for other rows.
    static std::string pageFor(const ui::IndexPath& indexPath);
    // The summary as the wallet keeps it: texts and numbers as they are, anything else "0".
    static fnd::Json cleanedSummary(const fnd::Json& summary);
    // A row's value: "￥%.2f" of the amount or "%@张" of the count; a missing label counts 0.
    static std::string valueText(const std::optional<fnd::Json>& dataDic, const Product& product);

    void getAllquery();
    // Pushes a web page screen for `address` onto the main tab controller's navigation controller.
    void enterWebView(const std::string& address);

    void viewDidLoad() override;
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }
    const std::optional<fnd::Json>& dataDic() const { return dataDic_; }

private:
    std::shared_ptr<ui::TableView> myTable_;
    std::optional<fnd::Json> dataDic_;
};

}  // namespace kvn
