// Reading sections and items from a reply; fallback pictures; native markers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "home/ActivityManager.h"

namespace {

using kvn::ActivityManager;
using fnd::Json;

// Checks how ActivityManager turns reply JSON into section models (parseToLayoutModel), item
// models (parseToActivityModel) and section lists (readSections), plus the item's fallback picture
// name and its native markers. Most tests build an object holding at most one key with `with`,
// parse it and compare one field against a table of cases, putting the input's dump in the failure
// message. kMax32 and kMin32 are the results expected when a number is outside the 32-bit range.
// The tables pin down how each kind of JSON value is read for integer, real and text keys, and
// which defaults apply when a key is absent or unusable.
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// One key of an object with a value, or the key absent (nullopt).
Json with(const char* key, const std::optional<Json>& value) {
    // Leaving the key out models "absent", which differs from storing Json(nullptr) under it; the
    // tables expect both to give the field's default.
    Json object = Json::object();
    if (value) object[key] = *value;
    return object;
}

TEST(LayoutModelReading, IntegerKeysReadTextPrefixesNumbersAndDefaults) {
    const struct {
        std::optional<Json> value;
        std::int32_t sortIndex;  // "actindex", default −1
    } cases[] = {
        {std::nullopt, -1},
        {Json(nullptr), -1},
        {Json("7"), 7},
        {Json(" 12abc"), 12},
        {Json("abc"), 0},
        {Json("99999999999"), kMax32},
        {Json("-99999999999"), kMin32},
        {Json(5), 5},
        {Json(3.9), 3},
        {Json(-3.9), -3},
        {Json(1e30), kMax32},
        {Json(true), 1},
        {Json::array({1}), -1},
        {Json::object(), -1},
    };
    for (const auto& c : cases) {
        const auto model = ActivityManager::parseToLayoutModel(with("actindex", c.value));
        // An absent value has no dump, so the failure message says "absent" instead.
        EXPECT_EQ(model->sortIndex, c.sortIndex) << (c.value ? c.value->dump() : "absent");
    }
}

// An empty object gives each section field its default: colNum 2 and cellScale 1.0. The five text
// fields become empty strings rather than absent, while viewType stays unset.
TEST(LayoutModelReading, SectionDefaults) {
    const auto model = ActivityManager::parseToLayoutModel(Json::object());
    EXPECT_EQ(model->sortIndex, -1);
    EXPECT_EQ(model->type, 0);
    EXPECT_EQ(model->layoutModel, -1);
    EXPECT_EQ(model->colNum, 2);
    EXPECT_EQ(model->cellScale, 1.0);
    // Pointers to the five string members let one loop check them all.
    for (const auto* text : {&model->title, &model->titleColor, &model->subTitle, &model->picUrl, &model->url})
        EXPECT_EQ(*text, "");
    EXPECT_FALSE(model->viewType);
}

// The expected 0.800000011920929 is 0.8 narrowed to single precision and widened back.
// EXPECT_DOUBLE_EQ only allows a few double ULPs, so a value kept at full double precision would
// fail. "1.5x" reads its leading number, while "abc" and false give 0.0.
TEST(LayoutModelReading, RealsPassThroughSinglePrecision) {
    const struct {
        Json value;
        double expected;
    } cases[] = {
        {Json("0.8"), 0.800000011920929},
        {Json(0.8), 0.800000011920929},
        {Json("1.5x"), 1.5},
        {Json("abc"), 0.0},
        {Json(false), 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ActivityManager::parseToLayoutModel(with("aspectRatio", c.value))->cellScale, c.expected)
            << c.value.dump();
        // aspectRatio feeds the section's cellScale and productMount feeds the item, so one table
        // checks both readers.
        const Json item = with("productMount", c.value);
        EXPECT_DOUBLE_EQ(ActivityManager::parseToActivityModel(&item)->productMount, c.expected) << c.value.dump();
    }
}

// Numbers become their text ("42", "1.5"), while bool, array and object values count as absent.
// The defaults differ: title falls back to "", but actId stays unset. An empty string is kept as
// "" for actId.
TEST(LayoutModelReading, TextKeysTakeTextsAndNumbersOtherKindsAreAbsent) {
    const struct {
        std::optional<Json> value;
        std::optional<std::string> title;  // "acttitle", default ""
        std::optional<std::string> actId;  // "actId", default none
    } cases[] = {
        {std::nullopt, "", std::nullopt},
        {Json(nullptr), "", std::nullopt},
        {Json("话费"), "话费", "话费"},
        {Json(""), "", ""},
        {Json(42), "42", "42"},
        {Json(1.5), "1.5", "1.5"},
        {Json(true), "", std::nullopt},
        {Json::array({"a"}), "", std::nullopt},
        {Json::object({{"a", 1}}), "", std::nullopt},
    };
    for (const auto& c : cases) {
        Json item = with("acttitle", c.value);
        // The same value goes under both keys, so one case checks both defaults.
        if (c.value) item["actId"] = *c.value;
        const auto model = ActivityManager::parseToActivityModel(&item);
        EXPECT_EQ(model->title, c.title) << (c.value ? c.value->dump() : "absent");
        EXPECT_EQ(model->actId, c.actId) << (c.value ? c.value->dump() : "absent");
    }
}

// The table expects a login to be needed when the value reads as integer 0: "0", "true" and "abc"
// (no leading digits), 0 and false. "1", "2x" (reads 2) and true need none. An absent key, null or
// an array also need none.
TEST(LayoutModelReading, LoginNeedAndDiscountPosition) {
    const struct {
        std::optional<Json> isLogin;
        bool needsLogin;
    } logins[] = {
        {std::nullopt, false}, {Json(nullptr), false}, {Json("0"), true},  {Json("1"), false},
        {Json("true"), true},  {Json("abc"), true},    {Json("2x"), false}, {Json(0), true},
        {Json(false), true},   {Json(true), false},    {Json::array(), false},
    };
    for (const auto& c : logins) {
        const Json item = with("isLogin", c.isLogin);
        EXPECT_EQ(ActivityManager::parseToActivityModel(&item)->isNeedLogin, c.needsLogin)
            << (c.isLogin ? c.isLogin->dump() : "absent");
    }

    const Json absent = Json::object();
    EXPECT_EQ(ActivityManager::parseToActivityModel(&absent)->discountInfoPosition, -1);
    // 1099511627776 is 2^40. Reading it intact shows this field is wider than 32 bits and that
    // text is not clamped here.
    const Json big = with("discount_info_position", Json("1099511627776"));
    EXPECT_EQ(ActivityManager::parseToActivityModel(&big)->discountInfoPosition, 1099511627776LL);
    // A non-object item does not get the defaults an empty object gets: discountInfoPosition is 0
    // rather than -1, and title is unset.
    for (const Json& notAnItem : {Json("text"), Json(3), Json::array(), Json(nullptr)}) {
        const auto model = ActivityManager::parseToActivityModel(&notAnItem);
        EXPECT_EQ(model->discountInfoPosition, 0) << notAnItem.dump();
        EXPECT_FALSE(model->title) << notAnItem.dump();
    }
    // A null pointer is expected to behave like a non-object item, not to fail.
    EXPECT_EQ(ActivityManager::parseToActivityModel(nullptr)->discountInfoPosition, 0);
}

// Every array entry becomes a section in server order, including the plain string, so five come
// out. A section gets an item list only when actdata is an array with entries; an empty array, an
// object or null give none. Inside a list, a non-object entry still takes its slot as an empty
// model.
TEST(LayoutModelReading, SectionsKeepServerOrderAndGiveItemsTheirPlace) {
    const Json actlist = Json::parse(R"([
        {"acttype":"4","modelayouttype":"5","modename":"精选","actdata":[{"acttitle":"a"},"junk",{"acttitle":"c"}]},
        {"acttype":"2","actdata":[]},
        {"modelayouttype":"3","actdata":{"acttitle":"not a list"}},
        "not a section",
        {"modelayouttype":"1","actdata":null}
    ])");
    // The second argument becomes the section's viewType and each item's layoutPageName.
    const auto layout = ActivityManager::readSections(actlist, "home");
    ASSERT_EQ(layout.size(), 5u);
    const auto& first = layout[0];
    EXPECT_EQ(first.layoutModel->type, 4);
    EXPECT_EQ(first.layoutModel->layoutModel, 5);
    EXPECT_EQ(first.layoutModel->viewType, "home");
    ASSERT_TRUE(first.activityModels);
    ASSERT_EQ(first.activityModels->size(), 3u);
    // Each item copies the section's acttype and layout type and gets its position in the list as
    // indexSort.
    for (int i = 0; i < 3; ++i) {
        const auto& item = (*first.activityModels)[i];
        EXPECT_EQ(item->type, 4);
        EXPECT_EQ(item->indexSort, i);
        EXPECT_EQ(item->layoutCode, 5);
        EXPECT_EQ(item->layoutPageName, "home");
    }
    EXPECT_FALSE((*first.activityModels)[1]->title) << "a non-object item is an empty model";
    EXPECT_EQ((*first.activityModels)[2]->title, "c");
    for (std::size_t i = 1; i < layout.size(); ++i) EXPECT_FALSE(layout[i].activityModels) << i;
    EXPECT_EQ(layout[1].layoutModel->layoutModel, -1) << "no layout type: the plain cell";
    EXPECT_EQ(layout[3].layoutModel->layoutModel, -1);
    // An actlist that is not an array yields no sections.
    EXPECT_TRUE(ActivityManager::readSections(Json::object(), "home").empty());
}

