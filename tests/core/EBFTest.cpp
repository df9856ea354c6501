/*
 * Checks EBF's login record and login-type flag, which live as files in Documents/Individual under
 * names that start with the bundle's short version, plus its picture resize. Each fixture test
 * runs against the home set up by kvntest::TempHomeTest, so the folder starts out missing. The
 * tests cover the file and folder modes, whole-text rewrites, deletion, text that is not UTF-8,
 * FIFOs at the file paths, a write that fails, and a version change. UserLoginDataManager is
 * checked beside EBF because the tests show its login state and token following what EBF reads.
 */
#include "core/EBF.h"
#include "platform/ui/Image.h"

#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "support/FifoGuard.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using kvn::EBF;

class EBFTest : public kvntest::TempHomeTest {
protected:
    fs::path individual() const { return fnd::AppPaths::documents() / "Individual"; }
    // Keeps only the permission bits, so the result can be compared directly with owner_all or
    // owner_read | owner_write.
    static fs::perms mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }
};

TEST_F(EBFTest, PathsNameTheVersionAndCreateAPrivateFolder) {
    ASSERT_FALSE(fs::exists(individual()));
    const std::string version = fnd::Bundle::shortVersion();
    ASSERT_FALSE(version.empty());

    // The version is joined to the file name with no separator, so a short version of "1.2.3"
    // would give "1.2.3setlogin_type.text".
    EXPECT_EQ(EBF::login_typePath(), individual() / (version + "setlogin_type.text"));
    EXPECT_TRUE(fs::is_directory(individual()));  // a read-only lookup creates the folder too
    // owner_all is mode 0700, so only the owner can list or enter the folder.
    EXPECT_EQ(mode(individual()), fs::perms::owner_all);
    EXPECT_EQ(EBF::InformationText(), individual() / (version + "Information.text"));
}

TEST_F(EBFTest, RecordAndFlagRoundTripAsPrivateFiles) {
    EXPECT_EQ(EBF::ReadInformationString(), std::nullopt);
    EXPECT_EQ(EBF::Readlogin_typeString(), std::nullopt);

    EBF::InformationStringWrite(R"({"LOGIN_NBR":"17000000001","PWD":"pw"})");
    EBF::setlogin_type("1");
    EXPECT_EQ(EBF::ReadInformationString(), R"({"LOGIN_NBR":"17000000001","PWD":"pw"})");
    EXPECT_EQ(EBF::Readlogin_typeString(), "1");
    // Both files are mode 0600, read and write for the owner alone.
    EXPECT_EQ(mode(EBF::InformationText()), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mode(EBF::login_typePath()), fs::perms::owner_read | fs::perms::owner_write);

    // A later write replaces the whole text; no temporary file is left beside it.
    EBF::InformationStringWrite("{}");
    EXPECT_EQ(EBF::ReadInformationString(), "{}");
    EBF::setlogin_type("");
    EXPECT_EQ(EBF::Readlogin_typeString(), "");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(individual())) ++entries;
    // Exactly two entries means the two files and nothing else, such as a leftover temporary file
    // from the atomic writes.
    EXPECT_EQ(entries, 2u);
}

TEST_F(EBFTest, DeleteRemovesOnlyTheRecord) {
    EBF::deleteCustInfo();  // nothing there: no harm
    EBF::InformationStringWrite("{}");
    EBF::setlogin_type("1");
    EBF::deleteCustInfo();
    EXPECT_EQ(EBF::ReadInformationString(), std::nullopt);
    // Deleting the record leaves the login-type flag in place.
    EXPECT_EQ(EBF::Readlogin_typeString(), "1");
}

TEST_F(EBFTest, TextThatIsNotUtf8ReadsAsNone) {
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(EBF::InformationText(), "{\"PWD\":\"\xff\xfe\"}"));
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(EBF::login_typePath(), "1\xc0"));
    EXPECT_EQ(EBF::ReadInformationString(), std::nullopt);
    EXPECT_EQ(EBF::Readlogin_typeString(), std::nullopt);
    // An unreadable record also makes UserLoginDataManager report that no one is logged in.
    EXPECT_FALSE(kvn::UserLoginDataManager::isLogin());

    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(EBF::login_typePath(), "中"));
    // Valid multi-byte UTF-8 is accepted, unlike the lone 0xc0 lead byte written above.
    EXPECT_EQ(EBF::Readlogin_typeString(), "中");
}

