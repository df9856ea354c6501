// Emptiness test, percent-escaping, attachments, colours from hex and JSON field readers.

#include "core/JsonFields.h"
#include "core/NSObjectCombineObject.h"
#include "core/NSStringAddition.h"
#include "core/TypeJugdmentManager.h"
#include "core/UIColorAddition.h"
#include "core/UIColorTheme.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using kvn::NSObjectCombineObject;
using kvn::NSStringAddition;
using kvn::TypeJugdmentManager;
using kvn::UIColorAddition;
using kvn::UIColorTheme;

namespace {

// jsonText gives only JSON strings, empty ones included. jsonTextOrNumber also writes numbers as
// text (2024, -7 and 1.5), while null, true, arrays, objects and missing keys give nothing. The
// overload taking std::optional<fnd::Json> answers the same.
TEST(JsonFields, TextsAndNumbersAsTexts) {
    const fnd::Json object = fnd::Json::parse(
        R"({"text":"A1","empty":"","int":2024,"neg":-7,"real":1.5,"null":null,"bool":true,"list":[1],"map":{}})");
    const struct { const char* key; std::optional<std::string> text, textOrNumber; } cases[] = {
        {"text", "A1", "A1"},          {"empty", "", ""},                {"int", std::nullopt, "2024"},
        {"neg", std::nullopt, "-7"},   {"real", std::nullopt, "1.5"},    {"null", std::nullopt, std::nullopt},
        {"bool", std::nullopt, std::nullopt}, {"list", std::nullopt, std::nullopt},
        {"map", std::nullopt, std::nullopt},  {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvn::jsonText(object, c.key), c.text) << c.key;
        EXPECT_EQ(kvn::jsonTextOrNumber(object, c.key), c.textOrNumber) << c.key;
        EXPECT_EQ(kvn::jsonTextOrNumber(std::optional<fnd::Json>(object), c.key), c.textOrNumber) << c.key;
    }
    // Values that are not objects have no members.
    for (const auto& other : {fnd::Json("text"), fnd::Json(3), fnd::Json::array({"text"}), fnd::Json(nullptr)}) {
        EXPECT_EQ(kvn::jsonMember(other, "text"), nullptr) << other.dump();
        EXPECT_EQ(kvn::jsonText(other, "text"), std::nullopt) << other.dump();
    }
    EXPECT_EQ(kvn::jsonText(std::optional<fnd::Json>(), "text"), std::nullopt);
}

TEST(TypeJudgment, EmptyTexts) {
    // Only spaces, tabs and the ideographic space U+3000 count as blank, so any text with \n or \r
    // is not empty. The exact texts (null), null and <null> are empty, but NULL, a padded null and
    // full-width parentheses are not. The same answer must come through std::optional, fnd::Json
    // and const char*.
    const struct { std::optional<std::string> in; bool empty; } cases[] = {
        {std::nullopt, true},    {"", true},          {"  ", true},          {" \t ", true},
        {"\u3000", true},        {"(null)", true},    {"null", true},        {"<null>", true},
        {"NULL", false},         {" null", false},    {"null ", false},      {"\n", false},
        {" \r\n", false},        {"0", false},        {"a", false},          {"（null）", false},
    };
    for (const auto& c : cases) {
        const std::string name = c.in ? "\"" + *c.in + "\"" : "none";
        EXPECT_EQ(TypeJugdmentManager::isEmptyString(c.in), c.empty) << name;
        if (c.in) {
            EXPECT_EQ(TypeJugdmentManager::isEmptyString(fnd::Json(*c.in)), c.empty) << name;
            EXPECT_EQ(TypeJugdmentManager::isEmptyString(c.in->c_str()), c.empty) << name;
        }
    }
}

TEST(TypeJudgment, ValuesThatAreNotTextsAreEmpty) {
    // Every JSON value that is not a string counts as empty, zero and other numbers included, as
    // do a null char pointer and std::nullopt. shareInstance returns the same object each time.
    for (const fnd::Json& value : {fnd::Json(nullptr), fnd::Json(0), fnd::Json(12), fnd::Json(1.5), fnd::Json(true),
                                   fnd::Json::array({"x"}), fnd::Json::object({{"k", "v"}})})
        EXPECT_TRUE(TypeJugdmentManager::isEmptyString(value)) << value.dump();
    EXPECT_TRUE(TypeJugdmentManager::isEmptyString(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(TypeJugdmentManager::isEmptyString(std::nullopt));
    EXPECT_EQ(&TypeJugdmentManager::shareInstance(), &TypeJugdmentManager::shareInstance());
}

TEST(PercentEscape, EscapesEverythingButUnreservedCharacters) {
    // Only ASCII letters, digits and - . _ ~ pass unescaped. Every other byte becomes % and two
    // upper-case hex digits, so the three UTF-8 bytes of 中 give %E4%B8%AD and a space gives %20.
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"a b\"c", "a%20b%22c"},
        {"中", "%E4%B8%AD"},
        {"p&w#1", "p%26w%231"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStringAddition::encodeToPercentEscapeString(c.in), c.out) << c.in;

    const std::string address = "http://host:8080/app/xq/html/a.html?id=1&b=2";
    const std::string escaped = NSStringAddition::encodeToPercentEscapeString(address);
    // Escaping a whole address leaves none of its ? & = : / separators.
    EXPECT_EQ(escaped.find_first_of("?&=:/"), std::string::npos) << escaped;

    // The optional overload passes absence through and escapes a present text like the plain
    // overload.
    EXPECT_EQ(NSStringAddition::encodeToPercentEscapeString(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(NSStringAddition::encodeToPercentEscapeString(std::optional<std::string>("a=b")), "a%3Db");
}

// Two constants with the same text are two different names.
const char kSearchKey[] = "searchKey";
const char kSameTextKey[] = "searchKey";
const char kOtherKey[] = "searchResult";

// Slots are found by carrier, by key address and by requested type. kSameTextKey has the same
// characters as kSearchKey but another address, so it finds nothing. Asking for int where a string
// was stored also finds nothing, and a null carrier has no attachment.
TEST(CombineObject, AttachesByCarrierAndKeyIdentity) {
    auto carrier = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    NSObjectCombineObject::combineObject(carrier, std::make_shared<std::string>("unnamed"));
    NSObjectCombineObject::combineObject(carrier, std::make_shared<std::string>("keyword"), kSearchKey);

    ASSERT_TRUE(NSObjectCombineObject::getCombineObject<std::string>(carrier));
    EXPECT_EQ(*NSObjectCombineObject::getCombineObject<std::string>(carrier), "unnamed");
    ASSERT_TRUE(NSObjectCombineObject::getCombineObjectByKey<std::string>(carrier, kSearchKey));
    EXPECT_EQ(*NSObjectCombineObject::getCombineObjectByKey<std::string>(carrier, kSearchKey), "keyword");

    EXPECT_FALSE(NSObjectCombineObject::getCombineObjectByKey<std::string>(carrier, kSameTextKey));
    EXPECT_FALSE(NSObjectCombineObject::getCombineObjectByKey<std::string>(carrier, kOtherKey));
    EXPECT_FALSE(NSObjectCombineObject::getCombineObjectByKey<std::string>(other, kSearchKey));
    EXPECT_FALSE(NSObjectCombineObject::getCombineObjectByKey<int>(carrier, kSearchKey));   // another type
    EXPECT_FALSE(NSObjectCombineObject::getCombineObject<std::string>(nullptr));

    // Replacing and clearing one slot leaves the other.
    NSObjectCombineObject::combineObject(carrier, std::make_shared<std::string>("again"), kSearchKey);
    // Storing again under a key replaces its attachment, and storing null then clears it.
    EXPECT_EQ(*NSObjectCombineObject::getCombineObjectByKey<std::string>(carrier, kSearchKey), "again");
    NSObjectCombineObject::combineObject(carrier, nullptr, kSearchKey);
    EXPECT_FALSE(NSObjectCombineObject::getCombineObjectByKey<std::string>(carrier, kSearchKey));
    // A null key reaches the same slot as a call with no key, so this clears the unnamed
    // attachment.
    NSObjectCombineObject::combineObject(carrier, std::shared_ptr<std::string>(), nullptr);
    EXPECT_FALSE(NSObjectCombineObject::getCombineObject<std::string>(carrier));
}

TEST(CombineObject, AttachmentLivesWithItsCarrier) {
    auto carrier = std::make_shared<std::string>("cell");
    auto attached = std::make_shared<std::string>("kept");
    std::weak_ptr<std::string> watch = attached;
    NSObjectCombineObject::combineObject(carrier, std::move(attached), kSearchKey);
    // The store keeps its own strong reference once the test's pointer has been moved in.
    EXPECT_FALSE(watch.expired());   // held strongly

    // The call after this one only changes the store; its new carrier and null attachment add
    // nothing.
    carrier.reset();
    // A carrier's attachments are released when the store next changes.
    NSObjectCombineObject::combineObject(std::make_shared<int>(0), nullptr);
    EXPECT_TRUE(watch.expired());
}

// These are computed in float and then widened, to match components held as 32-bit floats; 246/255
// in float differs from the same division in double.
constexpr double kR = static_cast<double>(246.0f / 255.0f);
constexpr double kG = static_cast<double>(65.0f / 255.0f);

TEST(ColorWithHex, ReadsSixDigitsWithOrWithoutHash) {
    // Accepted inputs are six hex digits in either case, with or without #, surrounded by
    // whitespace, including a trailing newline. Five or eight digits, and the empty text, give the
    // clear colour.
    const ui::Color red{kR, kG, kG, 1};
    const struct { const char* in; ui::Color out; } cases[] = {
        {"F64141", red},         {"#F64141", red},       {"f64141", red},        {"#f64141", red},
        {"  #F64141 ", red},     {"F64141\n", red},      {"F64141Z", red},       // a seventh character is ignored
        {"#F6414", ui::Color::clear()},                  {"F6414", ui::Color::clear()},
        {"#F6414100", ui::Color::clear()},               {"", ui::Color::clear()},
        {"#FFFFFF", ui::Color{1, 1, 1, 1}},              {"000000", ui::Color{0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const ui::Color got = UIColorAddition::colorWithHex(c.in);
        EXPECT_EQ(got, c.out) << c.in << " -> " << got.r << "," << got.g << "," << got.b << "," << got.a;
    }
    // Lengths count UTF-16 units, not UTF-8 bytes: six Han characters pass the length
    // test (their component values are not settled).
    EXPECT_EQ(UIColorAddition::colorWithHex("#中中中中中中").a, 1.0);
    EXPECT_EQ(UIColorAddition::colorWithHex("#中中中中中").a, 0.0);
    // A given alpha replaces the default 1 and is kept as the float 0.3.
    EXPECT_EQ(UIColorAddition::colorWithHex("#F64141", 0.3f).a, static_cast<double>(0.3f));
}

TEST(FromHexValue, TopByteIsTheAlphaUnlessZeroOrGiven) {
    // The top byte is the alpha, so 0x80 gives 128/255. A top byte of 0 means opaque, which makes
    // 0 opaque black, and an alpha passed in wins over the top byte.
    EXPECT_EQ(UIColorTheme::fromHexValue(0xF64141), (ui::Color{kR, kG, kG, 1}));
    EXPECT_EQ(UIColorTheme::fromHexValue(0x80F64141), (ui::Color{kR, kG, kG, 128 / 255.0}));
    EXPECT_EQ(UIColorTheme::fromHexValue(0x80F64141, 0.5), (ui::Color{kR, kG, kG, 0.5}));
    EXPECT_EQ(UIColorTheme::fromHexValue(0xFFFFFFFF), (ui::Color{1, 1, 1, 1}));
    EXPECT_EQ(UIColorTheme::fromHexValue(0), (ui::Color{0, 0, 0, 1}));
    // Components are 32-bit floats, not doubles.
    EXPECT_NE(UIColorTheme::fromHexValue(0xF64141).r, 246 / 255.0);
}

}  // namespace
