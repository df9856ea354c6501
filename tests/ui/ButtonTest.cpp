/*
 * Checks how a button lays out its image view and title label under insets and alignment, and how
 * per-state titles, colours and images fall back to the normal state. It also covers default title
 * colours by button type, dimming of a pressed image, and that touches on either part reach the
 * button. Frames are read straight after each setter, so the setters here leave the parts laid out
 * at once. Only the tap test needs time, and it makes its own virtual clock.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

// A solid image of the given size, red unless another colour is given.
std::shared_ptr<Image> picture(double w, double h, Color c = Color::red()) { return Image::filled(c, Size{w, h}); }

TEST(Button, ImageLeftOfTitleCentredAsAGroup) {
    auto button = Button::create(ButtonType::Custom, Rect::make(0, 0, 200, 44));
    button->setImage(picture(20, 16));
    button->setTitle("返回");
    const Rect title = button->titleLabel()->frame();
    const Rect image = button->imageView()->frame();
    EXPECT_GT(title.width(), 0);
    // Image and title are centred together in 200 points: the image starts at (200 − 20 − title
    // width) / 2 and the title follows right after it.
    EXPECT_DOUBLE_EQ(image.x(), (200 - 20 - title.width()) / 2);
    EXPECT_DOUBLE_EQ(image.width(), 20);
    // The 20 by 16 image is centred in the 44-point height: (44 − 16) / 2 = 14.
    EXPECT_DOUBLE_EQ(image.y(), 14);
    EXPECT_DOUBLE_EQ(title.x(), image.maxX());
    EXPECT_DOUBLE_EQ(title.midY(), 22);
    EXPECT_EQ(button->titleLabel()->text(), "返回");
    // The title label's default font is the 15-point system font.
    EXPECT_EQ(button->titleLabel()->font(), Font::system(15));
    EXPECT_EQ(button->titleLabel()->superview(), button);
    EXPECT_EQ(button->imageView()->superview(), button);
}

TEST(Button, EdgeInsetsAndAlignmentMoveTheParts) {
    auto button = Button::create(ButtonType::Custom, Rect::make(0, 0, 100, 40));
    button->setImage(picture(20, 20));
    const Rect centred = button->imageView()->frame();
    // Centred: (100 − 20) / 2 = 40 across and (40 − 20) / 2 = 10 down.
    EXPECT_EQ(centred, Rect::make(40, 10, 20, 20));

    // Centred parts move by half of an inset difference.
    button->setImageEdgeInsets(EdgeInsets{0, 10, 0, 0});
    // A left inset of 10 on a centred image moves it 5 to the right.
    EXPECT_EQ(button->imageView()->frame(), Rect::make(45, 10, 20, 20));
    button->setImageEdgeInsets(EdgeInsets{});
    button->setContentEdgeInsets(EdgeInsets{0, 0, 10, 0});
    // A bottom content inset of 10 leaves 30 points of height: (30 − 20) / 2 = 5.
    EXPECT_EQ(button->imageView()->frame(), Rect::make(40, 5, 20, 20));

    button->setContentEdgeInsets(EdgeInsets{0, 6, 0, 0});
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // Left-aligned, the image starts at the content's left inset of 6.
    EXPECT_EQ(button->imageView()->frame().x(), 6);
    // Image inset −30 added to content inset 6 gives −24.
    button->setImageEdgeInsets(EdgeInsets{0, -30, 0, 0});
    EXPECT_EQ(button->imageView()->frame().x(), -24) << "left-aligned parts move by the whole inset";
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Right);
    button->setImageEdgeInsets(EdgeInsets{});
    // Right-aligned with no right inset, the image ends at 100.
    EXPECT_EQ(button->imageView()->frame().maxX(), 100);
    button->setContentVerticalAlignment(ContentVerticalAlignment::Top);
    // Top alignment with no top inset puts the image at y 0.
    EXPECT_EQ(button->imageView()->frame().y(), 0);

    // A frame change lays the parts out again at once.
    button->setFrame(Rect::make(0, 0, 60, 60));
    // In 60 by 60, right- and top-aligned: x = 60 − 20 = 40 and y = 0.
    EXPECT_EQ(button->imageView()->frame(), Rect::make(40, 0, 20, 20));
}

TEST(Button, SizeToFitAddsContentInsetsOnly) {
    auto button = Button::create();
    button->setTitle("返回");
    button->setFont(Font::system(16));
    button->setImage(picture(12, 22));
    button->setTitleEdgeInsets(EdgeInsets{0, 0, 0, 10});
    button->setContentEdgeInsets(EdgeInsets{0, -10, 0, 0});
    const double titleWidth = button->titleLabel()->sizeThatFits(Size{}).width;
    button->sizeToFit();
    // Width is image 12 plus title width, minus 10 for the negative left content inset. The
    // title's right inset of 10 adds nothing.
    EXPECT_DOUBLE_EQ(button->frame().width(), 12 + titleWidth - 10);
    // Height is that of the taller part, the 22-point image.
    EXPECT_DOUBLE_EQ(button->frame().height(), 22);
    EXPECT_EQ(button->intrinsicContentSize(), button->frame().size);
    // The title never spills past the content width.
    button->setFrame(Rect::make(0, 0, 30, 30));
    // The content width is 30 − (−10) = 40; less the 12-point image, 28 is left for the title.
    EXPECT_LE(button->titleLabel()->frame().width(), 30 + 10 - 12);
}

TEST(Button, PerStateValuesFallBackToNormal) {
    auto button = Button::create();
    auto normal = picture(10, 10), selected = picture(10, 10, Color::blue()), background = picture(4, 4);
    button->setTitle("Pay");
    button->setTitle("Paying", ControlStateHighlighted);
    button->setTitleColor(Color::hex(0xF64141));
    button->setTitleColor(Color::red(), ControlStateHighlighted);
    button->setImage(normal);
    button->setImage(selected, ControlStateSelected);
    button->setBackgroundImage(background, ControlStateDisabled);

    EXPECT_EQ(button->titleLabel()->text(), "Pay");
    // With no state set, the normal title and colour show.
    EXPECT_EQ(button->titleLabel()->textColor(), Color::hex(0xF64141));
    button->setHighlighted(true);
    // Highlighted has a title and colour of its own.
    EXPECT_EQ(button->titleLabel()->text(), "Paying");
    EXPECT_EQ(button->titleLabel()->textColor(), Color::red());
    button->setHighlighted(false);
    button->setSelected(true);
    EXPECT_EQ(button->imageView()->image(), selected);
    // Selected has its own image but no title, so normal's title shows.
    EXPECT_EQ(button->titleLabel()->text(), "Pay");
    button->setSelected(false);
    EXPECT_EQ(button->imageView()->image(), normal);
    // Normal has no background image, so none shows until the button is disabled, which has one.
    EXPECT_FALSE(button->currentBackgroundImage());
    button->setEnabled(false);
    EXPECT_EQ(button->currentBackgroundImage(), background);
    // Disabled has no title of its own and falls back to normal's.
    EXPECT_EQ(button->titleForState(ControlStateDisabled), "Pay");

    button->setTitle(std::nullopt, ControlStateHighlighted);
    // Clearing the highlighted title makes that state fall back to normal again.
    EXPECT_EQ(button->titleForState(ControlStateHighlighted), "Pay");
    button->setTitle(std::nullopt);
    EXPECT_FALSE(button->currentTitle());
    // With the normal title cleared too, there is no current title and the label shows empty text.
    EXPECT_EQ(button->titleLabel()->text(), "");
}

TEST(Button, DefaultTitleColoursByType) {
    auto custom = Button::create(ButtonType::Custom);
    // A custom button's default title colour is white.
    EXPECT_EQ(custom->titleColorForState(ControlStateNormal), Color::white());
    auto system = Button::create(ButtonType::System);
    const Color tint = system->titleColorForState(ControlStateNormal);
    EXPECT_EQ(tint, Color::hex(0x007AFF));
    // A system button's pressed colour is partly transparent. It stays so after a normal colour is
    // set, since the pressed colour is still derived from the normal one.
    EXPECT_LT(system->titleColorForState(ControlStateHighlighted).a, 1);
    system->setTitleColor(Color::black());
    EXPECT_LT(system->titleColorForState(ControlStateHighlighted).a, 1) << "a system title fades while pressed";
    EXPECT_EQ(custom->buttonType(), ButtonType::Custom);
}

TEST(Button, PressedPictureDimsUnlessTurnedOffOrGivenItsOwn) {
    auto button = Button::create(ButtonType::Custom, Rect::make(0, 0, 40, 40));
    button->setImage(picture(10, 10));
    button->setHighlighted(true);
    // With only a normal image, pressing dims it.
    EXPECT_TRUE(button->imageView()->isDimmed());
    button->setAdjustsImageWhenHighlighted(false);
    EXPECT_FALSE(button->imageView()->isDimmed());
    button->setAdjustsImageWhenHighlighted(true);
    button->setImage(picture(10, 10, Color::blue()), ControlStateHighlighted);
    // A highlighted image of its own is shown without dimming.
    EXPECT_FALSE(button->imageView()->isDimmed());
    button->setHighlighted(false);
    EXPECT_FALSE(button->imageView()->isDimmed());
}

TEST(Button, TapsOnTitleOrImageReachTheButton) {
    kvntest::VirtualClock clock;
    auto root = View::create(Rect::make(0, 0, 200, 200));
    auto button = Button::create(ButtonType::Custom, Rect::make(50, 50, 100, 40));
    button->setTitle("OK");
    button->setImage(picture(20, 20));
    root->addSubview(button);
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    // The centres of title and image, converted to root coordinates, hit-test to the button
    // itself, not to the label or image view.
    EXPECT_EQ(root->hitTest(button->convertPointTo(button->titleLabel()->frame().center(), root.get())), button);
    EXPECT_EQ(root->hitTest(button->convertPointTo(button->imageView()->frame().center(), root.get())), button);
    button->simulateTap();
    clock.advance(0.1);
    // The count is read after the clock has moved 0.1 s past the simulated tap.
    EXPECT_EQ(taps, 1);
}

}  // namespace
