/*
 * Checks the emoji support behind the chat face panel. This covers turning a code point into UTF-8
 * text, the fixed table of 35 panel emoji with their bracketed wire codes, and converting codes in
 * received text and emoji in sent text. It also covers the test for a single panel face and the
 * face grid's layout and key actions. The panel list, the codes and the grid titles are all
 * checked against the same table entries by index.
 */
#include "chat/DXFaceView.h"
#include "chat/Emoji.h"
#include "core/NSLocalizedString.h"
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <set>

using namespace kvn;
using Convert = ConvertToCommonEmoticonsHelper;

namespace {

// Shorthand for the UTF-8 string of one code point.
std::string face(int code) { return Emoji::emojiWithCode(code); }

}  // namespace

// Every case is above 0xFFFF, so each result takes four bytes; the cases span 0x10000 to 0x3FFFF.
TEST(EmojiTest, EmojiWithCodeWritesTheFourBytes) {
    EXPECT_EQ(face(0x1F60A), "\xF0\x9F\x98\x8A");
    EXPECT_EQ(face(0x1F308), "🌈");
    EXPECT_EQ(face(0x10000), "\xF0\x90\x80\x80");
    EXPECT_EQ(face(0x3FFFF), "\xF0\xBF\xBF\xBF");
}

// The panel list must equal the emoticon list and match the code table entry by entry. Each wire
// code must be 4 or 5 bytes, bracketed, with no bracket inside.
TEST(EmojiTest, PanelOrderAndCodesAreTheTable) {
    const auto all = Emoji::allEmoji();
    ASSERT_EQ(all.size(), 35u);
    EXPECT_EQ(all, EmojiEmoticons::allEmoticons());
    EXPECT_EQ(all.front(), "😊");
    EXPECT_EQ(all[16], "🎅");
    EXPECT_EQ(all.back(), "👍");
    std::set<std::string> codes;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string code = EmojiCodeTable()[i].wireCode;
        EXPECT_EQ(all[i], face(EmojiCodeTable()[i].codePoint));
        EXPECT_TRUE(code.size() == 4 || code.size() == 5) << code;
        EXPECT_EQ(code.front(), '[');
        EXPECT_EQ(code.back(), ']');
        // The part between the brackets may hold no bracket; for example "[:D]" is checked as
        // ":D".
        EXPECT_EQ(code.substr(1, code.size() - 2).find_first_of("[]"), std::string::npos) << code;
        codes.insert(code);
        // Each emoji goes to its code and back.
        EXPECT_EQ(Convert::convertToCommonEmoticons(all[i]), code);
        EXPECT_EQ(Convert::convertToSystemEmoticons(std::optional(code)), all[i]);
    }
    // 35 distinct codes for 35 emoji mean no two share a code, so converting back gives a single
    // answer.
    EXPECT_EQ(codes.size(), 35u);
}

// Incoming text only changes where an exact, case-sensitive code from the table appears. Other
// bracket text and an unclosed bracket pass through, and an empty optional or any non-string JSON
// yields an empty string.
TEST(EmojiTest, Conversions) {
    struct Case {
        const char* name;
        std::string received;
        std::string shown;
    };
    const Case incoming[] = {
        {"twice in a row", "[:D][:D]", "😃😃"},
        {"lower-case d is no code", "[:d]", "[:d]"},
        {"unknown bracket text", "[abc] [:-o", "[abc] [:-o"},
        {"mixed with text", "好的[(F)]谢谢[(D)]", "好的🌹谢谢👍"},
        {"empty", "", ""},
    };
    for (const auto& c : incoming) EXPECT_EQ(Convert::convertToSystemEmoticons(std::optional(c.received)), c.shown) << c.name;
    EXPECT_EQ(Convert::convertToSystemEmoticons(std::optional<std::string>()), "");
    EXPECT_EQ(Convert::convertToSystemEmoticons(fnd::Json(42)), "");
    EXPECT_EQ(Convert::convertToSystemEmoticons(fnd::Json(nullptr)), "");
    EXPECT_EQ(Convert::convertToSystemEmoticons(fnd::Json("[;)]")), "😉");

    // Outgoing: only panel emoji change; a hand-typed code goes as it is, foreign emoji too.
    EXPECT_EQ(Convert::convertToCommonEmoticons("看[(F)]"), "看[(F)]");
    EXPECT_EQ(Convert::convertToCommonEmoticons("🚀😊"), "🚀[):]");
    // The skin-tone modifier is not part of the panel entry, so the thumb becomes its code and the
    // modifier stays after it.
    EXPECT_EQ(Convert::convertToCommonEmoticons("👍🏽"), "[(D)]🏽");
    EXPECT_EQ(Convert::convertToCommonEmoticons(""), "");
    // Round trip and idempotence.
    const std::string text = "你好😊，再见🌹🌙 ok";
    // The round trip holds because the outgoing conversion leaves non-panel characters alone and
    // the incoming one restores each code. A second outgoing pass changes nothing since codes
    // contain no panel emoji.
    EXPECT_EQ(Convert::convertToSystemEmoticons(std::optional(Convert::convertToCommonEmoticons(text))), text);
    const std::string once = Convert::convertToCommonEmoticons(text);
    EXPECT_EQ(Convert::convertToCommonEmoticons(once), once);
}

