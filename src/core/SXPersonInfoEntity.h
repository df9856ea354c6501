#pragma once
// A contact of the address book as the sub-number screens hold it: the record
// identifier, the two name parts, the full name and the joined phone text, with the
// display name, phone list and pinyin derived from them. The preferences store's
// sub-number list hands out entities with nothing but the identifier set.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

    // What the screens keep of a name read from the address book: its first kNameBytes,
    // cut between code points. That is far more than a row shows and than a sort key, a
    // reading or a highlight reads of a name (its first 16 KiB), so a name longer than
    // that lists, sorts, reads and shows as the whole name does; a name of a megabyte
    // costs the screens what one of kNameBytes costs. The address book keeps the whole
    // name: these records are never written back.
    static constexpr std::size_t kNameBytes = 64 * 1024;
    static std::string keptName(std::string_view name);

    // "%@%@" of family and given name with every "(null)" removed, ignoring case; with
    // `maxBytes`, the start of that text of no more bytes, cut between code points.
    static std::string fullnameOf(const std::optional<std::string>& lastname,
                                  const std::optional<std::string>& firstname);
    static std::string fullnameOf(std::optional<std::string_view> lastname, std::optional<std::string_view> firstname,
                                  std::size_t maxBytes);
    // Non-empty numbers joined by ","; none when there is none.
    static std::optional<std::string> phoneTextOf(const std::vector<std::string>& numbers);

private:
    mutable std::mutex pinyinMutex_;
    mutable std::optional<std::string> pinyin_;
};

}  // namespace kvn
