// The top-up number entry: its sections from the login record and the stored
// history, grouping, the number field's edits, and what reaches the delegate.

#include "home/RechargeHistoryTableView.h"

#include "core/EBF.h"
#include "core/PreferencesMgr.h"
#include "platform/foundation/text.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

namespace {

using kvn::RechargeHistoryTableView;

// Tests RechargeHistoryTableView, the panel for entering a top-up number. It covers
// formatPhoneNumber's grouping, the sections built from the login record (EBF) and the stored
// history (PreferencesMgr), how the text field regroups while typing, deleting, pasting and
// tapping, and which calls its rows and buttons make on the delegate. Each test gets a fresh key
// window, and keyboard state is reset around it. makePanel attaches a PanelDelegateRecorder, which
// logs each delegate call as a tagged string so kind and order can be compared in one vector.
// rows() reloads the table and reads the visible cells back as text.
class PanelDelegateRecorder : public kvn::RechargeHistoryViewDelegate {
public:
    void RechargeHistoryTableViewNumberSelected(RechargeHistoryTableView&, const std::string& number) override {
        // The "number:" prefix keeps the number and the call kind together in one list.
        calls.push_back("number:" + number);
    }
    void onCancelButtonCliclked() override { calls.push_back("cancel"); }
    void showContactView() override { calls.push_back("contacts"); }
    std::vector<std::string> calls;
};

class RechargeHistoryTableViewTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        // Resetting before and after keeps keyboard and editing state from one test out of the
        // next.
        ui::Keyboard::reset();
        window = ui::Window::create();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        ui::Keyboard::reset();
    }

    static void signIn(const std::string& number = "13812345678") {
        // signIn writes a login record carrying LOGIN_NBR and sets login type "1". The tests rely
        // on both being present for the own-number row to appear; logged out, dataSource is empty.
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":")" + number + R"("})");
        kvn::EBF::setlogin_type("1");
    }
    // A configured panel in the window, its table laid out.
    std::shared_ptr<RechargeHistoryTableView> makePanel() {
        // The frame passed here is not kept: the ConfiguringRebuildsAndForcesItsFrame test shows
        // create replaces it using the screen size.
        auto panel = RechargeHistoryTableView::create(ui::Rect::make(0, 0, 375, 667));
        panel->setDegate(recorder);
        window->addSubview(panel);
        // Reloading and laying out first means visibleCells is filled before a test reads it.
        panel->historyTableView()->reloadData();
        panel->historyTableView()->layoutIfNeeded();
        return panel;
    }
    // "own:138 1234 5678*" (the mark shown) or "history:..." per visible row.
    static std::vector<std::string> rows(RechargeHistoryTableView& panel) {
        panel.historyTableView()->reloadData();
        panel.historyTableView()->layoutIfNeeded();
        std::vector<std::string> out;
        for (const auto& cell : panel.historyTableView()->visibleCells()) {
            const auto path = panel.historyTableView()->indexPathForCell(*cell);
            // The own row is recognised by its section key, not by its position.
            const bool own = panel.dataSource()[path->section].key == RechargeHistoryTableView::kLoginNumberKey;
            bool marked = false;
            // The mark is a visible button with that exact title. Each button found overwrites
            // `marked`, so the last button in the list decides.
            for (const auto& view : cell->contentView()->subviews())
                if (auto button = std::dynamic_pointer_cast<ui::Button>(view))
                    marked = button->titleForState(ui::ControlStateNormal) == "您的号码" && !button->isHidden();
            out.push_back(std::string(own ? "own:" : "history:") + cell->textLabel()->text() + (marked ? "*" : ""));
        }
        return out;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PanelDelegateRecorder> recorder = std::make_shared<PanelDelegateRecorder>();

private:
    kvntest::VirtualClock clock_;
};

