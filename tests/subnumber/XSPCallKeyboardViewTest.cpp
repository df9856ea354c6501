// The dial pad: keys, display form per screen width, the number row's visibility,
// deletion, the add button and what the host hears in which order.

#include "subnumber/XSPCallKeyboardView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace {

using kvn::XSPCallKeyboardView;

// Each callback is recorded as a text snapshot of the pad at call time, so tests check both the
// order and the state the host saw; with hearsDelete_ false the pad is told the delete callback is
// not implemented.
class PadHost : public kvn::XSPCallKeyboardDelegate {
public:
    explicit PadHost(bool hearsDelete = true) : hearsDelete_(hearsDelete) {}
    bool implementsDidClickNumber() const override { return true; }
    void didClickNumber(XSPCallKeyboardView& pad, const std::string& key) override {
        // Recorded as "key=display|number"; the first key 0 on an empty pad gives "0=0|0".
        heard.push_back(key + "=" + pad.numberDisplayLabel()->text() + "|" + pad.number());
    }
    bool implementsDidClickDeleteButton() const override { return hearsDelete_; }
    void didClickDeleteButton(XSPCallKeyboardView& pad, ui::Button&) override {
        // Recorded as "delete|number|" followed by the number row's visibility.
        heard.push_back("delete|" + pad.number() + "|" + (pad.opView()->isHidden() ? "hidden" : "shown"));
    }
    bool implementsDidClickAddButton() const override { return true; }
    void didClickAddButton(XSPCallKeyboardView&, ui::Button&) override { heard.push_back("add"); }
    std::vector<std::string> heard;

private:
    bool hearsDelete_;
};

class DialPadTest : public ::testing::Test {
protected:
    // 375×667 is the default width; TearDown restores the screen so width cases cannot leak.
    void SetUp() override { ui::Screen::setMainSize({375, 667}); }
    void TearDown() override { ui::Screen::resetMainSize(); }
    std::shared_ptr<XSPCallKeyboardView> makePad(std::shared_ptr<PadHost> with) {
        // The pad is the screen's width and 325 high, which is five rows of 65 points.
        auto pad = XSPCallKeyboardView::create(ui::Rect::make(0, 0, ui::Screen::main().size().width, 325));
        pad->setKeyboardDelegate(with);
        return pad;
    }
    static void type(XSPCallKeyboardView& pad, const std::string& keys) {
        for (char c : keys) {
            // Digits map to 200 plus the digit, '*' to 210 and '#' to 211, so '7' gives 207; every
            // key with that tag is tapped directly, bypassing touch handling.
            const int tag = c == '*' ? 210 : c == '#' ? 211 : 200 + (c - '0');
            for (const auto& key : pad.keys())
                if (key->tag() == tag) pad.numberButtonClick(*key);
        }
    }
    std::shared_ptr<PadHost> host = std::make_shared<PadHost>();
};

TEST_F(DialPadTest, KeysInPadOrderWithTheirTagsAndFrames) {
    auto pad = makePad(host);
    std::vector<int> tags;
    for (const auto& key : pad->keys()) tags.push_back(key->tag());
    // Pad order is 1 to 9, then *, 0 and #.
    EXPECT_EQ(tags, (std::vector<int>{201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 200, 211}));
    // Key 10 ('0') sits in the middle column, so x and width are 375/3 = 125, and y 260 is four
    // 65-point rows down.
    EXPECT_EQ(pad->keys()[10]->frame(), ui::Rect::make(125, 260, 125, 65));
    EXPECT_TRUE(pad->opView()->isHidden());
    EXPECT_TRUE(pad->addButton()->isHidden());
    EXPECT_TRUE(pad->numberDisplayText()->isHidden());
    EXPECT_FALSE(pad->inputNumberString());
    type(*pad, "0*#");
    EXPECT_EQ(pad->number(), "0*#");
    EXPECT_EQ(host->heard.front(), "0=0|0");
}

TEST_F(DialPadTest, DisplayFormPerScreenWidth) {
    // At width 320 up to 11 digits show, otherwise "..." and the last 11; at 375 the limit is 13,
    // so 14 typed gives "..." and "2345678901234".
    const struct { double width; std::size_t typed; const char* shown; } cases[] = {
        {320, 11, "12345678901"},     {320, 12, "...23456789012"}, {320, 14, "...45678901234"},
        {375, 12, "123456789012"},   {375, 13, "1234567890123"}, {375, 14, "...2345678901234"},
    };
    const std::string digits = "12345678901234";
    for (const auto& c : cases) {
        // The width is set before the pad is made, because the pad takes its width from the
        // screen.
        ui::Screen::setMainSize({c.width, 568});
        auto pad = makePad(host);
        type(*pad, digits.substr(0, c.typed));
        EXPECT_EQ(pad->numberDisplayLabel()->text(), c.shown) << c.width << " " << c.typed;
        EXPECT_EQ(pad->numberDisplayText()->text(), c.shown);
        EXPECT_EQ(pad->number(), digits.substr(0, c.typed)) << "the host dials every digit";
    }
}

