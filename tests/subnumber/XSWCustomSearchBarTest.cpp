// The contact screens' search bar: idle, editing and submitted layouts, the cover,
// a pinyin composition that tells nobody until committed, the double cancel.

#include "subnumber/XSWCustomSearchBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kvn::XSWCustomSearchBar;

struct SearchBarOwner : kvn::XSWCustomSearchBarDelegate {
    std::vector<std::string> calls;
    std::optional<bool> allowFocus;
    std::optional<bool> customSearchBarTextShouldBeginEditing(XSWCustomSearchBar&) override {
        calls.push_back("should");
        return allowFocus;
    }
    void customSearchBarTextDidBeginEditing(XSWCustomSearchBar&) override { calls.push_back("began"); }
    void customSearchBar(XSWCustomSearchBar&, const std::string& text) override { calls.push_back("text:" + text); }
    void customSearchBarSearchButtonClicked(XSWCustomSearchBar&) override { calls.push_back("search"); }
    void customSearchBarCancelButtonClicked(XSWCustomSearchBar&) override { calls.push_back("cancel"); }
};

class SearchBarTest : public kvntest::VirtualClockTest {
protected:
    void SetUp() override {
        ui::Screen::setMainSize(ui::Size{375, 667});
        window = ui::Window::create();
        screen = ui::ViewController::create();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        bar = XSWCustomSearchBar::create();
        bar->setFrame(ui::Rect::make(0, 64, 375, 44));
        bar->placeHolder = "搜索";
        bar->delegate = owner;
        bar->customInit();
        screen->view()->addSubview(bar);
    }
    void TearDown() override { ui::Screen::resetMainSize(); }

    bool idle() const {
        return bar->searchTxtField()->frame().width() == 375 - 70 && bar->txtViewBackgroundImg()->frame().width() == 375 - 28 &&
               bar->cancelButton()->frame().x() == 375 && !bar->coverButton()->superview() && !bar->isFirstResponder();
    }
    bool editingLayout() const {
        return bar->searchTxtField()->frame().width() == 375 - 96 && bar->txtViewBackgroundImg()->frame().width() == 375 - 65 &&
               bar->cancelButton()->frame().x() == 375 - 51;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<XSWCustomSearchBar> bar;
    std::shared_ptr<SearchBarOwner> owner = std::make_shared<SearchBarOwner>();
};

TEST_F(SearchBarTest, FocusCompositionReturnAndCancel) {
    EXPECT_TRUE(idle());
    EXPECT_EQ(bar->coverButton()->frame(), ui::Rect::make(0, 108, 375, 667));
    EXPECT_EQ(bar->searchTxtField()->placeholder(), "搜索");
    EXPECT_EQ(bar->cancelButton()->currentTitle(), "取消");
    EXPECT_EQ(bar->txtViewBackgroundImg()->cornerRadius(), 10);
    EXPECT_EQ(bar->searchTxtField()->tintColor(), ui::Color::hex(0xF64141));

    // Focus: editing sizes, the cover over the owner's view, shown while empty.
    bar->tapAction();
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_TRUE(editingLayout());
    EXPECT_EQ(bar->coverButton()->superview(), screen->view());
    EXPECT_FALSE(bar->coverViewHidden());
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"should", "began"}));
    owner->calls.clear();

    // A composition over the whole field: the cover stays, nobody hears of it.
    auto& field = *bar->searchTxtField();
    field.setMarkedText("li");
    field.setMarkedText("li s");
    EXPECT_EQ(field.markedTextRange().length, 4u);
    EXPECT_FALSE(bar->coverViewHidden());
    EXPECT_TRUE(owner->calls.empty());
    // Committed as characters: one change with the whole text.
    field.insertText("李四");
    EXPECT_EQ(field.markedTextRange().length, 0u);
    EXPECT_TRUE(bar->coverViewHidden());
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"text:李四"}));
    // A composition after committed text hides the cover and still tells nobody.
    field.setMarkedText("w");
    EXPECT_TRUE(bar->coverViewHidden());
    EXPECT_EQ(owner->calls.size(), 1u);
    field.unmarkText();
    EXPECT_EQ(owner->calls.back(), "text:李四w");
    owner->calls.clear();

    // Return: text and layout kept, the cover hidden but installed.
    field.simulateReturn();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"search"}));
    EXPECT_EQ(bar->text(), "李四w");
    EXPECT_TRUE(editingLayout());
    EXPECT_TRUE(bar->coverViewHidden());
    EXPECT_EQ(bar->coverButton()->superview(), screen->view());
    EXPECT_FALSE(bar->isFirstResponder());
    // Focus again: the cover stays hidden until the text changes.
    owner->calls.clear();
    bar->becomeFirstResponder();
    EXPECT_TRUE(bar->coverViewHidden());
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"should", "began"}));
    field.deleteBackward();
    EXPECT_EQ(owner->calls.back(), "text:李四");

    // Cancel while focused reaches the delegate twice and ends idle.
    owner->calls.clear();
    bar->cancelButton()->simulateTap();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"cancel", "cancel"}));
    EXPECT_TRUE(idle());
    EXPECT_EQ(bar->text(), "");

    // From the submitted state: once.
    bar->becomeFirstResponder();
    field.insertText("王");
    field.simulateReturn();
    owner->calls.clear();
    bar->resetSearchBar();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(idle());
}

