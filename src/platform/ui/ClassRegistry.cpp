/*
 * Implements a process-wide, mutex-guarded map from class name to factory entry. Lookups copy the
 * entry out under the lock, and the factories then run on that copy after the lock is released.
 */
#include "platform/ui/ClassRegistry.h"

#include "platform/ui/TableViewCell.h"

namespace ui {

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry* registry = new ClassRegistry();  // lives to the end, used from static teardown too
    return *registry;
}

void ClassRegistry::registerClass(const std::string& name, Entry entry) {
    std::lock_guard lock(mutex_);
    // Assignment replaces any existing entry of the same name.
    entries_[name] = std::move(entry);
}

void ClassRegistry::unregisterClass(const std::string& name) {
    std::lock_guard lock(mutex_);
    entries_.erase(name);
}

bool ClassRegistry::isRegistered(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return entries_.count(name) != 0;
}

std::optional<ClassRegistry::Entry> ClassRegistry::entry(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    // Returns a copy, so the caller's factories stay usable even if the name is unregistered
    // meanwhile.
    return it->second;
}

std::vector<std::string> ClassRegistry::registeredNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(entries_.size());
    // Names come out in the map's sorted order.
    for (const auto& [name, entry] : entries_) names.push_back(name);
    return names;
}

// Factories run outside the lock: a class's set-up may make other registered classes.

std::shared_ptr<View> ClassRegistry::createView(const std::string& name) const {
    auto e = entry(name);
    // A known name without a view factory also gives null.
    if (!e || !e->view) return nullptr;
    return e->view();
}

std::shared_ptr<TableViewCell> ClassRegistry::createTableViewCell(const std::string& name, TableViewCellStyle style,
                                                                  const std::string& reuseIdentifier) const {
    auto e = entry(name);
    if (!e) return nullptr;
    if (e->tableViewCell) return e->tableViewCell(style, reuseIdentifier);
    return nullptr;
}

std::shared_ptr<ViewController> ClassRegistry::createViewController(const std::string& name) const {
    auto e = entry(name);
    if (!e || !e->viewController) return nullptr;
    return e->viewController();
}

std::optional<ClassRegistry::HeightFunction> ClassRegistry::heightFunction(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    // The height function is copied out while the lock is held; a registered class without one
    // gives nullopt, just as an unknown name does.
    if (it == entries_.end() || !it->second.operations.height) return std::nullopt;
    return it->second.operations.height;
}

}  // namespace ui
