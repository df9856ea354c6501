/*
 * Builds the two upload bodies, posts them, and reads the server's comma-joined reply back into
 * one address per picture. upload and jvrUpload count the pictures they put in the body and pass
 * that count through send to addresses, so a reply is accepted only when each picture sent has a
 * non-empty address at its position. send turns each way a request can end into one Outcome and
 * hands the addresses to the completion only with Accepted.
 */
#include "realname/UploadFileRequest.h"

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"

namespace kvn {

std::string UploadFileRequest::uploadBody(const std::string& front, const std::string& back, const std::string& hand) {
    fnd::Json body = fnd::Json::object();
    body["img1"] = front;
    body["img2"] = back;
    body["img3"] = hand;
    return fnd::writeJson(body);
}

// fnd::describe turns the stored login number into text before it is written as "phone".
std::string UploadFileRequest::jvrUploadBody(std::vector<std::string> images) {
    return jvrUploadBody(std::move(images), fnd::describe(UserLoginDataManager::getLoginNum()));
}

std::string UploadFileRequest::jvrUploadBody(std::vector<std::string> images, const std::string& phone) {
    fnd::Json body = fnd::Json::object();
    // Keys are numbered from 1 by position: three images give "img1", "img2" and "img3". Each
    // string is moved into the body, so the vector's entries are left moved-from after the loop.
    for (std::size_t i = 0; i < images.size(); ++i) body["img" + std::to_string(i + 1)] = std::move(images[i]);
    body["phone"] = phone;
    return fnd::writeJson(body);
}

std::optional<std::vector<std::string>> UploadFileRequest::addresses(const fnd::Bytes& reply, std::size_t sent) {
    const auto object = PostHttpRequest::getResultData(reply);
    if (!object || !object->is_object()) return std::nullopt;
    const auto it = object->find("img");
    if (it == object->end() || !it->is_string()) return std::nullopt;
    std::vector<std::string> out;
    const std::string text = it->get<std::string>();
    // The split keeps empty pieces: "a,,b" gives "a", "", "b", a trailing comma gives a final
    // empty piece, and an empty "img" text gives one empty piece, which fails any `sent` of one or
    // more.
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Addresses are read by position: one missing or empty in the first `sent` means
    // a picture without an address.
    if (out.size() < sent) return std::nullopt;
    for (std::size_t i = 0; i < sent; ++i)
        if (out[i].empty()) return std::nullopt;
    // Addresses past the first `sent` are neither checked nor dropped.
    return out;
}

// Both lambdas keep `path` as a raw pointer for their log lines, so it has to outlive the request;
// the callers here pass the class's constant paths.
void UploadFileRequest::send(const char* path, std::string body, std::size_t sent, Completion completion) {
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + path, std::optional<std::string>(std::move(body)),
        CommonFunc::bodyKey(),
        [completion, sent, path](const fnd::Bytes& reply) {
            // An empty reply is checked before any deciphering, so it ends as NoReply and is not
            // logged as an upload without addresses.
            if (reply.empty()) {
                if (completion) completion(Outcome::NoReply, {});
                return;
            }
            auto list = addresses(reply, sent);
            if (!list) fnd::AppLog::log(std::string("upload without addresses: ") + path);
            // With NoAddresses the completion still runs, with an empty list.
            if (completion) completion(list ? Outcome::Accepted : Outcome::NoAddresses, list.value_or(std::vector<std::string>{}));
        },
        [completion, path](const net::HttpError& error) {
            fnd::AppLog::log(std::string("upload failed: ") + path + ": " + error.description);
            if (completion) completion(Outcome::TransportError, {});
        });
}

void UploadFileRequest::upload(const std::string& front, const std::string& back, const std::string& hand,
                               Completion completion) {
    // The three photos count as three sent, so the reply needs three non-empty addresses, such as
    // "a,b,c".
    send(kUploadPath, uploadBody(front, back, hand), 3, std::move(completion));
}

void UploadFileRequest::jvrUpload(std::vector<std::string> images, Completion completion) {
    // The count is read before the vector is moved into the body builder; after the move its size
    // could no longer be relied on.
    const std::size_t sent = images.size();
    send(kJvrUploadPath, jvrUploadBody(std::move(images)), sent, std::move(completion));
}

}  // namespace kvn
