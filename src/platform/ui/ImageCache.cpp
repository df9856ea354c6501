#include "platform/ui/ImageCache.h"

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"

#include <cstdio>
#include <string_view>

namespace ui {
namespace {

// A stable file name for a URL (64-bit FNV-1a in hex).
std::string fileNameFor(const std::string& url) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : url) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    return name;
}

// Picture downloads larger than this fail, unless the "MaxPictureBytes" setting says otherwise.
constexpr std::int64_t kDefaultMaxPictureBytes = 8 << 20;

bool looksLikeURL(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

ImageCache& ImageCache::shared() {
    static ImageCache* cache = new ImageCache();  // lives for the whole run
    return *cache;
}

double ImageCache::scaleForURL(const std::string& url) {
    if (url.find("@3x.") != std::string::npos) return 3;
    if (url.find("@2x.") != std::string::npos) return 2;
    return 1;
}

std::filesystem::path ImageCache::directory() const { return fnd::AppPaths::caches() / "ImageCache"; }

std::filesystem::path ImageCache::diskPath(const std::string& url) const { return directory() / fileNameFor(url); }

std::shared_ptr<Image> ImageCache::imageFromMemory(const std::string& url) const {
    KVN_ASSERT_MAIN_THREAD();
    auto it = memory_.find(url);
    return it == memory_.end() ? nullptr : it->second.image;
}

// A picture counts its bytes, not its pixels: counted here at full size as well as in
// the bound, big pictures would push the others out, to be read and decoded again.
void ImageCache::remember(const std::string& url, const std::shared_ptr<Image>& image, std::size_t bytes) {
    if (!image) return;
    if (auto it = memory_.find(url); it != memory_.end()) {
        memoryBytes_ -= it->second.bytes;
        order_.erase(it->second.order);
        memory_.erase(it);
    }
    order_.push_back(url);
    memory_[url] = Entry{image, std::prev(order_.end()), bytes};
    memoryBytes_ += bytes;
    trimMemory(1);  // the image just fetched stays, however big
}

void ImageCache::trimMemory(std::size_t keep) {
    while (memoryBytes_ > memoryLimit_ && order_.size() > keep) {
        auto oldest = memory_.find(order_.front());
        memoryBytes_ -= oldest->second.bytes;
        memory_.erase(oldest);
        order_.pop_front();
    }
}

void ImageCache::setMemoryLimit(std::size_t bytes) {
    KVN_ASSERT_MAIN_THREAD();
    memoryLimit_ = bytes;
    trimMemory(0);
}

std::shared_ptr<Image> ImageCache::imageFromDisk(const std::string& url) {
    KVN_ASSERT_MAIN_THREAD();
    const auto path = diskPath(url);
    if (!fnd::AppPaths::fileExists(path)) return nullptr;
    auto content = fnd::AppPaths::readFile(path);
    std::shared_ptr<Image> image;
    if (content) image = Image::fromData(fnd::Bytes(content->begin(), content->end()), scaleForURL(url));
    if (!image) {
        fnd::AppPaths::removeItem(path);  // a broken copy is fetched again
        return nullptr;
    }
    remember(url, image, content->size());
    return image;
}

bool ImageCache::storeImageData(const std::string& url, const fnd::Bytes& data) {
    KVN_ASSERT_MAIN_THREAD();
    auto image = Image::fromData(data, scaleForURL(url));
    if (!image) return false;
    remember(url, image, data.size());
    fnd::AppPaths::writeFileAtomically(diskPath(url),
                                       std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return true;
}

void ImageCache::clearMemory() {
    KVN_ASSERT_MAIN_THREAD();
    memory_.clear();
    order_.clear();
    memoryBytes_ = 0;
}

bool ImageCache::clearDisk() {
    KVN_ASSERT_MAIN_THREAD();
    const auto dir = directory();
    return !fnd::AppPaths::fileExists(dir) || fnd::AppPaths::removeContents(dir);
}

std::uintmax_t ImageCache::diskSize() const {
    std::error_code error;
    std::uintmax_t total = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(directory(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError)) {
            const auto size = it->file_size(sizeError);
            if (!sizeError) total += size;
        }
    }
    return total;
}

void ImageCache::finish(const std::string& url, const std::shared_ptr<Image>& image) {
    auto it = pending_.find(url);
    if (it == pending_.end()) return;
    std::vector<Completion> waiting = std::move(it->second);
    pending_.erase(it);
    for (auto& completion : waiting)
        if (completion) completion(image);
}

void ImageCache::loadImage(const std::string& url, Completion completion) {
    KVN_ASSERT_MAIN_THREAD();
    if (auto image = imageFromMemory(url)) {
        if (completion) completion(image);
        return;
    }
    if (!looksLikeURL(url)) {
        fnd::dispatch::main([completion = std::move(completion)] {
            if (completion) completion(nullptr);
        });
        return;
    }
    auto& waiting = pending_[url];
    waiting.push_back(std::move(completion));
    if (waiting.size() > 1) return;  // the read or download on its way answers this one too

    const auto path = diskPath(url);
    if (!fnd::AppPaths::fileExists(path)) {
        download(url);
        return;
    }
    // The disk copy is read and decoded on a worker, as a download is: a picture that
    // takes long to decode never holds up the main loop. A copy that no longer decodes
    // is removed and the picture fetched again.
    fnd::dispatch::global([this, url, path] {
        auto content = fnd::AppPaths::readFile(path);
        std::shared_ptr<Image> image;
        if (content) image = Image::fromData(fnd::Bytes(content->begin(), content->end()), scaleForURL(url));
        if (!image) fnd::AppPaths::removeItem(path);
        const std::size_t bytes = image ? content->size() : 0;
        fnd::dispatch::main([this, url, image = std::move(image), bytes] {
            if (!image) {
                download(url);
                return;
            }
            remember(url, image, bytes);
            finish(url, image);
        });
    });
}

void ImageCache::download(const std::string& url) {
    net::HttpRequest request;
    request.url = url;
    request.maxResponseBytes =
        static_cast<std::size_t>(fnd::Settings::shared().integer("MaxPictureBytes", kDefaultMaxPictureBytes));
    // The reply is decoded and written to disk on a worker; the picture is kept and
    // handed out on the main loop.
    net::HttpClient::shared().send(
        std::move(request), [this, url, path = diskPath(url)](std::optional<net::HttpResponse> response,
                                                              std::optional<net::HttpError>) {
            if (!response || response->status < 200 || response->status >= 300) {
                finish(url, nullptr);
                return;
            }
            fnd::dispatch::global([this, url, path, body = std::move(response->body)] {
                auto image = Image::fromData(body, scaleForURL(url));
                if (image)
                    fnd::AppPaths::writeFileAtomically(
                        path, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
                fnd::dispatch::main([this, url, image = std::move(image), bytes = body.size()] {
                    remember(url, image, bytes);
                    finish(url, image);
                });
            });
        });
}

}  // namespace ui
