/*
 * Checks ClassRegistry::shared(), a process-wide table that maps a name to a factory for a view, a
 * table cell or a view controller, along with optional operations: a height function and named,
 * type-checked callables. Each test registers classes under the fixed names "RegView", "RegCell"
 * and "RegScreen", and the fixture's TearDown removes them again so the shared table carries
 * nothing into the next test. Making an object by name runs that class's setup hook. Asking for
 * the wrong kind or the wrong type gives nullptr or an empty optional. ui::screenNamed builds a
 * registered screen and, in debug builds, stops the process when the name is not a screen.
 */
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NamedScreen.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

namespace {

using namespace ui;

// MarkedView records whether the registry's creation ran setup().
class MarkedView : public View {
public:
    bool setUp = false;

protected:
    void setup() override { setUp = true; }
};

// The registry passes both a style and a reuse identifier when it makes a cell, so this
// constructor forwards them to TableViewCell.
class RegistryCell : public TableViewCell {
public:
    RegistryCell(TableViewCellStyle style, std::string reuseIdentifier)
        : TableViewCell(style, std::move(reuseIdentifier)) {}
    bool built = false;

protected:
    void setup() override {
        // The base setup runs first, so the cell keeps its standard TableViewCell behaviour before
        // the test's marker is set.
        TableViewCell::setup();
        built = true;
    }
};

class RegistryScreen : public ViewController {
public:
    bool setUp = false;

protected:
    void setup() override { setUp = true; }
};

struct Section {
    int items = 0;
};

class ClassRegistryTest : public ::testing::Test {
protected:
    void TearDown() override {
        // This runs after every test, including tests that register nothing, so unregistering an
        // absent name is expected to do nothing.
        for (const char* name : {"RegView", "RegCell", "RegScreen"}) registry.unregisterClass(name);
    }
    // All tests share this singleton; that is why the fixture cleans up by name.
    ClassRegistry& registry = ClassRegistry::shared();
};

// For a name never registered, every lookup gives nullptr or an empty optional rather than
// failing.
TEST_F(ClassRegistryTest, UnknownNamesGiveNone) {
    EXPECT_FALSE(registry.isRegistered("NoSuchClass"));
    EXPECT_EQ(registry.createView("NoSuchClass"), nullptr);
    EXPECT_EQ(registry.createTableViewCell("NoSuchClass", TableViewCellStyle::Default, "x"), nullptr);
    EXPECT_EQ(registry.createViewController("NoSuchClass"), nullptr);
    EXPECT_FALSE(registry.heightFunction("NoSuchClass").has_value());
    EXPECT_FALSE(registry.operation<std::function<int()>>("NoSuchClass", "count").has_value());
    EXPECT_FALSE(registry.entry("NoSuchClass").has_value());
}

TEST_F(ClassRegistryTest, ViewsAreMadeByNameWithTheirSetUp) {
    registry.registerView<MarkedView>("RegView");
    auto view = registry.createViewAs<MarkedView>("RegView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->setUp);
    // Comparing the pointers shows the registry hands out a fresh object rather than a cached one.
    EXPECT_NE(registry.createView("RegView"), view) << "each call makes a new object";
    // A name registered for views makes no screen, and a wrong type gives none.
    EXPECT_EQ(registry.createViewController("RegView"), nullptr);
    // createViewAs<T> gives nullptr when the registered class is not a T, instead of a bad cast.
    EXPECT_EQ(registry.createViewAs<TableViewCell>("RegView"), nullptr);
}

TEST_F(ClassRegistryTest, CellsAreMadeWithStyleAndReuseIdentifierAndKeepTheirHeightFunction) {
    ClassRegistry::Operations ops;
    // The data arrives as std::any. The pointer form of any_cast gives null for any other type, so
    // foreign data yields 0 instead of throwing. For example, Section{3} gives 94.5, and
    // Section{0} or a string gives 0.
    ops.height = [](const std::any& data) {
        const auto* section = std::any_cast<Section>(&data);
        return section && section->items > 0 ? 94.5 : 0.0;
    };
    registry.registerTableViewCell<RegistryCell>("RegCell", ops);
    auto cell = registry.createTableViewCell("RegCell", TableViewCellStyle::Subtitle, "RegCell");
    auto typed = std::dynamic_pointer_cast<RegistryCell>(cell);
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->built);
    EXPECT_EQ(cell->style(), TableViewCellStyle::Subtitle);
    EXPECT_EQ(cell->reuseIdentifier(), "RegCell");
    // A cell made through the registry starts with a 320×44 frame.
    EXPECT_EQ(cell->frame(), Rect::make(0, 0, 320, 44));

    // Made as a plain view: default style, the class name as reuse identifier.
    auto asView = registry.createViewAs<RegistryCell>("RegCell");
    ASSERT_NE(asView, nullptr);
    EXPECT_EQ(asView->style(), TableViewCellStyle::Default);
    EXPECT_EQ(asView->reuseIdentifier(), "RegCell");

    auto height = registry.heightFunction("RegCell");
    ASSERT_TRUE(height.has_value());
    EXPECT_EQ((*height)(Section{3}), 94.5);
    EXPECT_EQ((*height)(Section{0}), 0.0);
    EXPECT_EQ((*height)(std::string("not a section")), 0.0);
}

TEST_F(ClassRegistryTest, ScreensAreMadeByName) {
    registry.registerViewController<RegistryScreen>("RegScreen");
    auto screen = registry.createViewControllerAs<RegistryScreen>("RegScreen");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->setUp);
    // A screen's name makes no view, just as a view's name makes no screen.
    EXPECT_EQ(registry.createView("RegScreen"), nullptr);
    EXPECT_FALSE(registry.heightFunction("RegScreen").has_value()) << "registered without one";
}

