/*
 * Shows a fixed list of canned questions as a one-section table and hands the tapped one back to
 * whoever opened it. questions() is the single list that the row count, the cell text and the tap
 * handler all index, so rows and texts stay in step. viewDidLoad builds the bar and table first.
 * The data-source calls then reuse cells by identifier, and a tap calls languageBlock with the
 * question before popping the controller.
 */
#include "chat/CustomLanguageViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace kvn {

// Function-local static built on the first call and shared by every instance. The array type fixes
// the count, so the table has exactly 10 rows.
const std::array<const char*, 10>& CustomLanguageViewController::questions() {
    static const std::array<const char*, 10> list = {
        "app签到的分钟数哪里查询？",  "app签到的分钟数有效时间？", "首次下载app赠送的流量哪里可以查询到？",
        "app如何查询余额？",          "app如何查询明细？",         "app如何进行资源转换？",
        "如何开通来电显示？",         "购卡什么时候可以发货？",    "快递几天可以到？",
        "Nuvelle的礼包什么时候发货？",
    };
    return list;
}

std::shared_ptr<CustomLanguageViewController> CustomLanguageViewController::create() {
    return ui::ViewController::make<CustomLanguageViewController>();
}

void CustomLanguageViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("常用语", true);
    // The table starts below the bar and fills the rest of the view; with a view 667 tall and a
    // bar of 64, it is 603 tall.
    addTableViewTop(kBarHeight, view()->bounds().height() - kBarHeight);
    tableView()->setBackgroundColor(ui::Color::white());
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
    tableView()->setSeparatorColor(ui::Color::hex(0xC5C5C5));
    // Zero insets let separators run edge to edge; willDisplayCell repeats this on each cell.
    tableView()->setSeparatorInset(ui::EdgeInsets{});
}

int CustomLanguageViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(questions().size());
}

double CustomLanguageViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> CustomLanguageViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // Styling is applied only to a freshly created cell; a reused cell keeps it, so only the text
    // is set below.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kCellIdentifier);
        cell->setBackgroundColor(ui::Color::clear());
        auto selected = ui::View::create();
        selected->setBackgroundColor(ui::Color::hex(0x5C5C5C));
        cell->setSelectedBackgroundView(selected);
        cell->textLabel()->setFont(ui::Font::system(16));
        cell->textLabel()->setTextColor(ui::Color::hex(0x000000));
    }
    // A row past the list gets empty text instead of reading past the array. A negative row
    // converts to a huge size_t and lands in the same branch.
    const auto row = static_cast<std::size_t>(indexPath.row);
    cell->textLabel()->setText(row < questions().size() ? questions()[row] : "");
    return cell;
}

void CustomLanguageViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    // Both the cell's separator inset and its layout margins are cleared, so nothing on the cell
    // indents its separator.
    cell.setSeparatorInset(ui::EdgeInsets{});
    cell.setLayoutMargins(ui::EdgeInsets{});
}

void CustomLanguageViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // The const char* becomes a std::string for the callback. With no callback set, nothing is
    // passed but the pop still happens.
    if (languageBlock && row < questions().size()) languageBlock(questions()[row]);
    // Pops only when the controller sits in a navigation stack; otherwise it stays shown.
    if (auto navigation = navigationController()) navigation->popViewController(true);
}

}  // namespace kvn
