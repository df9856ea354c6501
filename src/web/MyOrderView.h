#pragma once
// The order chooser of a web page screen opened for the order pages: a title
// button with a drop-down arrow in the screen's bar opens a menu of five order
// categories; a choice hands the category's entry to the screen, which loads
// its page. After each load the chooser is the title on an order list page and
// steps aside (the page's own title) on any other page.
//
// The chooser holds its host screen weakly; the host keeps the chooser.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class WebView;
}  // namespace ui

namespace kvn {

class MySuperViewController;

class MyOrderView : public ui::View {
public:
    static constexpr double kRowHeight = 50;
    static constexpr double kTitleButtonWidth = 100;
    static constexpr double kTitleFontSize = 18;
    static constexpr double kRowFontSize = 16;
    static constexpr double kRowInset = 22;
    static constexpr double kCheckMarkSize = 12;
    static constexpr double kCheckMarkRightInset = 27;
    static constexpr double kOverlayAlpha = 0.2;
    static constexpr uint32_t kSeparatorColor = 0xDCDCDC;
    static constexpr int kRowTagBase = 100;
    // Addresses that hold one of these are order lists: the chooser stays the title.
    static constexpr const char* kOrderListTexts[] = {"order.html", "order_list.php", "userRegularOrder.do",
                                                      "allPeopleChargeOrderHistory.html", "orderList.do"};

    // selected (always true), the category's entry {"myOrderUrl", "myOrderNewSSO"}, its index.
    using Choice = std::function<void(bool selected, const fnd::Json& entry, int index)>;

    // The chooser for `target`: its title button goes into the target's bar, the
    // first category is selected (no call back) and the menu stays closed.
    static std::shared_ptr<MyOrderView> initWithFrame(const ui::Rect& frame,
                                                      const std::shared_ptr<MySuperViewController>& target);
    explicit MyOrderView(const ui::Rect& frame) : ui::View(frame) {}

    // The business-code address of `code`; the other three are passed but not used.
    static std::string bussCodeUrl(const std::string& code, const std::string& loginNum, const std::string& PWD,
                                   const std::string& token);

    Choice myOrderblock;
    const std::vector<std::string>& menuTitleArr() const { return menuTitleArr_; }
    const fnd::Json& urlArr() const { return urlArr_; }
    // The tag of the selected row (100 + index).
    int menuSelectIndex() const { return menuSelectIndex_; }
    const std::shared_ptr<ui::Button>& titleButton() const { return titleButton_; }
    const std::shared_ptr<ui::ImageView>& checkMark() const { return checkMark_; }
    std::shared_ptr<ui::Button> row(int index) const;
    bool isMenuOpen() const { return menuOpen_; }

    // The host calls it after each load of its web view, finished or failed.
    void webViewload(ui::WebView& webView);
    // The page's own title shows; the chooser and its menu step aside.
    void hiddenView();
    // The chooser is the title.
    void showView();
    // The title button's tap: opens or closes the menu.
    void titleButtonTapped();
    // A row's tap: selects the category and calls back.
    void selectRow(int index);

private:
    void build(const std::shared_ptr<MySuperViewController>& target);
    void markRow(int index);
    void setMenuOpen(bool open);
    void placeArrow(const std::string& title);

    std::weak_ptr<MySuperViewController> target_;
    std::vector<std::string> menuTitleArr_;
    fnd::Json urlArr_ = fnd::Json::array();
    int menuSelectIndex_ = kRowTagBase;
    bool menuOpen_ = false;
    std::shared_ptr<ui::Button> titleButton_;
    std::shared_ptr<ui::ImageView> checkMark_;
    std::vector<std::shared_ptr<ui::Button>> rows_;
};

}  // namespace kvn
