/*
 * Checks the three payment-sheet cells: each is created, given a 375-point-wide frame, filled
 * through its setter, laid out with layoutIfNeeded and then read back for text, images, attributed
 * runs and frames. The first cell shows a fixed caption above the order name. The second marks the
 * chosen option and shows or hides a benefit hint. The third colours the leading characters of its
 * two amount labels. The frames are checked only after layoutIfNeeded, because that call is what
 * places the subviews.
 */
#include "core/UIColorTheme.h"
#include "pay/FirstPayCell.h"
#include "pay/SecondPayCell.h"
#include "pay/ThirdPayCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using kvn::PayMethodModel;

TEST(PayCells, FirstCellShowsTheOrderName) {
    auto cell = kvn::FirstPayCell::create();
    cell->setFrame(ui::Rect::make(0, 0, 375, 75));
    cell->setCellName("话费充值 17012345678");
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->reuseIdentifier(), "FirstPayCell");
    EXPECT_EQ(cell->titleLab()->text(), "商品名称");
    EXPECT_EQ(cell->titleLab()->frame().origin.x, 15);
    EXPECT_EQ(cell->titleLab()->frame().origin.y, 18);
    EXPECT_EQ(cell->nameLab()->text(), "话费充值 17012345678");
    // The name sits 5 points under the caption's bottom edge, so it moves whenever the caption's
    // font or height changes.
    EXPECT_EQ(cell->nameLab()->frame().origin.y, cell->titleLab()->frame().maxY() + 5);
    // 375 minus a 15-point inset on each side gives 345.
    EXPECT_EQ(cell->nameLab()->frame().width(), 345);
}

TEST(PayCells, SecondCellMarksTheChosenOptionAndHidesTheHintOnReuse) {
    auto cell = kvn::SecondPayCell::create();
    cell->setFrame(ui::Rect::make(0, 0, 375, 75));
    PayMethodModel promoted;
    promoted.methodIconImg = "UnifiedPay_wechat";
    promoted.methodTitle = "微信支付";
    promoted.methodDetail = "微信安全支付";
    promoted.benefitTitle = "立减1元";
    promoted.isBenefitHint = true;
    // The second argument marks this option as the chosen one, which picks the "UnifiedPay_sel"
    // image.
    cell->setCellForModel(promoted, true);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->selectImageName(), "UnifiedPay_sel");
    EXPECT_FALSE(cell->hintLab()->isHidden());
    EXPECT_EQ(cell->hintLab()->text(), "仅限首单");
    EXPECT_EQ(cell->titleLab()->frame().origin.x, 66);
    EXPECT_EQ(cell->titleLab()->frame().origin.y, 24);
    EXPECT_EQ(cell->benefitLab()->frame().origin.x, 169);
    // The hint's bottom edge sits 16 points above the cell's bottom: 75 - 16 = 59.
    EXPECT_EQ(cell->hintLab()->frame().maxY(), 75 - 16);
    // A 22-point square, 15 points from the right edge and centred vertically: x = 338, y = (75 -
    // 22) / 2 = 26.5.
    EXPECT_EQ(cell->selectView()->frame(), ui::Rect::make(375 - 15 - 22, (75 - 22) / 2.0, 22, 22));
    // The separator is one point high on the cell's last row, y = 75 - 1 = 74.
    EXPECT_EQ(cell->lineView()->frame(), ui::Rect::make(0, 74, 375, 1));
    EXPECT_EQ(cell->iconView()->frame().origin.x, 15);

    PayMethodModel plain = promoted;
    plain.isBenefitHint = false;
    // The cell is reused after prepareForReuse, so the hint must go hidden from the new model
    // rather than keep its state from the earlier fill.
    cell->prepareForReuse();
    cell->setCellForModel(plain, false);
    EXPECT_TRUE(cell->hintLab()->isHidden());
    EXPECT_EQ(cell->selectImageName(), "UnifiedPay_unSel");
}

TEST(PayCells, ThirdCellColoursTheLeadingCharacters) {
    auto cell = kvn::ThirdPayCell::create();
    cell->setFrame(ui::Rect::make(0, 0, 375, 50));
    PayMethodModel summary;
    summary.voucher_Type = PayMethodModel::kTotalVoucher;
    summary.voucherLeftTitle = "0.01";
    summary.voucherRightTitle = "0.01";
    cell->setCellForModel(summary, 1);
    cell->layoutIfNeeded();
    const auto& left = cell->leftLab()->attributedText();
    const auto& right = cell->rightLab()->attributedText();
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->text, "总计￥0.01");
    EXPECT_EQ(right->text, "实付￥0.01");
    // "实付￥0.01" is split into the 2-character prefix in 0x333333 and the 5-character amount
    // "￥0.01" in 0xF74042.
    ASSERT_EQ(right->runs.size(), 2u);
    EXPECT_EQ(right->runs[0].location, 0u);
    EXPECT_EQ(right->runs[0].length, 2u);
    EXPECT_EQ(right->runs[0].color, kvn::UIColorTheme::fromHexValue(0x333333));
    EXPECT_EQ(right->runs[1].length, 5u);
    EXPECT_EQ(right->runs[1].color, kvn::UIColorTheme::fromHexValue(0xF74042));
    EXPECT_EQ(left->runs[1].color, kvn::UIColorTheme::fromHexValue(0x666666));
    EXPECT_EQ(cell->rightLab()->textAlignment(), ui::TextAlignment::Right);
    EXPECT_EQ(cell->rightLab()->frame().maxX(), 375 - 15);
    EXPECT_EQ(cell->leftLab()->frame().origin.x, 15);
    // The total-voucher type shows no disclosure arrow but keeps the separator line.
    EXPECT_TRUE(cell->arrowView()->isHidden());
    EXPECT_FALSE(cell->lineView()->isHidden());
}

}  // namespace
