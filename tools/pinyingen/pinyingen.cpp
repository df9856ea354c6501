// Writes the pinyin engine's reading tables from the Unicode Character Database.
//
//   bzcat /usr/share/unicode/Unihan_Readings.txt.bz2 | pinyingen PinYinCharTable.c multipy_unicode.dat
//
// Reads Unihan_Readings.txt on standard input and writes:
// - the C table of default readings of U+4E00..U+9FFF (reading number + 1, 0 = none);
// - the polyphone file: one character a line, its code in hexadecimal capitals and then
//   its reading numbers in decimal, the default first.
//
// A reading is lower-cased, decomposed, "u" with diaeresis becomes "v" and the tone marks
// are dropped ("lüe" and "nüe" are written "lue" and "nue"); readings outside the syllable
// table are left out. The default is the first kMandarin value; when that one is outside
// the table, the first reading of kXHC1983 inside it, else of kHanyuPinyin. The polyphone
// entry lists the default and then the other readings of kXHC1983 (of kHanyuPinyin where
// it has none), without repeats, at most five; only characters with two or more get one.
// Reading 0 ("a") cannot be written in the file, so a character whose default is "a" gets
// no entry and "a" is left out of the other entries.

#include "subnumber/search/PinYinTable.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kCommand =
    "bzcat /usr/share/unicode/Unihan_Readings.txt.bz2 | pinyingen src/subnumber/search/PinYinCharTable.c "
    "resources/multipy_unicode.dat";

struct CharReadings {
    std::vector<std::string> mandarin;
    std::vector<std::string> xhc1983;
    std::vector<std::string> hanyuPinyin;
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// "1351.020:yī 1360.040:yí" and "63680.020:zhòng,chóng": the readings after each colon, in order.
std::vector<std::string> dictionaryReadings(const std::string& value) {
    std::vector<std::string> readings;
    for (const std::string& item : split(value, ' ')) {
        auto colon = item.find(':');
        if (colon == std::string::npos) continue;
        for (const std::string& reading : split(item.substr(colon + 1), ',')) readings.push_back(reading);
    }
    return readings;
}

class SyllableMapper {
public:
    SyllableMapper() {
        for (int i = 0; i < PINYIN_SYLLABLE_COUNT; ++i)
            if (i != PINYIN_EMPTY_SYLLABLE) index_[PinYinSyllables[i]] = i;
        UErrorCode status = U_ZERO_ERROR;
        nfd_ = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status)) {
            std::cerr << "pinyingen: no NFD normaliser: " << u_errorName(status) << "\n";
            std::exit(1);
        }
    }

    // The reading number of a dictionary reading, or none when it is outside the table.
    std::optional<int> map(const std::string& reading) const {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(reading);
        text.toLower(icu::Locale::getRoot());
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString decomposed = nfd_->normalize(text, status);
        if (U_FAILURE(status)) return std::nullopt;
        std::string plain;
        for (int32_t i = 0; i < decomposed.length(); ++i) {
            char16_t c = decomposed.charAt(i);
            if (c == u'u' && i + 1 < decomposed.length() && decomposed.charAt(i + 1) == 0x0308) {
                plain += 'v';
                ++i;
            } else if (u_charType(c) == U_NON_SPACING_MARK) {
                continue;
            } else if (c >= u'a' && c <= u'z') {
                plain += static_cast<char>(c);
            } else {
                return std::nullopt;
            }
        }
        if (plain == "lve") plain = "lue";
        if (plain == "nve") plain = "nue";
        auto it = index_.find(plain);
        if (it == index_.end()) return std::nullopt;
        return it->second;
    }

    std::optional<int> firstMapped(const std::vector<std::string>& readings) const {
        for (const std::string& reading : readings)
            if (auto index = map(reading)) return index;
        return std::nullopt;
    }

private:
    std::map<std::string, int> index_;
    const icu::Normalizer2* nfd_ = nullptr;
};

struct Source {
    std::string version;
    std::string date;
    std::map<char32_t, CharReadings> chars;
};

Source readSource(std::istream& in) {
    Source source;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("# Unicode version: ", 0) == 0) source.version = line.substr(19);
        if (line.rfind("# Date: ", 0) == 0) source.date = line.substr(8);
        if (line.rfind("U+", 0) != 0) continue;
        std::vector<std::string> fields = split(line, '\t');
        if (fields.size() != 3) continue;
        char32_t code = static_cast<char32_t>(std::strtoul(fields[0].c_str() + 2, nullptr, 16));
        if (code < PINYIN_CHAR_FIRST || code > PINYIN_CHAR_LAST) continue;
        CharReadings& readings = source.chars[code];
        if (fields[1] == "kMandarin") readings.mandarin = split(fields[2], ' ');
        else if (fields[1] == "kXHC1983") readings.xhc1983 = dictionaryReadings(fields[2]);
        else if (fields[1] == "kHanyuPinyin") readings.hanyuPinyin = dictionaryReadings(fields[2]);
    }
    return source;
}