TEST_F(SearchBarTest, CoverTouchEmptyEndAndRefusedFocus) {
    // Cancel while idle: the delegate hears it once, the bar stays idle.
    bar->resetSearchBar();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(idle());
    bar->becomeFirstResponder();
    owner->calls.clear();
    bar->coverButton()->sendActions(ui::ControlEventTouchDown);
    EXPECT_EQ(owner->calls.front(), "cancel");
    EXPECT_TRUE(idle());

    // Editing that ends with an empty field cancels.
    bar->becomeFirstResponder();
    owner->calls.clear();
    bar->searchTxtField()->resignFirstResponder();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(idle());

    // A delegate that refuses keeps the bar idle; none at all grants focus.
    owner->allowFocus = false;
    EXPECT_FALSE(bar->becomeFirstResponder());
    EXPECT_TRUE(idle());
    bar->delegate.reset();
    EXPECT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(editingLayout());
    // A long paste and a composition never committed: the states hold.
    bar->searchTxtField()->insertText(std::string(10000, 'x'));
    bar->searchTxtField()->setMarkedText("zhong");
    EXPECT_TRUE(bar->coverViewHidden());
    bar->cancelButtonClick();
    EXPECT_TRUE(idle());
    EXPECT_EQ(bar->searchTxtField()->markedTextRange().length, 0u);
}

// The rows (in pixels at scale 2) the field's drawn text covers: first and last.
std::pair<int, int> inkRows(ui::View& field) {
    auto picture = ui::Image::fromData(ui::render(field, 2));
    int first = -1, last = -1;
    if (!picture) return {first, last};
    for (int y = 0; y < picture->pixelHeight(); ++y)
        for (int x = 0; x < picture->pixelWidth(); ++x)
            if (picture->colorAt(x, y).a > 0.5) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

TEST_F(SearchBarTest, PlaceholderStandsOnTheTypedTextsLine) {
    auto field = bar->searchTxtField();
    const auto placeholder = inkRows(*field);
    field->setText("搜索");
    const auto typed = inkRows(*field);
    ASSERT_GE(placeholder.first, 0);
    ASSERT_GE(typed.first, 0);
    // The same two characters in the same font: the placeholder, drawn from the top of its
    // rectangle 5 points down, stands within two points of the centred text's line
    // (it stood 5 points below it).
    EXPECT_LE(std::abs(placeholder.first - typed.first), 4) << placeholder.first << " vs " << typed.first;
    EXPECT_LE(std::abs(placeholder.second - typed.second), 4) << placeholder.second << " vs " << typed.second;
}

}  // namespace
