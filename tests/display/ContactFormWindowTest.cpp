// The new-contact form in the app's window, filled in by a person at the X server:
// clicks put the caret in its fields, keys, a paste and an input method type into them,
// and the saved contact is in the contact lists and found by the search.

#include "core/EBF.h"
#include "core/SXAddressBookManager.h"
#include "platform/display/Display.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContactEditor.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "subnumber/XHAllContactsViewController.h"
#include "subnumber/XHContactsViewController.h"
#include "subnumber/XSWCustomSearchBar.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include "ScriptedInputMethod.h"
#include "XDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <source_location>

namespace {

using kvn::XHAllContactsViewController;
using kvn::XHContactsViewController;
using Editor = ui::ContactEditorViewController;

// What follows an event within this much loop time.
constexpr double kFormEventSeconds = 10;

class ContactFormWindowTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        kvn::SXAddressBookManager::manager().reset();
        kvn::EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001","PWD":"pw","TOKEN":"tk"})");
        kvn::EBF::setlogin_type("1");
        ui::Screen::setMainSize({375, 667});
        ui::Application::shared().reset();
        tab = XHContactsViewController::create();
        nav = ui::NavigationController::create(tab);
        window = ui::Window::create(ui::Rect::make(0, 0, 375, 667));
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        clock.advance(1);
        ASSERT_TRUE(display::open({.scale = 1, .screen = {375, 667}})) << "no display (the suite runs under xvfb-run)";
        x = std::make_unique<kvntest::XDriver>(display::nativeWindow(), display::scale());
        ASSERT_TRUE(x->connected());
        ASSERT_TRUE(waitForServer([&] { return x->viewable() && display::framesShown() > 0; }));
        x->focus();
    }
    void TearDown() override {
        if (x) {
            x->release();
            x->sync();
        }
        x.reset();
        display::setAnimating({});
        display::useInputMethod(nullptr);
        display::close();
        ui::Pasteboard::general().clear();
        ui::Keyboard::reset();
        // An all-contacts screen's re-read may still be on its way back.
        clock.runUntil([] { return XHAllContactsViewController::rereadsInFlight() == 0; });
        if (window) window->setRootViewController(nullptr);
        window.reset();
        ui::Application::shared().reset();
        kvn::SXAddressBookManager::manager().reset();
        ui::Screen::resetMainSize();
    }

    // What the X server brings about (the input it delivers, a frame it shows) takes real
    // time: virtual time stands still meanwhile, the loop's hang guard the limit.
    bool waitForServer(const std::function<bool()>& condition,
                       const std::source_location& where = std::source_location::current()) {
        const fnd::PendingWork serverAtWork;
        return clock.runUntil(condition, kFormEventSeconds, where);
    }
    bool waitFor(const std::function<bool()>& condition,
                 const std::source_location& where = std::source_location::current()) {
        return clock.runUntil(condition, kFormEventSeconds, where);
    }
    // A click at the view's centre, in the window's points.
    void clickOn(const ui::View& view) {
        const ui::Rect b = view.bounds();
        x->click(view.convertPointTo({b.x() + b.width() / 2, b.y() + b.height() / 2}, nullptr));
    }
    // A click on the form's field of `path`, until it has the caret; the form settles.
    bool clickField(Editor& editor, ui::IndexPath path) {
        auto field = editor.fieldAtIndexPath(path);
        if (!field || !field->window()) return false;
        clickOn(*field);
        const bool focused = waitForServer([&] { return field->isFirstResponder(); });
        clock.advance(1);
        return focused;
    }

    kvntest::ScopedSettings settings{{"SystemVersion", "10.3"}};
    kvntest::VirtualClock clock;
    std::shared_ptr<XHContactsViewController> tab;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<kvntest::XDriver> x;
};