struct Tables {
    std::array<uint16_t, PINYIN_CHAR_COUNT> defaults{};
    std::map<char32_t, std::vector<int>> polyphones;
};

Tables buildTables(const Source& source, const SyllableMapper& mapper) {
    Tables tables;
    for (const auto& [code, readings] : source.chars) {
        if (readings.mandarin.empty()) continue;
        std::optional<int> reading = mapper.map(readings.mandarin.front());
        if (!reading) reading = mapper.firstMapped(readings.xhc1983);
        if (!reading) reading = mapper.firstMapped(readings.hanyuPinyin);
        if (!reading) continue;
        tables.defaults[code - PINYIN_CHAR_FIRST] = static_cast<uint16_t>(*reading + 1);
        if (*reading == 0) continue;  // "a" cannot be written in the polyphone file

        std::vector<int> all{*reading};
        const std::vector<std::string>& others = readings.xhc1983.empty() ? readings.hanyuPinyin : readings.xhc1983;
        for (const std::string& other : others) {
            std::optional<int> index = mapper.map(other);
            if (!index || *index == 0) continue;
            bool seen = false;
            for (int known : all) seen = seen || known == *index;
            if (!seen && all.size() < PINYIN_MAX_READINGS) all.push_back(*index);
        }
        if (all.size() >= 2) tables.polyphones[code] = all;
    }
    return tables;
}

std::string sourceLine(const Source& source) {
    return "Unihan_Readings.txt of Unicode " + source.version + " (" + source.date + ")";
}

bool writeCharTable(const std::string& path, const Source& source, const Tables& tables) {
    std::ofstream out(path, std::ios::binary);
    out << "/* Default reading of every character U+4E00..U+9FFF: reading number + 1, 0 = none.\n"
        << " * Generated by tools/pinyingen from " << sourceLine(source) << "; do not edit.\n"
        << " * Derived from the Unicode Character Database (see unicode-license.txt beside this\n"
        << " * file): readings mapped onto the syllable table and reduced to one per character.\n"
        << " * Command: " << kCommand << "\n"
        << " */\n"
        << "#include \"subnumber/search/PinYinTable.h\"\n\n"
        << "const uint16_t PinYinCharTable[PINYIN_CHAR_COUNT] = {\n";
    for (std::size_t i = 0; i < tables.defaults.size(); i += 16) {
        out << "   ";
        for (std::size_t k = i; k < i + 16 && k < tables.defaults.size(); ++k) out << ' ' << tables.defaults[k] << ',';
        out << "\n";
    }
    out << "};\n";
    return static_cast<bool>(out);
}

bool writeMultiTable(const std::string& path, const Tables& tables) {
    // Capitals and digits are the file's tokens: the comments use neither.
    std::ofstream out(path, std::ios::binary);
    out << "# polyphonic characters of the pinyin search engine: one character a line, its code\n"
        << "# in hexadecimal and then its reading numbers, the default reading first.\n"
        << "# generated by tools/pinyingen from the unihan readings of the unicode character\n"
        << "# database (see unicode-license.txt beside this file); do not edit.\n";
    char code[8];
    for (const auto& [character, readings] : tables.polyphones) {
        std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(character));
        out << code;
        for (int reading : readings) out << ' ' << reading;
        out << "\n";
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << kCommand << "\n";
        return 2;
    }
    Source source = readSource(std::cin);
    if (source.chars.empty()) {
        std::cerr << "pinyingen: no readings on standard input\n";
        return 1;
    }
    Tables tables = buildTables(source, SyllableMapper());
    std::size_t withReading = 0;
    for (uint16_t value : tables.defaults) withReading += value != 0;
    if (!writeCharTable(argv[1], source, tables) || !writeMultiTable(argv[2], tables)) {
        std::cerr << "pinyingen: cannot write the tables\n";
        return 1;
    }
    std::cerr << "pinyingen: " << withReading << " characters with a reading, "
              << tables.defaults.size() - withReading << " without, " << tables.polyphones.size()
              << " polyphonic\n";
    u_cleanup();
    return 0;
}