// Grouping counts UTF-16 units: 3, then 4, then the rest. A space follows each group that fills
// exactly, so "123" becomes "123 " and "1234567" becomes "123 4567 ", but eleven digits end
// without one ("138 1234 5678"). A twelfth unit joins the last group ("56789"). An absent input
// stays absent.
TEST_F(RechargeHistoryTableViewTest, GroupsInUtf16UnitsThreeFourAndTheRest) {
    const struct {
        std::optional<std::string> in;
        std::optional<std::string> out;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", ""},
        {"13", "13"},
        {"123", "123 "},
        {"12345", "123 45"},
        {"123456", "123 456"},
        {"1234567", "123 4567 "},
        {"13812345678", "138 1234 5678"},
        {"138123456789", "138 1234 56789"},
        {"一二三四五", "一二三 四五"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RechargeHistoryTableView::formatPhoneNumber(c.in), c.out) << c.in.value_or("(none)");
    // Emoji and markup are grouped by the same rule and never break the text.
    const auto emoji = RechargeHistoryTableView::formatPhoneNumber(std::string("😀😀😀😀"));
    ASSERT_TRUE(emoji);
    EXPECT_TRUE(fnd::isValidUtf8(*emoji));
}

TEST_F(RechargeHistoryTableViewTest, SectionsFollowTheLoginAndTheStoredHistory) {
    // Logged out: only the input row.
    auto panel = makePanel();
    EXPECT_TRUE(panel->dataSource().empty());
    EXPECT_FALSE(panel->historyTableView()->tableFooterView());
    EXPECT_EQ(panel->historyTableView()->tableHeaderView(), panel->historyTableHeaderView());

    // Logged in without a history: the own number, marked; no header, no clear button.
    signIn();
    // Reloading re-reads both the login record and the stored history.
    panel->rechargeHistoryTableViewReloadData();
    EXPECT_EQ(rows(*panel), (std::vector<std::string>{"own:138 1234 5678*"}));
    EXPECT_FALSE(panel->historyTableView()->tableFooterView());

    // Two stored numbers: header, both grouped in stored order, the clear button.
    kvn::PreferencesMgr::setRechargeHistoryNumber(std::string("13987654321,15011112222"));
    panel->rechargeHistoryTableViewReloadData();
    EXPECT_EQ(rows(*panel), (std::vector<std::string>{"own:138 1234 5678*", "history:139 8765 4321",
                                                       "history:150 1111 2222"}));
    EXPECT_EQ(panel->historyTableView()->tableFooterView(), panel->historyTableFooterView());
    const auto header = panel->viewForHeaderInSection(*panel->historyTableView(), 1);
    ASSERT_TRUE(header);
    // Only the history section (1) has a 44-high header; the own section (0) has none.
    EXPECT_EQ(panel->heightForHeaderInSection(*panel->historyTableView(), 1), 44);
    EXPECT_EQ(panel->heightForHeaderInSection(*panel->historyTableView(), 0), 0);
    // The separator sits at the header's bottom, 43.5 + 0.5 = 44, and keeps a fixed width of 310.
    EXPECT_EQ(header->subviews().back()->frame(), ui::Rect::make(10, 43.5, 310, 0.5)) << "310 wide on every screen";

    // Cleared and stored again several times: the mark stays on the own row only.
    for (int i = 0; i < 3; ++i) {
        panel->clearButton()->simulateTap();
        EXPECT_EQ(rows(*panel), (std::vector<std::string>{"own:138 1234 5678*"}));
        EXPECT_FALSE(panel->historyTableView()->tableFooterView());
        // The two trailing commas produce two empty rows. "123456789012" has twelve digits, so it
        // groups as "123 4567 89012".
        kvn::PreferencesMgr::setRechargeHistoryNumber(std::string("12,12345,123456789012,,"));
        panel->rechargeHistoryTableViewReloadData();
    }
    EXPECT_EQ(rows(*panel), (std::vector<std::string>{"own:138 1234 5678*", "history:12", "history:123 45",
                                                       "history:123 4567 89012", "history:", "history:"}));
    // After the last round, the store holds a history again.
    EXPECT_FALSE(kvn::PreferencesMgr::getRechargeHistoryNumbers() == std::nullopt);
}

TEST_F(RechargeHistoryTableViewTest, ConfiguringRebuildsAndForcesItsFrame) {
    // With a 320x568 screen, x stays 7, y becomes 20, and the size becomes the screen width and
    // the screen height minus 20 (548).
    ui::Screen::setMainSize({320, 568});
    auto panel = RechargeHistoryTableView::create(ui::Rect::make(7, 0, 100, 100));
    EXPECT_EQ(panel->frame(), ui::Rect::make(7, 20, 320, 548));
    const auto firstField = panel->textField();
    // Configuring again builds a new field and a new table, leaving one subview.
    panel->cofigureSubviews();
    EXPECT_NE(panel->textField(), firstField);
    EXPECT_EQ(panel->subviews().size(), 1u) << "the old table is gone";
    EXPECT_EQ(panel->textField()->frame(), ui::Rect::make(97, 3, 140, 40));
    EXPECT_EQ(panel->textField()->keyboardType(), ui::KeyboardType::NumberPad);
    // The clear button is centred: (320 - 127) / 2 = 96.5.
    EXPECT_EQ(panel->clearButton()->frame(), ui::Rect::make(96.5, 22, 127, 41));
    // Restoring the screen size keeps it from leaking into later tests.
    ui::Screen::resetMainSize();
}

TEST_F(RechargeHistoryTableViewTest, LargeAndHostileHistoriesAreShownAsRows) {
    signIn();
    std::string history;
    // 10000 numbers from 13000000000 give one history section of 10000 rows; the last,
    // 13000009999, groups as "130 0000 9999".
    for (int i = 0; i < 10000; ++i) history += (i ? "," : "") + std::to_string(13000000000LL + i);
    kvn::PreferencesMgr::setRechargeHistoryNumber(history);
    auto panel = makePanel();
    ASSERT_EQ(panel->dataSource().size(), 2u);
    EXPECT_EQ(panel->dataSource()[1].rows.size(), 10000u);
    EXPECT_EQ(panel->dataSource()[1].rows.back(), "130 0000 9999");

    // Markup, emoji and quote characters are grouped like digits. "<b>138</b>" has 10 units, so it
    // splits 3, 4 and 3 into "<b> 138< /b>", with no trailing space.
    kvn::PreferencesMgr::setRechargeHistoryNumber(std::string("<b>138</b>,😀😀😀😀😀😀,\"'\\"));
    panel->rechargeHistoryTableViewReloadData();
    ASSERT_EQ(panel->dataSource()[1].rows.size(), 3u);
    EXPECT_EQ(panel->dataSource()[1].rows[0], "<b> 138< /b>");
    for (const auto& row : panel->dataSource()[1].rows) EXPECT_TRUE(fnd::isValidUtf8(row)) << row;
}

// The field takes at most eleven digits. Deleting from "138 1234 5" goes straight to "138 1234"
// (length 8), dropping the space with the digit; the jump from 5 to 3 is the same rule.
TEST_F(RechargeHistoryTableViewTest, TypingGroupsAndDeletingDropsTheSpaceBeforeAGroup) {
    auto panel = makePanel();
    const auto& field = panel->textField();
    std::vector<std::string> shown;
    for (const char digit : std::string("13812345678")) {
        field->simulateTyping(std::string(1, digit));
        shown.push_back(field->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "13", "138", "138 1", "138 12", "138 123", "138 1234",
                                                "138 1234 5", "138 1234 56", "138 1234 567", "138 1234 5678"}));
    field->simulateTyping("9");
    EXPECT_EQ(field->text(), "138 1234 5678") << "a 12th digit is refused";

    std::vector<std::size_t> lengths;
    // Each backward delete records the UTF-16 length until the text is empty.
    while (!field->text().empty()) {
        field->simulateDeleteBackward();
        lengths.push_back(fnd::utf16Length(field->text()));
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{12, 11, 10, 8, 7, 6, 5, 3, 2, 1, 0}));
}

