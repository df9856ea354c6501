/*
 * Serves the two carrier upload paths: the body is deciphered with the carrier's body key and
 * parsed as JSON, each expected "imgN" must be Base64 text of a JPEG, and the pictures are then
 * stored in memory under "/uploads/<n>.jpg", the oldest ones evicted to respect the count and byte
 * limits. The reply lists the new addresses as the current UploadMode allows, and picture() and
 * count() read the same store under the same mutex.
 */
#include "sandbox/PictureUploads.h"

#include "core/CommonFunc.h"
#include "platform/crypto/Base64.h"
#include "sandbox/CarrierApi.h"

#include <vector>

namespace sandbox {

namespace {

constexpr const char* kUpload = "/app/uploadFile/upload";
constexpr const char* kJvrUpload = "/app/uploadFile/jvrUpload";
constexpr const char* kPicturePrefix = "/uploads/";

bool isJpeg(const fnd::Bytes& bytes) {
    // A picture needs at least five bytes as well as the three leading marker bytes.
    return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace

bool PictureUploads::serves(const std::string& path) { return path == kUpload || path == kJvrUpload; }

SandboxReply PictureUploads::handle(const std::string& path, const std::string& body, const std::string& base) {
    const auto text = kvn::CommonFunc::textFromBase64String(body, carrier_.bodyKey());
    const auto request = text && !text->empty() ? fnd::parseJson(*text) : std::nullopt;
    if (!request || !request->is_object()) return carrier_.failure("9001", "请求报文格式错误");

    // The plain upload always wants "img1" to "img3"; only jvrUpload varies the count.
    std::size_t wanted = 3;
    if (path == kJvrUpload) {
        const auto phone = request->find("phone");
        // "phone" is required on jvrUpload but its value is not used here.
        if (phone == request->end() || !phone->is_string()) return carrier_.failure("9002", "参数错误：phone");
        // Eight face pictures, four ID pictures or one portrait.
        wanted = request->contains("img5") ? 8 : request->contains("img2") ? 4 : 1;
    }
    std::vector<fnd::Bytes> pictures;
    // Each wanted picture is checked before any is stored, so a request that fails at, say, "img2"
    // keeps nothing. Keys beyond the wanted count are ignored.
    for (std::size_t i = 1; i <= wanted; ++i) {
        const auto it = request->find("img" + std::to_string(i));
        std::optional<fnd::Bytes> bytes;
        if (it != request->end() && it->is_string()) bytes = crypto::base64Decode(it->get<std::string>());
        if (!bytes || !isJpeg(*bytes)) return carrier_.failure("9003", "图片格式错误：img" + std::to_string(i));
        pictures.push_back(std::move(*bytes));
    }

    std::string addresses;
    {
        std::lock_guard lock(mutex_);
        for (auto& picture : pictures) {
            // Evicts the oldest until both the count and the byte total leave room. The empty
            // check ends the loop, so a single picture larger than kMaxPictureBytes is still kept,
            // alone.
            while (!order_.empty() &&
                   (order_.size() >= kMaxPictures || bytes_ + picture.size() > kMaxPictureBytes)) {
                bytes_ -= pictures_[order_.front()].size();
                pictures_.erase(order_.front());
                order_.pop_front();
            }
            // next_ only grows, so an evicted address is never issued again to a different
            // picture.
            const std::string at = kPicturePrefix + std::to_string(next_++) + ".jpg";
            bytes_ += picture.size();
            order_.push_back(at);
            pictures_[at] = std::string(picture.begin(), picture.end());
            if (!addresses.empty()) addresses += ",";
            // Only the reply carries `base`; the store is keyed by the bare path, which is what
            // picture() looks up.
            addresses += base + at;
        }
    }
    fnd::Json envelope = fnd::Json::object();
    envelope["CODE"] = "0000";
    envelope["MESSAGE"] = "上传成功";
    switch (mode_.load()) {
    case UploadMode::NoAddresses: break;
    // Drops the last address, so "a,b,c" is sent as "a,b".
    case UploadMode::TooFewAddresses: envelope["img"] = addresses.substr(0, addresses.rfind(',')); break;
    case UploadMode::Normal: envelope["img"] = addresses; break;
    }
    return carrier_.reply(envelope);
}

std::optional<std::string> PictureUploads::picture(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = pictures_.find(path);
    if (it == pictures_.end()) return std::nullopt;
    return it->second;
}

std::size_t PictureUploads::count() const {
    std::lock_guard lock(mutex_);
    return pictures_.size();
}

}  // namespace sandbox
