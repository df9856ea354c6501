/*
 * Collects form fields and files as parts, then serialises them into a multipart/form-data body
 * using the given boundary. addField and addFile only queue parts and return *this for chaining.
 * bytes() writes every part in the order added, each time it is called.
 */
#include "platform/net/MultipartBody.h"

#include <string_view>

namespace net {

namespace {
void append(fnd::Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
}  // namespace

MultipartBody::MultipartBody(std::string boundary) : boundary_(std::move(boundary)) {}

MultipartBody& MultipartBody::addField(std::string name, std::string value) {
    // A field has no filename, so bytes() writes neither a filename nor a Content-Type line for
    // it; its text is stored as raw bytes.
    parts_.push_back(Part{std::move(name), std::nullopt, {}, fnd::Bytes(value.begin(), value.end())});
    return *this;
}

MultipartBody& MultipartBody::addFile(std::string name, std::string filename, std::string contentType,
                                      fnd::Bytes bytes) {
    parts_.push_back(Part{std::move(name), std::move(filename), std::move(contentType), std::move(bytes)});
    return *this;
}

std::string MultipartBody::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

// Each part is "--boundary", its header lines, a blank line, the data and CRLF; the body ends with
// "--boundary--" and CRLF. With no parts only that closing line is written.
fnd::Bytes MultipartBody::bytes() const {
    fnd::Bytes out;
    for (const auto& part : parts_) {
        append(out, "--");
        append(out, boundary_);
        append(out, "\r\nContent-Disposition: form-data; name=\"");
        append(out, part.name);
        append(out, "\"");
        if (part.filename) {
            append(out, "; filename=\"");
            append(out, *part.filename);
            append(out, "\"\r\nContent-Type: ");
            append(out, part.contentType);
        }
        append(out, "\r\n\r\n");
        out.insert(out.end(), part.data.begin(), part.data.end());
        append(out, "\r\n");
    }
    append(out, "--");
    append(out, boundary_);
    append(out, "--\r\n");
    return out;
}

}  // namespace net
