/*
 * Shows the wallet as a two-section table whose rows come from a fixed product list. productIndex
 * maps a row to an entry of kProducts, and productAt, pageFor and cellForRowAtIndexPath all go
 * through it, so spacer rows get no product and no page. viewDidLoad builds the table and starts
 * getAllquery, whose asynchronous answer is cleaned into dataDic_ and triggers a reload; until
 * then valueText reads from an empty object. MyWalletCell lays out a product row, and show()
 * refills it on reuse. Selecting a row that has a page opens that page through ActivityManager
 * after BussCodeManager wraps it.
 */
#include "my/MyWalletViewController.h"

#include "core/BussCodeManager.h"
#include "core/UserLoginDataManager.h"
#include "home/ActivityManager.h"
#include "home/AssetSummary.h"
#include "home/TSVHomeHeaderView.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasure.h"

namespace kvn {

namespace {

constexpr double kArrowSize = 24;
constexpr double kValueWidth = 100;
constexpr double kGap = 10;
constexpr const char* kCaption = "余额";

// Takes 0-255 components: rgb(239, 239, 239) gives about 0.937 for each channel.
ui::Color rgb(int r, int g, int b, double a = 1) { return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0, a); }

double screenWidth() { return ui::Screen::main().size().width; }

// Finance pages are relative paths appended to the FinanceBase setting.
std::string financePage(const char* page) { return fnd::Settings::shared().string("FinanceBase") + page; }

// Order matters: productIndex returns positions in this array, pageFor's switch uses the same
// positions, and cellForRowAtIndexPath recognises the change row by &kProducts[0]. The last field
// chooses an amount (true) or a count (false).
constexpr MyWalletViewController::Product kProducts[] = {
    {"零钱", "wallet_ic_loosemoney.png", AssetSummary::kChange, true},
    {"分红", "wallet_ic_profit.png", AssetSummary::kDividends, true},
    {"Velmora", "wallet_ic_goldbox.png", AssetSummary::kMoneyFund, true},
    {"Quillet", "wallet_ic_rmb.png", AssetSummary::kVouchers, false},
    {"银行卡", "wallet_ic_bankcard.png", AssetSummary::kBankCards, false},
};

// Rows of the two sections, the spacer first.
constexpr int kRows[] = {5, 2};

// The product index of a row, -1 for a spacer or a row past the list.
int productIndex(const ui::IndexPath& indexPath) {
    // In section 0, row 0 is the spacer and rows 1-4 give products 0-3. In section 1, row 0 is the
    // spacer and row 1 gives product 4, the bank cards. Any other row, negative ones included,
    // gives -1.
    if (indexPath.section == 0 && indexPath.row >= 1 && indexPath.row <= 4) return indexPath.row - 1;
    if (indexPath.section == 1 && indexPath.row == 1) return 4;
    return -1;
}

}  // namespace

// ---- the row -------------------------------------------------------------------------------

std::shared_ptr<MyWalletCell> MyWalletCell::create() { return ui::View::make<MyWalletCell>(); }

// Registers the reuse identifier that cellForRowAtIndexPath dequeues with.
MyWalletCell::MyWalletCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}

