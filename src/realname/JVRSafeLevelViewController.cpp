/*
 * Builds the safety level table and answers its taps. viewDidLoad makes a grouped table of five
 * rows with this controller as its data source and delegate, and reads the name and ID number from
 * the stored login record. Each cell is cleared and rebuilt, using markOf to choose the layout:
 * rows 0-3 are factor rows, and row 4, which has no mark, is the grey hint row. A tap acts only on
 * an unverified ID row or an unverified face row.
 */
#include "realname/JVRSafeLevelViewController.h"

#include "core/JsonFields.h"
#include "core/UserLoginDataManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRDocumentUploadViewController.h"

namespace kvn {

namespace {

const ui::Color kSafeGrey240 = ui::Color::hex(0xF0F0F0);
const ui::Color kSafeLine = ui::Color::hex(0xE6E6E6);
const ui::Color kSafeTitle = ui::Color::hex(0x333333);
const ui::Color kSafeValue = ui::Color::hex(0x666666);
constexpr double kDoneInset = 20;

}  // namespace

std::shared_ptr<JVRSafeLevelViewController> JVRSafeLevelViewController::create() {
    return ViewController::make<JVRSafeLevelViewController>();
}

void JVRSafeLevelViewController::viewDidLoad() {
    MySuperViewController::viewDidLoad();
    createNavigationBarWithTitle("安全级别", true);
    view()->setBackgroundColor(kSafeGrey240);
    // The order must match markOf: index 0-3 gives the title of the row whose mark markOf returns.
    tableArray_ = {"手机号", "身份证", "人脸识别", "银行卡"};
    const auto bounds = view()->bounds();
    safeTable_ = ui::TableView::create(ui::Rect::make(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight),
                                       ui::TableViewStyle::Grouped);
    safeTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    safeTable_->setBackgroundColor(kSafeGrey240);
    // shared_from_this needs the controller to be owned by a shared_ptr already, as create()
    // returns it. The table gets weak pointers, so the table that this controller owns does not
    // also keep the controller alive.
    auto self = std::static_pointer_cast<JVRSafeLevelViewController>(shared_from_this());
    safeTable_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    safeTable_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    view()->addSubview(safeTable_);
    // Read only once, at load. The face row's push hands these values on as they were read here.
    const auto record = UserLoginDataManager::getUserLoginDictionary();
    cerName_ = jsonText(record, "CERNAME");
    cerNumber_ = jsonText(record, "idNumber");
}

// Any row other than 0-3 gives nullptr, and cellForRowAtIndexPath takes that as the hint row.
const std::string* JVRSafeLevelViewController::markOf(int row) const {
    switch (row) {
    case 0: return &teleString;
    case 1: return &idString;
    case 2: return &faceString;
    case 3: return &bankString;
    default: return nullptr;
    }
}

// Four factor rows plus the hint row in every section.
int JVRSafeLevelViewController::numberOfRowsInSection(ui::TableView&, int) { return 5; }

double JVRSafeLevelViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return kRowHeight; }

double JVRSafeLevelViewController::heightForHeaderInSection(ui::TableView&, int) { return kHeaderHeight; }

std::shared_ptr<ui::View> JVRSafeLevelViewController::viewForHeaderInSection(ui::TableView& tableView, int) {
    auto header = ui::View::create(ui::Rect::make(0, 0, tableView.bounds().width(), kHeaderHeight));
    header->setBackgroundColor(kSafeGrey240);
    return header;
}

std::shared_ptr<ui::TableViewCell> JVRSafeLevelViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     const ui::IndexPath& indexPath) {
    // A reused cell still holds the parts of its last row.
    auto cell = tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier);
    if (!cell) cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kReuseIdentifier);
    auto content = cell->contentView();
    // The subview list is copied first, because removeFromSuperview changes the list while the
    // loop runs.
    for (const auto& old : std::vector<std::shared_ptr<ui::View>>(content->subviews())) old->removeFromSuperview();
    const double W = tableView.bounds().width();
    const bool narrow = isNarrowScreen();
    const std::string* mark = markOf(indexPath.row);

    if (!mark) {
        // The hint row: grey, no icon, no line, never highlighted.
        cell->setBackgroundColor(kSafeGrey240);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto hint = ui::Label::create(ui::Rect::make(16, 0, W - 32, kRowHeight));
        hint->setTag(kTitleTag);
        hint->setText(kHint);
        hint->setFont(ui::Font::system(12));
        hint->setTextColor(kSafeValue);
        content->addSubview(hint);
        return cell;
    }

    cell->setBackgroundColor(ui::Color::white());
    auto title = ui::Label::create(ui::Rect::make(16, 0, W / 2, kRowHeight));
    title->setTag(kTitleTag);
    // The mark is not null here, so the row is 0-3 and falls within the four titles.
    title->setText(tableArray_[static_cast<std::size_t>(indexPath.row)]);
    title->setFont(ui::Font::system(narrow ? 14.5 : 15.5));
    title->setTextColor(kSafeTitle);
    content->addSubview(title);

    // Only an exact "0" counts as done; an empty mark or any other text is shown as pending.
    const bool done = *mark == "0";
    if (done) {
        auto icon = ui::Image::named("common_ic_complete_01");
        // A missing icon falls back to 20x20 so the frame still lays out. For example, with W 375
        // the frame is at x = 375 - 20 - 20 = 335 and y = (48 - 20) / 2 = 14.
        const ui::Size size = icon ? icon->size() : ui::Size{20, 20};
        auto doneView = ui::ImageView::create(
            ui::Rect::make(W - kDoneInset - size.width, (kRowHeight - size.height) / 2, size.width, size.height));
        doneView->setImage(icon);
        doneView->setTag(kDoneTag);
        content->addSubview(doneView);
    } else if (indexPath.row != 3) {
        auto pending = ui::Label::create(ui::Rect::make(W / 2, 0, W / 2 - kDoneInset, kRowHeight));
        pending->setTag(kPendingTag);
        pending->setText(kPending);
        pending->setFont(ui::Font::system(narrow ? 13 : 14));
        pending->setTextColor(kSafeValue);
        pending->setTextAlignment(ui::TextAlignment::Right);
        content->addSubview(pending);
    }
    // A done factor and the bank card row never highlight.
    cell->setSelectionStyle(done || indexPath.row == 3 ? ui::TableViewCellSelectionStyle::None
                                                       : ui::TableViewCellSelectionStyle::Default);
    // A 0.5-point line along the bottom edge of the 48-point row.
    auto line = ui::View::create(ui::Rect::make(0, kRowHeight - 0.5, W, 0.5));
    line->setTag(kLineTag);
    line->setBackgroundColor(kSafeLine);
    content->addSubview(line);
    return cell;
}

void JVRSafeLevelViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto navigation = navigationController();
    if (!navigation) return;
    // A done factor, the phone row, the bank card row and the hint row push nothing. The face row
    // hands over the name and ID number read at load.
    if (indexPath.row == 1 && idString != "0") {
        navigation->pushViewController(JVRDocumentUploadViewController::create(), true);
    } else if (indexPath.row == 2 && faceString != "0") {
        auto liveness = FaceRecognitionViewController::create();
        liveness->cerName = cerName_;
        liveness->cerNumber = cerNumber_;
        navigation->pushViewController(liveness, true);
    }
}

}  // namespace kvn
