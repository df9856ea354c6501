#pragma once
// One stored push message of the message store.

#include <cstdint>
#include <optional>
#include <string>

namespace kvn {

struct NewInfomationModel {
    std::optional<std::string> contentDesc;  // message text
    std::optional<std::string> msgid;        // the push's "_j_msgid" as text
    std::int64_t state = 0;                  // 1 unread, 0 read
    std::optional<std::string> date;         // local receive time, "yyyy-MM-dd HH:mm:ss"
    std::optional<std::string> bussCode;     // "BussCode"
    std::optional<std::string> jumpPage;     // "JumpPage"
    std::optional<std::string> jumpUrl;      // "JumpUrl"
    std::optional<std::string> sSOCode;      // "SSOCode"
    std::optional<std::string> backStr;      // not stored

    bool operator==(const NewInfomationModel&) const = default;
};

}  // namespace kvn
