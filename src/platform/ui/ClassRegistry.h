#pragma once
// Classes made by name: table and collection cells picked by a type code, tab
// screens listed in settings. An entry carries one factory per base class it
// can be made as and the class-level operations the caller asks for by name
// (a cell class's height function, for instance).
//
//   ClassRegistry::Operations ops;
//   ops.height = [](const std::any& section) { ... };
//   ClassRegistry::shared().registerTableViewCell<LayoutCell2>("LayoutCell2", ops);
//   auto cell = ClassRegistry::shared().createTableViewCell("LayoutCell2", TableViewCellStyle::Default, "LayoutCell2");
//   auto height = ClassRegistry::shared().heightFunction("LayoutCell2");   // none when unknown
//
// Unknown names give none (an empty pointer, std::nullopt). Registering a name
// again replaces the entry. Thread-safe; factories run on the caller's thread.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TableViewCell;
enum class TableViewCellStyle : int;

class ClassRegistry {
public:
    using ViewFactory = std::function<std::shared_ptr<View>()>;
    using TableViewCellFactory =
        std::function<std::shared_ptr<TableViewCell>(TableViewCellStyle style, const std::string& reuseIdentifier)>;
    using ViewControllerFactory = std::function<std::shared_ptr<ViewController>()>;
    // A class's height for a data value of the registering module's own type
    // (a layout section, say); the caller passes what the class expects.
    using HeightFunction = std::function<double(const std::any& data)>;

    // Class-level operations: the height function, and any other operation
    // kept by name (a std::function of the type the caller will ask for).
    struct Operations {
        HeightFunction height;
        std::map<std::string, std::any> named;
    };

    struct Entry {
        ViewFactory view;
        TableViewCellFactory tableViewCell;
        ViewControllerFactory viewController;
        Operations operations;
    };

    static ClassRegistry& shared();

    void registerClass(const std::string& name, Entry entry);
    void unregisterClass(const std::string& name);
    bool isRegistered(const std::string& name) const;
    std::optional<Entry> entry(const std::string& name) const;
    std::vector<std::string> registeredNames() const;

    // --- typed registration ---
    // T is made with View::make<T>() (its setup() runs).
    template <class T>
    void registerView(const std::string& name, Operations operations = {}) {
        Entry e;
        e.view = [] { return std::static_pointer_cast<View>(View::make<T>()); };
        e.operations = std::move(operations);
        registerClass(name, std::move(e));
    }
    // T derives from TableViewCell and is constructible from (style, reuse
    // identifier); made as a view it takes the default style and the class
    // name as its reuse identifier.
    template <class T>
    void registerTableViewCell(const std::string& name, Operations operations = {}) {
        Entry e;
        e.tableViewCell = [](TableViewCellStyle style, const std::string& reuseIdentifier) {
            return std::static_pointer_cast<TableViewCell>(View::make<T>(style, reuseIdentifier));
        };
        e.view = [name] { return std::static_pointer_cast<View>(View::make<T>(TableViewCellStyle{}, name)); };
        e.operations = std::move(operations);
        registerClass(name, std::move(e));
    }
    // T is made with ViewController::make<T>() (its setup() runs).
    template <class T>
    void registerViewController(const std::string& name, Operations operations = {}) {
        Entry e;
        e.viewController = [] { return std::static_pointer_cast<ViewController>(ViewController::make<T>()); };
        e.operations = std::move(operations);
        registerClass(name, std::move(e));
    }

    // --- making ---
    // None when the name is unknown or has no factory of that kind.
    std::shared_ptr<View> createView(const std::string& name) const;
    std::shared_ptr<TableViewCell> createTableViewCell(const std::string& name, TableViewCellStyle style,
                                                       const std::string& reuseIdentifier) const;
    std::shared_ptr<ViewController> createViewController(const std::string& name) const;

    // The made object as a T, none when it is not one.
    template <class T>
    std::shared_ptr<T> createViewAs(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(createView(name));
    }
    template <class T>
    std::shared_ptr<T> createViewControllerAs(const std::string& name) const {
        return std::dynamic_pointer_cast<T>(createViewController(name));
    }

    // --- class-level operations ---
    std::optional<HeightFunction> heightFunction(const std::string& name) const;
    // The operation `operation` of class `name` as an F; none when either is
    // unknown or the operation was kept as another type.
    template <class F>
    std::optional<F> operation(const std::string& name, const std::string& operation) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(name);
        if (it == entries_.end()) return std::nullopt;
        auto op = it->second.operations.named.find(operation);
        if (op == it->second.operations.named.end()) return std::nullopt;
        if (const F* f = std::any_cast<F>(&op->second)) return *f;
        return std::nullopt;
    }

private:
    ClassRegistry() = default;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace ui
