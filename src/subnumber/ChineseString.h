#pragma once
// Contact names ordered as a Chinese phone book orders them: each name gets a key
// whose first character is its section title ("A" to "Z", or "#"); names are sorted
// by key, the "#" group last, and handed out as one list, as sections or as the
// titles of the index bar.
//
// The key: the display text trimmed, every character of the special set removed;
// an ASCII first letter keys the text capitalised word by word; "长" first keys "C";
// otherwise the first letter of the text's transliteration when it is A-Z, else "#".
// A text that is empty after cleaning goes under "#" too. The key is read from the
// first 16 KiB of the text alone, cleaned so, and from the first 1,024 characters of that
// (the transliteration from a few of them), so that its cost is bounded whatever the
// name's length: a name of blanks and special characters alone up to there goes under "#".
// Keys compare by UTF-16 code units; equal keys keep the input order.
//
// A name's key is worked out once, the first time the name is met, and kept for the
// process (by its display text, so it outlives the contact records the address book
// hands out anew at every reading). prepare() works out the keys of a list ahead of the
// first sections (the sub-number mode calls it on a worker when it starts). The first
// letters of the Han characters come from a table made at build time with the same
// transliteration; the transliterator (a tenth of a second and more to make) is made
// only for a name the table does not decide.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kvn {

struct SXPersonInfoEntity;

class ChineseString {
public:
    // A contact record (its display name counts) or a text (itself).
    using Item = std::variant<std::shared_ptr<SXPersonInfoEntity>, std::string>;
    // The characters removed from every name.
    static constexpr std::string_view kSpecialCharacters =
        ",.？、 ~￥#&<>《》()[]{}【】^@/￡¤|§¨「」『』￠￢￣~@#&*（）——+|《》$_€-";

    std::string string;   // the display text after cleaning
    std::string pinYin;   // the sort key; its first character is the section title
    Item object;          // the item as the caller passed it

    // The items wrapped and sorted.
    static std::vector<ChineseString> ReturnSortChineseArrar(const std::vector<Item>& items);
    // The same as one flat list (kept for the callers that name it so).
    static std::vector<ChineseString> SortArray(const std::vector<Item>& items);
    // The section titles in order.
    static std::vector<std::string> IndexArray(const std::vector<Item>& items);
    // One list of wrappers per title, in the titles' order.
    static std::vector<std::vector<ChineseString>> LetterSortArray(const std::vector<Item>& items);
    // The titles of sections LetterSortArray made: IndexArray without sorting again.
    static std::vector<std::string> titlesOf(const std::vector<std::vector<ChineseString>>& sections);

    // Works out and keeps the keys of the items not met yet. Any thread.
    static void prepare(const std::vector<Item>& items = {});

    static std::string RemoveSpecialCharacter(std::string_view text);
    // Mandarin in Latin letters, tone marks removed, upper case.
    static std::string transform(std::string_view text);
    // The key of one display text.
    static std::string sortKey(std::string_view displayText, std::string* cleaned = nullptr);
    // The section title of a key: its first character ("" for an empty key).
    static std::string titleOf(const std::string& key);
};

}  // namespace kvn
