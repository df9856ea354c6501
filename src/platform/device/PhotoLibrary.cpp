/*
 * Saves pictures as numbered JPEG files in the app home's Media/DCIM folder and lists them
 * together with seed pictures named by a setting. shared() comes from a SharedSlot that builds a
 * LocalPhotoLibrary on demand. A save checks access and data on the caller's thread, then picks
 * the next number and writes the file on a global queue under a static mutex, so saves in this
 * process never race for a name; every outcome reaches the completion on the main run loop. Saving
 * and assets() share savedPictures, which orders files by number, highest first.
 */
#include "platform/device/PhotoLibrary.h"

#include "platform/device/DeviceSettings.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedSlot.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace device {
namespace {

fnd::SharedSlot<PhotoLibrary>& slot() {
    static fnd::SharedSlot<PhotoLibrary> slot([] { return std::make_shared<LocalPhotoLibrary>(); });
    return slot;
}

// The number of "IMG_NNNN.JPG"; 0 for any other name.
int savedNumber(const std::string& name) {
    // The length check and the trailing %c reject names with extra text; "IMG_0042.JPG" gives 42,
    // while "IMG_0000.JPG" gives 0 and is ignored.
    int number = 0;
    char tail = 0;
    if (name.size() == 12 && std::sscanf(name.c_str(), "IMG_%4d.JP%c", &number, &tail) == 2 && tail == 'G' &&
        number > 0)
        return number;
    return 0;
}

std::vector<std::pair<int, std::filesystem::path>> savedPictures(const std::filesystem::path& folder) {
    std::vector<std::pair<int, std::filesystem::path>> saved;
    std::error_code ec;
    // A missing or unreadable folder stops the loop at once and yields an empty list.
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (const int n = savedNumber(it->path().filename().string())) saved.emplace_back(n, it->path());
    }
    // Descending order puts the highest number at front(), which the save path relies on.
    std::sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return saved;
}

}  // namespace

AuthorizationStatus PhotoLibrary::authorizationStatus() { return Authorization::statusOf("PhotoLibrary"); }

void PhotoLibrary::requestAuthorization(std::function<void(AuthorizationStatus)> completion) {
    Authorization::request("PhotoLibrary", 3);
    const AuthorizationStatus status = authorizationStatus();
    // The status is read after the request settles and is delivered asynchronously even though it
    // is already known.
    if (completion) fnd::dispatch::main([completion = std::move(completion), status] { completion(status); });
}

std::shared_ptr<PhotoLibrary> PhotoLibrary::shared() { return slot().get(); }
void PhotoLibrary::setShared(std::shared_ptr<PhotoLibrary> library) { slot().set(std::move(library)); }

std::filesystem::path LocalPhotoLibrary::albumFolder() { return fnd::AppPaths::home() / "Media" / "DCIM"; }

void LocalPhotoLibrary::writeImageDataToSavedPhotosAlbum(const fnd::Bytes& jpeg, SaveCompletion completion) {
    // Copies the completion into each dispatch; nothing is sent when the completion is empty.
    auto deliver = [completion](std::optional<std::string> id, std::optional<std::string> error) {
        if (completion)
            fnd::dispatch::main([completion, id = std::move(id), error = std::move(error)] { completion(id, error); });
    };
    // Access is checked before the data, so an empty picture without access reports the access
    // error.
    if (Authorization::request("PhotoLibrary", 3) < 3) {
        deliver(std::nullopt, "The app has no access to the photo library");
        return;
    }
    if (jpeg.empty()) {
        deliver(std::nullopt, "No picture data");
        return;
    }
    const std::filesystem::path folder = albumFolder();
    auto pending = std::make_shared<fnd::PendingWork>();
    fnd::dispatch::global([folder, jpeg, deliver, pending] {
        // Static, so it is shared by every LocalPhotoLibrary instance in the process.
        static std::mutex numbering;   // one save at a time picks the next number
        std::lock_guard lock(numbering);
        if (!fnd::AppPaths::createDirectories(folder)) {
            deliver(std::nullopt, "The album folder cannot be made");
            return;
        }
        const auto saved = savedPictures(folder);
        // One past the highest existing number, gaps are not reused: with IMG_0001 and IMG_0005
        // present the next is 6.
        const int next = saved.empty() ? 1 : saved.front().first + 1;
        // Names have four digits, so an existing IMG_9999 fills the album even when lower numbers
        // are free.
        if (next > 9999) {
            deliver(std::nullopt, "The album is full");
            return;
        }
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", next);
        const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
        if (!fnd::AppPaths::writeFileAtomically(folder / name, bytes)) {
            deliver(std::nullopt, "The picture could not be written");
            return;
        }
        // The identifier has the same "saved/" form that assets() gives the file.
        deliver(std::string("saved/") + name, std::nullopt);
    });
}

std::vector<PhotoAsset> LocalPhotoLibrary::assets() {
    std::vector<PhotoAsset> all;
    for (const auto& [number, path] : savedPictures(albumFolder()))
        all.push_back(PhotoAsset{"saved/" + path.filename().string(), path});
    const auto seed = settings::pictureList("PhotoLibrarySeed");
    // Seed identifiers are 1-based positions in the setting's list, so reordering the setting
    // changes which picture an identifier names.
    for (std::size_t i = 0; i < seed.size(); ++i) all.push_back(PhotoAsset{"seed/" + std::to_string(i + 1), seed[i]});
    return all;
}

std::optional<fnd::Bytes> LocalPhotoLibrary::dataOf(const PhotoAsset& asset) {
    auto content = fnd::AppPaths::readFile(asset.path);
    if (!content) return std::nullopt;
    return fnd::Bytes(content->begin(), content->end());
}

}  // namespace device