// Only exactly one panel emoji counts as a face: a foreign emoji, two faces, a wire code or an
// empty string are rejected.
TEST(EmojiTest, StringIsFace) {
    for (const auto& f : Emoji::allEmoji()) EXPECT_TRUE(DXFaceView::stringIsFace(f)) << f;
    EXPECT_FALSE(DXFaceView::stringIsFace("a"));
    EXPECT_FALSE(DXFaceView::stringIsFace(""));
    EXPECT_FALSE(DXFaceView::stringIsFace("🚀"));
    EXPECT_FALSE(DXFaceView::stringIsFace("😊😊"));
    EXPECT_FALSE(DXFaceView::stringIsFace("[):]"));
}

namespace {

// Records delegate events as strings so one comparison checks both order and content; a delete
// carries no face and shows as "none".
struct PanelListener : DXFaceDelegate {
    std::vector<std::string> events;
    void selectedFacialView(const std::optional<std::string>& f, bool isDelete) override {
        events.push_back((isDelete ? "delete:" : "face:") + f.value_or("none"));
    }
    void sendFace() override { events.push_back("send"); }
};

}  // namespace

// A 330×200 panel gets a grid inset by 5 on every side. Keys are 40×38 cells, eight per row, with
// tag i at column i % 8 and row i / 8; tag 34, for example, gives column 2, row 4.
TEST(EmojiTest, FaceGridFramesAndKeys) {
    auto panel = DXFaceView::initWithFrame(ui::Rect::make(0, 0, 330, 200));
    auto grid = panel->facialView();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->frame(), ui::Rect::make(5, 5, 320, 190));
    const double w = 40, h = 38;
    int faces = 0;
    std::shared_ptr<ui::Button> send, remove;
    for (const auto& sub : grid->subviews()) {
        auto key = std::dynamic_pointer_cast<ui::Button>(sub);
        ASSERT_TRUE(key);
        if (key->tag() == FacialView::kDeleteTag) remove = key;
        else if (key->tag() == FacialView::kSendTag) send = key;
        else {
            const int i = key->tag();
            EXPECT_EQ(key->frame(), ui::Rect::make((i % 8) * w, (i / 8) * h, w, h)) << i;
            EXPECT_EQ(key->titleForState(ui::ControlStateNormal), grid->faces()[static_cast<std::size_t>(i)]);
            ++faces;
        }
    }
    EXPECT_EQ(faces, 35);
    auto key = [&](int tag) {
        for (const auto& sub : grid->subviews())
            if (sub->tag() == tag) return std::dynamic_pointer_cast<ui::Button>(sub);
        return std::shared_ptr<ui::Button>();
    };
    ASSERT_TRUE(send && remove);
    // Delete takes the last cell of row 4 (column 7). Send sits at column 6, 10 wider to the left,
    // 10 shorter and 5 lower.
    EXPECT_EQ(remove->frame(), ui::Rect::make(7 * w, 4 * h, w, h));
    EXPECT_EQ(send->frame(), ui::Rect::make(6 * w - 10, 4 * h + 5, w + 10, h - 10));
    EXPECT_EQ(send->titleForState(ui::ControlStateNormal), kvn::NSLocalizedString("send"));
    // Keys 33 to 35 sit in the first three cells of the last row.
    EXPECT_EQ(key(34)->frame(), ui::Rect::make(2 * w, 4 * h, w, h));

    // Without a delegate nothing happens; with one, the keys reach the input bar.
    key(0)->sendActions(ui::ControlEventTouchUpInside);
    auto listener = std::make_shared<PanelListener>();
    panel->delegate = listener;
    // Only the presses made after the delegate is set show up; key 1 gives the second panel emoji.
    key(1)->sendActions(ui::ControlEventTouchUpInside);
    remove->sendActions(ui::ControlEventTouchUpInside);
    send->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"face:😃", "delete:none", "send"}));
}
