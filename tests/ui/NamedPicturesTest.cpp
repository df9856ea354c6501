// Every picture the app's code names by a literal resolves to a file, and the
// stand-in table defines each picture once.
//
// The sources are read for the places that take a picture name: Image::named
// and the screens' own helpers that pass a name on to it (the table below).
// An argument that is a literal, a choice between literals, or a "k..."
// constant of the file (or its header) initialised with a literal counts;
// names put together at run time (a phase or a size in them) do not.

#include "KvnBuildPaths.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct PictureSink {
    const char* file;     // only in this file ("": in every file)
    const char* callee;   // the function or field that takes the name
    int argument;         // which argument holds the name (-1: every argument)
};

// Functions that pass a picture name on to Image::named.
constexpr PictureSink kPictureSinks[] = {
    {"", "Image::named", -1},
    {"", "stretched", 0},
    {"", "makePicture", 1},
    {"", "setIcon", 0},
    {"", "createStarViewWithImage", 0},
    {"", "createNavigationBarWithTitle", 2},
    {"", "addActivationResultHeader", 2},
    {"", "addPictureButton", 1},
    {"DXMessageToolBar.cpp", "makeButton", 1},
    {"DXMessageToolBar.cpp", "makeButton", 2},
    {"DXChatBarMoreView.cpp", "make", 1},
    {"XHCallDetailViewController.cpp", "addColumn", 1},
};
// Fields that hold a picture name a cell later shows.
constexpr const char* kPictureFields[] = {"methodIconImg", "markImageName_", "iconName_", "selectName_"};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The end of the literal that opens at `at` (the index past its closing quote).
std::size_t literalEnd(const std::string& text, std::size_t at) {
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
}

// The top-level arguments of the call whose '(' is at `open`.
std::vector<std::string> callArguments(const std::string& text, std::size_t open) {
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const std::size_t end = literalEnd(text, i);
            arguments.back() += text.substr(i, end - i);
            i = end - 1;
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            if (++depth == 1) continue;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) return arguments;
        } else if (c == ',' && depth == 1) {
            arguments.emplace_back();
            continue;
        }
        arguments.back() += c;
    }
    return {};
}

// The literals and "k..." identifiers of an argument that names a picture whole;
// none for one that puts a name together ("my-" + title).
void namesIn(const std::string& argument, const std::map<std::string, std::string>& constants,
             std::set<std::string>& names) {
    std::vector<std::string> found;
    std::string rest;   // the argument without its literals
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '"') {
            const std::size_t end = literalEnd(argument, i);
            found.push_back(argument.substr(i + 1, end - i - 2));
            i = end - 1;
        } else {
            rest += argument[i];
        }
    }
    if (rest.find('+') != std::string::npos) return;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != 'k' || (i > 0 && isWordChar(rest[i - 1]))) continue;
        std::size_t end = i;
        while (end < rest.size() && isWordChar(rest[end])) ++end;
        if (auto it = constants.find(rest.substr(i, end - i)); it != constants.end()) found.push_back(it->second);
        i = end;
    }
    for (const auto& name : found)
        if (!name.empty()) names.insert(name);
}

// "kName = "literal"" constants of a text.
void collectConstants(const std::string& text, std::map<std::string, std::string>& constants) {
    for (std::size_t at = text.find('k'); at != std::string::npos; at = text.find('k', at + 1)) {
        if (at > 0 && isWordChar(text[at - 1])) continue;
        std::size_t end = at;
        while (end < text.size() && isWordChar(text[end])) ++end;
        std::size_t i = end;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size() || text[i] != '=' || (i + 1 < text.size() && text[i + 1] == '=')) continue;
        ++i;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size() || text[i] != '"') continue;
        const std::size_t close = literalEnd(text, i);
        constants.emplace(text.substr(at, end - at), text.substr(i + 1, close - i - 2));
    }
}

// Picture name → the files that ask for it.
std::map<std::string, std::set<std::string>> picturesNamedInSources() {
    std::map<std::string, std::set<std::string>> result;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KVN_SOURCE_DIR) / "src")) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string text = readText(entry.path());
        const std::string file = entry.path().filename().string();
        std::map<std::string, std::string> constants;
        collectConstants(text, constants);
        for (const char* pair : {".h", ".cpp"})
            if (auto other = fs::path(entry.path()).replace_extension(pair); other != entry.path() && fs::exists(other))
                collectConstants(readText(other), constants);

        std::set<std::string> names;
        for (const auto& sink : kPictureSinks) {
            if (*sink.file && file != sink.file) continue;
            const std::string callee = sink.callee;
            for (std::size_t at = text.find(callee); at != std::string::npos; at = text.find(callee, at + 1)) {
                if ((at > 0 && isWordChar(text[at - 1])) || at + callee.size() >= text.size()) continue;
                std::size_t open = at + callee.size();
                while (open < text.size() && text[open] == ' ') ++open;
                if (open >= text.size() || text[open] != '(') continue;
                const auto arguments = callArguments(text, open);
                for (int i = 0; i < static_cast<int>(arguments.size()); ++i)
                    if (sink.argument < 0 || sink.argument == i) namesIn(arguments[std::size_t(i)], constants, names);
            }
        }
        for (const std::string field : kPictureFields) {
            for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
                std::size_t i = at + field.size();
                while (i < text.size() && text[i] == ' ') ++i;
                if (i >= text.size() || text[i] != '=' || (i + 1 < text.size() && text[i + 1] == '=')) continue;
                namesIn(text.substr(i + 1, text.find(';', i) - i - 1), constants, names);
            }
        }
        for (const auto& name : names) result[name].insert(file);
    }
    return result;
}

std::string withoutExtension(std::string name) {
    for (const std::string ext : {".png", ".jpg", ".jpeg"})
        if (name.size() > ext.size() && name.ends_with(ext)) name.resize(name.size() - ext.size());
    if (name.ends_with("@2x") || name.ends_with("@3x")) name.resize(name.size() - 3);
    return name;
}

TEST(NamedPictures, EveryPictureTheCodeNamesResolves) {
    const auto named = picturesNamedInSources();
    // The collection sees the code: pictures of several screens are among what it found.
    for (const char* known : {"common_ic_complete_white.png", "common_btn_bg_n", "my-右箭头.png", "UnifiedPay_sel",
                              "nav_btn_community_n", "icon_star_select", "客服聊天气泡-点击", "default_status_02"})
        EXPECT_TRUE(named.count(known)) << "the collection misses " << known;
    for (const auto& [name, files] : named) {
        std::string where;
        for (const auto& file : files) where += " " + file;
        EXPECT_TRUE(ui::Image::named(name)) << "no picture \"" << name << "\" for" << where;
    }
}

TEST(NamedPictures, TheStandInTableDefinesEachPictureOnce) {
    std::ifstream table(fs::path(KVN_SOURCE_DIR) / "tools/imagegen/images.txt");
    ASSERT_TRUE(table);
    std::map<std::string, int> lines;
    std::string line;
    for (int number = 1; std::getline(table, line); ++number) {
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name) || name.front() == '#') continue;
        const auto [it, added] = lines.emplace(withoutExtension(name), number);
        EXPECT_TRUE(added) << "\"" << name << "\" on line " << number << " is defined on line " << it->second
                           << " already";
    }
    EXPECT_GT(lines.size(), 100u);
}

}  // namespace
