// The safety level page: its rows for all, none and some factors done, which rows
// react to taps and where they lead; the upload success page's one way back.

#include "realname/JVRSafeLevelViewController.h"

#include "core/EBF.h"
#include "platform/foundation/AppLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "realname/FaceRecognitionViewController.h"
#include "realname/JVRDocumentUploadViewController.h"
#include "realname/JVRUploadSucessViewController.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using kvn::JVRSafeLevelViewController;

// Each test starts with stored information holding a login number, a name and an ID number. It
// also starts with a visible window whose root is a navigation controller over a blank controller,
// so any screen a tap pushes can be read back through topViewController.
class JVRSafeLevelTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        // Log lines are swallowed while the test runs, and TearDown puts the default sink back by
        // passing an empty function.
        fnd::AppLog::setSink([](const std::string&) {});
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17012345678","CERNAME":"沙盒用户","idNumber":"110101199001011234"})");
        window = ui::Window::create();
        navigation = ui::NavigationController::create(ui::ViewController::create());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    void TearDown() override { fnd::AppLog::setSink({}); }

    // open sets one factor string per character of marks, in the order phone, ID card, face, bank;
    // '0' sets that string to "0" and any other character leaves it empty. For example, "0-0-"
    // gives teleString "0", idString "", faceString "0" and bankString "". The first four
    // characters are read without a length check.
    std::shared_ptr<JVRSafeLevelViewController> open(const std::string& marks) {
        auto page = JVRSafeLevelViewController::create();
        page->teleString = marks[0] == '0' ? "0" : "";
        page->idString = marks[1] == '0' ? "0" : "";
        page->faceString = marks[2] == '0' ? "0" : "";
        page->bankString = marks[3] == '0' ? "0" : "";
        // The page is pushed without animation and one virtual second passes, so its table is
        // built before the tests query it.
        navigation->pushViewController(page, false);
        clock.advance(1);
        return page;
    }
    static std::shared_ptr<ui::TableViewCell> row(JVRSafeLevelViewController& page, int index) {
        return page.safeTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0));
    }

    kvntest::VirtualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
};

