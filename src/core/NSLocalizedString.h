#pragma once
// The app's localized texts: strings/Localizable.json among the resources, one
// table read once per resource root.

#include <string>

namespace kvn {

// The text for `key`; `value` when the table lacks it and `value` is not empty,
// else the key itself (as the phone answers for an empty default value).
std::string NSLocalizedString(const std::string& key, const std::string& value = "");

}  // namespace kvn
