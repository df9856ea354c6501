/*
 * Lays out the cumulative-reward cell and fills its horizontal prize strip. setup builds the fixed
 * title and subtitle, the strip, a divider and the bottom button. relayoutSubViews then stores the
 * reply, styles the bottom text from data.prizeDescription and reloads the strip from data.list.
 * Each tile reads iconUrl, prizeName and dayNumSum from its list entry. The select callback gets
 * the tapped tile's index path, or an empty optional when the bottom line is tapped.
 */
#include "my/SignRewardCell.h"

#include "core/JsonFields.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"

namespace kvn {

namespace {

// The strip starts 41 points below the cell's top, under the title row.
constexpr double kStripTop = 41;
constexpr double kBottomHeight = 38;

// Takes colour components on a 0–255 scale.
ui::Color rgb(int r, int g, int b) { return ui::Color::rgba(r / 255.0, g / 255.0, b / 255.0); }

// A missing key gives a default FormatArg instead of failing.
fnd::FormatArg argOf(const fnd::Json& object, const char* key) {
    const fnd::Json* value = jsonMember(object, key);
    return value ? fnd::FormatArg(*value) : fnd::FormatArg();
}

}  // namespace

// ---- the tile -------------------------------------------------------------------------------

void SignCollectionViewCell::setup() {
    ui::CollectionViewCell::setup();
    imageView_ = ui::ImageView::create();
    contentView()->addSubview(imageView_);
    nameLabel_ = ui::Label::create();
    nameLabel_->setTextColor(rgb(85, 85, 85));
    nameLabel_->setFont(ui::Font::system(13));
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    contentView()->addSubview(nameLabel_);
    titleLabel_ = ui::Label::create();
    titleLabel_->setTextColor(rgb(153, 153, 153));
    titleLabel_->setFont(ui::Font::system(11));
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    contentView()->addSubview(titleLabel_);
}

void SignCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const double width = bounds().width();
    // The icon's side scales with the screen width: 32 on a 320-wide screen, 37.5 on a 375-wide
    // one.
    const double side = LayoutCell::screenWidth() * 32 / 320;
    imageView_->setFrame(ui::Rect::make((width - side) / 2, 22, side, side));
    const double nameHeight = ui::TextMeasure::lineHeight(ui::Font::system(13));
    // The name label sits 6 points below the icon, and the day label 2 points below the name, each
    // one line high for its font.
    nameLabel_->setFrame(ui::Rect::make(0, 22 + side + 6, width, nameHeight));
    const double lineHeight = ui::TextMeasure::lineHeight(ui::Font::system(11));
    titleLabel_->setFrame(ui::Rect::make(0, nameLabel_->frame().maxY() + 2, width, lineHeight));
}

// ---- the cell -------------------------------------------------------------------------------

std::shared_ptr<SignRewardCell> SignRewardCell::initWithStyle(ui::TableViewCellStyle style,
                                                             const std::string& reuseIdentifier) {
    return ui::View::make<SignRewardCell>(style, reuseIdentifier);
}

// For example, a 320-wide screen gives a 117-high strip, and a 375-wide screen 122.5.
double SignRewardCell::stripHeight() { return screenWidth() * 32 / 320 + 85; }

// The cell height is the strip plus 80: 41 above the strip, a 1-point divider and the 38-point
// bottom line. On a 375-wide screen this is 202.5.
double SignRewardCell::calculateHeightLayoutCell(const fnd::Json&) { return screenWidth() * 32 / 320 + 165; }

// The height matches stripHeight's formula. With no prizes the width is zero. With one to four
// prizes the width is split evenly, so 3 prizes on 375 give 125 each. With five or more, each tile
// is a fifth of the width when the width is at least 375, otherwise a fixed 75; 7 prizes on 320
// then span 525 and the strip scrolls.
ui::Size SignRewardCell::tileSize(std::size_t count, double width) {
    const double height = width * 32 / 320 + 85;
    if (count == 0) return {0, height};
    if (count < 5) return {width / static_cast<double>(count), height};
    return {width >= 375 ? width / 5 : 75, height};
}

