/*
 * Reads single fields from stored JSON records and sends the real-name info request. text defers
 * to jsonText, while certificationScore walks the two levels by hand. requestRealNameInfo posts
 * the stored credentials and passes the decoded reply to the caller, together with the sender
 * captured before the request.
 */
#include "my/MyRecordFields.h"

#include "core/CommonFunc.h"
#include "core/JsonFields.h"
#include "core/PostHttpRequest.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"

namespace kvn {

std::optional<std::string> MyRecordFields::text(const std::optional<fnd::Json>& object, const char* key) {
    return jsonText(object, key);
}

std::optional<std::string> MyRecordFields::certificationScore(const std::optional<fnd::Json>& object) {
    if (!object || !object->is_object()) return std::nullopt;
    const auto info = object->find("certificationInfo");
    if (info == object->end() || !info->is_object()) return std::nullopt;
    const auto score = info->find("certiHtScore");
    // Objects and arrays are refused, so only strings, numbers and booleans give a value.
    if (score == info->end() || score->is_null() || score->is_object() || score->is_array()) return std::nullopt;
    // Non-strings are serialised: the number 87.5 comes back as "87.5" and true as "true".
    return score->is_string() ? score->get<std::string>() : score->dump();
}

void MyRecordFields::requestRealNameInfo(RealNameReply reply) {
    fnd::Json body = fnd::Json::object();
    // A missing token or user id is sent as the text "(null)"; the key is never left out.
    body["token"] = UserLoginDataManager::getToken().value_or("(null)");
    body["userId"] = UserLoginDataManager::getJvr_user_id().value_or("(null)");
    const auto sender = RealNameRecord::currentSender();
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + "/app/logonin/getjvruserinfo", fnd::writeJson(body),
        CommonFunc::bodyKey(),
        [reply = std::move(reply), sender](const fnd::Bytes& bytes) {
            // An empty body is only logged, and reply is not called.
            if (bytes.empty()) {
                fnd::AppLog::log("获取实名信息失败");
                return;
            }
            reply(PostHttpRequest::getResultData(bytes), sender);
        },
        [](const net::HttpError& error) { fnd::AppLog::log("error --- " + error.description); });
}

}  // namespace kvn
