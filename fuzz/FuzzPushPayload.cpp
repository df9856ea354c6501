// A push payload as JSON, read through every accessor the app uses on it.

#include "core/PushPayload.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader runs with its fragments option on, the mode the JSON fuzzer checks in its second
    // pass.
    const auto payload = fnd::parseJson(std::string_view(reinterpret_cast<const char*>(data), size),
                                        fnd::JsonReadOptions{true});
    // Bytes that are not JSON end the run here, having exercised only the reader.
    if (!payload) return 0;
    using kvn::PushPayload;
    PushPayload::isJpush(*payload);
    // Each key is read both as a raw value and as text, so both accessors meet whatever type the
    // payload holds there.
    for (const char* key : {PushPayload::kApsKey, PushPayload::kAlertKey, PushPayload::kBadgeKey,
                            PushPayload::kMsgIdKey, PushPayload::kBussCodeKey, PushPayload::kJumpPageKey,
                            PushPayload::kJumpUrlKey, PushPayload::kSSOCodeKey, PushPayload::kContentKey}) {
        PushPayload::value(*payload, key);
        PushPayload::text(*payload, key);
    }
    PushPayload::textOf(*payload);
    PushPayload::jumpPage(*payload);
    PushPayload::alertText(*payload);
    PushPayload::badge(*payload);
    // A fixed date keeps the run for one input the same each time.
    PushPayload::withMessageId(*payload, fnd::Date(1767225600));
    return 0;
}
