/*
 * Checks CustomView's label factories: the plain form, the bold form, and the form whose bool
 * picks the system font when true and the bold one when false. Each must return a label with the
 * requested font size, text colour and alignment on a clear background, attached to the given
 * superview in call order. A null superview leaves the label unattached.
 */
#include "shell/CustomView.h"

#include <gtest/gtest.h>

#include "platform/ui/Label.h"

namespace {

using kvn::CustomView;

// All four labels are made while the table is built, before the loop runs, so their order among
// the superview's subviews is the table's order, which the index check relies on.
TEST(CustomView, EachFormMakesAClearLabelWithItsFont) {
    auto superView = ui::View::create();
    const ui::Color color = ui::Color::hex(0x333333);
    const struct {
        const char* form;
        std::shared_ptr<ui::Label> label;
        ui::Font font;
        ui::TextAlignment alignment;
    } cases[] = {
        {"system", CustomView::creatLabForColor(color, 14.0, ui::TextAlignment::Left, superView),
         ui::Font::system(14), ui::TextAlignment::Left},
        {"bold", CustomView::creatLabForColorBold(color, 9.0, ui::TextAlignment::Center, superView),
         ui::Font::boldSystem(9), ui::TextAlignment::Center},
        {"common, system", CustomView::creatLabForColor(color, true, 12.5, ui::TextAlignment::Right, superView),
         ui::Font::system(12.5), ui::TextAlignment::Right},
        {"common, bold", CustomView::creatLabForColor(color, false, 17.0, ui::TextAlignment::Center, superView),
         ui::Font::boldSystem(17), ui::TextAlignment::Center},
    };
    std::size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        ASSERT_NE(c.label, nullptr);
        EXPECT_EQ(c.label->font(), c.font);
        EXPECT_EQ(c.label->textColor(), color);
        EXPECT_EQ(c.label->textAlignment(), c.alignment);
        EXPECT_TRUE(c.label->backgroundColor().isClear());
        EXPECT_EQ(c.label->superview(), superView);
        ASSERT_LT(index, superView->subviews().size());
        EXPECT_EQ(superView->subviews()[index++], c.label);  // added last, in call order
    }
}

// With nullptr as the superview the factory still returns a label, just with no parent, and a size
// of 17 still gives the plain system font.
TEST(CustomView, LabelWithoutSuperviewIsOnlyReturned) {
    auto label = CustomView::creatLabForColor(ui::Color::white(), 17.0, ui::TextAlignment::Center, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->superview(), nullptr);
    EXPECT_EQ(label->font(), ui::Font::system(17));
}

}  // namespace
