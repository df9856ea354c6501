#include "core/SXPersonInfoEntity.h"

#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"

#include <algorithm>
#include <cctype>

namespace kvn {

namespace {

bool filled(const std::optional<std::string>& text) { return text && !text->empty(); }

// The text of `first` followed by `second` with every "(null)" of it removed, matched
// without regard to (ASCII) case, up to `maxBytes` of it cut between code points. Only
// what is kept is copied: the parts of a name of a megabyte are read where they lie.
std::string withoutNull(std::string_view first, std::string_view second, std::size_t maxBytes) {
    static constexpr std::string_view kNull = "(null)";
    const std::size_t total = first.size() + second.size();
    const auto at = [&](std::size_t i) { return i < first.size() ? first[i] : second[i - first.size()]; };
    const auto nullAt = [&](std::size_t i) {
        if (total - i < kNull.size()) return false;
        for (std::size_t k = 0; k < kNull.size(); ++k)
            if (kNull[k] != std::tolower(static_cast<unsigned char>(at(i + k)))) return false;
        return true;
    };
    // One byte past the bound tells whether the cut falls inside a code point.
    const std::size_t most = maxBytes < total ? maxBytes + 1 : total;
    std::string out;
    out.reserve(most);
    for (std::size_t i = 0; i < total && out.size() < most;) {
        if (nullAt(i)) {
            i += kNull.size();
            continue;
        }
        out += at(i++);
    }
    out.resize(fnd::leadingPointsEnd(out, maxBytes));
    return out;
}

}  // namespace

SXPersonInfoEntity::SXPersonInfoEntity(const SXPersonInfoEntity& other)
    : recordID(other.recordID),
      firstname(other.firstname),
      lastname(other.lastname),
      fullname(other.fullname),
      phoneNumber(other.phoneNumber) {}

SXPersonInfoEntity& SXPersonInfoEntity::operator=(const SXPersonInfoEntity& other) {
    if (this == &other) return *this;
    recordID = other.recordID;
    firstname = other.firstname;
    lastname = other.lastname;
    fullname = other.fullname;
    phoneNumber = other.phoneNumber;
    std::lock_guard lock(pinyinMutex_);
    pinyin_.reset();
    return *this;
}

std::string SXPersonInfoEntity::displayName() const {
    if (filled(fullname)) return *fullname;
    if (filled(firstname)) return filled(lastname) ? *firstname + *lastname : *firstname;
    if (filled(lastname)) return *lastname;
    if (filled(phoneNumber)) {
        const auto list = phones();
        if (!list.empty()) return list.front();
    }
    return "未知";
}

std::vector<std::string> SXPersonInfoEntity::phones() const {
    std::vector<std::string> out;
    if (!phoneNumber) return out;
    std::string current;
    const auto flush = [&] {
        current.erase(std::remove(current.begin(), current.end(), '-'), current.end());
        out.push_back(std::move(current));
        current.clear();
    };
    for (char c : *phoneNumber) {
        if (c == ',')
            flush();
        else
            current += c;
    }
    flush();
    return out;
}

std::string SXPersonInfoEntity::pinyin() const {
    std::lock_guard lock(pinyinMutex_);
    if (!pinyin_) {
        // A name's reading is for searching what a person types: that of its start, far
        // more than a row shows, so a name of a megabyte costs a search what a long one does.
        const std::string name = displayName();
        const std::size_t read = fnd::leadingCharactersEnd(name, kPinyinBytes, kPinyinBytes);
        pinyin_ = fnd::pinyinOf(std::string_view(name).substr(0, read));
    }
    return *pinyin_;
}

std::string SXPersonInfoEntity::keptName(std::string_view name) {
    return std::string(name.substr(0, fnd::leadingPointsEnd(name, kNameBytes)));
}

std::string SXPersonInfoEntity::fullnameOf(const std::optional<std::string>& lastname,
                                           const std::optional<std::string>& firstname) {
    return fullnameOf(lastname, firstname, std::string::npos);
}

std::string SXPersonInfoEntity::fullnameOf(std::optional<std::string_view> lastname,
                                           std::optional<std::string_view> firstname, std::size_t maxBytes) {
    // "%@" writes a missing part as "(null)", which goes with the others.
    return withoutNull(lastname.value_or("(null)"), firstname.value_or("(null)"), maxBytes);
}

std::optional<std::string> SXPersonInfoEntity::phoneTextOf(const std::vector<std::string>& numbers) {
    std::string text;
    for (const auto& number : numbers) {
        if (number.empty()) continue;
        text += number;
        text += ',';
    }
    if (text.size() <= 1) return std::nullopt;
    text.pop_back();
    return text;
}

}  // namespace kvn
