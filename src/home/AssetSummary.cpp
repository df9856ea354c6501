/*
 * Fetches the asset summary for the logged-in number and turns its labelled fields into amounts.
 * query posts queryBody to the server base plus kPath and hands any reply object to its callback.
 * figureOf reads one label as a number, and holdsFigures decides whether a reply carries the
 * header's figures. getCapitalAndCredit chains these steps: it checks the login, sends the query,
 * drops replies meant for another user, stores total assets and credit in PreferencesMgr and
 * reports them on the main loop.
 */
#include "home/AssetSummary.h"

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/PreferencesMgr.h"
#include "core/UserLoginDataManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"

#include <cmath>

namespace kvn {

fnd::Json AssetSummary::queryBody() {
    fnd::Json body = fnd::Json::object();
    body["phone"] = UserLoginDataManager::getLoginNum().value_or("(null)");
    return body;
}

void AssetSummary::query(std::function<void(const fnd::Json& summary)> onSummary) {
    PostHttpRequest::POSTRequestUrlStr(
        fnd::Settings::shared().string("ServerBase") + kPath, fnd::writeJson(queryBody()), CommonFunc::bodyKey(),
        [onSummary](const fnd::Bytes& reply) {
            // An empty reply is only logged; the caller's callback is not run, so the caller keeps
            // whatever it showed before.
            if (reply.empty()) {
                fnd::AppLog::log("无数据");
                return;
            }
            const auto summary = PostHttpRequest::getResultData(reply);
            // A result that is missing or is not an object, such as an array, is dropped without a
            // log line.
            if (summary && summary->is_object() && onSummary) onSummary(*summary);
        },
        [](const net::HttpError& error) { fnd::AppLog::log("error --- " + error.description); });
}

double AssetSummary::figureOf(const fnd::Json& summary, const char* label) {
    if (!summary.is_object()) return 0;
    const auto it = summary.find(label);
    if (it == summary.end()) return 0;
    double value = 0;
    if (it->is_string())
        value = fnd::doubleValue(it->get_ref<const std::string&>());
    else if (it->is_number())
        value = it->get<double>();
    else if (it->is_boolean())
        value = it->get<bool>() ? 1 : 0;
    // A parse result that is not finite becomes 0, so only finite amounts reach PreferencesMgr and
    // the handler.
    return std::isfinite(value) ? value : 0;
}

bool AssetSummary::holdsFigures(const fnd::Json& summary) {
    if (!summary.is_object()) return false;
    if (!summary.contains(kCaptital) && !summary.contains(kCredit)) return false;
    const auto code = summary.find("CODE");
    // A CODE given as the number 0, or as the text "0001", fails this test. Only an absent CODE or
    // exactly the text "0000" passes.
    return code == summary.end() || (code->is_string() && code->get_ref<const std::string&>() == "0000");
}

void AssetSummary::getCapitalAndCredit(FiguresHandler update) {
    if (!UserLoginDataManager::isLogin()) {
        if (update) update(-1, -1);
        return;
    }
    // Captured so that the reply can be matched to the user it was asked for. Two empty optionals
    // also compare equal.
    const auto sentFor = UserLoginDataManager::getLoginNum();
    query([update, sentFor](const fnd::Json& summary) {
        if (!holdsFigures(summary)) return;
        // A reply for a user who has logged out since is not stored for the next one.
        if (!UserLoginDataManager::isLogin() || UserLoginDataManager::getLoginNum() != sentFor) return;
        const double captital = figureOf(summary, kCaptital);
        const double credit = figureOf(summary, kCredit);
        // The figures are stored here, before the hop to the main loop, so they are written even
        // when `update` is empty.
        PreferencesMgr::saveCaptital(captital);
        PreferencesMgr::saveCredit(credit);
        fnd::dispatch::main([update, captital, credit] {
            if (update) update(captital, credit);
        });
    });
}

}  // namespace kvn
