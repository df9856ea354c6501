/*
 * Checks that focus moving among text inputs raises and lowers the keyboard with the right
 * notifications, and tests the keyboard's helpers for splitting typed text and choosing what
 * delete removes. The fixture calls Keyboard::reset, then observes will-show and will-hide
 * notifications on the default center. It records each one as a Heard entry, reading its frames
 * and duration back through Keyboard's own readers. Tests drive first-responder changes and
 * compare the recorded order of kinds and frames. Teardown resigns any leftover first responder
 * and resets the keyboard and screen size, so the next test starts from the same state.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;

// Every keyboard notification, as "show" / "hide" with its end frame and duration.
class KeyboardTest : public kvntest::VirtualClockTest {
protected:
    // One recorded notification. The fields are optional because the readers give nothing when the
    // info lacks a well-formed value, as ReadingNotificationsIsLenient checks.
    struct Heard {
        std::string what;
        std::optional<Rect> begin;
        std::optional<Rect> end;
        std::optional<double> duration;
    };

    // The observers are added before any test body runs, so every focus change the test makes is
    // recorded from its first notification.
    KeyboardTest() {
        Keyboard::reset();
        auto& center = fnd::NotificationCenter::defaultCenter();
        showToken_ = center.addObserver(kKeyboardWillShowNotification, [this](const fnd::Notification& n) {
            heard.push_back({"show", Keyboard::beginFrame(n), Keyboard::endFrame(n), Keyboard::animationDuration(n)});
        });
        hideToken_ = center.addObserver(kKeyboardWillHideNotification, [this](const fnd::Notification& n) {
            heard.push_back({"hide", Keyboard::beginFrame(n), Keyboard::endFrame(n), Keyboard::animationDuration(n)});
        });
    }
    // The first responder is resigned before the reset so that a field left editing by a test does
    // not carry over into the next one. The screen size is restored because some tests change it.
    ~KeyboardTest() override {
        if (auto responder = View::currentFirstResponder()) responder->resignFirstResponder();
        Keyboard::reset();
        Screen::resetMainSize();
    }

    // Only the order of "show" and "hide", for comparing sequences without frames.
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& h : heard) out.push_back(h.what);
        return out;
    }

    std::vector<Heard> heard;

private:
    fnd::ObserverToken showToken_;
    fnd::ObserverToken hideToken_;
};

TEST_F(KeyboardTest, FirstResponderRaisesAndLowersTheKeyboardWithItsFrame) {
    const struct {
        Size screen;
    } screens[] = {{{375, 667}}, {{320, 568}}, {{414, 736}}};
    // The keyboard is 216 points tall and as wide as the screen. At 375x667 it is up at
    // (0,451,375,216) and down at (0,667,375,216), just below the screen. Showing begins down and
    // ends up over 0.25 s, and hiding reverses the frames.
    for (const auto& s : screens) {
        Screen::setMainSize(s.screen);
        heard.clear();
        auto field = TextField::create(Rect::make(0, 0, 200, 30));
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_TRUE(Keyboard::isVisible());
        ASSERT_TRUE(field->resignFirstResponder());
        EXPECT_FALSE(Keyboard::isVisible());

        ASSERT_EQ(kinds(), (std::vector<std::string>{"show", "hide"})) << s.screen.height;
        const Rect up = Rect::make(0, s.screen.height - 216, s.screen.width, 216);
        const Rect down = Rect::make(0, s.screen.height, s.screen.width, 216);
        EXPECT_EQ(heard[0].end, up);
        EXPECT_EQ(heard[0].begin, down);
        EXPECT_EQ(heard[0].duration, 0.25);
        EXPECT_EQ(heard[1].end, down);
        EXPECT_EQ(heard[1].begin, up);
    }
}

TEST_F(KeyboardTest, FocusMovingBetweenInputsKeepsTheKeyboardUp) {
    auto root = View::create(Rect::make(0, 0, 320, 480));
    auto first = TextField::create(Rect::make(0, 0, 200, 30));
    auto second = TextField::create(Rect::make(0, 40, 200, 30));
    auto notes = TextView::create(Rect::make(0, 80, 200, 80));
    root->addSubview(first);
    root->addSubview(second);
    root->addSubview(notes);

    // Each input that takes focus posts another show, even while the keyboard is already up.
    // Typing into second makes it take focus as well, which gives three shows, the second
    // beginning at the shown frame.
    first->becomeFirstResponder();
    second->simulateTyping("1");
    notes->becomeFirstResponder();
    EXPECT_FALSE(first->isEditing());
    EXPECT_FALSE(second->isEditing());
    EXPECT_EQ(kinds(), (std::vector<std::string>{"show", "show", "show"}));
    EXPECT_EQ(heard[1].begin, Keyboard::shownFrame()) << "already up";

    // A forced end of editing resigns the current input and posts a single hide.
    root->endEditing(true);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"show", "show", "show", "hide"}));
    EXPECT_FALSE(Keyboard::isVisible());

    // A view that is not a text input taking over lowers the keyboard.
    struct Responder : View {
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto label = View::make<Responder>();
    root->addSubview(label);
    first->becomeFirstResponder();
    label->becomeFirstResponder();
    EXPECT_EQ(kinds().back(), "hide");
    EXPECT_FALSE(Keyboard::isVisible());
}

TEST_F(KeyboardTest, RemovedOrRefusingInputs) {
    auto root = View::create(Rect::make(0, 0, 320, 480));
    auto field = TextField::create(Rect::make(0, 0, 200, 30));
    root->addSubview(field);
    field->becomeFirstResponder();
    // Removing the editing field from its superview ends its editing, which posts a hide.
    field->removeFromSuperview();
    EXPECT_EQ(kinds(), (std::vector<std::string>{"show", "hide"})) << "a field leaving the screen lowers it";

    struct Stubborn : TextFieldDelegate {
        bool textFieldShouldEndEditing(TextField&) override { return false; }
    };
    auto stubborn = std::make_shared<Stubborn>();
    auto other = TextField::create(Rect::make(0, 0, 200, 30));
    // The field goes back on screen with a delegate that refuses to end editing. Another field
    // then cannot take focus, resigning fails, no hide is posted and the keyboard stays up.
    root->addSubview(field);
    field->setDelegate(stubborn);
    field->becomeFirstResponder();
    EXPECT_FALSE(other->becomeFirstResponder()) << "the editing field refuses to let go";
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_EQ(kinds(), (std::vector<std::string>{"show", "hide", "show"}));
    EXPECT_TRUE(Keyboard::isVisible());

    // endEditing(true) ends editing regardless of the delegate's refusal.
    EXPECT_TRUE(root->endEditing(true)) << "forced end of editing overrides the delegate";
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(kinds(), (std::vector<std::string>{"show", "hide", "show", "hide"}));
    field->setDelegate({});
}

TEST_F(KeyboardTest, AFieldThatGivesUpTheCursorAsItsEditingBeginsLeavesTheKeyboardDown) {
    // A delegate that ends the editing it is told of (a search bar resetting itself).
    struct Quitter : TextFieldDelegate {
        // Resigning from inside the did-begin callback must leave no first responder and the
        // keyboard down.
        void textFieldDidBeginEditing(TextField& field) override { field.resignFirstResponder(); }
    };
    auto quitter = std::make_shared<Quitter>();
    auto root = View::create(Rect::make(0, 0, 320, 480));
    auto field = TextField::create(Rect::make(0, 0, 200, 30));
    root->addSubview(field);
    field->setDelegate(quitter);
    field->becomeFirstResponder();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
    EXPECT_FALSE(Keyboard::isVisible()) << "no field has the cursor";
    field->setDelegate({});
}

TEST_F(KeyboardTest, ReadingNotificationsIsLenient) {
    const struct {
        fnd::Json info;
        std::optional<Rect> end;
        std::optional<double> duration;
    } cases[] = {
        {fnd::Json{{"endFrame", {0, 451, 375, 216}}, {"duration", 0.25}}, Rect::make(0, 451, 375, 216), 0.25},
        {fnd::Json{{"endFrame", {0, 451, 375}}, {"duration", "0.25"}}, std::nullopt, std::nullopt},
        {fnd::Json{{"endFrame", {0, "451", 375, 216}}}, std::nullopt, std::nullopt},
        {fnd::Json{{"endFrame", "{{0, 451}, {375, 216}}"}}, std::nullopt, std::nullopt},
        {fnd::Json::array({1, 2}), std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
    };
    // endFrame needs an array of exactly four numbers, and duration needs a number. A three-number
    // frame, a string element, a string frame, an array info or a null info each give nullopt
    // instead of failing.
    for (const auto& c : cases) {
        fnd::Notification n{kKeyboardWillShowNotification, {}, c.info};
        EXPECT_EQ(Keyboard::endFrame(n), c.end) << c.info.dump();
        EXPECT_EQ(Keyboard::animationDuration(n), c.duration) << c.info.dump();
    }
}

TEST(KeyboardKeys, TypedTextBecomesOneKeyPerCharacter) {
    const struct {
        std::string text;
        std::vector<std::string> keys;
    } cases[] = {
        {"", {}},
        {"a中😀", {"a", "中", "😀"}},
        {"👍🏻!", {"👍🏻", "!"}},
        {"👨‍👩‍👧x", {"👨‍👩‍👧", "x"}},
        {"1️⃣2", {"1️⃣", "2"}},
        {"e\xCC\x81", {"e\xCC\x81"}},
        {"a\xFF" "b", {"a", "\xFF", "b"}},
        {"\xE4\xB8", {"\xE4", "\xB8"}},
    };
    // Keys follow what shows as one character: a skin-tone modifier, joined family members, a
    // keycap sequence and a combining mark stay with their base. Each byte of broken UTF-8, such
    // as a stray 0xFF or a cut-off two-byte start, becomes a key of its own. Empty text gives no
    // keys.
    for (const auto& c : cases) EXPECT_EQ(Keyboard::keystrokes(c.text), c.keys) << c.text;
}

TEST(KeyboardKeys, DeleteRemovesTheSelectionOrTheCharacterBeforeTheCursor) {
    const struct {
        std::string text;
        fnd::TextRange selection;
        fnd::TextRange removed;
    } cases[] = {
        {"", {0, 0}, {0, 0}},      {"ab", {0, 0}, {0, 0}},     {"ab", {2, 0}, {1, 1}},
        {"中😀", {3, 0}, {1, 2}},  {"中😀", {1, 0}, {0, 1}},   {"中😀", {0, 3}, {0, 3}},
        {"ab", {9, 0}, {1, 1}},    {"ab", {1, 9}, {1, 1}},
    };
    // Ranges count UTF-16 units, so in 中😀 the 中 is 1 unit and 😀 is 2. An empty selection removes
    // the character before the cursor: at 3 it removes {1,2}, at 1 it removes {0,1}, and at 0 it
    // removes nothing. A non-empty selection is removed as given. Out-of-range values are clamped,
    // so {9,0} and {1,9} in "ab" both remove {1,1}.
    for (const auto& c : cases)
        EXPECT_EQ(Keyboard::deleteBackwardRange(c.text, c.selection), c.removed)
            << c.text << " at " << c.selection.location << "+" << c.selection.length;
}

}  // namespace
