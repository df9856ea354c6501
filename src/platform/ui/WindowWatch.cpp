/*
 * Keeps a static list of watchers, each holding a weak view, its last reported state and its
 * callback. windowsMayHaveChanged prunes dead views, updates the state of watchers whose views
 * descend from the moved view, and calls their callbacks only after the loop.
 */
#include "platform/ui/WindowWatch.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

struct Watcher {
    std::weak_ptr<View> view;
    bool inSight = false;
    std::function<void(bool)> moved;
};

std::vector<Watcher>& watchers() {
    static std::vector<Watcher> list;
    return list;
}

}  // namespace

bool inSight(const View& view) {
    const auto window = view.window();
    // A view in no window counts as out of sight.
    return window && window->isInSight();
}

void watchWindow(const std::shared_ptr<View>& view, std::function<void(bool inSight)> moved) {
    if (!view || !moved) return;
    watchers().push_back(Watcher{view, inSight(*view), std::move(moved)});
}

void windowsMayHaveChanged(View& moved) {
    auto& list = watchers();
    if (list.empty()) return;
    std::erase_if(list, [](const Watcher& watcher) { return watcher.view.expired(); });
    // Told once all are looked at: what they do may move views again.
    std::vector<std::pair<std::shared_ptr<View>, std::function<void(bool)>>> told;
    std::optional<bool> movedInSight;
    for (auto& watcher : list) {
        auto view = watcher.view.lock();
        if (!view || !view->isDescendantOf(moved)) continue;
        // Computed only once, because every matching view lies under `moved` and so shares its
        // window.
        if (!movedInSight) movedInSight = inSight(moved);
        if (*movedInSight == watcher.inSight) continue;
        watcher.inSight = *movedInSight;
        told.emplace_back(std::move(view), watcher.moved);
    }
    // Each callback gets its view's state as read at call time.
    for (const auto& [view, tell] : told) tell(inSight(*view));
}

}  // namespace ui