TEST_F(DialPadTest, LongPressOnZeroGivesPlusOnlyAtItsBegin) {
    auto pad = makePad(host);
    // Only Began inserts "+"; the Changed and Ended steps add nothing.
    pad->zeroButtonLongPressAction(ui::GestureState::Began);
    pad->zeroButtonLongPressAction(ui::GestureState::Changed);
    pad->zeroButtonLongPressAction(ui::GestureState::Ended);
    EXPECT_EQ(pad->number(), "+");
    type(*pad, "86");
    EXPECT_EQ(pad->numberDisplayLabel()->text(), "+86");
    auto other = makePad(host);
    type(*other, "123");
    other->zeroButtonLongPressAction(ui::GestureState::Began);
    type(*other, "4");
    // The "+" goes at the end of the number typed so far, not only at its start.
    EXPECT_EQ(other->number(), "123+4");
}

TEST_F(DialPadTest, DeleteTapsAndTheAddGuard) {
    auto pad = makePad(host);
    // The host hears a delete even with nothing typed.
    pad->deleteButtonClick();
    EXPECT_EQ(host->heard, (std::vector<std::string>{"delete||hidden"})) << "told even with nothing typed";
    pad->addButtonClick();
    EXPECT_EQ(host->heard.size(), 1u) << "no add with an empty display";
    type(*pad, "12");
    pad->addButtonClick();
    EXPECT_EQ(host->heard.back(), "add");
    pad->deleteButtonClick();
    EXPECT_EQ(host->heard.back(), "delete|1|shown");
    pad->deleteButtonClick();
    EXPECT_EQ(host->heard.back(), "delete||hidden") << "the last character gone hides the row";
    EXPECT_TRUE(pad->addButton()->isHidden());
}

TEST_F(DialPadTest, ClearLeavesTheDisplayAndTheNextKeyStartsFromTheField) {
    auto pad = makePad(host);
    type(*pad, "123");
    // The notification unsets the number but leaves both display texts in place.
    fnd::NotificationCenter::defaultCenter().post("clearInputNumber");
    EXPECT_FALSE(pad->inputNumberString());
    EXPECT_EQ(pad->numberDisplayLabel()->text(), "123") << "the host empties the display itself";
    pad->numberDisplayLabel()->setText("");
    pad->numberDisplayText()->setText("");
    // With the field emptied by the host, the next key starts a new number.
    type(*pad, "9");
    EXPECT_EQ(pad->number(), "9");
    // Without the host emptying the field, the next key continues from the field's text.
    fnd::NotificationCenter::defaultCenter().post("clearInputNumber");
    // The field still holds "9", so the next key continues it to "98".
    type(*pad, "8");
    EXPECT_EQ(pad->number(), "98");
}

TEST_F(DialPadTest, LongPressOnDeleteUnsetsTheNumberBeforeTellingTheHost) {
    for (const bool hearsDelete : {true, false}) {
        auto listener = std::make_shared<PadHost>(hearsDelete);
        auto pad = makePad(listener);
        type(*pad, "123");
        listener->heard.clear();
        // Began empties the display and unsets the number before the host hears, so the recorded
        // snapshot has an empty number while the row is still shown.
        pad->deleteButtonLongPress(ui::GestureState::Began);
        EXPECT_EQ(pad->numberDisplayLabel()->text(), "");
        EXPECT_FALSE(pad->inputNumberString());
        if (hearsDelete) {
            EXPECT_EQ(listener->heard, (std::vector<std::string>{"delete||shown"}));
            EXPECT_TRUE(pad->opView()->isHidden()) << "hidden after the host heard";
        } else {
            EXPECT_TRUE(listener->heard.empty());
            EXPECT_FALSE(pad->opView()->isHidden()) << "a host without the operation leaves the row";
        }
        // Ended changes nothing further; the next key starts a new number.
        pad->deleteButtonLongPress(ui::GestureState::Ended);
        type(*pad, "7");
        EXPECT_EQ(pad->number(), "7");
    }
}

}  // namespace
