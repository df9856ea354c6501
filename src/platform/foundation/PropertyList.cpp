/*
 * Converts between Json values and XML property-list text. Reading parses with pugixml, takes the
 * single element inside a single <plist> root, and lets readValue recurse through readDict,
 * readArray and the leaf readers; each returns none on any structural or value error, so one bad
 * element fails the whole read. Writing builds the text by hand: the header, then appendValue
 * recursing with one tab per level and escaping text through appendEscaped, then the footer. Both
 * directions stop at kMaxDepth, and readText and writeText turn exceptions into none.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/AppPaths.h"

#include <pugixml.hpp>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

namespace fnd {

namespace {

// Deeper nesting is refused on both sides, as the JSON reader does.
constexpr int kMaxDepth = 512;

// White-space-only character data is kept so that a <string> of spaces keeps them;
// the containers skip it themselves. Comments and processing instructions are dropped.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// The declaration, DOCTYPE and opening <plist> that writeText puts before the value, each ending
// in a newline; kFooter closes the document.
constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";

// Only these four count as XML white space: another control or a non-breaking space between
// elements is content, and a container refuses it.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isBlank(std::string_view text) {
    for (char c : text)
        if (!isXmlSpace(c)) return false;
    return true;
}

// Returns a view into the caller's text, so it must not outlive it; all-space input gives an empty
// view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The text with every broken UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text) {
    // U8_NEXT works on int32_t offsets, so a text too long for them skips the scan and goes
    // straight to conversion.
    const auto length = static_cast<int32_t>(text.size());
    bool valid = text.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    for (int32_t i = 0; valid && i < length;) {
        UChar32 c;
        // U8_NEXT sets c negative for an ill-formed sequence; the scan stops at the first one.
        U8_NEXT(text.data(), i, length, c);
        valid = c >= 0;
    }
    // The common case: valid text is copied without a round trip through ICU.
    if (valid) return std::string(text);
    std::string out;
    // fromUTF8 replaces each ill-formed sequence with U+FFFD, and toUTF8String appends the result
    // to out.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(
                                                                    std::min<std::size_t>(text.size(), INT32_MAX))))
        .toUTF8String(out);
    return out;
}

// CDATA counts as text like ordinary character data, so "<string><![CDATA[a<b]]></string>" reads
// as "a<b".
bool isCharacterData(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The character data of an element that must not hold elements; none if it does.
std::optional<std::string> leafText(const pugi::xml_node& node) {
    // Every text and CDATA child is concatenated, so "a<![CDATA[b]]>c" gives "abc".
    std::string text;
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_element) return std::nullopt;
        if (isCharacterData(child)) text += child.value();
    }
    return text;
}

// The number text of an <integer> or <real>, trimmed and without a leading '+'
// (which from_chars refuses); none when it is empty or has a second sign ("++1", "+-1").
std::optional<std::string_view> numberText(std::string_view text) {
    // Examples: " +12 " gives "12", "+-1" gives none, and "-5" passes unchanged for from_chars to
    // read the sign.
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<Json> readInteger(std::string_view raw) {
    const auto number = numberText(raw);
    if (!number) return std::nullopt;
    const std::string_view text = *number;
    const bool negative = text.front() == '-';
    const char* end = text.data() + text.size();
    std::int64_t value = 0;
    // The whole text must be consumed (ptr == end), so "12abc" and "1.0" are refused as integers.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec == std::errc() && ptr == end) return Json(value);
    // A value above INT64_MAX such as "18446744073709551615" overflows int64 and is read again as
    // uint64; a negative overflow gives none.
    if (ec == std::errc::result_out_of_range && !negative) {
        std::uint64_t big = 0;
        auto [bigPtr, bigEc] = std::from_chars(text.data(), end, big);
        if (bigEc == std::errc() && bigPtr == end) return Json(big);
    }
    return std::nullopt;
}

// Decimal and exponent forms, plus "nan", "inf" and "infinity" with an optional sign,
// which is how non-finite reals are written.
std::optional<Json> readReal(std::string_view raw) {
    const auto number = numberText(raw);
    if (!number) return std::nullopt;
    const std::string_view text = *number;
    const char* end = text.data() + text.size();
    double value = 0;
    // The general format takes fixed and exponent forms plus nan and infinity; with the '+'
    // already removed, "+infinity" from realText reads back. "1e999" is out of range and gives
    // none.
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return Json(value);
}

// Base64 text as it appears in a <data> element, white space taken out.
std::optional<Json> readData(std::string_view text) {
    // Only the characters are checked, not padding or length; the value stays Base64 text, not
    // decoded bytes.
    std::string base64;
    for (char c : text) {
        if (isXmlSpace(c)) continue;
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/' || c == '=';
        if (!alphabet) return std::nullopt;
        base64 += c;
    }
    return Json(std::move(base64));
}

std::optional<Json> readValue(const pugi::xml_node& node, int depth);

// Children must alternate <key> and value; text between them must be blank.
std::optional<Json> readDict(const pugi::xml_node& node, int depth) {
    Json dict = Json::object();
    std::optional<std::string> key;
    for (const auto& child : node.children()) {
        if (isCharacterData(child)) {
            if (!isBlank(child.value())) return std::nullopt;
            continue;
        }
        // Any other node kind is skipped.
        if (child.type() != pugi::node_element) continue;
        if (!key) {
            if (std::string_view(child.name()) != "key") return std::nullopt;
            auto text = leafText(child);
            if (!text) return std::nullopt;
            // Key text is not trimmed: "<key> a </key>" gives the key " a ".
            key = validUtf8(*text);
            continue;
        }
        auto value = readValue(child, depth + 1);
        if (!value) return std::nullopt;
        dict[*key] = std::move(*value);  // a repeated key keeps its last value
        key.reset();
    }
    if (key) return std::nullopt;  // a key without a value
    return dict;
}

std::optional<Json> readArray(const pugi::xml_node& node, int depth) {
    Json array = Json::array();
    for (const auto& child : node.children()) {
        if (isCharacterData(child)) {
            if (!isBlank(child.value())) return std::nullopt;
            continue;
        }
        if (child.type() != pugi::node_element) continue;
        auto value = readValue(child, depth + 1);
        if (!value) return std::nullopt;
        array.push_back(std::move(*value));
    }
    return array;
}

std::optional<Json> readValue(const pugi::xml_node& node, int depth) {
    // The top value enters at depth 1 and each container adds one, so at most 512 levels are read;
    // appendValue refuses at the same depth.
    if (depth > kMaxDepth) return std::nullopt;
    const std::string_view name = node.name();
    if (name == "dict") return readDict(node, depth);
    if (name == "array") return readArray(node, depth);

    // Containers are handled above because they hold elements; every other element refuses them,
    // so "<string><b/></string>" gives none.
    auto text = leafText(node);
    if (!text) return std::nullopt;
    // String content keeps its white space, unlike integer, real and date.
    if (name == "string") return Json(validUtf8(*text));
    if (name == "integer") return readInteger(*text);
    if (name == "real") return readReal(*text);
    if (name == "true" || name == "false") {
        // "<true/>" and "<true> </true>" both read as true; any other text gives none.
        if (!isBlank(*text)) return std::nullopt;
        return Json(name == "true");
    }
    // The date is kept as trimmed text, not parsed.
    if (name == "date") return Json(validUtf8(trimmed(*text)));
    if (name == "data") return readData(*text);
    // An unknown element name fails the whole read.
    return std::nullopt;
}

// The only element among `parent`'s children, with nothing but white space beside it.
std::optional<pugi::xml_node> onlyElement(const pugi::xml_node& parent) {
    // Serves the document, whose only element must be <plist>, and <plist>, whose only element is
    // the value; no element at all also gives none.
    std::optional<pugi::xml_node> found;
    for (const auto& child : parent.children()) {
        if (isCharacterData(child)) {
            if (!isBlank(child.value())) return std::nullopt;
        } else if (child.type() == pugi::node_element) {
            if (found) return std::nullopt;
            found = child;
        }
    }
    return found;
}

// ---- Writing ---------------------------------------------------------------------------

void appendEscaped(std::string& out, std::string_view raw) {
    // Ill-formed UTF-8 is replaced first, so every written string is valid UTF-8.
    const std::string text = validUtf8(raw);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\t':
        case '\n': out += c; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise
            // compare below 0x20 and be written as a character reference.
            if (static_cast<unsigned char>(c) < 0x20) {
                // A carriage return would come back as a line feed, other controls
                // may not appear as they are: write them as character references.
                out += "&#";
                out += std::to_string(static_cast<unsigned char>(c));
                out += ';';
            } else {
                out += c;
            }
        }
    }
}

// A null member is left out together with its key; binary and discarded values have no element
// here and are left out the same way.
bool isWritten(const Json& value) { return !value.is_null() && !value.is_binary() && !value.is_discarded(); }

void appendLine(std::string& out, int indent, std::string_view open, std::string_view text, std::string_view close) {
    out.append(static_cast<std::size_t>(indent), '\t');
    out += open;
    out += text;
    out += close;
    out += '\n';
}

// to_chars without a precision gives the shortest text that reads back to the same double, e.g.
// 0.1 gives "0.1" and 1e300 gives "1e+300".
std::string realText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
    char buffer[32];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

// Appends `value` (not null) at `indent` tabs; false if it nests too deep.
bool appendValue(std::string& out, const Json& value, int indent) {
    // Same limit as the reader: indents 0 through 511, i.e. 512 levels.
    if (indent >= kMaxDepth) return false;
    switch (value.type()) {
    // Members go out in the Json's iteration order; an object whose members are all null becomes
    // <dict/>.
    case Json::value_t::object: {
        bool any = false;
        for (const auto& [key, member] : value.items()) {
            if (!isWritten(member)) continue;
            // The opening tag waits for the first written member so an empty container can use the
            // self-closing form.
            if (!any) appendLine(out, indent, "<dict>", "", "");
            any = true;
            out.append(static_cast<std::size_t>(indent + 1), '\t');
            out += "<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            // On failure the partly built text is abandoned; writeText returns none.
            if (!appendValue(out, member, indent + 1)) return false;
        }
        appendLine(out, indent, any ? "</dict>" : "<dict/>", "", "");
        return true;
    }
    case Json::value_t::array: {
        bool any = false;
        for (const auto& element : value) {
            if (!isWritten(element)) continue;
            if (!any) appendLine(out, indent, "<array>", "", "");
            any = true;
            if (!appendValue(out, element, indent + 1)) return false;
        }
        appendLine(out, indent, any ? "</array>" : "<array/>", "", "");
        return true;
    }
    case Json::value_t::string: {
        out.append(static_cast<std::size_t>(indent), '\t');
        out += "<string>";
        appendEscaped(out, value.get_ref<const std::string&>());
        out += "</string>\n";
        return true;
    }
    case Json::value_t::boolean:
        appendLine(out, indent, value.get<bool>() ? "<true/>" : "<false/>", "", "");
        return true;
    case Json::value_t::number_integer:
        // Signed and unsigned integers both become <integer>, which readInteger tells apart again
        // by range.
        appendLine(out, indent, "<integer>", std::to_string(value.get<std::int64_t>()), "</integer>");
        return true;
    case Json::value_t::number_unsigned:
        appendLine(out, indent, "<integer>", std::to_string(value.get<std::uint64_t>()), "</integer>");
        return true;
    case Json::value_t::number_float:
        appendLine(out, indent, "<real>", realText(value.get<double>()), "</real>");
        return true;
    default:
        return true;  // null, binary and discarded values are left out by the callers
    }
}

}  // namespace

std::optional<Json> PropertyList::readText(std::string_view xml) {
    try {
        pugi::xml_document document;
        // encoding_auto picks the encoding from a byte-order mark or the declaration; malformed
        // XML makes the result false.
        if (!document.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_auto)) return std::nullopt;
        auto root = onlyElement(document);
        if (!root || std::string_view(root->name()) != "plist") return std::nullopt;
        auto value = onlyElement(*root);
        if (!value) return std::nullopt;
        return readValue(*value, 1);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Json> PropertyList::read(const std::filesystem::path& path) {
    // A file that cannot be read gives none before any parsing.
    auto text = AppPaths::readFile(path);
    if (!text) return std::nullopt;
    return readText(*text);
}

std::optional<std::string> PropertyList::writeText(const Json& value) {
    // A null top level has nothing to write.
    if (!isWritten(value)) return std::nullopt;
    try {
        std::string out(kHeader);
        if (!appendValue(out, value, 0)) return std::nullopt;
        out += kFooter;
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool PropertyList::write(const std::filesystem::path& path, const Json& value) {
    auto text = writeText(value);
    // The file is touched only when text was produced; a value that nests too deep leaves the old
    // file as it is.
    return text && AppPaths::writeFileAtomically(path, *text);
}

}  // namespace fnd