// An edit in the middle regroups all digits and moves the cursor with the edited digit, counting
// the spaces the regrouping adds.
TEST_F(RechargeHistoryTableViewTest, EditsAwayFromTheEndKeepTheDigitsInPlace) {
    auto panel = makePanel();
    const auto& field = panel->textField();
    field->simulateTyping("1381234567");
    ASSERT_EQ(field->text(), "138 1234 567");

    // Insertion after "138 12": the digit lands there and the cursor follows it.
    field->setSelectedRange({6, 0});
    field->insertText("9");
    // The digits 13812934567 regroup as "138 1293 4567", and the cursor lands after the "9", at 7.
    EXPECT_EQ(field->text(), "138 1293 4567");
    EXPECT_EQ(field->selectedRange(), (fnd::TextRange{7, 0}));

    // Deleting the "9" again.
    field->deleteBackward();
    EXPECT_EQ(field->text(), "138 1234 567");
    EXPECT_EQ(field->selectedRange(), (fnd::TextRange{6, 0}));

    // Replacing a selection ("1234") by one digit.
    field->setSelectedRange({4, 4});
    field->insertText("0");
    // The selection {4, 4} covers "1234"; replacing it with "0" gives the digits 1380567 and puts
    // the cursor after the "0", at 5.
    EXPECT_EQ(field->text(), "138 0567");
    EXPECT_EQ(field->selectedRange(), (fnd::TextRange{5, 0}));

    // A paste replaces the whole text when it fits, and is refused when it does not.
    field->setSelectedRange({0, fnd::utf16Length(field->text())});
    field->insertText("+86 138-1234");
    // Only spaces are removed before regrouping: "+86138-1234" splits 3, 4 and 4.
    EXPECT_EQ(field->text(), "+86 138- 1234") << "nothing is filtered, only spaces go";
    field->setSelectedRange({0, fnd::utf16Length(field->text())});
    // Twelve digits exceed the limit, so insertText returns false and leaves the text unchanged.
    EXPECT_FALSE(field->insertText("138123456789"));
    EXPECT_EQ(field->text(), "+86 138- 1234");
}

