#pragma once
// The tour's walk over the sub-number mode's contacts: the contacts tab as it first
// shows, every contact in sections with the index bar, a search for "zh", a contact
// marked on its detail screen, and the tab listing it.

#include <memory>

namespace ui {
class NavigationController;
}  // namespace ui

namespace kvn {

struct TourCamera;

// Starts and ends on the sub-number mode on top of `nav`, its dial tab selected again.
bool tourSubNumberContacts(const std::shared_ptr<ui::NavigationController>& nav, const TourCamera& camera);

}  // namespace kvn
