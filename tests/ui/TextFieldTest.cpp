/*
 * Tests TextField and TextView editing through simulated keys and taps. They check the UTF-16
 * ranges the delegate is asked about, what a refused change leaves alone, a delegate that rewrites
 * the text, consent to begin and end editing, the return key, secure display, the clear button,
 * cursor placement by tap, and TextView growth. RecordingDelegate logs every question and answers
 * from its allow flags, while GroupingDelegate rewrites the field's text before letting the key
 * in. Each test runs on a VirtualClockTest fixture that tears down editing state afterwards.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui;

class TextFieldTest : public kvntest::VirtualClockTest {
protected:
    // First-responder state is reached through a static on View rather than through any one field,
    // so a field left editing would carry into the next test; resigning it and resetting the
    // Keyboard after each test prevents that.
    ~TextFieldTest() override {
        if (auto responder = View::currentFirstResponder()) responder->resignFirstResponder();
        Keyboard::reset();
    }
};

// One range question put to a delegate; the defaulted equality lets whole vectors of them be
// compared with EXPECT_EQ.
struct Change {
    fnd::TextRange range;
    std::string replacement;
    bool operator==(const Change&) const = default;
};

// Gives gtest a readable form such as {3,1 ""} when a comparison of Changes fails.
std::ostream& operator<<(std::ostream& os, const Change& c) {
    return os << "{" << c.range.location << "," << c.range.length << " \"" << c.replacement << "\"}";
}

// Records every question and answers as told.
struct RecordingDelegate : TextFieldDelegate, TextViewDelegate {
    // Range questions from both the TextField and TextView protocols, in the order they were
    // asked, whether or not they were allowed.
    std::vector<Change> changes;
    std::vector<std::string> events;
    // Each flag is the answer to its should-question; all start true so a test flips only the one
    // it refuses.
    bool allowChange = true;
    bool allowBegin = true;
    bool allowEnd = true;
    bool allowReturn = true;
    bool allowClear = true;

    bool shouldChangeCharactersInRange(TextField&, fnd::TextRange range, const std::string& replacement) override {
        changes.push_back({range, replacement});
        return allowChange;
    }
    bool textFieldShouldBeginEditing(TextField&) override { return allowBegin; }
    void textFieldDidBeginEditing(TextField&) override { events.push_back("begin"); }
    bool textFieldShouldEndEditing(TextField&) override { return allowEnd; }
    void textFieldDidEndEditing(TextField&) override { events.push_back("end"); }
    bool textFieldShouldReturn(TextField&) override {
        events.push_back("return");
        return allowReturn;
    }
    bool textFieldShouldClear(TextField&) override {
        events.push_back("clear");
        return allowClear;
    }

    bool shouldChangeTextInRange(TextView&, fnd::TextRange range, const std::string& replacement) override {
        changes.push_back({range, replacement});
        // The newline is refused even when allowChange is set, so return in a TextView is asked
        // about but never inserted.
        return allowChange && replacement != "\n";  // a chat input sends on return instead
    }
    void textViewDidChange(TextView& view) override { events.push_back("changed:" + view.text()); }
};

TEST_F(TextFieldTest, DelegateSeesUtf16RangesForChineseAndEmoji) {
    auto field = TextField::create(Rect::make(0, 0, 200, 30));
    auto delegate = std::make_shared<RecordingDelegate>();
    field->setDelegate(delegate);

    // Ranges count UTF-16 units: 中 is one unit and 😀 a surrogate pair of two, so the three inserts
    // land at 0, 1 and 3 and the cursor ends at 4.
    field->simulateTyping("中😀a");
    EXPECT_EQ(field->text(), "中😀a");
    const std::vector<Change> typed = {{{0, 0}, "中"}, {{1, 0}, "😀"}, {{3, 0}, "a"}};
    EXPECT_EQ(delegate->changes, typed);
    EXPECT_EQ(field->selectedRange(), (fnd::TextRange{4, 0}));

    delegate->changes.clear();
    // The first delete removes a at {3,1}. The second removes both units of the emoji at {1,2},
    // never half a pair.
    field->simulateDeleteBackward();
    field->simulateDeleteBackward();
    const std::vector<Change> deleted = {{{3, 1}, ""}, {{1, 2}, ""}};
    EXPECT_EQ(delegate->changes, deleted) << "the emoji goes as one key, both of its units";
    EXPECT_EQ(field->text(), "中");

    // A cursor and a selection inside the text.
    field->setText("中文😀");
    // Index 1 is just after 中.
    field->setSelectedRange({1, 0});
    delegate->changes.clear();
    field->simulateTyping("x");
    EXPECT_EQ(field->text(), "中x文😀");
    // After the x the text 中x文😀 is 1+1+1+2 = 5 units, so {2,3} covers 文 and the emoji. 👍🏻 is two
    // pairs, four units, so the cursor ends at 2+4 = 6.
    field->setSelectedRange({2, 3});
    field->simulateTyping("👍🏻");
    const std::vector<Change> inside = {{{1, 0}, "x"}, {{2, 3}, "👍🏻"}};
    EXPECT_EQ(delegate->changes, inside) << "a skin-toned emoji is one key of four units";
    EXPECT_EQ(field->text(), "中x👍🏻");
    EXPECT_EQ(field->selectedRange(), (fnd::TextRange{6, 0}));

    // A selection past the end is cut to the text.
    field->setSelectedRange({40, 5});
    // The selection {40,5} is clamped to the 6-unit text, which leaves an empty range at its end.
    EXPECT_EQ(field->selectedRange(), (fnd::TextRange{6, 0}));
}

TEST_F(TextFieldTest, RefusedChangesLeaveTextActionsAndNotificationsAlone) {
    auto field = TextField::create(Rect::make(0, 0, 200, 30));
    auto delegate = std::make_shared<RecordingDelegate>();
    field->setDelegate(delegate);
    // Both the EditingChanged action and the notification are counted to show that each fires once
    // per accepted key and never for a refused key or for setText.
    int changedActions = 0, changedNotes = 0;
    field->addTarget([&](Control&) { ++changedActions; }, ControlEventEditingChanged);
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kTextFieldTextDidChangeNotification, [&](const fnd::Notification& n) {
            // The notification carries the field itself as its object.
            EXPECT_EQ(std::any_cast<std::shared_ptr<TextField>>(n.object), field);
            ++changedNotes;
        });

    field->simulateTyping("ab");
    EXPECT_EQ(changedActions, 2);
    EXPECT_EQ(changedNotes, 2);

    delegate->allowChange = false;
    field->simulateTyping("c");
    field->simulateDeleteBackward();
    EXPECT_EQ(field->text(), "ab");
    // The refused "c" and the refused delete are still asked, so 2 + 2 = 4 questions are recorded.
    EXPECT_EQ(delegate->changes.size(), 4u);
    EXPECT_EQ(changedActions, 2);
    EXPECT_EQ(changedNotes, 2);

    // Code sets text without asking anyone.
    field->setText("xyz");
    // setText neither asks the delegate nor posts a notification.
    EXPECT_EQ(delegate->changes.size(), 4u);
    EXPECT_EQ(changedNotes, 2);

    // Deleting at the start asks nothing.
    field->setSelectedRange({0, 0});
    delegate->allowChange = true;
    // With the cursor at 0 there is nothing to delete, so the delegate is not asked.
    field->simulateDeleteBackward();
    EXPECT_EQ(delegate->changes.size(), 4u);
    EXPECT_EQ(field->text(), "xyz");
}

// A phone number field that groups its digits 3-4-4 as they are typed,
// rewriting its own text before it lets each key through.
struct GroupingDelegate : TextFieldDelegate {
    // Under 3 digits stays as is, 3 to 6 digits split 3+rest, and 7 or more split 3+4+rest:
    // "13812345" becomes "138 1234 5". Exactly 3 digits gives "138 " with a trailing space.
    static std::string group(const std::string& digits) {
        if (digits.size() < 3) return digits;
        if (digits.size() < 7) return digits.substr(0, 3) + " " + digits.substr(3);
        return digits.substr(0, 3) + " " + digits.substr(3, 4) + " " + digits.substr(7);
    }
    // The rewrite happens before returning true, so the key is inserted at the cursor of the
    // rewritten text. With "138" typed, the fourth key first turns the text into "138 " and then
    // becomes "138 1".
    bool shouldChangeCharactersInRange(TextField& field, fnd::TextRange, const std::string& replacement) override {
        std::string text = field.text();
        if (replacement.empty()) {
            // Lengths 5 and 10 are "138 1" and "138 1234 5". Dropping the lone digit first leaves
            // a trailing space for the delete to remove: "138 1234 5" goes to "138 1234 " and then
            // to "138 1234".
            if (text.size() == 5 || text.size() == 10) field.setText(text.substr(0, text.size() - 1));
            return true;
        }
        // "138 1234 5678" is 13 characters, so a twelfth digit is refused and the text stays as it
        // was.
        if (text.size() > 12) return false;
        std::string digits;
        for (char c : text)
            if (c != ' ') digits += c;
        field.setText(group(digits));
        return true;
    }
};

TEST_F(TextFieldTest, DelegateRewritingTheTextGetsTheKeyAtTheCursor) {
    auto field = TextField::create(Rect::make(0, 0, 200, 30));
    auto delegate = std::make_shared<GroupingDelegate>();
    field->setDelegate(delegate);

    const struct {
        const char* keys;
        const char* shown;
    } steps[] = {
        {"1381", "138 1"}, {"234", "138 1234"}, {"5", "138 1234 5"}, {"678", "138 1234 5678"}, {"9", "138 1234 5678"},
    };
    for (const auto& s : steps) {
        field->simulateTyping(s.keys);
        EXPECT_EQ(field->text(), s.shown) << "after " << s.keys;
    }

    field->setText("138 1234 5");
    field->simulateDeleteBackward();
    EXPECT_EQ(field->text(), "138 1234") << "the group's first digit takes its space with it";
    field->setText("138 4");
    field->simulateDeleteBackward();
    EXPECT_EQ(field->text(), "138");
}

TEST_F(TextFieldTest, EditingNeedsTheDelegatesConsentAndAnEnabledField) {
    auto field = TextField::create(Rect::make(0, 0, 200, 30));
    auto delegate = std::make_shared<RecordingDelegate>();
    field->setDelegate(delegate);
    int began = 0, ended = 0;
    field->addTarget([&](Control&) { ++began; }, ControlEventEditingDidBegin);
    field->addTarget([&](Control&) { ++ended; }, ControlEventEditingDidEnd);

    // simulateTyping has to begin editing first, so with begin refused nothing is inserted.
    delegate->allowBegin = false;
    field->simulateTyping("a");
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "");

    delegate->allowBegin = true;
    // A disabled field refuses to become first responder even though the delegate would consent.
    field->setEnabled(false);
    EXPECT_FALSE(field->becomeFirstResponder());

    field->setEnabled(true);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(began, 1);

    // Refusing to end keeps the field first responder and editing.
    delegate->allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowEnd = true;
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(ended, 1);
    // Refused attempts produce no did-callbacks, so only one begin/end pair is logged.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"begin", "end"}));

    // Keys typed while not editing go nowhere.
    EXPECT_FALSE(field->insertText("z"));
    EXPECT_EQ(field->text(), "");
}

TEST_F(TextFieldTest, ReturnKeyEndsEditingOnlyWithAnEndOnExitAction) {
    auto field = TextField::create(Rect::make(0, 0, 200, 30));
    auto delegate = std::make_shared<RecordingDelegate>();
    field->setDelegate(delegate);
    field->simulateTyping("1");

    // The delegate is still asked here, as the three logged returns show, but with no end-on-exit
    // target editing goes on.
    field->simulateReturn();
    EXPECT_TRUE(field->isEditing()) << "no end-on-exit action: the keyboard stays";

    int exits = 0;
    field->addTarget([&](Control&) { ++exits; }, ControlEventEditingDidEndOnExit);
    delegate->allowReturn = false;
    field->simulateReturn();
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(field->isEditing());

    delegate->allowReturn = true;
    field->simulateReturn();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isEditing());
    // Each of the three returns asked the delegate, and only the last one ended editing.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"begin", "return", "return", "return", "end"}));
}

TEST_F(TextFieldTest, SecureEntryShowsOneDotPerCharacter) {
    auto field = TextField::create(Rect::make(0, 0, 200, 30));
    field->setText("a中😀");
    EXPECT_EQ(field->displayedText(), "a中😀");
    field->setSecureTextEntry(true);
    // One dot per character as shown: the emoji's two units give one dot, not two, while text()
    // keeps the real string.
    EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022");
    EXPECT_EQ(field->text(), "a中😀");
}

TEST_F(TextFieldTest, ClearButtonShowsWhileEditingAndClearsThroughATap) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto field = TextField::create(Rect::make(10, 100, 200, 30));
    window->addSubview(field);
    auto delegate = std::make_shared<RecordingDelegate>();
    field->setDelegate(delegate);
    // WhileEditing shows the button only while the field is editing and has text.
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setText("abc");
    EXPECT_FALSE(field->isClearButtonVisible()) << "not editing";

    // A tap on the field starts editing.
    field->simulateTap();
    ASSERT_TRUE(field->isEditing());
    EXPECT_TRUE(field->isClearButtonVisible());
    // The text area ends before the clear button starts, so the two never overlap.
    EXPECT_LE(field->textRect().maxX(), field->clearButtonRect().minX());

    delegate->allowClear = false;
    // The tap goes through textFieldShouldClear; a refused clear leaves the text.
    field->simulateTapAt(field->clearButtonRect().center());
    EXPECT_EQ(field->text(), "abc");
    delegate->allowClear = true;
    field->simulateTapAt(field->clearButtonRect().center());
    EXPECT_EQ(field->text(), "");
    // With the text empty the button hides, but editing continues.
    EXPECT_FALSE(field->isClearButtonVisible()) << "nothing left to clear";
    EXPECT_TRUE(field->isEditing());
}

TEST_F(TextFieldTest, ATapPutsTheCursorAtTheNearestBoundaryAsTheTextIsShown) {
    auto window = Window::create(Rect::make(0, 0, 320, 480));
    window->makeKeyAndVisible();
    const Font font = Font::system(17);
    const double fieldWidth = 200;
    // The width of `text` as the field sets it: a boundary stands that far from the text's start.
    const auto width = [&](const std::string& text) { return TextMeasure::sizeOfText(text, font).width; };
    const std::string number = "1380013", wide = "13800138000138001380013800138";
    const std::string dots = "\u2022\u2022\u2022";
    // The width of the third digit 8, used to place taps inside it.
    const double w8 = width("138") - width("13");
    // Centred text starts half the free width in from the left; right-aligned text starts after
    // all of it.
    const double centred = (fieldWidth - width(number)) / 2, righted = fieldWidth - width(number);
    // The wide text is scrolled so its end meets the right edge, which puts its start at this
    // (negative) x.
    const double shownEnd = fieldWidth - width(wide);  // an editing field shows a wide text's end
    const struct {
        TextAlignment alignment;
        bool secure;
        std::string text;
        double x;  // in the field
        std::size_t index;
        const char* what;
    } cases[] = {
        {TextAlignment::Left, false, number, width("138") + 1, 3, "just right of a boundary"},
        {TextAlignment::Left, false, number, width("138") - 1, 3, "just left of it"},
        {TextAlignment::Left, false, number, width("13") + 0.4 * w8, 2, "in a digit's left half"},
        {TextAlignment::Left, false, number, width("13") + 0.6 * w8, 3, "in its right half"},
        {TextAlignment::Left, false, number, 0.5, 0, "left of the text"},
        {TextAlignment::Left, false, number, fieldWidth - 1, 7, "right of the text"},
        {TextAlignment::Center, false, number, centred + width("138") + 1, 3, "centred"},
        {TextAlignment::Center, false, number, centred - 5, 0, "left of a centred text"},
        {TextAlignment::Right, false, number, righted + width("1") + 1, 1, "right-aligned"},
        {TextAlignment::Left, false, "a😀b", width("a") + 0.55 * (width("a😀") - width("a")), 3,
         "past an emoji's middle: after both its units"},
        {TextAlignment::Left, true, "a中😀b", width(dots) + 0.5, 4, "secure: after the third dot, the emoji's end"},
        {TextAlignment::Left, false, wide, shownEnd + width(wide.substr(0, 26)) + 0.5, 26, "a wide text's shown end"},
    };
    // A fresh field for each case, so the text, alignment and cursor left by earlier cases don't
    // matter.
    for (const auto& c : cases) {
        auto field = TextField::create(Rect::make(10, 100, fieldWidth, 30));
        window->addSubview(field);
        field->setTextAlignment(c.alignment);
        field->setSecureTextEntry(c.secure);
        field->setText(c.text);
        // The tap that starts editing places the cursor, and so does a tap while editing.
        field->simulateTapAt(Point{c.x, 15});
        ASSERT_TRUE(field->isEditing()) << c.what;
        EXPECT_EQ(field->selectedRange(), (fnd::TextRange{c.index, 0})) << c.what << ", starting to edit";
        // Moving the cursor away first means the second tap at c.x has to put it back rather than
        // leave it where it was.
        field->simulateTapAt(Point{fieldWidth - 1, 15});
        field->simulateTapAt(Point{c.x, 15});
        EXPECT_EQ(field->selectedRange(), (fnd::TextRange{c.index, 0})) << c.what << ", editing";
        // Ending editing and removing the field keeps this case's first responder and view out of
        // the next case.
        field->resignFirstResponder();
        field->removeFromSuperview();
    }

    // The cursor is drawn where the tap put it, and the next key goes there.
    auto field = TextField::create(Rect::make(10, 100, fieldWidth, 30));
    window->addSubview(field);
    field->setText(number);
    field->simulateTapAt(Point{width("138") + 1, 15});
    // The caret is drawn at the tapped boundary, after "138".
    EXPECT_NEAR(field->caretRect().x(), width("138"), 0.01);
    field->simulateTyping("9");
    // The 9 goes in at index 3: "138" + "9" + "0013".
    EXPECT_EQ(field->text(), "13890013");
    EXPECT_NEAR(field->caretRect().x(), width("1389"), 0.01);
}

TEST_F(TextFieldTest, TextViewTypesReturnThroughTheDelegate) {
    auto view = TextView::create(Rect::make(0, 0, 200, 80));
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setDelegate(delegate);
    int notes = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        kTextViewTextDidChangeNotification, [&](const fnd::Notification&) { ++notes; });

    view->simulateTyping("你好😀");
    view->simulateReturn();
    view->simulateDeleteBackward();
    const std::vector<Change> asked = {{{0, 0}, "你"}, {{1, 0}, "好"}, {{2, 0}, "😀"}, {{4, 0}, "\n"}, {{2, 2}, ""}};
    EXPECT_EQ(delegate->changes, asked);
    EXPECT_EQ(view->text(), "你好");
    // The three characters and the delete post notifications; the refused newline does not.
    EXPECT_EQ(notes, 4);
    EXPECT_EQ(delegate->events.back(), "changed:你好");

    // Turning off editing resigns first responder, after which typing changes nothing.
    view->setEditable(false);
    EXPECT_FALSE(view->isFirstResponder());
    view->simulateTyping("x");
    EXPECT_EQ(view->text(), "你好");
}

TEST_F(TextFieldTest, TextViewGrowsWithItsLines) {
    auto view = TextView::create(Rect::make(0, 0, 120, 40));
    view->setFont(Font::system(14));
    // Height for the empty text, which is the one-line baseline.
    const double one = view->sizeThatFits(Size{120, 0}).height;
    view->setText("第一行\n第二行\n第三行");
    const double three = view->sizeThatFits(Size{120, 0}).height;
    // Three lines must come to more than 2.5 times the single-line height once 16 is taken from
    // that height.
    EXPECT_GT(three, 2.5 * (one - 16));
    // The content is exactly as wide as the view, not wider.
    EXPECT_EQ(view->contentSize().width, 120);
}

}  // namespace
