#pragma once
// A multipart/form-data body: fields and files in the order they were added.
// Names, file names and types are written as given.

#include "platform/foundation/Bytes.h"

#include <optional>
#include <string>
#include <vector>

namespace net {

class MultipartBody {
public:
    explicit MultipartBody(std::string boundary);

    MultipartBody& addField(std::string name, std::string value);
    MultipartBody& addFile(std::string name, std::string filename, std::string contentType, fnd::Bytes bytes);

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=<boundary>", for the Content-Type header.
    std::string contentType() const;
    // The whole body, closing delimiter included.
    fnd::Bytes bytes() const;

private:
    struct Part {
        std::string name;
        std::optional<std::string> filename;
        std::string contentType;
        fnd::Bytes data;
    };
    std::string boundary_;
    std::vector<Part> parts_;
};

}  // namespace net