TEST_F(ContactFormWindowTest, ANameTypedIntoTheFormIsSavedListedAndFound) {
    ASSERT_TRUE(tab->addButton());
    clickOn(*tab->addButton());
    ASSERT_TRUE(waitForServer([&] { return tab->contactEditor() != nullptr; }));
    clock.advance(1);
    const auto editor = tab->contactEditor();
    EXPECT_FALSE(editor->doneButton()->isEnabled()) << "nothing typed yet";

    // Keys into the given name, then copied and pasted into the nickname.
    const ui::IndexPath given{Editor::kNameSection, 1}, nick{Editor::kNameSection, 2}, family{Editor::kNameSection, 0};
    ASSERT_TRUE(clickField(*editor, given));
    EXPECT_TRUE(ui::Keyboard::isVisible());
    x->type("zora");
    ASSERT_TRUE(waitForServer([&] { return editor->contact().givenName == "zora"; })) << editor->contact().givenName;
    EXPECT_TRUE(editor->doneButton()->isEnabled());
    x->key("a", true);
    x->key("c", true);
    ASSERT_TRUE(clickField(*editor, nick));
    x->key("v", true);
    ASSERT_TRUE(waitForServer([&] { return editor->contact().nickname == "zora"; })) << editor->contact().nickname;

    // The family name through the input method: its pre-edit, then its commit.
    ASSERT_TRUE(clickField(*editor, family));
    void* im = kvntest::newScriptedInputMethod();
    display::useInputMethod(im);
    kvntest::releaseInputMethod(im);
    x->type("zhang");
    ASSERT_TRUE(waitForServer([&] { return editor->fieldAtIndexPath(family)->markedTextRange().length == 5; }));
    x->key("space");
    ASSERT_TRUE(waitForServer([&] { return editor->contact().familyName == "张"; })) << editor->contact().familyName;
    display::useInputMethod(nullptr);

    // A number in the row "添加电话" adds.
    auto addPhone = editor->tableView()->cellForRowAtIndexPath(editor->addPhoneIndexPath());
    ASSERT_TRUE(addPhone);
    clickOn(*addPhone);
    ASSERT_TRUE(waitForServer([&] { return editor->contact().phones.size() == 1; }));
    clock.advance(1);
    EXPECT_TRUE(editor->fieldAtIndexPath({Editor::kPhoneSection, 0})->isFirstResponder());
    x->type("13912345678");
    ASSERT_TRUE(waitForServer([&] { return editor->contact().phones[0].number == "13912345678"; }));

    clickOn(*editor->doneButton());
    ASSERT_TRUE(waitForServer([&] { return tab->contactEditor() == nullptr; }));
    clock.advance(1);
    const auto stored = device::AddressBook::shared()->contacts();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name(), "张zora");
    EXPECT_EQ(stored[0].nickname, "zora");
    ASSERT_EQ(stored[0].phones.size(), 1u);
    EXPECT_EQ(stored[0].phones[0].number, "13912345678");

    // In the tab's list, as a sub-number contact.
    ASSERT_TRUE(waitFor([&] { return tab->contactsFmdbArray().size() == 1; }));
    EXPECT_EQ(tab->contactsFmdbArray()[0]->displayName(), "张zora");

    // In every contact, and found by the search.
    auto all = XHAllContactsViewController::create();
    nav->pushViewController(all, false);
    ASSERT_TRUE(waitFor([&] {
        return XHAllContactsViewController::rereadsInFlight() == 0 && all->allContactsArray().size() == 1;
    }));
    clock.advance(1);
    EXPECT_EQ(all->allContactsArray()[0]->displayName(), "张zora");
    clickOn(*all->searchBar());
    ASSERT_TRUE(waitForServer([&] { return all->searchBar()->searchTxtField()->isFirstResponder(); }));
    x->type("zor");
    ASSERT_TRUE(waitForServer([&] { return all->searchBar()->searchTxtField()->text() == "zor"; }));
    ASSERT_TRUE(waitFor([&] { return all->searchDataSource().size() == 1; }));
    EXPECT_EQ(all->searchDataSource()[0]->displayName(), "张zora");
}

}  // namespace
