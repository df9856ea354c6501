/*
 * Checks fnd::Settings against JSON files written into a temporary home: loading a flat object,
 * one load replacing the previous one whole, bad files refused with an error that names the path
 * but never quotes the content, each missing key logged once, and require() listing every absent
 * key. Each test builds its own Settings, writes files through the fixture's file() helper and
 * reads back through string(), value() and require(). The fixture routes AppLog lines into a
 * vector while the test runs and detaches the sink when it is destroyed, so checks on logged see
 * only that test's lines.
 */
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Settings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fnd::AppPaths;
using fnd::Json;
using fnd::Settings;

// Builds on TempHomeTest, so home() is the directory every helper below writes into.
class SettingsTest : public kvntest::TempHomeTest {
protected:
    // The sink is installed before the test body runs, so lines logged by any Settings call made
    // in the body land in logged.
    SettingsTest() {
        fnd::AppLog::setSink([this](const std::string& line) { logged.push_back(line); });
    }
    // Resets the sink to an empty function; otherwise AppLog would keep a lambda that refers to
    // this fixture after it is destroyed.
    ~SettingsTest() override { fnd::AppLog::setSink({}); }

    // Writes content atomically under home() and returns the path. EXPECT is used rather than
    // ASSERT because gtest's ASSERT macros can only be used in functions returning void.
    fs::path file(const std::string& name, const std::string& content) {
        fs::path path = home() / name;
        EXPECT_TRUE(AppPaths::writeFileAtomically(path, content));
        return path;
    }

    // Every line passed to AppLog during the test, in the order it arrived.
    std::vector<std::string> logged;
};

