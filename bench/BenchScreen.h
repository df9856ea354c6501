#pragma once
// A full 375 x 667 screen of about 200 views for the drawing benchmarks: a red bar
// with its title, a grid of cells with rounded backgrounds, pictures and labels in
// Chinese and Latin, and a stretchable button.

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace kvnbench {

// The screen; `viewCount` (when given) receives the number of views in it.
inline std::shared_ptr<ui::View> denseScreen(int* viewCount = nullptr) {
    using namespace ui;
    int count = 0;
    auto add = [&](const std::shared_ptr<View>& parent, const std::shared_ptr<View>& child) {
        parent->addSubview(child);
        ++count;
        return child;
    };
    auto root = View::create(Rect::make(0, 0, 375, 667));
    root->setBackgroundColor(Color::hex(0xF5F5F5));
    ++count;

    auto bar = add(root, View::create(Rect::make(0, 0, 375, 64)));
    bar->setBackgroundColor(Color::hex(0xF64141));
    auto title = Label::create(Rect::make(60, 20, 255, 44));
    title->setText("话费充值");
    title->setTextColor(Color::white());
    title->setTextAlignment(TextAlignment::Center);
    add(bar, title);
    auto back = Button::create(ButtonType::Custom, Rect::make(15, 20, 64, 44));
    back->setTitle("返回");
    back->setFont(Font::system(16));
    back->setImage(Image::named("white_back_icon"));
    add(bar, back);
    count += 2;  // the button's title label and image view

    auto picture = Image::named("placeholder");
    if (!picture) picture = Image::filled(Color::hex(0xEEEEEE), Size{80, 80});
    auto buttonBackground = Image::filled(Color::hex(0xF64141), Size{10, 10})->resizableImage(EdgeInsets{4, 4, 4, 4});

    // 3 columns × 12 rows of cells: background, picture, title, caption, badge.
    const double cellW = 375.0 / 3, cellH = 48;
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 3; ++col) {
            auto cell = add(root, View::create(Rect::make(col * cellW + 4, 68 + row * cellH, cellW - 8, cellH - 4)));
            cell->setBackgroundColor(Color::white());
            cell->setCornerRadius(6);
            cell->setClipsToBounds(true);
            cell->setBorderWidth(0.5);
            cell->setBorderColor(Color::hex(0xDDDDDD));
            auto icon = ImageView::create(Rect::make(4, 4, 36, 36));
            icon->setImage(picture);
            icon->setContentMode(ContentMode::AspectFill);
            add(cell, icon);
            auto name = Label::create(Rect::make(44, 4, cellW - 56, 18));
            name->setText(row % 2 ? "流量包 " + std::to_string(row * 3 + col) : "Data " + std::to_string(row));
            name->setFont(Font::boldSystem(13));
            add(cell, name);
            auto caption = Label::create(Rect::make(44, 22, cellW - 56, 16));
            caption->setText("每月 30 元 · monthly");
            caption->setFont(Font::system(11));
            caption->setTextColor(Color::hex(0x999999));
            add(cell, caption);
            auto badge = add(cell, View::create(Rect::make(cellW - 20, 4, 8, 8)));
            badge->setBackgroundColor(Color::hex(0xF64141));
            badge->setCornerRadius(4);
        }
    }
    // A bottom action bar with a stretchable button.
    auto bottom = add(root, View::create(Rect::make(0, 667 - 50, 375, 50)));
    bottom->setBackgroundColor(Color::white());
    auto pay = Button::create(ButtonType::Custom, Rect::make(200, 5, 160, 40));
    pay->setBackgroundImage(buttonBackground);
    pay->setTitle("立即支付");
    add(bottom, pay);
    count += 2;
    if (viewCount) *viewCount = count;
    return root;
}

}  // namespace kvnbench
