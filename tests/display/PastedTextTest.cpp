// Text pasted into a field (Ctrl+V): any bytes, any length, cut to what the field
// takes and never past the paste limit.

#include "platform/display/ClipboardReader.h"
#include "platform/display/TextKeys.h"
#include "platform/foundation/text.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PastedText, IsMadeValidAndCutToTheLimit) {
    const std::string emoji = "\xF0\x9F\x98\x80";   // two UTF-16 units
    const struct {
        std::string in;
        bool oneLine;
        std::string out;
    } cases[] = {
        {"abc", true, "abc"},
        {"a\xFF" "b", true, "a\xEF\xBF\xBD" "b"},                    // a stray byte is U+FFFD
        {"a\xC0\xAF", true, "a\xEF\xBF\xBD\xEF\xBF\xBD"},             // an overlong form too
        {"\xED\xA0\x80", true, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a UTF-8 surrogate
        {"\xE4\xB8", true, "\xEF\xBF\xBD\xEF\xBF\xBD"},                // cut short
        {"a\r\nb\nc\rd", true, "a b c d"},
        {"a\r\nb", false, "a\nb"},
        {std::string("a\0b\x07" "c\x7F", 6), true, "abc"},           // control characters go
        {"张三 " + emoji, true, "张三 " + emoji},
    };
    for (const auto& c : cases) EXPECT_EQ(display::TextKeys::cleanPastedText(c.in, c.oneLine), c.out) << c.in;

    const std::string huge(100000, 'a');
    EXPECT_EQ(fnd::utf16Length(display::TextKeys::cleanPastedText(huge, true)), display::kMostPastedUnits);
    // An emoji that would straddle the limit is left out whole.
    const std::string straddling = std::string(display::kMostPastedUnits - 1, 'a') + emoji;
    const auto cut = display::TextKeys::cleanPastedText(straddling, true);
    EXPECT_EQ(cut, std::string(display::kMostPastedUnits - 1, 'a'));
}

TEST(PastedText, ReadFromTheClipboardIsCutBeforeASplitCharacter) {
    const struct {
        std::string in;
        std::size_t most;
        std::string out;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"a\xC3\xA9", 2, "a"},                       // é would be split
        {"\xE5\xBC\xA0\xE4\xB8\x89", 5, "\xE5\xBC\xA0"},   // 张三 cut inside 三
        {"\xE5\xBC\xA0\xE4\xB8\x89", 3, "\xE5\xBC\xA0"},
        {"a\xF0\x9F\x98\x80", 4, "a"},                  // an emoji cut after three of its bytes
        {"\x80\x80\x80\x80\x80", 3, "\x80\x80\x80"},       // no character to keep whole
    };
    for (const auto& c : cases) EXPECT_EQ(display::cutAtCharacter(c.in, c.most), c.out) << c.in << " " << c.most;
}

// A number field that takes at most eleven digits.
class ElevenDigits : public ui::TextFieldDelegate {
public:
    bool shouldChangeCharactersInRange(ui::TextField& field, fnd::TextRange range, const std::string& text) override {
        for (char c : text)
            if (c < '0' || c > '9') return false;
        return fnd::utf16Length(field.text()) - range.length + fnd::utf16Length(text) <= 11;
    }
};

TEST(PastedText, ReachesTheFieldOnlyAsFarAsItTakes) {
    ui::Keyboard::reset();
    auto field = ui::TextField::create(ui::Rect::make(0, 0, 200, 30));
    auto delegate = std::make_shared<ElevenDigits>();
    field->setDelegate(delegate);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(display::TextKeys::paste("138001380009999999"));
    EXPECT_EQ(field->text(), "13800138000");
    EXPECT_FALSE(display::TextKeys::paste("1"));

    field->setText("");
    EXPECT_TRUE(display::TextKeys::paste("1380x0"));   // up to the first key the field refuses
    EXPECT_EQ(field->text(), "1380");
    field->forceResignFirstResponder();

    // A text view keeps the line breaks; with nothing to edit nothing is pasted.
    auto view = ui::TextView::create(ui::Rect::make(0, 0, 200, 100));
    ASSERT_TRUE(view->becomeFirstResponder());
    EXPECT_TRUE(display::TextKeys::paste("a\r\nb\xFF"));
    EXPECT_EQ(view->text(), "a\nb\xEF\xBF\xBD");
    view->forceResignFirstResponder();
    EXPECT_FALSE(display::TextKeys::paste("x"));
    ui::Keyboard::reset();
}

}  // namespace
