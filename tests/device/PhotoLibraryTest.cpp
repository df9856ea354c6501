// The local photo library: access, saving shots into Media/DCIM and the album's order.

#include "platform/device/PhotoLibrary.h"
#include "platform/foundation/AppPaths.h"
#include "support/ScopedSettings.h"
#include "support/TempHome.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace photo_library_test {

using namespace device;

class PhotoLibraryTest : public kvntest::TempHomeTest {
protected:
    struct Saved {
        bool done = false;
        std::optional<std::string> id, error;
    };
    // Waits on the virtual clock until the asynchronous completion has run, and fails if it never
    // does. The shared_ptr keeps the result alive for the handler.
    Saved save(const fnd::Bytes& bytes) {
        auto saved = std::make_shared<Saved>();
        PhotoLibrary::shared()->writeImageDataToSavedPhotosAlbum(bytes, [saved](auto id, auto error) {
            saved->done = true;
            saved->id = id;
            saved->error = error;
        });
        EXPECT_FALSE(saved->done);
        EXPECT_TRUE(clock_.runUntil([&] { return saved->done; }));
        return *saved;
    }

    kvntest::VirtualClock clock_;
    // No seed by default, so the library starts with no pictures.
    kvntest::ScopedSettings settings_{{"PhotoLibraryAccess", "authorized"}, {"PhotoLibrarySeed", nullptr}};
};

TEST_F(PhotoLibraryTest, SavedShotsAreNumberedPrivateFilesListedNewestFirstBeforeTheSeed) {
    fnd::AppPaths::writeFileAtomically(home() / "seed.jpg", "seed bytes");
    // Only the first seed entry exists, and it is the only one that will be listed.
    settings_.set("PhotoLibrarySeed", fnd::Json::array({(home() / "seed.jpg").string(), "no-such-picture.jpg"}));
    const fnd::Bytes first{0xFF, 0xD8, 0xFF, 1}, second{0xFF, 0xD8, 0xFF, 2};
    // Saved shots are numbered in order from 0001.
    EXPECT_EQ(save(first).id, "saved/IMG_0001.JPG");
    EXPECT_EQ(save(second).id, "saved/IMG_0002.JPG");
    const auto file = home() / "Media" / "DCIM" / "IMG_0002.JPG";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The saved file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fnd::AppPaths::readFile(file), std::string(second.begin(), second.end()));

    auto assets = PhotoLibrary::shared()->assets();
    // Two saved shots plus the single seed file that exists make three.
    ASSERT_EQ(assets.size(), 3u);   // the missing seed entry is left out
    EXPECT_EQ(assets[0].identifier, "saved/IMG_0002.JPG");
    EXPECT_EQ(assets[1].identifier, "saved/IMG_0001.JPG");
    EXPECT_EQ(assets[2].identifier, "seed/1");
    // dataOf returns exactly the bytes that were saved.
    EXPECT_EQ(PhotoLibrary::shared()->dataOf(assets[1]), first);
}

TEST_F(PhotoLibraryTest, WithoutAccessOrAWritableFolderNothingIsWritten) {
    settings_.set("PhotoLibraryAccess", "notDetermined");
    settings_.set("PhotoLibraryAccessAnswer", "denied");
    // A notDetermined status answered with denied refuses the save and stores Denied. The Media
    // folder is never created.
    const Saved refused = save({0xFF, 0xD8, 0xFF});
    EXPECT_TRUE(refused.error);
    EXPECT_FALSE(refused.id);
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), AuthorizationStatus::Denied);   // remembered
    EXPECT_FALSE(fnd::AppPaths::fileExists(home() / "Media"));

    settings_.set("PhotoLibraryAccess", "authorized");
    // A plain file where the folder should be makes the save fail. The file is left unchanged.
    fnd::AppPaths::writeFileAtomically(home() / "Media", "a file where the folder belongs");
    const Saved blocked = save({0xFF, 0xD8, 0xFF});
    EXPECT_TRUE(blocked.error);
    EXPECT_EQ(fnd::AppPaths::readFile(home() / "Media"), "a file where the folder belongs");
    EXPECT_TRUE(PhotoLibrary::shared()->assets().empty());
}

TEST_F(PhotoLibraryTest, AuthorizationRequestAnswersOnTheMainLoop) {
    settings_.set("PhotoLibraryAccess", "notDetermined");
    settings_.set("PhotoLibraryAccessAnswer", "granted");
    std::optional<AuthorizationStatus> answer;
    PhotoLibrary::requestAuthorization([&](AuthorizationStatus s) { answer = s; });
    EXPECT_FALSE(answer);
    clock_.advance(0);
    EXPECT_EQ(answer, AuthorizationStatus::Authorized);
}

}  // namespace photo_library_test
