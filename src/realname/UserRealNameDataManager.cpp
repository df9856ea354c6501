/*
 * Posts the status request with the stored login's token and user id and merges the reply through
 * RealNameRecord in two forms: getRealNameSuccess uses the membership merge and reports to its
 * success or failure callback, while reloadCertification uses the page's certification merge and
 * only logs failures. Both read RealNameRecord::currentSender() before posting and give that value
 * to the merge when the reply arrives. The member readers forward to UserLoginDataManager.
 */
#include "realname/UserRealNameDataManager.h"

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/RealNameRecord.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"

namespace kvn {

UserRealNameDataManager& UserRealNameDataManager::shareInstance() {
    // A function-local static: built on the first call, with its initialisation guarded by the
    // language against concurrent first calls.
    static UserRealNameDataManager instance;
    return instance;
}

std::string UserRealNameDataManager::requestBody() {
    fnd::Json body = fnd::Json::object();
    body["token"] = fnd::describe(UserLoginDataManager::getToken());
    body["userId"] = fnd::describe(UserLoginDataManager::getJvr_user_id());
    return fnd::writeJson(body);
}

void UserRealNameDataManager::getRealNameSuccess(Success success, Failure failure) {
    // Read before the request goes out, so the merge gets the value from the moment of sending,
    // not from when the reply arrives.
    const auto sender = RealNameRecord::currentSender();
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + kPath, requestBody(), CommonFunc::bodyKey(),
        [success, sender](const fnd::Bytes& reply) {
            // No bytes: success gets none and nothing is merged; `failure` is kept for transport
            // errors only.
            if (reply.empty()) {
                if (success) success(std::nullopt);
                return;
            }
            // getResultData's result, which may be none when the reply does not decipher, goes to
            // the merge as it is; success then gets whatever the merge returns.
            const auto record = RealNameRecord::mergeMembership(PostHttpRequest::getResultData(reply), sender);
            if (success) success(record);
        },
        [failure](const net::HttpError& error) {
            if (failure) failure(error);
        });
}

void UserRealNameDataManager::reloadCertification(CertificationVariant variant, Merged merged) {
    const auto sender = RealNameRecord::currentSender();
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + kPath, requestBody(), CommonFunc::bodyKey(),
        [variant, merged, sender](const fnd::Bytes& reply) {
            // With no bytes nothing is merged and `merged` never runs, so the page gets no
            // callback.
            if (reply.empty()) {
                fnd::AppLog::log("real-name reload: no reply");
                return;
            }
            const auto envelope = PostHttpRequest::getResultData(reply);
            // The merge runs first; then the same envelope, possibly none, goes to `merged`.
            RealNameRecord::mergeCertification(envelope, sender, variant);
            if (merged) merged(envelope);
        },
        [](const net::HttpError& error) { fnd::AppLog::log("real-name reload failed: " + error.description); });
}

// Each reader asks UserLoginDataManager again; nothing is cached in this instance.
std::int64_t UserRealNameDataManager::getMemberStatus() const { return UserLoginDataManager::getMemberStatus(); }
std::string UserRealNameDataManager::getVipmemberType() const { return UserLoginDataManager::getVipmemberType(); }
std::string UserRealNameDataManager::getVipmemberLevel() const { return UserLoginDataManager::getVipmemberLevel(); }

}  // namespace kvn