void MyWalletCell::setup() {
    ui::TableViewCell::setup();
    const double width = screenWidth();
    setBackgroundColor(ui::Color::white());
    setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    const auto& content = contentView();
    iconView_ = ui::ImageView::create(ui::Rect::make(16, 12, 24, 24));
    content->addSubview(iconView_);
    titleLabel_ = ui::Label::create(ui::Rect::make(56, 0, 120, MyWalletViewController::kRowHeight));
    titleLabel_->setFont(ui::Font::system(16));
    titleLabel_->setTextColor(ui::Color::hex(0x333333));
    content->addSubview(titleLabel_);
    // A half-point line on the row's last half point, since 48 - 0.5 = 47.5.
    lineView_ = ui::View::create(ui::Rect::make(0, 47.5, width, 0.5));
    lineView_->setBackgroundColor(ui::Color::gray());
    lineView_->setAlpha(0.3);
    content->addSubview(lineView_);
    // The arrow sits 40 from the right edge, and the value and caption are placed leftward from
    // it, kGap apart. On a 375-wide screen: arrow at 335, value at 335 - 10 - 100 = 225, caption
    // at 225 - 10 - 100 = 115.
    const double arrowX = width - 40;
    arrowView_ = ui::ImageView::create(ui::Rect::make(arrowX, 12, kArrowSize, kArrowSize));
    arrowView_->setImage(ui::Image::named("my-右箭头.png"));
    content->addSubview(arrowView_);
    valueLabel_ = ui::Label::create(ui::Rect::make(arrowX - kGap - kValueWidth, 0, kValueWidth, MyWalletViewController::kRowHeight));
    valueLabel_->setFont(ui::Font::system(14));
    valueLabel_->setTextAlignment(ui::TextAlignment::Right);
    content->addSubview(valueLabel_);
    captionLabel_ = ui::Label::create(
        ui::Rect::make(valueLabel_->frame().x() - kGap - kValueWidth, 0, kValueWidth, MyWalletViewController::kRowHeight));
    captionLabel_->setFont(ui::Font::system(14));
    captionLabel_->setTextColor(ui::Color::gray());
    captionLabel_->setTextAlignment(ui::TextAlignment::Right);
    captionLabel_->setText(kCaption);
    // Hidden by default; show() reveals it only for the change row.
    captionLabel_->setHidden(true);
    content->addSubview(captionLabel_);
}

void MyWalletCell::show(const std::string& title, const std::string& icon, const std::string& value, bool amount,
                        bool withCaption) {
    // Every field is reset on each call because the cell is reused between rows.
    iconName_ = icon;
    iconView_->setImage(ui::Image::named(icon));
    titleLabel_->setText(title);
    valueLabel_->setText(value);
    valueLabel_->setTextColor(amount ? ui::Color::red() : ui::Color::gray());
    // Count rows (vouchers, bank cards) draw no bottom line.
    lineView_->setHidden(!amount);
    const double arrowX = screenWidth() - 40;
    double valueWidth = kValueWidth;
    // The change row fits the value to its measured text, up to 200, so the caption stays next to
    // the number. On a 375-wide screen, a 60-wide text puts the value at 335 - 10 - 60 = 265 and
    // the caption at 265 - 10 - 100 = 155.
    if (withCaption) {
        const auto size = ui::TextMeasure::sizeOfText(value, ui::Font::system(14), 200);
        valueWidth = std::min(size.width, 200.0);
    }
    valueLabel_->setFrame(ui::Rect::make(arrowX - kGap - valueWidth, 0, valueWidth, MyWalletViewController::kRowHeight));
    // Re-placed after the value on every call, so a reused cell drops an earlier caption position.
    captionLabel_->setFrame(ui::Rect::make(valueLabel_->frame().x() - kGap - kValueWidth, 0, kValueWidth,
                                           MyWalletViewController::kRowHeight));
    captionLabel_->setHidden(!withCaption);
}

// ---- the screen ----------------------------------------------------------------------------

const MyWalletViewController::Product* MyWalletViewController::productAt(const ui::IndexPath& indexPath) {
    const int index = productIndex(indexPath);
    // Points into the static table, so the pointer stays valid for the program's life.
    return index < 0 ? nullptr : &kProducts[index];
}

std::string MyWalletViewController::pageFor(const ui::IndexPath& indexPath) {
    // The cases follow kProducts: change, dividends, money fund, vouchers, bank cards. The
    // dividends and vouchers pages come from TSVHomeHeaderView, the others from the finance base.
    switch (productIndex(indexPath)) {
    case 0: return financePage("/groupApp/index.do?proType=2");
    case 1: return TSVHomeHeaderView::memberPageUrl("/wap/account/aBonus.html#loginAuth");
    case 2: return financePage("/groupApp/billAcctView.do");
    case 3: return TSVHomeHeaderView::memberPageUrl("/wap/home/wool.html");
    case 4: return financePage("/groupApp/wxShowBank.do");
    default: return {};
    }
}

fnd::Json MyWalletViewController::cleanedSummary(const fnd::Json& summary) {
    fnd::Json cleaned = fnd::Json::object();
    // A summary that is not an object becomes an empty object, so later lookups always work on an
    // object.
    if (!summary.is_object()) return cleaned;
    for (const auto& [key, value] : summary.items())
        cleaned[key] = value.is_string() || value.is_number() || value.is_boolean() ? value : fnd::Json("0");
    return cleaned;
}