// layoutCode chooses the picture family. Codes 2, 7 and 10 share one name whatever the index. For
// code 5, indexes 0, 1 and 2 pick 01, 02 and 03, any higher index stays at 03, and -1 gives none.
// For code 6, index 3 gives 01 and index 4 gives 02. Codes 3, 0 and -1 have no fallback.
TEST(LayoutModelReading, FallbackPicturesByLayoutType) {
    const struct {
        std::int32_t layout;
        std::int32_t index;
        const char* picture;
    } cases[] = {
        {1, 0, "default_nointernet_communication_banner_01.png"},
        {2, 0, "default_lowinternet_mainfunc_01.png"},
        {7, 3, "default_lowinternet_mainfunc_01.png"},
        {10, 0, "default_lowinternet_mainfunc_01.png"},
        {4, 0, "default_lowinternet_communication_chanpin_01.png"},
        {5, 0, "default_lowinternet_communication_tsv_01.png"},
        {5, 1, "default_lowinternet_communication_tsv_02.png"},
        {5, 2, "default_lowinternet_communication_tsv_03.png"},
        {5, 6, "default_lowinternet_communication_tsv_03.png"},
        {5, -1, nullptr},
        {6, 3, "default_lowinternet_communication_chaoshihui_01.png"},
        {6, 4, "default_lowinternet_communication_chaoshihui_02.png"},
        {8, 0, "default_lowinternet_wealth_activities_01.png"},
        {9, 0, "default_lowinternet_wealth_products_01.png"},
        {3, 0, nullptr},
        {0, 0, nullptr},
        {-1, 0, nullptr},
    };
    for (const auto& c : cases) {
        kvn::ActivityModel model;
        model.layoutCode = c.layout;
        model.indexSort = c.index;
        const auto expected = c.picture ? std::optional<std::string>(c.picture) : std::nullopt;
        EXPECT_EQ(model.localPicImgName(), expected) << c.layout << "/" << c.index;
        // An empty own name does not replace the fallback; only a non-empty one does.
        model.setLocalPicImgName(std::string(""));
        EXPECT_EQ(model.localPicImgName(), expected) << "empty name: " << c.layout << "/" << c.index;
        model.setLocalPicImgName(std::string("own.png"));
        EXPECT_EQ(model.localPicImgName(), "own.png");
    }
}

