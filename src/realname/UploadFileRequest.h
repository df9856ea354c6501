#pragma once
// The two upload requests of the ID pictures, "uploadFile/upload" (the activation's
// three photos) and "uploadFile/jvrUpload" (the certification's four ID pictures or
// the liveness check's eight face pictures, then the login number). Each picture
// travels as its JPEG text (IdImageHelper::UIImageToBase64Str) inside the enciphered
// JSON body; the server answers with the stored pictures' addresses in "img", joined
// by "," in the order of the keys sent.

#include "platform/foundation/Bytes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvn {

class UploadFileRequest {
public:
    static constexpr const char* kUploadPath = "/app/uploadFile/upload";
    static constexpr const char* kJvrUploadPath = "/app/uploadFile/jvrUpload";

    // How an upload ended; each caller shows its own message per failure.
    enum class Outcome { Accepted, NoAddresses, NoReply, TransportError };
    // The addresses, one per picture sent, with Accepted; empty otherwise.
    using Completion = std::function<void(Outcome outcome, const std::vector<std::string>& addresses)>;

    // {"img1","img2","img3"}: the watermarked front, back and hand-held photos.
    static std::string uploadBody(const std::string& front, const std::string& back, const std::string& hand);
    // {"img1".."imgN","phone"}: the pictures in the order given, then the stored
    // login number ("(null)" when none). The pictures' texts are moved into the body,
    // so a large upload is not held twice.
    static std::string jvrUploadBody(std::vector<std::string> images);
    // The same with `phone` as the number (the password reset's typed number).
    static std::string jvrUploadBody(std::vector<std::string> images, const std::string& phone);

    // The addresses of a reply for `sent` pictures: none when the reply does not
    // decipher or read as an object, has no "img" text, or holds fewer non-empty
    // addresses than pictures sent ("CODE" is not read).
    static std::optional<std::vector<std::string>> addresses(const fnd::Bytes& reply, std::size_t sent);

    // Posts `body` to the path through the request layer with the BodyKey; the
    // completion runs once, later, on the main run loop.
    static void send(const char* path, std::string body, std::size_t sent, Completion completion);
    static void upload(const std::string& front, const std::string& back, const std::string& hand,
                       Completion completion);
    static void jvrUpload(std::vector<std::string> images, Completion completion);
};

}  // namespace kvn
