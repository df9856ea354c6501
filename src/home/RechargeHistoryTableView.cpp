/*
 * Builds the top-up number panel and answers its table and number field. cofigureSubviews builds
 * the table, the input header and the clear-button footer, then initDataResource fills
 * dataSource_. It adds an own-number section from the login record and a history section split
 * from the stored comma list. Reloading and the clear button rebuild the sections. The panel is
 * its own table data source, table delegate and field delegate, and it passes picks, returns,
 * cancels and address-book taps to degate() when one is set.
 */
#include "home/RechargeHistoryTableView.h"

#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"

namespace kvn {

namespace {

// Components are given as 0–255 and scaled to the 0–1 range that Color::rgba takes.
ui::Color rgb(int r, int g, int b) { return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0); }

const ui::Color kBorderRed = rgb(245, 78, 80);
const ui::Color kLineColor = rgb(231, 231, 231);

constexpr const char* kOwnNumberMark = "您的号码";
constexpr const char* kHistoryTitle = "历史号码";

// A history or own-number row: the text, a bottom line and the own-number mark.
class RechargeHistoryCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;

    const std::shared_ptr<ui::Button>& mark() const { return mark_; }

protected:
    void setup() override {
        ui::TableViewCell::setup();
        const double width = ui::Screen::main().size().width;
        setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        textLabel()->setFont(ui::Font::system(17));
        // A half-point line at the bottom of the 44-point row, inset 10 points on the left.
        auto line = ui::View::create(ui::Rect::make(10, 43.6, width - 10, 0.5));
        line->setBackgroundColor(kLineColor);
        contentView()->addSubview(line);
        mark_ = RechargeHistoryTableView::createBorderButton(ui::Rect::make(width - 96, 6, 86, 25), kOwnNumberMark);
        // The mark only shows; with interaction off, it does not take the row's touches.
        mark_->setUserInteractionEnabled(false);
        contentView()->addSubview(mark_);
    }

private:
    std::shared_ptr<ui::Button> mark_;
};

// `text` without its spaces.
std::string withoutSpaces(std::string_view text) {
    // Only the ASCII space byte is dropped; any other whitespace stays.
    std::string out;
    for (const char c : text)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

std::shared_ptr<RechargeHistoryTableView> RechargeHistoryTableView::create(ui::Rect frame) {
    return ui::View::make<RechargeHistoryTableView>(frame);
}

void RechargeHistoryTableView::setup() {
    ui::View::setup();
    cofigureSubviews();
}

// Works only once the panel is owned by a shared_ptr, as create makes it; before that,
// shared_from_this throws std::bad_weak_ptr.
std::shared_ptr<RechargeHistoryTableView> RechargeHistoryTableView::self() {
    return std::static_pointer_cast<RechargeHistoryTableView>(shared_from_this());
}

std::optional<std::string> RechargeHistoryTableView::formatPhoneNumber(const std::optional<std::string>& text) {
    // No text gives no text. Every present text gives a value, which is why callers dereference
    // the result directly.
    if (!text) return std::nullopt;
    const std::size_t length = fnd::utf16Length(*text);
    // Fewer than 3 units are returned unchanged, e.g. "13".
    if (length < 3) return text;
    const std::string head = fnd::utf16SubstringTo(*text, 3).value_or("");
    // 3 to 6 units, e.g. "13812" → "138 12". Exactly 3 gives "138 " with a trailing space, which
    // shouldChangeCharactersInRange trims.
    if (length <= 6) return head + " " + fnd::utf16SubstringFrom(*text, 3).value_or("");
    // 7 or more units, e.g. "13812345678" → "138 1234 5678"; any units past the 11th stay in the
    // last group.
    return head + " " + fnd::utf16Substring(*text, 3, 4).value_or("") + " " +
           fnd::utf16SubstringFrom(*text, 7).value_or("");
}

std::shared_ptr<ui::Button> RechargeHistoryTableView::createBorderButton(ui::Rect frame, const std::string& title) {
    auto button = ui::Button::create(ui::ButtonType::Custom, frame);
    button->setBorderWidth(0.5);
    button->setBorderColor(kBorderRed);
    // Half the height makes the ends fully round.
    button->setCornerRadius(frame.height() / 2);
    button->setTitle(title);
    button->setTitleColor(kBorderRed);
    return button;
}

void RechargeHistoryTableView::cofigureSubviews() {
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    const ui::Size screen = ui::Screen::main().size();
    const double width = screen.width;
    // Keeps the current x but pins y to 20 and the height to the screen height less 20. bounds()
    // then gives the table that height.
    setFrame(ui::Rect::make(frame().x(), 20, width, screen.height - 20));

    historyTableView_ = ui::TableView::create(ui::Rect::make(0, 0, width, bounds().height()));
    historyTableView_->setBackgroundColor(ui::Color::white());
    historyTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The table refers to the panel only weakly, since the panel owns the table.
    historyTableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self()));
    historyTableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self()));
    addSubview(historyTableView_);

    // The input row.
    historyTableHeaderView_ = ui::View::create(ui::Rect::make(0, 0, width, 44));
    auto strip = ui::View::create(ui::Rect::make(10, 8, width - 60, 30));
    strip->setBackgroundColor(rgb(240, 242, 245));
    historyTableHeaderView_->addSubview(strip);
    auto brand = ui::Label::create(ui::Rect::make(16, 2, 60, 40));
    brand->setText("Tesvan");
    brand->setFont(ui::Font::boldSystem(18));
    historyTableHeaderView_->addSubview(brand);
    auto divider = ui::View::create(ui::Rect::make(83, 12, 2, 20));
    divider->setBackgroundColor(rgb(244, 1, 121));
    historyTableHeaderView_->addSubview(divider);
    textField_ = ui::TextField::create(ui::Rect::make(97, 3, width - 180, 40));
    textField_->setBorderStyle(ui::TextBorderStyle::None);
    textField_->setPlaceholder("请输入手机号码");
    textField_->setFont(ui::Font::system(14));
    textField_->setKeyboardType(ui::KeyboardType::NumberPad);
    textField_->setReturnKeyType(ui::ReturnKeyType::Done);
    textField_->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self()));
    historyTableHeaderView_->addSubview(textField_);
    // The button actions hold the panel weakly, so the buttons the panel owns do not form a cycle
    // with it.
    const std::weak_ptr<RechargeHistoryTableView> weak = self();
    contactButton_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(width - 80, 14, 21, 20));
    contactButton_->setBackgroundImage(ui::Image::named("通讯录黑色"));
    contactButton_->addTarget(
        [weak](ui::Control&) {
            if (auto panel = weak.lock()) panel->onContact();
        },
        ui::ControlEventTouchUpInside);
    historyTableHeaderView_->addSubview(contactButton_);
    cancelButton_ = ui::Button::create(ui::ButtonType::Custom, ui::Rect::make(width - 45, 2, 40, 40));
    cancelButton_->setTitle("取消");
    cancelButton_->setTitleColor(ui::Color::gray());
    cancelButton_->setFont(ui::Font::system(16));
    cancelButton_->addTarget(
        [weak](ui::Control&) {
            if (auto panel = weak.lock()) panel->onCancel();
        },
        ui::ControlEventTouchUpInside);
    historyTableHeaderView_->addSubview(cancelButton_);
    historyTableView_->setTableHeaderView(historyTableHeaderView_);

    // The footer with the clear button.
    historyTableFooterView_ = ui::View::create(ui::Rect::make(0, 0, width, 71));
    clearButton_ = createBorderButton(ui::Rect::make((width - 127) / 2, 22, 127, 41), "清除充值历史");
    clearButton_->setFont(ui::Font::system(17));
    clearButton_->addTarget(
        [weak](ui::Control&) {
            if (auto panel = weak.lock()) panel->onClear();
        },
        ui::ControlEventTouchUpInside);
    historyTableFooterView_->addSubview(clearButton_);

    // The sections are filled last, because initDataResource sets the table's footer and so needs
    // the table to exist.
    initDataResource();
}