// Each of the six predicates needs actionType to be exactly "native": "Native" and an unset type
// fail. The url must also match, and the match is case-sensitive ("numberactivation" fails).
// "myorder_wifi" passes both the wifi and the order test, so the wifi match is not whole-string
// equality. An empty url fails all six.
TEST(LayoutModelReading, NativeMarkersNeedExactlyNative) {
    using Test = bool (kvn::ActivityModel::*)() const;
    // The order of this array matches the columns of each case's passes array.
    const Test tests[] = {&kvn::ActivityModel::isNativeOfWifi,   &kvn::ActivityModel::isNativeOfXiaoHao,
                          &kvn::ActivityModel::isNativeOfOrder,  &kvn::ActivityModel::isNativeOfNumberActivation,
                          &kvn::ActivityModel::isNativeOfWallet, &kvn::ActivityModel::isNativeOfsign};
    const struct {
        const char* actionType;
        const char* url;
        std::array<bool, 6> passes;
    } cases[] = {
        {"native", "wifi", {true, false, false, false, false, false}},
        {"native", "myorder_wifi", {true, false, true, false, false, false}},
        {"native", "subphone", {false, true, false, false, false, false}},
        {"native", "NumberActivation", {false, false, false, true, false, false}},
        {"native", "numberactivation", {false, false, false, false, false, false}},
        {"native", "wallet", {false, false, false, false, true, false}},
        {"native", "home_sign", {false, false, false, false, false, true}},
        {"Native", "wifi", {false, false, false, false, false, false}},
        {"native", "", {false, false, false, false, false, false}},
        {nullptr, "wifi", {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        kvn::ActivityModel model;
        // actionType is left unset in the nullptr case to test an absent type.
        if (c.actionType) model.actionType = c.actionType;
        model.url = c.url;
        for (std::size_t t = 0; t < std::size(tests); ++t)
            EXPECT_EQ((model.*tests[t])(), c.passes[t]) << (c.actionType ? c.actionType : "none") << " " << c.url << " #" << t;
    }
}

}  // namespace
