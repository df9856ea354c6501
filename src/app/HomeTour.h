#pragma once
// The tour's walk over the home and top-up programme tabs: the tab screenful by screenful with its
// floating advertisement, the top-up number entry with the own number and a
// stored history, a contact picked for the top-up page, a tile's web page, the
// sub-number entry and the number activation. Each step photographs through `snapshot` and reports a
// reason through `fail`; both answer false to stop the tour.

#include <functional>
#include <string>

namespace ui {
class TableView;
}  // namespace ui

namespace kvn {

class AppDelegate;

struct TourCamera {
    std::function<bool(const std::string& name)> snapshot;
    std::function<bool(const std::string& reason)> fail;
    // Waits until the pictures of the table's visible cells have arrived.
    std::function<void(const ui::TableView& table)> waitForPictures;
};

// The home tab (tab 0) photographed screenful by screenful as "home-<label>-N";
// the guide overlay, when it shows, is photographed once and tapped through.
bool tourHomeTab(const AppDelegate& delegate, const std::string& label, const TourCamera& camera);
// The signed-in actions of the home tab, each ending back on the tab.
bool tourHomeActions(const AppDelegate& delegate, const TourCamera& camera);
// "号码激活" from the home tab's activation tile, signed in: the form filled in, the card
// check, the three photos from the album through the picker and its crop step, the
// checks and their alert, the liveness check with the local kit and the result page,
// each photographed as "activation-..."; ends back on the tab. Without a server the
// card check answers nothing and the walk ends on the filled form.
bool tourNumberActivation(const AppDelegate& delegate, const TourCamera& camera);
// The top-up programme tab (tab 2) photographed screenful by screenful as
// "top-up-<label>-N", then its coming-soon message for an item without an address.
bool tourTopUpTab(const AppDelegate& delegate, const std::string& label, const TourCamera& camera);
// The wealth tab (tab 3) photographed screenful by screenful as
// "wealth-<label>-N"; signed in, also with the amounts hidden by its eye (shown
// again after), and the my-wealth page its header opens.
bool tourWealthTab(const AppDelegate& delegate, const std::string& label, const TourCamera& camera);
// The wallet opened from the home tab's "我的钱包" tile, once its figures are in.
bool tourWallet(const AppDelegate& delegate, const TourCamera& camera);
// Shows the home tab and taps its tile whose address contains `urlPart`; false when
// the tab shows no such tile or it cannot be tapped.
bool openHomeTile(const AppDelegate& delegate, const std::string& urlPart);
// The contacts of the run command's address book, written when the app home has none.
void seedRunAddressBook();

}  // namespace kvn
