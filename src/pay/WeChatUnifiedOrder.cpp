/*
 * Builds the unified order's XML request from a JSON object of text fields, and reads a reply's
 * root children back into a name-to-text map using pugixml.
 */
#include "pay/WeChatUnifiedOrder.h"

#include <pugixml.hpp>

namespace kvn {

namespace {

// Strips only space, tab, CR and LF from both ends, so " SUCCESS\n" gives "SUCCESS" and
// all-white-space text gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string WeChatUnifiedOrder::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string WeChatUnifiedOrder::xmlBody(const fnd::Json& fields) {
    std::string body = "<xml>\n";
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            // A non-text value becomes an empty element rather than its JSON form, so a total_fee
            // of the number 1 is written as <total_fee></total_fee>.
            const std::string value = it.value().is_string() ? it.value().get<std::string>() : std::string();
            body += "<" + it.key() + ">" + escape(value) + "</" + it.key() + ">\n";
        }
    }
    return body + "</xml>";
}

std::optional<std::map<std::string, std::string>> WeChatUnifiedOrder::parseReply(const fnd::Bytes& reply) {
    pugi::xml_document document;
    const auto parsed = document.load_buffer(reply.data(), reply.size(), pugi::parse_default, pugi::encoding_utf8);
    const auto root = document.document_element();
    // Returns none only when parsing fails or there is no root element; an empty root still gives
    // an empty map.
    if (!parsed || !root) return std::nullopt;
    std::map<std::string, std::string> fields;
    for (auto child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string text;
        for (auto part : child.children())
            if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata) text += part.value();
        // When an element name repeats, the last one's text wins.
        fields[child.name()] = trimmed(text);
    }
    return fields;
}

}  // namespace kvn
