/*
 * Converts chat text between the panel emoji and their bracketed wire codes by running one
 * whole-string replacement per table pair, in table order, after a quick scan that returns the
 * text unchanged when it cannot hold any match. The same table also yields the emoji list for the
 * panel.
 */
#include "chat/Emoji.h"

#include <nlohmann/json.hpp>

namespace kvn {

namespace {

constexpr std::array<EmojiCode, 35> kTable = {{
    {0x1F60A, "[):]"},  {0x1F603, "[:D]"},  {0x1F609, "[;)]"},  {0x1F62E, "[:-o]"}, {0x1F60B, "[:p]"},
    {0x1F60E, "[(H)]"}, {0x1F621, "[:@]"},  {0x1F616, "[:s]"},  {0x1F633, "[:$]"},  {0x1F61E, "[:(]"},
    {0x1F62D, "[:'(]"}, {0x1F610, "[:|]"},  {0x1F607, "[(a)]"}, {0x1F62C, "[8o|]"}, {0x1F606, "[8-|]"},
    {0x1F631, "[+o(]"}, {0x1F385, "[<o)]"}, {0x1F634, "[|-)]"}, {0x1F615, "[*-)]"}, {0x1F637, "[:-#]"},
    {0x1F62F, "[:-*]"}, {0x1F60F, "[^o)]"}, {0x1F611, "[8-)]"}, {0x1F496, "[(|)]"}, {0x1F494, "[(u)]"},
    {0x1F319, "[(S)]"}, {0x1F31F, "[(*)]"}, {0x1F31E, "[(#)]"}, {0x1F308, "[(R)]"}, {0x1F60D, "[({)]"},
    {0x1F61A, "[(})]"}, {0x1F48B, "[(k)]"}, {0x1F339, "[(F)]"}, {0x1F342, "[(W)]"}, {0x1F44D, "[(D)]"},
}};

// Replaces every occurrence of `from` in `text`, scanning left to right.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern would match at every position, so it changes nothing.
    if (from.empty()) return;
    std::string out;
    std::size_t at = 0;
    // Each hit copies the text before it and then the replacement, and the scan resumes after the
    // match, so inserted text is never rescanned: "a[:D]b" with "[:D]" gives "a", the replacement,
    // then "b".
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    // A first hit moves at past a non-empty pattern, so at still 0 means no hit, and the text is
    // left as it is without a copy.
    if (at == 0) return;
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

}  // namespace

const std::array<EmojiCode, 35>& EmojiCodeTable() { return kTable; }

std::string Emoji::emojiWithCode(int code) {
    const auto byte = [](int v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    // Bits 12-17, 6-11 and 0-5 of the code fill the continuation bytes: 0x1F60A gives F0 9F 98 8A.
    return {byte(0xF0), byte(0x80 | ((code >> 12) & 0x3F)), byte(0x80 | ((code >> 6) & 0x3F)),
            byte(0x80 | (code & 0x3F))};
}

std::vector<std::string> EmojiEmoticons::allEmoticons() {
    std::vector<std::string> out;
    out.reserve(kTable.size());
    for (const auto& pair : kTable) out.push_back(Emoji::emojiWithCode(pair.codePoint));
    return out;
}

std::vector<std::string> Emoji::allEmoji() { return EmojiEmoticons::allEmoticons(); }

// UTF-8 matching of a whole four-byte sequence is the same as matching its two UTF-16
// units: the emoji are never split.
std::string ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(const std::string& text) {
    std::string out = text;
    // Every table emoji encodes with a leading 0xF0 byte, so text without one has nothing to
    // replace.
    if (out.find('\xF0') == std::string::npos) return out;
    for (const auto& pair : kTable) replaceAll(out, Emoji::emojiWithCode(pair.codePoint), pair.wireCode);
    return out;
}

std::string ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    std::string out = *text;
    // Every wire code starts with '[', so text without one is returned as it is.
    if (out.find('[') == std::string::npos) return out;
    for (const auto& pair : kTable) replaceAll(out, pair.wireCode, Emoji::emojiWithCode(pair.codePoint));
    return out;
}

std::string ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(const fnd::Json& value) {
    return value.is_string() ? convertToSystemEmoticons(std::optional<std::string>(value.get<std::string>()))
                             : std::string();
}

}  // namespace kvn
