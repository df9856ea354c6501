#pragma once
// A contact of the address book as the sub-number screens hold it: the record
// identifier, the two name parts, the full name and the joined phone text, with the
// display name, phone list and pinyin derived from them. The preferences store's
// sub-number list hands out entities with nothing but the identifier set.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

struct SXPersonInfoEntity {
    std::optional<std::string> recordID;   // the address-book record identifier
    std::optional<std::string> firstname;  // given name
    std::optional<std::string> lastname;   // family name
    std::optional<std::string> fullname;   // family then given name, "(null)" removed
    std::optional<std::string> phoneNumber;  // non-empty numbers joined by ","

    SXPersonInfoEntity() = default;
    SXPersonInfoEntity(const SXPersonInfoEntity& other);
    SXPersonInfoEntity& operator=(const SXPersonInfoEntity& other);

    // The full name; else the given name (followed by the family name); else the family
    // name; else the first phone; else "未知".
    std::string displayName() const;
    // phoneNumber split at ",", each without "-" (blanks stay); empty when unset.
    std::vector<std::string> phones() const;
    // displayName in pinyin (fnd::pinyinOf), worked out once per record, of the name's
    // first kPinyinBytes (whole characters).
    std::string pinyin() const;
    static constexpr std::size_t kPinyinBytes = 16 * 1024;

    // "%@%@" of family and given name with every "(null)" removed, ignoring case.
    static std::string fullnameOf(const std::optional<std::string>& lastname,
                                  const std::optional<std::string>& firstname);
    // Non-empty numbers joined by ","; none when there is none.
    static std::optional<std::string> phoneTextOf(const std::vector<std::string>& numbers);

private:
    mutable std::mutex pinyinMutex_;
    mutable std::optional<std::string> pinyin_;
};

}  // namespace kvn
