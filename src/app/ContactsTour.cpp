/*
 * Walks the sub-number mode's contacts, on the main run loop, starting from the mode on top of the
 * navigation controller. It selects the contacts tab, opens and cancels the new-contact form,
 * opens the full list and searches it. It then marks the first contact on its detail screen and
 * returns to photograph the tab. After each tap the loop's clock is advanced, and the next screen
 * is checked by its type: either the top of the stack or the tab's current controller. A wrong
 * screen fails the walk through the camera.
 */
#include "app/ContactsTour.h"
#include "app/TourTabs.h"
#include "app/TourWait.h"

#include "app/HomeTour.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContactEditor.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "shell/TSVRootViewController.h"
#include "subnumber/XHAllContactsViewController.h"
#include "subnumber/XHContactsDetailViewController.h"
#include "subnumber/XHContactsViewController.h"

namespace kvn {

namespace {
constexpr double kSettle = 2;
// Loop seconds the background re-reads may take before the full list is photographed anyway.
constexpr double kReread = 10;
}  // namespace

bool tourSubNumberContacts(const std::shared_ptr<ui::NavigationController>& nav, const TourCamera& camera) {
    auto& loop = fnd::RunLoop::main();
    auto mode = std::dynamic_pointer_cast<TSVRootViewController>(nav->topViewController());
    if (!mode) return camera.fail("the sub-number mode is not on top");
    if (!tapTab(*mode, 1)) return camera.fail("the sub-number tab bar has no contacts button");
    loop.advance(kSettle);
    auto tab = std::dynamic_pointer_cast<XHContactsViewController>(mode->currentVC());
    if (!tab) return camera.fail("the second sub-number tab is not the contacts tab");
    // A visible grayView marks the empty tab, and the picture is named for that case.
    const bool empty = tab->grayView() && !tab->grayView()->isHidden();
    if (!camera.snapshot(empty ? "sub-number-contacts-empty" : "sub-number-contacts")) return false;

    // The new-contact form of the add button, a name and a number typed in, left with "取消".
    tab->addButton()->simulateTap();
    loop.advance(kSettle);
    auto editor = tab->contactEditor();
    if (!editor) return camera.fail("the add button opened no new-contact form");
    // Typing needs focus first; a missing field, or one that refuses to become first responder,
    // makes the helper return false.
    const auto type = [&editor](ui::IndexPath path, const std::string& text) {
        auto field = editor->fieldAtIndexPath(path);
        if (!field || !field->becomeFirstResponder()) return false;
        field->simulateTyping(text);
        return true;
    };
    using Form = ui::ContactEditorViewController;
    // Rows 0 and 1 of the name section take the two parts of the name.
    if (!type({Form::kNameSection, 0}, "李") || !type({Form::kNameSection, 1}, "小龙"))
        return camera.fail("the new-contact form's name fields take no typing");
    // addPhone adds the phone row that is typed into next.
    editor->addPhone();
    if (!type({Form::kPhoneSection, 0}, "13912345678")) return camera.fail("the new-contact form adds no number");
    loop.advance(kSettle);
    if (!camera.snapshot("sub-number-new-contact")) return false;
    editor->cancelButton()->simulateTap();
    loop.advance(kSettle);

    // Every contact, in sections with the index bar, once the background re-read is back.
    tab->rightBtn()->simulateTap();
    loop.advance(kSettle);
    auto all = std::dynamic_pointer_cast<XHAllContactsViewController>(nav->topViewController());
    if (!all) return camera.fail("the phone-book button opened no contact list");
    // The wait's result is ignored: the list is photographed even if re-reads are still running
    // after ten seconds.
    tourWait(loop, [&] { return XHAllContactsViewController::rereadsInFlight() == 0; }, kReread);
    if (!camera.snapshot("sub-number-all-contacts")) return false;

    all->searchBar()->tapAction();
    // insertText puts "zh" into the search field once the tap has opened the search.
    all->searchBar()->searchTxtField()->insertText("zh");
    loop.advance(kSettle);
    if (!camera.snapshot("sub-number-all-contacts-search-zh")) return false;
    all->searchBar()->resetSearchBar();
    loop.advance(kSettle);

    // The first contact marked on its detail screen, then the tab lists it.
    if (!all->allContactsTable()->simulateTapRow({0, 0})) return camera.fail("the contact list has no first row");
    loop.advance(kSettle);
    auto detail = std::dynamic_pointer_cast<XHContactsDetailViewController>(nav->topViewController());
    if (!detail) return camera.fail("a contact row opened no detail screen");
    // The mark button is tapped only when isAddXH reports the contact unmarked, so it is not
    // pressed again on a contact already marked.
    if (!detail->isAddXH()) detail->xhbzBtnClick();
    loop.advance(kSettle);
    detail->leftBBIClick();
    loop.advance(kSettle);
    all->leftBtn()->simulateTap();
    loop.advance(kSettle);
    // The detail screen's back and the list's back must leave the mode itself on top.
    if (nav->topViewController() != mode) return camera.fail("the contact list did not lead back to the mode");
    if (!camera.snapshot("sub-number-contacts-marked")) return false;

    // Back to the first tab, so the walk ends on the dial tab it started from.
    tapTab(*mode, 0);
    loop.advance(kSettle);
    return true;
}

}  // namespace kvn
