// The reply decoder (Base64, then DES with the body key, then JSON): the input as
// a reply, and the input enciphered as the server would, so the later stages see
// more than padding errors.

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "platform/foundation/Settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fnd::Settings::shared().set("BodyKey", "a3ZuU2J4NEs=");
        return true;
    }();
    (void)ready;
    const fnd::Bytes reply(data, data + size);
    kvn::PostHttpRequest::getRespCodeisSuccess(kvn::PostHttpRequest::getResultData(reply));

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string sealed = kvn::CommonFunc::base64StringFromText(text, kvn::CommonFunc::bodyKey());
    kvn::PostHttpRequest::getRespCodeisSuccess(
        kvn::PostHttpRequest::getResultData(fnd::Bytes(sealed.begin(), sealed.end())));
    return 0;
}
