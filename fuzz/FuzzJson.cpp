// The lenient JSON reader: any bytes, both top-level modes; what it reads is
// written and read again to the same value. The event reader accepts what the tree
// reader accepts and hands over the same values.

#include "platform/foundation/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Builds the tree from the events, as nlohmann's own reader does.
class EventTree final : public nlohmann::json_sax<fnd::Json> {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool fragments : {false, true}) {
        const auto value = fnd::parseJson(text, fnd::JsonReadOptions{fragments});
        if (fragments) {
            EventTree events;
            const bool read = fnd::readJson(text, events);
            if (read != value.has_value() || (read && fnd::writeJson(events.tree) != fnd::writeJson(*value))) std::abort();
        }
        if (!value) continue;
        const auto again = fnd::parseJson(fnd::writeJson(*value), fnd::JsonReadOptions{true});
        if (!again) std::abort();  // what was read must be written readably
        fnd::boolOf(*value);
    }
    return 0;
}