void SignRewardCell::setup() {
    CollectionLayoutCell::setup();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const double width = screenWidth();
    const auto& content = contentView();
    creatGrayView();

    auto title = ui::Label::create();
    title->setText("签到拿奖励");
    title->setTextColor(rgb(85, 85, 85));
    title->setFont(ui::Font::system(16));
    title->sizeToFit();
    title->setFrame(ui::Rect::make(15, 19, title->frame().width(), title->frame().height()));
    content->addSubview(title);
    auto subtitle = ui::Label::create();
    subtitle->setText("本月累计签到可获得以下奖励");
    subtitle->setTextColor(rgb(153, 153, 153));
    subtitle->setFont(ui::Font::system(12));
    subtitle->setTextAlignment(ui::TextAlignment::Right);
    subtitle->sizeToFit();
    const ui::Size sub = subtitle->frame().size;
    // The subtitle ends 15 points from the right edge and is centred vertically on the title.
    subtitle->setFrame(ui::Rect::make(width - 15 - sub.width, title->frame().midY() - sub.height / 2, sub.width, sub.height));
    content->addSubview(subtitle);

    auto strip = makeCollectionView<SignCollectionViewCell>(
        ui::Rect::make(0, kStripTop, width, stripHeight()), makeFlowLayout(ui::ScrollDirection::Horizontal, 0, 0),
        "SignCollectionViewCell", SignCollectionViewCell::kReuseIdentifier);
    stillEdges(*strip);
    strip->setBackgroundColor(ui::Color::white());
    content->addSubview(strip);

    auto divider = ui::View::create(ui::Rect::make(0, strip->frame().maxY(), width, 1));
    divider->setBackgroundColor(rgb(236, 236, 236));
    content->addSubview(divider);

    bottomButton_ = ui::Button::create(ui::ButtonType::Custom,
                                       ui::Rect::make(0, divider->frame().maxY(), width, kBottomHeight));
    const std::weak_ptr<SignRewardCell> weak = std::static_pointer_cast<SignRewardCell>(shared_from_this());
    bottomButton_->addTarget(
        [weak](ui::Control&) {
            if (auto cell = weak.lock()) cell->bottomBtnCliked();
        },
        ui::ControlEventTouchUpInside);
    content->addSubview(bottomButton_);
    auto icon = ui::ImageView::create(ui::Rect::make(15, (kBottomHeight - 18) / 2, 18, 18));
    icon->setImage(ui::Image::named("sign_group"));
    bottomButton_->addSubview(icon);
    // The text starts at 41 (15 inset + 18 icon + 8 gap), and width − 56 leaves 15 points on the
    // right.
    bottomLab_ = ui::Label::create(ui::Rect::make(15 + 18 + 8, 0, width - 56, kBottomHeight));
    bottomLab_->setTextColor(rgb(153, 153, 153));
    bottomLab_->setFont(ui::Font::system(12));
    bottomLab_->setNumberOfLines(2);
    bottomButton_->addSubview(bottomLab_);
}

void SignRewardCell::relayoutSubViews(const fnd::Json& reply) {
    // A reply that is not an object is replaced by an empty object, so the lookups below find
    // nothing rather than reading another type.
    reply_ = reply.is_object() ? reply : fnd::Json::object();
    const fnd::Json* data = jsonMember(reply_, "data");
    const fnd::Json empty = fnd::Json::object();
    const fnd::Json& section = data && data->is_object() ? *data : empty;
    const fnd::FormatArg description = argOf(section, "prizeDescription");
    // The description on its own gives the length of the tail. That tail marks where the
    // description starts inside the joined text, with ranges counted in UTF-16 units.
    const std::string tail = fnd::describe(description);
    const std::string text = fnd::format("%@    %@", kBottomPrefix, description);
    const std::size_t length = fnd::utf16Length(text);
    // The clamp keeps length − tailLength from wrapping below zero if the tail comes out longer
    // than the whole text.
    const std::size_t tailLength = std::min(fnd::utf16Length(tail), length);
    ui::AttributedText line(text);
    // The prefix and the four spaces are grey at 12 points; the description is darker at 11
    // points.
    line.addColor(0, length - tailLength, rgb(153, 153, 153)).addFont(0, length - tailLength, ui::Font::system(12));
    line.addColor(length - tailLength, tailLength, rgb(119, 119, 119))
        .addFont(length - tailLength, tailLength, ui::Font::system(11));
    bottomLab_->setAttributedText(line);
    const fnd::Json* list = jsonMember(section, "list");
    // A missing or non-array list becomes empty, and the strip then shows no tiles.
    list_ = list && list->is_array() ? *list : fnd::Json::array();
    // If there is no collection view yet, only the stored data changes.
    if (collectionView()) collectionView()->reloadData();
}

void SignRewardCell::bottomBtnCliked() {
    if (selectBlock_) selectBlock_(std::nullopt);
}

// Every tile has the same size, whatever its index.
ui::Size SignRewardCell::itemSize(long long) const { return tileSize(list_.size(), screenWidth()); }

int SignRewardCell::numberOfItemsInSection(ui::CollectionView&, int) { return static_cast<int>(list_.size()); }

std::shared_ptr<ui::CollectionViewCell> SignRewardCell::cellForItemAtIndexPath(ui::CollectionView& view,
                                                                              const ui::IndexPath& indexPath) {
    auto cell = view.dequeueReusableCellWithReuseIdentifier(SignCollectionViewCell::kReuseIdentifier, indexPath);
    auto tile = std::dynamic_pointer_cast<SignCollectionViewCell>(cell);
    const auto index = static_cast<std::size_t>(indexPath.item());
    // A cell of another type, or an index beyond the list, is returned unfilled.
    if (!tile || index >= list_.size()) return cell;
    const fnd::Json& entry = list_[index];
    const fnd::Json* icon = jsonMember(entry, "iconUrl");
    // A missing or non-string iconUrl passes an empty address.
    tile->imageView()->setImageWithURL(icon && icon->is_string() ? icon->get<std::string>() : std::string());
    tile->nameLabel()->setText(fnd::describe(argOf(entry, "prizeName")));
    // For example, dayNumSum 7 gives "累计7天".
    tile->titleLabel()->setText(fnd::format("累计%@天", argOf(entry, "dayNumSum")));
    return cell;
}

void SignRewardCell::didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& indexPath) {
    // A tile tap passes its own index path, which tells it apart from the bottom line's empty
    // optional.
    if (selectBlock_) selectBlock_(indexPath);
}

}  // namespace kvn
