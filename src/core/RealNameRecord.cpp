/*
 * Turns a "logonin/getjvruserinfo" reply into a patch for the stored login and applies that patch
 * under a guard. messageObject parses the envelope's MESSAGE. membershipCopy or certificationCopy
 * reshapes it into the record's own keys. applyGuarded then checks the stored login, the reply
 * code and the sender before it overlays the patch and writes the whole record back. The Sender
 * passed in is taken by currentSender when the request is sent.
 */
#include "core/RealNameRecord.h"

#include "core/EBF.h"
#include "core/JsonFields.h"
#include "core/PostHttpRequest.h"
#include "core/TypeJugdmentManager.h"
#include "core/UserLoginDataManager.h"
#include "core/UserLoginRecord.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/text.h"

namespace kvn {

namespace {

// The login's own keys: a reply never replaces them.
constexpr const char* kProtectedKeys[] = {
    UserLoginRecord::kLoginNumber, UserLoginRecord::kPassword, UserLoginRecord::kToken,  UserLoginRecord::kCustomerId,
    UserLoginRecord::kJvrUserId,   UserLoginRecord::kMobile170, "CONTRACT_ID",
};

// Moves a present text from `from` to `to`; anything else stays as received.
void rename(fnd::Json& copy, const char* from, const char* to) {
    // Only a non-empty text is moved; a number, null or empty text stays under the old key and the
    // new key is not written, so its stored value survives the overlay.
    const auto* value = jsonMember(copy, from);
    if (!value || !value->is_string() || value->get<std::string>().empty()) return;
    fnd::Json moved = *value;
    copy.erase(from);
    copy[to] = std::move(moved);
}

// Reads from the nested info object but writes at the top level of the copy, and only when
// isPresent.
void storeIfPresent(fnd::Json& copy, const fnd::Json& info, const char* from, const char* to) {
    const auto* value = jsonMember(info, from);
    if (RealNameRecord::isPresent(value)) copy[to] = *value;
}

std::optional<fnd::Json> applyGuarded(const std::optional<fnd::Json>& envelope, const RealNameRecord::Sender& sender,
                                      const std::optional<fnd::Json>& copy) {
    // Checked before anything else, so even a successful reply returns none when no login is
    // stored.
    auto stored = UserLoginDataManager::getUserLoginDictionary();
    if (!stored) return std::nullopt;
    if (!copy || !PostHttpRequest::getRespCodeisSuccess(envelope)) return stored;
    // Both values are read with jsonTextOrNumber, as currentSender read them, so the comparison
    // sees the same forms on both sides.
    if (jsonTextOrNumber(*stored, UserLoginRecord::kLoginNumber) != sender.loginNumber ||
        jsonTextOrNumber(*stored, UserLoginRecord::kJvrUserId) != sender.jvrUserId) {
        fnd::AppLog::log("real-name reply for another login ignored");
        return stored;
    }
    // Every key of the copy replaces the stored value, including keys passed through from MESSAGE
    // unchanged, such as the raw certificationInfo in a certification copy; keys the copy lacks
    // keep their stored values.
    for (const auto& [key, value] : copy->items()) {
        bool kept = false;
        for (const char* own : kProtectedKeys) kept = kept || key == own;
        if (!kept) (*stored)[key] = value;
    }
    // The whole merged record is written back as one JSON text, and the record returned is the one
    // written.
    EBF::InformationStringWrite(fnd::writeJson(*stored));
    return stored;
}

}  // namespace

RealNameRecord::Sender RealNameRecord::currentSender() {
    const auto stored = UserLoginDataManager::getUserLoginDictionary();
    if (!stored) return {};
    return {jsonTextOrNumber(*stored, UserLoginRecord::kLoginNumber),
            jsonTextOrNumber(*stored, UserLoginRecord::kJvrUserId)};
}

bool RealNameRecord::isPresent(const fnd::Json* value) {
    // Numbers, booleans, arrays and objects count as present whatever they hold: 0, false and []
    // all pass.
    if (!value || value->is_null()) return false;
    return !value->is_string() || !value->get<std::string>().empty();
}

std::optional<fnd::Json> RealNameRecord::messageObject(const std::optional<fnd::Json>& envelope) {
    if (!envelope) return std::nullopt;
    const auto* message = jsonMember(*envelope, "MESSAGE");
    // MESSAGE must be a text holding JSON; an already-parsed object, or a text that parses to an
    // array or scalar, gives none and so leaves the login unchanged.
    if (!message || !message->is_string()) return std::nullopt;
    auto object = fnd::parseJson(message->get<std::string>());
    if (!object || !object->is_object()) return std::nullopt;
    return object;
}

fnd::Json RealNameRecord::membershipCopy(const fnd::Json& message) {
    fnd::Json copy = message.is_object() ? message : fnd::Json::object();
    rename(copy, "memberType", kVipMemberType);
    rename(copy, "memberLevel", kVipMemberLevel);
    rename(copy, "isRealName", kIsRealName);
    return copy;
}

fnd::Json RealNameRecord::certificationCopy(const fnd::Json& message, CertificationVariant variant) {
    fnd::Json copy = message.is_object() ? message : fnd::Json::object();
    const auto* infoValue = jsonMember(copy, "certificationInfo");
    // A missing or non-object certificationInfo reads as empty, so only the variant's null-filling
    // below takes effect.
    const fnd::Json info = infoValue && infoValue->is_object() ? *infoValue : fnd::Json::object();

    storeIfPresent(copy, info, "certiZmUrl", kFrontUrl);
    storeIfPresent(copy, info, "certiFmUrl", kBackUrl);
    storeIfPresent(copy, info, "timelimit", kTimeLimit);

    // The address is stored still encoded, when its decoded form (or the text itself,
    // when it does not decode) is not empty.
    if (const auto* address = jsonMember(info, "certiAddr"); address && address->is_string()) {
        const auto& text = address->get<std::string>();
        // Example: "a%20b" decodes to "a b", which is not empty, so "a%20b" is stored as given; ""
        // is skipped. A text that fails to decode is judged by itself.
        if (!fnd::percentUnescape(text).value_or(text).empty()) copy[kAddress] = text;
    }

    // The result and info pages set a missing face URL or an empty bank list to null, so an
    // earlier record's value does not linger; the personal centre leaves those stored values as
    // they are.
    const bool pages = variant != CertificationVariant::PersonalCentre;
    const std::pair<const char*, const char*> faces[] = {
        {"zyCertiHtUrl", kFaceLeftUrl}, {"dtCertiHtUrl", kFaceBlinkUrl},
        {"ytCertiHtUrl", kFaceMouthUrl}, {"ttCertiHtUrl", kFaceHeadUrl}};
    for (const auto& [from, to] : faces) {
        const auto* value = jsonMember(info, from);
        if (isPresent(value))
            copy[to] = *value;
        else if (pages)
            copy[to] = nullptr;
    }

    if (pages) {
        const auto* banks = jsonMember(copy, kBankList);
        if (!banks || !banks->is_array() || banks->empty()) copy[kBankList] = nullptr;
    }

    if (variant == CertificationVariant::InfoPage) {
        // Here name and score come from certificationInfo and are judged by isEmptyString rather
        // than isPresent.
        if (const auto* name = jsonMember(info, "name"); name && !TypeJugdmentManager::isEmptyString(*name))
            copy[kName] = *name;
        if (const auto* score = jsonMember(info, "certiHtScore"); score && !TypeJugdmentManager::isEmptyString(*score))
            copy[kScore] = *score;
    } else if (variant == CertificationVariant::PersonalCentre) {
        // The personal centre's name arrives at the top level as cnName and is moved to CERNAME.
        if (const auto* name = jsonMember(copy, "cnName"); isPresent(name)) {
            fnd::Json moved = *name;
            copy.erase("cnName");
            copy[kName] = std::move(moved);
        }
    }
    return copy;
}

std::optional<fnd::Json> RealNameRecord::mergeMembership(const std::optional<fnd::Json>& envelope,
                                                         const Sender& sender) {
    const auto message = messageObject(envelope);
    // Without a readable MESSAGE the copy is none, and applyGuarded returns the stored login
    // unchanged.
    return applyGuarded(envelope, sender, message ? std::optional(membershipCopy(*message)) : std::nullopt);
}

std::optional<fnd::Json> RealNameRecord::mergeCertification(const std::optional<fnd::Json>& envelope,
                                                            const Sender& sender, CertificationVariant variant) {
    const auto message = messageObject(envelope);
    return applyGuarded(envelope, sender,
                        message ? std::optional(certificationCopy(*message, variant)) : std::nullopt);
}

}  // namespace kvn
