#pragma once
// Text with runs of colour and font, ranges counted in UTF-16 units as the
// phone counts them.

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct TextRun {
    std::size_t location = 0;  // UTF-16 units from the start of the text
    std::size_t length = 0;    // UTF-16 units
    std::optional<Color> color;
    std::optional<Font> font;
    bool underline = false;  // a single line under the run
};

struct AttributedText {
    std::string text;  // UTF-8
    std::vector<TextRun> runs;

    AttributedText() = default;
    explicit AttributedText(std::string t) : text(std::move(t)) {}

    // Adds a run; ranges past the end of the text are cut to the text when drawn.
    AttributedText& addColor(std::size_t location, std::size_t length, const Color& color) {
        runs.push_back(TextRun{location, length, color, std::nullopt});
        return *this;
    }
    AttributedText& addUnderline(std::size_t location, std::size_t length) {
        TextRun run{location, length, std::nullopt, std::nullopt};
        run.underline = true;
        runs.push_back(run);
        return *this;
    }
    AttributedText& addFont(std::size_t location, std::size_t length, const Font& font) {
        runs.push_back(TextRun{location, length, std::nullopt, font});
        return *this;
    }
};

}  // namespace ui