// A screen the app itself names must be registered: a missing one stops a debug build
// (and the tests) at once instead of showing an empty screen.
TEST_F(ClassRegistryTest, AScreenTheAppNamesIsMadeOrStopsTheDebugBuild) {
    registry.registerViewController<RegistryScreen>("RegScreen");
    EXPECT_NE(std::dynamic_pointer_cast<RegistryScreen>(ui::screenNamed("RegScreen")), nullptr);
#ifndef NDEBUG
    // The "threadsafe" style runs each death test in a freshly started copy of the test binary, so
    // the abort does not disturb the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ui::screenNamed("NoSuchScreen"), "no screen is registered as NoSuchScreen");
    registry.registerView<MarkedView>("RegView");
    EXPECT_DEATH(ui::screenNamed("RegView"), "no screen is registered as RegView") << "a view is not a screen";
#else
    // Release builds return nullptr instead of stopping.
    EXPECT_EQ(ui::screenNamed("NoSuchScreen"), nullptr);
#endif
}

TEST_F(ClassRegistryTest, NamedOperationsComeBackOnlyAsTheirOwnType) {
    ClassRegistry::Operations ops;
    // The operation is stored as a std::function<std::string()>. It is only handed back when it is
    // requested as exactly that type.
    ops.named["reuseIdentifier"] = std::function<std::string()>([] { return std::string("RegView"); });
    registry.registerView<MarkedView>("RegView", ops);
    auto op = registry.operation<std::function<std::string()>>("RegView", "reuseIdentifier");
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ((*op)(), "RegView");
    // The name is right but the signature is different, so the lookup gives none.
    EXPECT_FALSE(registry.operation<std::function<int()>>("RegView", "reuseIdentifier").has_value());
    EXPECT_FALSE(registry.operation<std::function<std::string()>>("RegView", "other").has_value());
}

TEST_F(ClassRegistryTest, RegisteringAgainReplacesAndUnregisteringForgets) {
    registry.registerView<MarkedView>("RegView");
    // The second registration under the same name replaces the view entry with a cell entry.
    registry.registerTableViewCell<RegistryCell>("RegView");
    EXPECT_NE(registry.createTableViewCell("RegView", TableViewCellStyle::Default, "RegView"), nullptr);
    // Once unregistered, the name is gone for every kind of creation.
    registry.unregisterClass("RegView");
    EXPECT_FALSE(registry.isRegistered("RegView"));
    EXPECT_EQ(registry.createView("RegView"), nullptr);
}

}  // namespace