TEST_F(SettingsTest, LoadsAFlatObjectFile) {
    Settings settings;
    const fs::path path =
        file("a.json", R"({"ServerBase": "http://127.0.0.1:1", "Port": 18080, "Ratio": 1.5, "Keys": ["x"]})");
    // load() returns nullopt on success and an error text otherwise; after a success, path()
    // reports the loaded file.
    ASSERT_EQ(settings.load(path), std::nullopt);
    EXPECT_EQ(settings.path(), path);
    EXPECT_EQ(settings.string("ServerBase"), "http://127.0.0.1:1");
    // Non-string scalars come back from string() as their text: the number 18080 reads as "18080"
    // and 1.5 as "1.5".
    EXPECT_EQ(settings.string("Port"), "18080");
    EXPECT_EQ(settings.string("Ratio"), "1.5");
    // value() hands back the stored Json unchanged, so an array stays an array.
    EXPECT_EQ(settings.value("Keys"), Json::array({"x"}));
    // An absent key gives nullopt, not a Json null.
    EXPECT_EQ(settings.value("missing"), std::nullopt);

    // A second file replaces the first one whole.
    ASSERT_EQ(settings.load(file("b.json", R"({"Other": "o"})")), std::nullopt);
    // ServerBase came from a.json and is gone after b.json loads: load does not merge.
    EXPECT_EQ(settings.value("ServerBase"), std::nullopt);
    EXPECT_EQ(settings.string("Other"), "o");
}

TEST_F(SettingsTest, BadFilesGiveAClearErrorAndKeepTheSettings) {
    // A directory with a .json name gives the list a path that exists but cannot be read as a
    // file.
    ASSERT_TRUE(AppPaths::createDirectories(home() / "folder.json"));
    const struct { fs::path path; std::string expected; } cases[] = {
        {home() / "missing.json", "does not exist"},
        {home() / "folder.json", "cannot be read"},
        {file("broken.json", "{\n  \"BodyKey\": \"hunter2secret\",\n  \"Next\" \"x\"\n}"),
         "is not valid JSON (line 3, column"},
        {file("empty.json", ""), "is not valid JSON"},
        {file("comment.json", "// settings\n{}"), "is not valid JSON (line 1, column 1)"},
        {file("array.json", R"(["ServerBase"])"), "must hold a JSON object"},
        {file("text.json", R"("ServerBase")"), "must hold a JSON object"},
    };
    Settings settings;
    // A key set before the loop must survive every failed load, which shows that a failure leaves
    // the current settings untouched.
    settings.set("Kept", "yes");
    for (const auto& c : cases) {
        std::optional<std::string> error = settings.load(c.path);
        ASSERT_TRUE(error) << c.path;
        // Every message names the path it was given.
        EXPECT_NE(error->find(c.path.string()), std::string::npos) << *error;
        EXPECT_NE(error->find(c.expected), std::string::npos) << *error;
        EXPECT_EQ(error->find("hunter2"), std::string::npos) << *error;  // never quotes the file
        EXPECT_EQ(settings.string("Kept"), "yes") << c.path;
    }
}

TEST_F(SettingsTest, MissingSettingIsLoggedOnceWithoutValues) {
    Settings settings;
    settings.set("Secret", Json::array({"hunter2"}));
    // string() on an absent key returns an empty string and logs. Secret holds an array, which
    // string() also returns as empty and logs by name.
    EXPECT_EQ(settings.string("ServerBase"), "");
    EXPECT_EQ(settings.string("ServerBase"), "");
    EXPECT_EQ(settings.string("Secret"), "");
    EXPECT_EQ(settings.string("Secret"), "");
    // Two lines for four calls: asking for the same missing key again does not log again.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("missing setting ServerBase"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("Secret"), std::string::npos) << logged[1];
    // The array's contents stay out of the log line; only the key is named.
    EXPECT_EQ(logged[1].find("hunter2"), std::string::npos) << logged[1];
}

TEST_F(SettingsTest, RequireNamesEveryMissingSetting) {
    Settings settings;
    // Gone is a JSON null and Empty an empty string: require() counts the null as missing and the
    // empty string as present.
    ASSERT_EQ(settings.load(file("c.json", R"({"ServerBase": "http://h", "Gone": null, "Empty": ""})")), std::nullopt);
    EXPECT_EQ(settings.require({"ServerBase", "Empty"}), std::nullopt);
    // An empty list of names always passes.
    EXPECT_EQ(settings.require({}), std::nullopt);

    std::optional<std::string> error = settings.require({"BodyKey", "ServerBase", "Gone", "AppSecret"});
    ASSERT_TRUE(error);
    // Only the missing names are listed, in the order they were asked for and joined by a comma
    // and a space. For the request above, ServerBase is present and is left out.
    EXPECT_NE(error->find("BodyKey, Gone, AppSecret"), std::string::npos) << *error;
    // The error also names the loaded file.
    EXPECT_NE(error->find((home() / "c.json").string()), std::string::npos) << *error;
}

TEST_F(SettingsTest, TestsCanSetAndRemoveValues) {
    Settings settings;
    settings.set("ServerBase", "http://127.0.0.1:9");
    EXPECT_EQ(settings.string("ServerBase"), "http://127.0.0.1:9");
    settings.set("ServerBase", "http://127.0.0.1:10");
    EXPECT_EQ(settings.string("ServerBase"), "http://127.0.0.1:10");
    // Setting nullptr removes the key, so value() gives nullopt and require() reports it as
    // missing.
    settings.set("ServerBase", nullptr);
    EXPECT_EQ(settings.value("ServerBase"), std::nullopt);
    EXPECT_TRUE(settings.require({"ServerBase"}));
}

TEST_F(SettingsTest, DefaultFileIsTheSandboxConfigUnlessTheEnvironmentSaysOtherwise) {
    const char* fromEnv = std::getenv("KORVENA_CONFIG");
    // The variable's current value is saved so it can be put back at the end; otherwise the unset
    // below would stay in effect for later tests in the same process.
    const std::string saved = fromEnv ? fromEnv : "";
    ::unsetenv("KORVENA_CONFIG");
    // With the variable unset, defaultPath() falls back to a file named sandbox.json, which must
    // load and carry all three keys.
    EXPECT_EQ(Settings::defaultPath().filename(), "sandbox.json");
    Settings settings;
    ASSERT_EQ(settings.load(Settings::defaultPath()), std::nullopt);
    EXPECT_EQ(settings.require({"ServerBase", "BodyKey", "ScreenSize"}), std::nullopt);
    EXPECT_EQ(settings.string("ScreenSize"), "375x667");
    const std::string bodyKey = settings.string("BodyKey");
    EXPECT_EQ(bodyKey.size(), 12u);
    // Each character must be above 0x20 and below 0x7f, which excludes the space and control
    // characters.
    for (char c : bodyKey) EXPECT_TRUE(c > 0x20 && c < 0x7f) << "BodyKey must be 12 printable ASCII characters";

    ::setenv("KORVENA_CONFIG", (home() / "other.json").c_str(), 1);
    // When set, the variable's value is used as the path as it stands.
    EXPECT_EQ(Settings::defaultPath(), home() / "other.json");
    if (fromEnv)
        ::setenv("KORVENA_CONFIG", saved.c_str(), 1);
    else
        ::unsetenv("KORVENA_CONFIG");
}

}  // namespace
