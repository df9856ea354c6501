// Builds a JSON tree from a reader's events, as the JSON library's own reader does, so
// the event reader's values can be compared with the tree reader's.

#pragma once

#include "platform/foundation/Json.h"

#include <cstddef>
#include <string>

namespace kvntest {

class JsonEventTree final : public nlohmann::json_sax<fnd::Json> {
public:
    fnd::Json tree;
    bool null() override { return builder_.null(); }
    bool boolean(bool v) override { return builder_.boolean(v); }
    bool number_integer(number_integer_t v) override { return builder_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) override { return builder_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) override { return builder_.number_float(v, s); }
    bool string(string_t& v) override { return builder_.string(v); }
    bool binary(binary_t& v) override { return builder_.binary(v); }
    bool start_object(std::size_t n) override { return builder_.start_object(n); }
    bool key(string_t& v) override { return builder_.key(v); }
    bool end_object() override { return builder_.end_object(); }
    bool start_array(std::size_t n) override { return builder_.start_array(n); }
    bool end_array() override { return builder_.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    nlohmann::detail::json_sax_dom_parser<fnd::Json> builder_{tree, /*allow_exceptions=*/false};
};

}  // namespace kvntest
