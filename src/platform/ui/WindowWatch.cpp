#include "platform/ui/WindowWatch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

struct Watcher {
    std::weak_ptr<View> view;
    bool inWindow = false;
    std::function<void(bool)> moved;
};

std::vector<Watcher>& watchers() {
    static std::vector<Watcher> list;
    return list;
}

}  // namespace

void watchWindow(const std::shared_ptr<View>& view, std::function<void(bool inWindow)> moved) {
    if (!view || !moved) return;
    watchers().push_back(Watcher{view, view->window() != nullptr, std::move(moved)});
}

void windowsMayHaveChanged(View& moved) {
    auto& list = watchers();
    if (list.empty()) return;
    std::erase_if(list, [](const Watcher& watcher) { return watcher.view.expired(); });
    // Told once all are looked at: what they do may move views again.
    std::vector<std::pair<std::shared_ptr<View>, std::function<void(bool)>>> told;
    std::shared_ptr<Window> window;
    bool windowKnown = false;
    for (auto& watcher : list) {
        auto view = watcher.view.lock();
        if (!view || !view->isDescendantOf(moved)) continue;
        if (!std::exchange(windowKnown, true)) window = moved.window();
        const bool inWindow = window != nullptr;
        if (inWindow == watcher.inWindow) continue;
        watcher.inWindow = inWindow;
        told.emplace_back(std::move(view), watcher.moved);
    }
    for (const auto& [view, tell] : told) tell(view->window() != nullptr);
}

}  // namespace ui