// The done, pending and opens strings are indexed by row 0 to 3, where '1' means true; for
// example, with "----" only the ID-card and face rows open a screen, though the phone row is also
// pending.
TEST_F(JVRSafeLevelTest, RowsAndTapsForTheMarks) {
    // marks: phone, ID card, face, bank ('0' done); per row: done icon, "待认证", a tap opens a screen.
    const struct { const char* marks; const char* done; const char* pending; const char* opens; } cases[] = {
        {"0000", "1111", "0000", "0000"},
        {"----", "0000", "1110", "0110"},
        {"0-0-", "1010", "0100", "0100"},
        {"-0-0", "0101", "1010", "0010"},
    };
    // All cases share one window and navigation stack, and each case ends by popping to the root,
    // so every case starts from the blank root controller.
    for (const auto& c : cases) {
        auto page = open(c.marks);
        // Five rows means the four factor rows plus the hint row at index 4, which is checked
        // after the row loop.
        ASSERT_EQ(page->safeTable()->numberOfRowsInSection(0), 5);
        EXPECT_EQ(page->safeTable()->style(), ui::TableViewStyle::Grouped);
        EXPECT_EQ(page->safeTable()->rectForHeaderInSection(0).height(), 16);
        for (int i = 0; i < 4; ++i) {
            auto cell = row(*page, i);
            ASSERT_TRUE(cell) << c.marks << " row " << i;
            EXPECT_EQ(cell->reuseIdentifier(), "safeCell");
            EXPECT_EQ(cell->frame().height(), 48);
            // Done and pending are detected by whether a subview with the controller's tag is in
            // the content view, not by reading any text.
            const bool done = cell->contentView()->viewWithTag(JVRSafeLevelViewController::kDoneTag) != nullptr;
            const bool pending = cell->contentView()->viewWithTag(JVRSafeLevelViewController::kPendingTag) != nullptr;
            EXPECT_EQ(done, c.done[i] == '1') << c.marks << " row " << i;
            EXPECT_EQ(pending, c.pending[i] == '1') << c.marks << " row " << i;
            if (done) {
                const auto icon = cell->contentView()->viewWithTag(JVRSafeLevelViewController::kDoneTag)->frame();
                // The done icon's right edge sits 20 in from 375, and its centre is at 24, half of
                // the 48-high row.
                EXPECT_EQ(icon.x() + icon.width(), 375 - 20);
                EXPECT_EQ(icon.y() + icon.height() / 2, 24);
            }
            const bool highlights = cell->selectionStyle() != ui::TableViewCellSelectionStyle::None;
            // A row highlights only when its factor is not done and it is not the bank row (index
            // 3); in "----" the phone row highlights even though tapping it opens nothing.
            EXPECT_EQ(highlights, !done && i != 3) << c.marks << " row " << i;

            // Every row is tapped, done or not, so rows that must not react are also shown to
            // leave the page on top.
            page->safeTable()->simulateTapRow(ui::IndexPath::forRow(i, 0));
            clock.advance(1);
            const auto top = navigation->topViewController();
            EXPECT_EQ(top != page, c.opens[i] == '1') << c.marks << " row " << i;
            // A tap on the ID-card row that navigates must land on the document upload screen.
            if (i == 1 && top != page) {
                EXPECT_TRUE(std::dynamic_pointer_cast<kvn::JVRDocumentUploadViewController>(top));
            }
            // The face row hands the liveness screen the CERNAME and idNumber written in SetUp.
            if (i == 2 && top != page) {
                auto liveness = std::dynamic_pointer_cast<kvn::FaceRecognitionViewController>(top);
                ASSERT_TRUE(liveness);
                EXPECT_EQ(liveness->cerName, "沙盒用户");
                EXPECT_EQ(liveness->cerNumber, "110101199001011234");
            }
            // Popping back to the page, not to the root, keeps it on top for the next row's tap.
            if (top != page) {
                navigation->popToViewController(page, false);
                clock.advance(1);
            }
        }
        auto hint = row(*page, 4);
        EXPECT_EQ(hint->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        EXPECT_EQ(std::static_pointer_cast<ui::Label>(hint->contentView()->viewWithTag(1))->text(),
                  "完善待认证的信息可提高安全等级");
        // The hint row carries neither the separator line nor a done icon.
        EXPECT_FALSE(hint->contentView()->viewWithTag(JVRSafeLevelViewController::kLineTag));
        EXPECT_FALSE(hint->contentView()->viewWithTag(JVRSafeLevelViewController::kDoneTag));
        navigation->popToRootViewController(false);
        clock.advance(1);
    }
}

// Here CERNAME is null and idNumber is absent, yet the face row (pending under "0---") still
// pushes the liveness screen, with both of its fields left empty.
TEST_F(JVRSafeLevelTest, WithoutAStoredNameTheFaceRowStillOpensTheLivenessCheck) {
    kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17012345678","CERNAME":null})");
    auto page = open("0---");
    page->safeTable()->simulateTapRow(ui::IndexPath::forRow(2, 0));
    clock.advance(1);
    auto liveness = std::dynamic_pointer_cast<kvn::FaceRecognitionViewController>(navigation->topViewController());
    ASSERT_TRUE(liveness);
    EXPECT_FALSE(liveness->cerName);
    EXPECT_FALSE(liveness->cerNumber);
}

TEST_F(JVRSafeLevelTest, UploadSuccessPageReturnsOneScreen) {
    // A plain controller sits under the success page so that "one screen back" has a target
    // distinct from the root.
    auto below = ui::ViewController::create();
    navigation->pushViewController(below, false);
    auto page = kvn::JVRUploadSucessViewController::create();
    navigation->pushViewController(page, false);
    clock.advance(1);
    EXPECT_FALSE(page->leftBtn()) << "no back button";
    EXPECT_EQ(page->titleLab()->text(), "上传成功");
    EXPECT_EQ(page->picture()->frame(), ui::Rect::make(0, 64, 375, 200));
    const auto button = page->sureButton()->frame();
    EXPECT_EQ(button.y() + button.height() / 2, 667.0 / 2);
    EXPECT_EQ(button.x(), 16);
    // The sure button must pop exactly one level, landing on below rather than on the root.
    page->sureButton()->simulateTap();
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), below);
}

}  // namespace
