/*
 * Builds HttpError values in kHttpErrorDomain, each carrying its HttpErrorCode as an int and a
 * fixed English description of that code.
 */
#include "platform/net/HttpError.h"

namespace net {

namespace {
// Unknown breaks out of the switch, as would any int cast to the enum that matches no case, so
// both get the generic text returned below.
const char* describe(HttpErrorCode code) {
    switch (code) {
        case HttpErrorCode::Cancelled: return "cancelled";
        case HttpErrorCode::BadURL: return "unsupported URL";
        case HttpErrorCode::TimedOut: return "The request timed out.";
        case HttpErrorCode::CannotFindHost: return "A server with the specified hostname could not be found.";
        case HttpErrorCode::CannotConnectToHost: return "Could not connect to the server.";
        case HttpErrorCode::NetworkConnectionLost: return "The network connection was lost.";
        case HttpErrorCode::DataLengthExceedsMaximum: return "The reply is larger than allowed.";
        case HttpErrorCode::Unknown: break;
    }
    return "An unknown error occurred.";
}
}  // namespace

// The code is stored as its int value, the same cast is() applies when it compares, so
// make(c).is(c) holds for every code.
HttpError HttpError::make(HttpErrorCode code) {
    return HttpError{std::string(kHttpErrorDomain), static_cast<int>(code), describe(code)};
}

}  // namespace net