void RechargeHistoryTableView::initDataResource() {
    dataSource_.clear();
    const auto number = UserLoginDataManager::getLoginNum();
    // An absent or empty login number adds no own-number section.
    if (number && !number->empty()) dataSource_.push_back({kLoginNumberKey, {*formatPhoneNumber(number)}});
    const auto history = PreferencesMgr::getRechargeHistoryNumbers();
    if (!history || history->empty()) {
        // Without history there is no footer, so the clear button goes away with the section.
        historyTableView_->setTableFooterView(nullptr);
        return;
    }
    RechargeHistorySection section{kHistoryNumberKey, {}};
    std::size_t start = 0;
    while (true) {
        // For the last piece comma is npos, and npos − start as a length takes the rest. "a,b"
        // gives "a" and "b"; a trailing comma adds an empty last row, and ",," gives three empty
        // rows.
        const auto comma = history->find(',', start);
        section.rows.push_back(*formatPhoneNumber(history->substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The footer is shown only when a history section is added.
    historyTableView_->setTableFooterView(historyTableFooterView_);
    dataSource_.push_back(std::move(section));
}

void RechargeHistoryTableView::rechargeHistoryTableViewReloadData() {
    initDataResource();
    // The sections are rebuilt before reloadData, so the table asks for the new counts.
    historyTableView_->reloadData();
}

// The text is returned as shown, spaces included.
std::string RechargeHistoryTableView::getInputNumber() const { return textField_->text(); }

void RechargeHistoryTableView::hideKeyboardView() {
    textField_->setText("");
    textField_->resignFirstResponder();
}

bool RechargeHistoryTableView::isHistorySection(int section) const {
    // Out-of-range sections count as not history, so the header calls below never index past
    // dataSource_.
    return section >= 0 && static_cast<std::size_t>(section) < dataSource_.size() &&
           dataSource_[section].key == kHistoryNumberKey;
}

// ---- table --------------------------------------------------------------------------------

int RechargeHistoryTableView::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<int>(dataSource_.size());
}

int RechargeHistoryTableView::numberOfRowsInSection(ui::TableView&, int section) {
    if (section < 0 || static_cast<std::size_t>(section) >= dataSource_.size()) return 0;
    return static_cast<int>(dataSource_[section].rows.size());
}

std::shared_ptr<ui::TableViewCell> RechargeHistoryTableView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    // A reused cell keeps its line and mark; only the text, colour and mark visibility are set per
    // row.
    auto cell = std::dynamic_pointer_cast<RechargeHistoryCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) cell = ui::View::make<RechargeHistoryCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    const auto& section = dataSource_.at(indexPath.section);
    const bool own = section.key == kLoginNumberKey;
    cell->textLabel()->setText(section.rows.at(indexPath.row));
    // The own-number row uses a slightly darker gray than the history rows.
    cell->textLabel()->setTextColor(own ? rgb(140, 140, 140) : rgb(153, 153, 153));
    cell->mark()->setHidden(!own);
    return cell;
}

