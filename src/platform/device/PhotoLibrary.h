#pragma once
// The photo library: its access status, saving a shot into the saved-photos album and
// the pictures the album pickers list.
//
// shared() is the LocalPhotoLibrary unless a test or the app has installed another
// with setShared(). Completions run on the main run loop. Thread-safe.

#include "platform/device/Authorization.h"
#include "platform/foundation/Bytes.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device {

struct PhotoAsset {
    std::string identifier;          // "saved/IMG_0001.JPG" or "seed/N"
    std::filesystem::path path;      // the picture file
};

class PhotoLibrary {
public:
    using SaveCompletion = std::function<void(std::optional<std::string> assetIdentifier,
                                              std::optional<std::string> error)>;
    virtual ~PhotoLibrary() = default;

    // The "PhotoLibrary" authorization.
    static AuthorizationStatus authorizationStatus();
    // Settles a request and answers with the status on the main run loop.
    static void requestAuthorization(std::function<void(AuthorizationStatus)> completion);

    // Saves JPEG bytes as they are (metadata included) into the saved-photos album.
    virtual void writeImageDataToSavedPhotosAlbum(const fnd::Bytes& jpeg, SaveCompletion completion) = 0;
    // The album: saved pictures newest first, then the seed pictures.
    virtual std::vector<PhotoAsset> assets() = 0;
    // The bytes of one picture; none when it cannot be read.
    virtual std::optional<fnd::Bytes> dataOf(const PhotoAsset& asset) = 0;

    static std::shared_ptr<PhotoLibrary> shared();
    // Installs `library` as shared(); an empty pointer goes back to a fresh local one.
    static void setShared(std::shared_ptr<PhotoLibrary> library);
};

// The album of this machine: saved pictures are Media/DCIM/IMG_0001.JPG, ... in the app
// home (0600, written whole); the seed pictures are those the setting
// "PhotoLibrarySeed" lists. Saving needs access (a request while not determined is
// settled first); without it the completion carries an error.
class LocalPhotoLibrary : public PhotoLibrary {
public:
    void writeImageDataToSavedPhotosAlbum(const fnd::Bytes& jpeg, SaveCompletion completion) override;
    std::vector<PhotoAsset> assets() override;
    std::optional<fnd::Bytes> dataOf(const PhotoAsset& asset) override;

    // The album folder of the current app home.
    static std::filesystem::path albumFolder();
};

}  // namespace device
