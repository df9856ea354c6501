#pragma once
// Objects attached to other objects.
//
// Any object held by a shared_ptr (the carrier) can carry one unnamed attachment and
// any number of named ones. A name is the address of a key constant, not its text:
// give each name one constant and always pass that constant,
//
//     static const char kSearchKey[] = "searchKey";
//     NSObjectCombineObject::combineObject(cell, keyword, kSearchKey);
//     auto keyword = NSObjectCombineObject::getCombineObjectByKey<std::string>(cell, kSearchKey);
//
// An attachment is held strongly until it is replaced or cleared or its carrier goes
// away (it is then released on the next attach). It is read with the type it was
// attached as; another type reads as none. Setting and reading are atomic.

#include <any>
#include <cstddef>
#include <memory>

namespace kvn {

class NSObjectCombineObject {
public:
    using Carrier = std::shared_ptr<const void>;
    using Key = const void*;

    // Attaches `object` to `carrier` under `key` (the unnamed slot when key is null);
    // attaching none clears the slot.
    template <typename T>
    static void combineObject(const Carrier& carrier, std::shared_ptr<T> object, Key key = nullptr) {
        if (object)
            store(carrier, key, std::any(std::move(object)));
        else
            store(carrier, key, std::any());
    }
    static void combineObject(const Carrier& carrier, std::nullptr_t, Key key = nullptr) {
        store(carrier, key, std::any());
    }

    // The unnamed attachment, or none.
    template <typename T>
    static std::shared_ptr<T> getCombineObject(const Carrier& carrier) {
        return getCombineObjectByKey<T>(carrier, nullptr);
    }

    // The attachment under `key`, or none.
    template <typename T>
    static std::shared_ptr<T> getCombineObjectByKey(const Carrier& carrier, Key key) {
        std::any value = load(carrier, key);
        if (auto* object = std::any_cast<std::shared_ptr<T>>(&value)) return *object;
        return nullptr;
    }

private:
    static void store(const Carrier& carrier, Key key, std::any value);
    static std::any load(const Carrier& carrier, Key key);
};

}  // namespace kvn