std::string MyWalletViewController::valueText(const std::optional<fnd::Json>& dataDic, const Product& product) {
    const fnd::Json empty = fnd::Json::object();
    // Before the query answers, or while logged out, the row reads from an empty object.
    const fnd::Json& data = dataDic ? *dataDic : empty;
    // Amounts come from AssetSummary::figureOf and show two decimals, so 12.5 becomes ￥12.50.
    if (product.amount) return fnd::format("￥%.2f", AssetSummary::figureOf(data, product.key));
    // find is only used on an object; anything else counts as missing.
    const auto it = data.is_object() ? data.find(product.key) : data.end();
    // A missing label shows as 0张.
    return fnd::format("%@张", it == data.end() ? fnd::Json(0) : *it);
}

void MyWalletViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("钱包", true);
    view()->setBackgroundColor(rgb(239, 239, 239));
    const ui::Size screen = ui::Screen::main().size();
    // The table starts below the navigation bar and fills the rest of the screen.
    myTable_ = ui::TableView::create(ui::Rect::make(0, kBarHeight, screen.width, screen.height - kBarHeight));
    // The table holds its delegate and data source weakly, so it does not keep the screen alive;
    // shared_from_this requires the screen to be owned by a shared_ptr by now.
    myTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(
        std::static_pointer_cast<MyWalletViewController>(shared_from_this())));
    myTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(
        std::static_pointer_cast<MyWalletViewController>(shared_from_this())));
    myTable_->setBackgroundColor(rgb(231, 231, 231));
    myTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    view()->addSubview(myTable_);
    // Runs once per load; the rows show the empty-data values until the answer arrives.
    getAllquery();
}

void MyWalletViewController::getAllquery() {
    // While logged out there is no query, and dataDic_ stays empty.
    if (!UserLoginDataManager::isLogin()) return;
    const std::weak_ptr<MyWalletViewController> weak =
        std::static_pointer_cast<MyWalletViewController>(shared_from_this());
    // The callback holds the screen weakly and does nothing once it has closed. It replaces the
    // whole summary, then reloads the table if the table exists.
    AssetSummary::query([weak](const fnd::Json& summary) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->dataDic_ = cleanedSummary(summary);
        if (screen->myTable_) screen->myTable_->reloadData();
    });
}

void MyWalletViewController::enterWebView(const std::string& address) {
    ActivityManager::shareInstance().enterWebView(address);
}

int MyWalletViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int MyWalletViewController::numberOfRowsInSection(ui::TableView&, int section) {
    // Sections other than 0 and 1 get no rows.
    return section >= 0 && section < 2 ? kRows[section] : 0;
}

std::shared_ptr<ui::TableViewCell> MyWalletViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
    const Product* product = productAt(indexPath);
    // Spacer rows share one clear, unselectable cell under their own identifier.
    if (!product) {
        static const std::string kSpacer = "KStaticSpacer";
        auto spacer = tableView.dequeueReusableCellWithIdentifier(kSpacer);
        if (!spacer) spacer = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kSpacer);
        spacer->setBackgroundColor(ui::Color::clear());
        spacer->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return spacer;
    }
    // A dequeued cell that is not a MyWalletCell is dropped and a new one is made.
    auto cell = std::dynamic_pointer_cast<MyWalletCell>(
        tableView.dequeueReusableCellWithIdentifier(MyWalletCell::kReuseIdentifier));
    if (!cell) cell = MyWalletCell::create();
    // Only the change row, kProducts[0], gets the caption.
    cell->show(product->title, product->icon, valueText(dataDic_, *product), product->amount,
               product == &kProducts[0]);
    return cell;
}

double MyWalletViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // Row 0 of each section is its spacer.
    return indexPath.row == 0 ? kSpacerHeight : kRowHeight;
}

void MyWalletViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const std::string page = pageFor(indexPath);
    // Rows without a page, which are the spacers, are ignored.
    if (page.empty()) return;
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The page goes through BussCodeManager before it opens.
    enterWebView(BussCodeManager::getNewBussCodeUrlWith(page));
}

}  // namespace kvn
