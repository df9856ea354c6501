#pragma once
// The carrier's picture uploads, "/app/uploadFile/upload" (three photos) and
// "/app/uploadFile/jvrUpload" (one, four or eight pictures and "phone"): every "imgN" must
// be the Base64 text of a JPEG; the pictures are kept in memory and served back under
// "/uploads/<n>.jpg", and the reply's "img" lists their addresses in key order. The
// latest kMaxPictures pictures, within kMaxPictureBytes together, are kept: the
// oldest upload goes first.
//
// A body that does not decipher gets "9001", a missing or non-JPEG picture "9003"
// (neither has "img"). Switches answer without "img" or with one address too few.
// Thread-safe.

#include "sandbox/SandboxReply.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sandbox {

class CarrierApi;

enum class UploadMode { Normal, NoAddresses, TooFewAddresses };

class PictureUploads {
public:
    static constexpr std::size_t kMaxPictures = 256;
    static constexpr std::size_t kMaxPictureBytes = 64u << 20;

    explicit PictureUploads(const CarrierApi& carrier) : carrier_(carrier) {}

    static bool serves(const std::string& path);
    SandboxReply handle(const std::string& path, const std::string& body, const std::string& base);
    // A kept picture for a GET of `path` ("/uploads/<n>.jpg"); none otherwise.
    std::optional<std::string> picture(const std::string& path) const;

    void setMode(UploadMode mode) { mode_ = mode; }
    std::size_t count() const;

private:
    const CarrierApi& carrier_;
    std::atomic<UploadMode> mode_{UploadMode::Normal};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> pictures_;  // path -> JPEG bytes
    std::deque<std::string> order_;                 // the kept paths, oldest first
    std::size_t bytes_ = 0;                         // of the kept pictures together
    std::size_t next_ = 1;
};

}  // namespace sandbox