TEST_F(EBFTest, FifosInPlaceOfTheLoginFilesReadAsMissingAndAreKeptAside) {
    // Each path gets a FIFO in turn, and both reads are made each time; the file that is not a
    // FIFO has not been written, so it also reads as none.
    for (const fs::path& path : {EBF::InformationText(), EBF::login_typePath()}) {
        EXPECT_TRUE(kvntest::returnsPromptlyWithFifoAt(path, [] {
            EXPECT_EQ(EBF::ReadInformationString(), std::nullopt);
            EXPECT_EQ(EBF::Readlogin_typeString(), std::nullopt);
            EXPECT_FALSE(kvn::UserLoginDataManager::isLogin());
        })) << path;
        // symlink_status is used so that not even a dangling link counts: the FIFO has been moved
        // away, not just skipped.
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(individual()))
        aside += entry.path().filename().string().find(".broken-") != std::string::npos;
    // One ".broken-" entry for each of the two FIFOs moved aside.
    EXPECT_EQ(aside, 2);
    EBF::setlogin_type("1");
    // With the FIFO gone, a new write lands at the usual path and reads back.
    EXPECT_EQ(EBF::Readlogin_typeString(), "1");
}

TEST_F(EBFTest, AFailedWriteIsLogged) {
    std::string log;
    fnd::AppLog::setSink([&](const std::string& line) { log += line; });
    // A directory that holds an entry sits at the record's path, so the write cannot put a file
    // there.
    ASSERT_TRUE(fnd::AppPaths::createDirectories(EBF::InformationText() / "in-the-way"));
    EBF::InformationStringWrite("{}");
    fnd::AppLog::setSink({});
    EXPECT_NE(log.find("could not write"), std::string::npos);
    // The failure message must not contain the text that was being written.
    EXPECT_EQ(log.find("{}"), std::string::npos);
}

TEST_F(EBFTest, ANewVersionFindsNeitherFile) {
    EBF::InformationStringWrite(R"({"TOKEN":"t1"})");
    EBF::setlogin_type("1");
    ASSERT_TRUE(kvn::UserLoginDataManager::isLogin());

    const fs::path resources = home() / "resources-next";
    // The checks below rely on the bundle's short version being taken from this Info.json once
    // KORVENA_RESOURCES points at its folder, so the version changes to 99.0.0.
    ASSERT_TRUE(fnd::AppPaths::writeFileAtomically(resources / "Info.json", R"({"ShortVersion":"99.0.0"})"));
    const char* previous = std::getenv("KORVENA_RESOURCES");
    // The old value is kept so the variable can be restored exactly, or removed if it was unset.
    const std::string saved = previous ? previous : "";
    ::setenv("KORVENA_RESOURCES", resources.c_str(), 1);

    // The files written under the old version's prefix are not found under the new one.
    EXPECT_EQ(EBF::ReadInformationString(), std::nullopt);
    EXPECT_FALSE(kvn::UserLoginDataManager::isLogin());
    EXPECT_EQ(kvn::UserLoginDataManager::getToken(), std::nullopt);

    if (previous)
        ::setenv("KORVENA_RESOURCES", saved.c_str(), 1);
    else
        ::unsetenv("KORVENA_RESOURCES");
    // Once the old version is back, the token reads again, so the files were never touched.
    EXPECT_EQ(kvn::UserLoginDataManager::getToken(), "t1");
}

}  // namespace

TEST(EBFImage, RedrawStretchesToExactlyTheSizeAtScaleOne) {
    const auto red = ui::Color::hex(0xF64141);
    // A 1000×500 picture at scale 2 is stretched to 100×100 without keeping its 2:1 shape, and the
    // result is at scale 1.
    auto wide = ui::Image::filled(red, ui::Size{1000, 500}, 2);
    auto small = kvn::EBF::imageWithImage(wide, ui::Size{100, 100});
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelWidth(), 100);
    EXPECT_EQ(small->pixelHeight(), 100);
    EXPECT_EQ(small->scale(), 1);
    // Pixel (99, 99) is the last one in each direction, so a picture that stopped short of the
    // edge would show a missing colour or a low alpha there.
    const auto corner = small->colorAt(99, 99);
    EXPECT_NEAR(corner.r, red.r, 0.01) << "the picture fills the bitmap to its far corner";
    EXPECT_NEAR(corner.a, 1, 0.01);

    EXPECT_FALSE(kvn::EBF::imageWithImage(wide, ui::Size{0, 100})) << "a zero size yields no picture";
    EXPECT_FALSE(kvn::EBF::imageWithImage(nullptr, ui::Size{10, 10}));
}
