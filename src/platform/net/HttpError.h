#pragma once
// Why a request got no response. The domain and codes are the phone's URL
// error domain and codes, so code that compares them reads the same here.

#include <string>
#include <string_view>

namespace net {

inline constexpr std::string_view kHttpErrorDomain = "NSURLErrorDomain";

enum class HttpErrorCode : int {
    Unknown = -1,
    Cancelled = -999,
    BadURL = -1000,
    TimedOut = -1001,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    DataLengthExceedsMaximum = -1103,
};

struct HttpError {
    std::string domain;
    int code = 0;
    std::string description;

    // An error of kHttpErrorDomain with the standard description of `code`.
    static HttpError make(HttpErrorCode code);
    bool is(HttpErrorCode c) const { return domain == kHttpErrorDomain && code == static_cast<int>(c); }
};

}  // namespace net