double RechargeHistoryTableView::heightForHeaderInSection(ui::TableView&, int section) {
    // Only the history section gets a header, the 44-point "历史号码" title; the own-number section
    // has none.
    return isHistorySection(section) ? kRowHeight : 0;
}

std::shared_ptr<ui::View> RechargeHistoryTableView::viewForHeaderInSection(ui::TableView&, int section) {
    if (!isHistorySection(section)) return nullptr;
    const double width = ui::Screen::main().size().width;
    auto header = ui::View::create(ui::Rect::make(0, 0, width, kRowHeight));
    header->setBackgroundColor(ui::Color::white());
    auto label = ui::Label::create(ui::Rect::make(20, 0, width - 40, kRowHeight));
    label->setText(kHistoryTitle);
    label->setFont(ui::Font::system(17));
    label->setTextColor(rgb(102, 102, 102));
    header->addSubview(label);
    // The header line has a fixed 310-point width, unlike the row lines, which span the screen
    // less 10.
    auto line = ui::View::create(ui::Rect::make(10, 43.5, 310, 0.5));
    line->setBackgroundColor(kLineColor);
    header->addSubview(line);
    return header;
}

void RechargeHistoryTableView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The row is always deselected, but an out-of-range index reaches no delegate.
    if (indexPath.section < 0 || static_cast<std::size_t>(indexPath.section) >= dataSource_.size()) return;
    const auto& rows = dataSource_[indexPath.section].rows;
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= rows.size()) return;
    // Copied, so the delegate gets a string that stays valid even if it reloads the panel and
    // replaces dataSource_.
    const std::string number = rows[indexPath.row];
    if (auto delegate = degate()) delegate->RechargeHistoryTableViewNumberSelected(*this, number);
}

// ---- number field -------------------------------------------------------------------------

bool RechargeHistoryTableView::shouldChangeCharactersInRange(ui::TextField& field, fnd::TextRange range,
                                                             const std::string& replacement) {
    // Other fields keep the keyboard's own edit.
    if (&field != textField_.get()) return true;
    const auto edited = fnd::utf16ReplaceRange(field.text(), range, replacement);
    // When the edit cannot be applied to the text, nothing changes.
    if (!edited) return false;
    const std::string digits = withoutSpaces(*edited);
    // The limit counts digits without spaces: an 11th digit is allowed and a 12th is refused.
    if (fnd::utf16Length(digits) > kMaxDigits) return false;
    std::string grouped = *formatPhoneNumber(digits);
    // Removes the trailing space left by exactly three digits, so deleting from "138 1" gives
    // "138".
    if (!grouped.empty() && grouped.back() == ' ') grouped.pop_back();

    // The cursor goes after as many non-space units as stood before it in the edit.
    const std::size_t end = range.location + fnd::utf16Length(replacement);
    const std::size_t before = fnd::utf16Length(withoutSpaces(fnd::utf16SubstringTo(*edited, end).value_or("")));
    std::size_t cursor = 0;
    for (std::size_t counted = 0; counted < before && cursor < fnd::utf16Length(grouped); ++cursor)
        if (fnd::utf16CharacterAt(grouped, cursor) != u' ') ++counted;
    field.setText(grouped);
    field.setSelectedRange({cursor, 0});
    // Always false, since the regrouped text has already been set here and the keyboard's edit
    // must not be applied on top of it.
    return false;
}

bool RechargeHistoryTableView::textFieldShouldReturn(ui::TextField& field) {
    // Sends the field's text as shown, with spaces, even when it is empty.
    if (auto delegate = degate()) delegate->RechargeHistoryTableViewNumberSelected(*this, field.text());
    return true;
}

// ---- buttons ------------------------------------------------------------------------------

void RechargeHistoryTableView::onCancel() {
    textField_->setText("");
    textField_->resignFirstResponder();
    // The field is emptied and its keyboard closed before the delegate hears of the cancel.
    if (auto delegate = degate()) delegate->onCancelButtonCliclked();
}

void RechargeHistoryTableView::onContact() {
    if (auto delegate = degate()) delegate->showContactView();
}

void RechargeHistoryTableView::onClear() {
    PreferencesMgr::clearRechargeHistoryNumbers();
    // Reloading after the clear removes both the history section and the footer with its button.
    rechargeHistoryTableViewReloadData();
}

}  // namespace kvn
