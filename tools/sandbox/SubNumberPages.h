#pragma once
// The sub-number web host's pages as the sandbox serves them, for the subscriber
// of the session cookie that the single-sign-on entry set (SandboxPages):
//
//   GET  /shotnum-webapp/user/webPersonalCenter.shtml   the personal centre: the
//        subscriber's sub-number, its power switch, a link to the number validation
//        page and one to a carrier page (no session: a page asking to sign on again)
//   GET  /shotnum-webapp/user/validateNumber.shtml      the number validation page
//   POST /shotnum-webapp/user/powerSwitch.shtml         {"powerOffFlag": "0" | "1"}: switches
//        the session's sub-number off ("0") or on; answers {"respCode": "000000"} or an
//        error code ("E200001" no session, "E200002" a bad body, "E200003" no sub-number)
//
// The power state is the account's "subNumber"."powerOffFlag", which the gateway's
// number check reports and its relay call honours. Thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/SandboxReply.h"

namespace sandbox {

class SandboxAccounts;

class SubNumberPages {
public:
    static constexpr std::string_view kPrefix = "/shotnum-webapp/user/";

    SubNumberPages(std::filesystem::path pagesDir, SandboxAccounts& accounts)
        : dir_(std::move(pagesDir)), accounts_(accounts) {}

    static bool serves(std::string_view path) { return path.starts_with(kPrefix); }

    // `cookies` is the request's "Cookie" header; `base` the sandbox's own "http://127.0.0.1:port".
    SandboxReply get(const std::string& path, const std::string& cookies, const std::string& base) const;
    SandboxReply post(const std::string& path, const std::string& cookies, const std::string& body) const;

    // The value of cookie `name` in a "Cookie" header; none when it is not there.
    static std::optional<std::string> cookie(const std::string& header, std::string_view name);

private:
    std::optional<std::string> sessionNumber(const std::string& cookies) const;

    std::filesystem::path dir_;
    SandboxAccounts& accounts_;
};

}  // namespace sandbox
