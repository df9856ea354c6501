/*
 * Builds message bodies and converts them to and from their stored JSON form. toJson writes only
 * the fields its type uses. fromJson reads every field through helpers that give empty or zero for
 * a missing or wrongly typed value and reject out-of-range numbers, so a damaged stored body still
 * yields a usable MessageBody.
 */
#include "platform/kits/InstantMessage.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace kit {

namespace {

std::string textOf(const fnd::Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Booleans are not numbers to the JSON library, so a stored true reads as 0.
double numberOf(const fnd::Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A picture dimension: negative, not a number or beyond any real picture gives 0.
double dimension(double value) { return std::isfinite(value) && value > 0 && value <= 1e6 ? value : 0.0; }

// Whole seconds, truncated (2.9 gives 2); the 1e12 ceiling keeps the cast into int64 in range, and
// anything outside gives 0.
std::int64_t count(double value) {
    return std::isfinite(value) && value > 0 && value <= 1e12 ? static_cast<std::int64_t>(value) : 0;
}

// Out-of-range values become 0, not the limit: latitude 91 reads as 0, while -90 is kept.
double coordinate(double value, double limit) { return std::isfinite(value) && std::fabs(value) <= limit ? value : 0; }

}  // namespace

MessageBody MessageBody::makeText(std::string text) {
    MessageBody body;
    body.type = kMessageBodyText;
    body.text = std::move(text);
    return body;
}

MessageBody MessageBody::makeImage(std::shared_ptr<const ui::Image> image, std::string displayName,
                                   ChatImageOptions options) {
    MessageBody body;
    body.type = kMessageBodyImage;
    body.image = std::move(image);
    body.displayName = std::move(displayName);
    body.options = options;
    return body;
}

// The picture itself is never stored; every type but text and location, unknown numbers included,
// takes the attachment branch.
fnd::Json MessageBody::toJson() const {
    fnd::Json json = {{"type", type}};
    switch (type) {
        case kMessageBodyText:
            json["text"] = text;
            break;
        case kMessageBodyLocation:
            json["latitude"] = latitude;
            json["longitude"] = longitude;
            json["address"] = address;
            break;
        default:
            json["displayName"] = displayName;
            json["width"] = size.width;
            json["height"] = size.height;
            json["thumbnailWidth"] = thumbnailSize.width;
            json["thumbnailHeight"] = thumbnailSize.height;
            json["localPath"] = localPath;
            json["remotePath"] = remotePath;
            json["thumbnailLocalPath"] = thumbnailLocalPath;
            json["thumbnailRemotePath"] = thumbnailRemotePath;
            json["thumbnailDownloadStatus"] = thumbnailDownloadStatus;
            json["attachmentDownloadStatus"] = attachmentDownloadStatus;
            json["duration"] = duration;
            if (options) json["compressionQuality"] = options->compressionQuality;
            break;
    }
    return json;
}

MessageBody MessageBody::fromJson(const fnd::Json& json) {
    MessageBody body;
    if (!json.is_object()) return body;
    const double type = numberOf(json, "type");
    // A type outside 1..5 gives 0, a kind no branch handles; in-range fractions truncate, so 2.5
    // becomes 2.
    body.type = type >= kMessageBodyText && type <= kMessageBodyVoice ? static_cast<int>(type) : 0;
    body.text = textOf(json, "text");
    body.displayName = textOf(json, "displayName");
    body.size = {dimension(numberOf(json, "width")), dimension(numberOf(json, "height"))};
    body.thumbnailSize = {dimension(numberOf(json, "thumbnailWidth")), dimension(numberOf(json, "thumbnailHeight"))};
    body.localPath = textOf(json, "localPath");
    body.remotePath = textOf(json, "remotePath");
    body.thumbnailLocalPath = textOf(json, "thumbnailLocalPath");
    body.thumbnailRemotePath = textOf(json, "thumbnailRemotePath");
    // Only exactly 1 reads as fetched; anything else, a missing key included, reads as pending.
    body.thumbnailDownloadStatus = numberOf(json, "thumbnailDownloadStatus") == 1 ? kAttachmentFetched : 0;
    body.attachmentDownloadStatus = numberOf(json, "attachmentDownloadStatus") == 1 ? kAttachmentFetched : 0;
    body.duration = count(numberOf(json, "duration"));
    body.latitude = coordinate(numberOf(json, "latitude"), 90);
    body.longitude = coordinate(numberOf(json, "longitude"), 180);
    body.address = textOf(json, "address");
    // Key presence decides: a non-number value still sets options, with quality 0; numbers are
    // clamped, so 1.4 becomes 1.0.
    if (json.contains("compressionQuality"))
        body.options = ChatImageOptions{std::clamp(numberOf(json, "compressionQuality"), 0.0, 1.0)};
    return body;
}

}  // namespace kit
