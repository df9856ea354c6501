#pragma once
// A phone number chosen in a contact picker, made fit for a top-up address: every
// " ", every "-" and every "+86" removed (in that order, anywhere in the text),
// then the whitespace at both ends trimmed. Only a result of exactly 11 UTF-16
// units counts as a mobile number; nothing else is checked.

#include <optional>
#include <string>

namespace kvn {

class ContactPhoneNumber {
public:
    static constexpr std::size_t kMobileLength = 11;

    static std::string cleaned(const std::string& number);
    // The cleaned number when it is exactly 11 units long, else none.
    static std::optional<std::string> pickedNumber(const std::optional<std::string>& number);
};

}  // namespace kvn
