#pragma once
// The sandbox's pictures: flat-colour PNGs drawn on request, sized by their
// address, "/img/<name>_<width>x<height>.png" (pixels). The colour follows the
// name, so one picture always looks the same and neighbours differ.

#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

class PlaceholderPicture {
public:
    static constexpr std::string_view kPrefix = "/img/";
    // Largest side drawn; larger requests are refused.
    static constexpr int kMaxSide = 2400;

    struct Request {
        std::string name;
        int width = 0;
        int height = 0;
    };

    // The picture an address names; none for any other path or a size out of range.
    static std::optional<Request> parse(std::string_view path);
    // The PNG bytes; none when drawing fails.
    static std::optional<std::string> png(const Request& request);
};

}  // namespace sandbox