TEST_F(RechargeHistoryTableViewTest, ATapBetweenTheDigitsTypesThere) {
    auto panel = makePanel();
    const auto& field = panel->textField();
    field->simulateTyping("1380013");
    ASSERT_EQ(field->text(), "138 0013");
    // A finger just right of "138": the next digit goes there, and the groups follow.
    const double x = field->textRect().x() + ui::TextMeasure::sizeOfText("138", field->font()).width + 1;
    field->simulateTapAt(ui::Point{x, field->bounds().midY()});
    EXPECT_EQ(field->selectedRange(), (fnd::TextRange{3, 0}));
    field->simulateTyping("9");
    // The digits 13890013 regroup as "138 9001 3", and the cursor moves to 5 because the space
    // before the "9" now counts.
    EXPECT_EQ(field->text(), "138 9001 3");
    EXPECT_EQ(field->selectedRange(), (fnd::TextRange{5, 0}));
}

TEST_F(RechargeHistoryTableViewTest, RowsReturnKeyCancelAndContactsReachTheDelegate) {
    signIn();
    kvn::PreferencesMgr::setRechargeHistoryNumber(std::string("13987654321"));
    auto panel = makePanel();
    // Tapping a history row sends its number already grouped.
    ASSERT_TRUE(panel->historyTableView()->simulateTapRow(ui::IndexPath::forRow(0, 1)));
    panel->textField()->simulateTyping("1501111");
    // Return sends the field's grouped text without ending editing.
    panel->textField()->simulateReturn();
    EXPECT_TRUE(panel->textField()->isEditing()) << "the keyboard stays open";
    panel->contactButton()->simulateTap();
    // Cancel clears the field and ends editing after telling the delegate.
    panel->cancelButton()->simulateTap();
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"number:139 8765 4321", "number:150 1111", "contacts", "cancel"}));
    EXPECT_EQ(panel->textField()->text(), "");
    EXPECT_FALSE(panel->textField()->isEditing());

    // Without a delegate the buttons still do their own part.
    panel->setDegate({});
    panel->textField()->simulateTyping("138");
    panel->cancelButton()->simulateTap();
    EXPECT_EQ(panel->textField()->text(), "");
    // Tapping the own row without a delegate still works, but the recorder gets no fifth call.
    ASSERT_TRUE(panel->historyTableView()->simulateTapRow(ui::IndexPath::forRow(0, 0)));
    EXPECT_EQ(recorder->calls.size(), 4u);
}

}  // namespace
