#pragma once
// Pictures by URL: a memory cache, a disk cache under the app home
// (Library/Caches/ImageCache) and downloads through the HTTP client. Use on
// the main thread; completions run on the main run loop. Disk copies and
// downloads are decoded on a worker thread.

#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Image;

class ImageCache {
public:
    // The picture, or none when it could not be had (bad URL, error, a status
    // other than 2xx, data that is not a picture).
    using Completion = std::function<void(std::shared_ptr<Image>)>;

    // The one cache; downloads on their way refer to it, so it is never destroyed.
    static ImageCache& shared();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // From memory at once (the completion runs before this returns), else read
    // from disk, else downloaded (a disk copy that no longer decodes is removed and
    // the picture downloaded); requests for a URL already on its way wait for that
    // one answer. Failures are not cached, so a later call tries again.
    void loadImage(const std::string& url, Completion completion);

    std::shared_ptr<Image> imageFromMemory(const std::string& url) const;
    // Reads and decodes the disk copy now, on this thread (and keeps it in memory);
    // a copy that no longer decodes is removed.
    std::shared_ptr<Image> imageFromDisk(const std::string& url);
    // Keeps `data` for `url` on disk and its picture in memory; false if it is not a picture.
    bool storeImageData(const std::string& url, const fnd::Bytes& data);

    void clearMemory();
    bool clearDisk();
    // Bytes the disk copies take (0 when there are none).
    std::uintmax_t diskSize() const;
    std::filesystem::path directory() const;
    std::filesystem::path diskPath(const std::string& url) const;
    // Memory the pictures kept hold besides their pixels: the bytes each keeps to decode
    // them again (the pixels are under Image's bound on decoded pictures, which lets
    // those of pictures out of sight go). The oldest are dropped past the limit.
    std::size_t memoryBytes() const { return memoryBytes_; }
    void setMemoryLimit(std::size_t bytes);
    // Disk reads and downloads on their way.
    std::size_t pendingCount() const { return pending_.size(); }

    // The scale a picture at `url` has: 2 or 3 for "@2x." / "@3x." names, else 1.
    static double scaleForURL(const std::string& url);

private:
    ImageCache() = default;
    // Keeps the picture decoded from `bytes` bytes.
    void remember(const std::string& url, const std::shared_ptr<Image>& image, std::size_t bytes);
    // Drops the oldest images while over the limit, keeping at least `keep`.
    void trimMemory(std::size_t keep);
    void finish(const std::string& url, const std::shared_ptr<Image>& image);
    // Fetches the picture; its answer goes to the requests waiting for `url`.
    void download(const std::string& url);

    struct Entry {
        std::shared_ptr<Image> image;
        std::list<std::string>::iterator order;
        std::size_t bytes = 0;
    };
    std::map<std::string, Entry> memory_;
    std::list<std::string> order_;  // oldest first
    std::size_t memoryBytes_ = 0;
    std::size_t memoryLimit_ = 64u << 20;
    std::map<std::string, std::vector<Completion>> pending_;
};

}  // namespace ui
