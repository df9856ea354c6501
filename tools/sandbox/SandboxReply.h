#pragma once
// One reply of the sandbox, as the HTTP layer sends it, with a short note for the
// request log (a result code, never a body or a token).

#include <string>
#include <utility>
#include <vector>

namespace sandbox {

struct SandboxReply {
    int status = 200;
    std::string contentType = "text/plain;charset=UTF-8";
    std::string body;
    std::string note;
    // Further headers ("Set-Cookie", ...), sent as they stand.
    std::vector<std::pair<std::string, std::string>> headers = {};
};

}  // namespace sandbox
