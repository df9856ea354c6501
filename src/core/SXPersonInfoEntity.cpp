#include "core/SXPersonInfoEntity.h"

#include "platform/foundation/TextCut.h"
#include "platform/foundation/text.h"

#include <algorithm>
#include <cctype>

namespace kvn {

namespace {

bool filled(const std::optional<std::string>& text) { return text && !text->empty(); }

// Every "(null)" of `text`, matched without regard to (ASCII) case, removed.
std::string withoutNull(std::string text) {
    static constexpr std::string_view kNull = "(null)";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.size() - i >= kNull.size() &&
            std::equal(kNull.begin(), kNull.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
            i += kNull.size();
            continue;
        }
        out += text[i++];
    }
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

std::string SXPersonInfoEntity::fullnameOf(const std::optional<std::string>& lastname,
                                           const std::optional<std::string>& firstname) {
    return withoutNull(fnd::format("%@%@", lastname, firstname));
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
