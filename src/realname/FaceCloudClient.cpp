/*
 * Builds and sends the face-verification service's requests and reads its replies. Each request
 * first reads the base address and credentials from settings through credentials(). When the base
 * is missing or may not be called, nothing is sent: the completion or failure gets the -1022 error
 * on the main queue. ID-card reading and liveness go through postMultipart, which hands back the
 * reply bytes or the transport error. The name check goes through PostHttpRequest with a JSON
 * body. The read functions parse reply bytes into an object and test fields without throwing on
 * missing or mistyped values.
 */
#include "realname/FaceCloudClient.h"

#include "core/JsonFields.h"
#include "core/PostHttpRequest.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/net/HttpClient.h"
#include "platform/net/MultipartBody.h"
#include "platform/ui/Image.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>

namespace kvn {

namespace {

// Names of the settings read by settingText.
constexpr const char* kBaseSetting = "FaceCloudBase";
constexpr const char* kApiIdSetting = "FaceCloudApiId";
constexpr const char* kApiSecretSetting = "FaceCloudApiSecret";
// The phone's refusal of a plain-HTTP load.
constexpr int kSecureConnectionRequired = -1022;
// Compared with a score already narrowed to float and widened, so the float's rounding decides
// cases near the threshold.
constexpr double kPassingScore = 0.7;

// None for missing or empty bytes, unparseable text, or JSON that is not an object (a top-level
// list, say), so each reader needs only one check.
std::optional<fnd::Json> readObject(const std::optional<fnd::Bytes>& reply) {
    if (!reply || reply->empty()) return std::nullopt;
    // The bytes are viewed as text in place; the view carries the size, so no terminator is
    // needed.
    auto json = fnd::parseJson(std::string_view(reinterpret_cast<const char*>(reply->data()), reply->size()));
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

// A field as the screens show it: texts as they are, numbers as "%@" writes them,
// anything else (missing, null, lists) empty.
std::string fieldText(const fnd::Json& info, const char* key) { return jsonTextOrNumber(info, key).value_or(""); }

// Percent-decoded; a text that does not decode stays as received.
std::string decodedField(const fnd::Json& info, const char* key) {
    const auto text = fieldText(info, key);
    return fnd::percentUnescape(text).value_or(text);
}

// True only for a key present with JSON null; a missing key is not null, which is why readFront
// treats {} and all-null differently.
bool isNull(const fnd::Json& info, const char* key) {
    const auto* value = jsonMember(info, key);
    return value && value->is_null();
}

// Gives a caller the same kind of error a transport failure would; the description names no
// setting value.
net::HttpError refused() {
    net::HttpError error;
    error.domain = std::string(net::kHttpErrorDomain);
    error.code = kSecureConnectionRequired;
    error.description = "The face-verification service is not configured for a secure connection.";
    return error;
}

// Empty both for a missing setting and for one stored as a non-text (a number, say), so
// credentials() reports either as missing.
std::string settingText(const char* name) {
    const auto value = fnd::Settings::shared().value(name);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Only the shape is checked, for the log in credentials(); a value that fails it is still used,
// e.g. upper-case hex fails here but is sent as it is.
bool isLowerHex32(const std::string& text) {
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    return true;
}

// A JSON number narrowed to float as the phone's floatValue does (beyond the range:
// infinity), without the undefined conversion.
float narrowed(double value) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    // A double past the float range would make static_cast undefined; 1e39 becomes +infinity,
    // which passes isLivenessPassed.
    if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

bool FaceCloudClient::isCallableBase(const std::string& base) {
    std::string lower;
    for (const char c : base) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("https://")) return lower.size() > 8;
    if (!lower.starts_with("http://")) return false;
    std::string host = lower.substr(7, lower.find('/', 7) == std::string::npos ? std::string::npos : lower.find('/', 7) - 7);
    if (const auto at = host.rfind('@'); at != std::string::npos) return false;  // no credentials in the address
    // Bracketed IPv6 keeps its brackets and drops the port: "[::1]:8080" gives "[::1]". With no
    // ']', find gives npos, npos + 1 wraps to 0, and the empty host is rejected.
    if (host.starts_with("[")) {
        host = host.substr(0, host.find(']') + 1);
    } else if (const auto colon = host.find(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::optional<FaceCloudClient::Credentials> FaceCloudClient::credentials(std::string* problem) {
    // All three settings are read on every call, so a changed setting applies to the next request.
    Credentials out{settingText(kBaseSetting), settingText(kApiIdSetting), settingText(kApiSecretSetting)};
    std::string why;
    // A missing base is tested first so the problem names that case rather than reporting an empty
    // address as non-HTTPS.
    if (out.base.empty())
        why = std::string(kBaseSetting) + " is missing";
    else if (!isCallableBase(out.base))
        why = std::string(kBaseSetting) + " is not an HTTPS address";
    if (!why.empty()) {
        if (problem) *problem = why;
        return std::nullopt;
    }
    // The id and secret are returned whatever their shape; only a log line without the values
    // marks a bad one.
    if (!isLowerHex32(out.apiId) || !isLowerHex32(out.apiSecret))
        fnd::AppLog::log("face cloud: the API id or secret setting is not 32 lower-case hex digits");
    return out;
}

net::MultipartBody FaceCloudClient::ocrBody(const fnd::Bytes& png, const std::string& side,
                                            const Credentials& credentials) {
    net::MultipartBody body(kBoundary);
    // PNG bytes, although the part says JPEG: the service reads either.
    body.addFile("file", "file.png", "image/jpeg", png);
    body.addField("api_id", credentials.apiId);
    body.addField("api_secret", credentials.apiSecret);
    body.addField("auto_rotate", "true");
    body.addField("side", side);
    return body;
}

net::MultipartBody FaceCloudClient::livenessBody(const fnd::Bytes& blob, const std::string& idNumber,
                                                 const std::string& name, const Credentials& credentials) {
    net::MultipartBody body(kBoundary);
    body.addFile("liveness_data_file", "liveness_data_file.jpg", "image/jpeg", blob);
    body.addField("api_id", credentials.apiId);
    body.addField("api_secret", credentials.apiSecret);
    body.addField("id_number", idNumber);
    body.addField("name", name);
    return body;
}

std::string FaceCloudClient::policeBody(const std::string& idNumber, const std::string& name,
                                        const Credentials& credentials) {
    // JSON rather than multipart, since this body goes through PostHttpRequest.
    fnd::Json body = fnd::Json::object();
    body["api_id"] = credentials.apiId;
    body["api_secret"] = credentials.apiSecret;
    body["id_number"] = idNumber;
    body["name"] = name;
    return fnd::writeJson(body);
}

void FaceCloudClient::postMultipart(const char* path, const net::MultipartBody& body, Completion completion) {
    std::string problem;
    const auto account = credentials(&problem);
    if (!account) {
        fnd::AppLog::log("face cloud not called: " + problem);
        // Sent through the main queue, so the completion never runs inside the caller's own call.
        fnd::dispatch::main([completion] {
            if (completion) completion(std::nullopt, refused());
        });
        return;
    }
    net::HttpRequest request;
    request.method = "POST";
    // The path is appended as it is; a base ending in '/' gives a double slash.
    request.url = account->base + path;
    request.headers = {{"Content-Type", body.contentType()}};
    request.body = body.bytes();
    request.timeoutSeconds = kTimeoutSeconds;
    net::HttpClient::shared().send(std::move(request), [completion](std::optional<net::HttpResponse> response,
                                                                    std::optional<net::HttpError> error) {
        // A null completion still sends the request; the reply is dropped.
        if (!completion) return;
        if (error) {
            completion(std::nullopt, error);
            return;
        }
        // The status is not read: the body is the answer.
        if (!response || response->body.empty()) {
            // An empty body with no error gives none for both, which every read function treats as
            // an unreadable reply.
            completion(std::nullopt, std::nullopt);
            return;
        }
        completion(response->body, std::nullopt);
    });
}

void FaceCloudClient::recognizeIdCard(const std::shared_ptr<ui::Image>& picture, const std::string& side,
                                      Completion completion) {
    // A null picture or a failed PNG encoding sends an empty file part rather than failing here.
    const auto png = picture ? picture->pngData() : std::nullopt;
    // When credentials are none, an empty Credentials fills the body; postMultipart reads the
    // settings again and refuses, so that body is never sent.
    const auto account = credentials();
    postMultipart(kOcrPath, ocrBody(png.value_or(fnd::Bytes{}), side, account.value_or(Credentials{})),
                  std::move(completion));
}

void FaceCloudClient::verifyLiveness(const fnd::Bytes& blob, const std::string& idNumber, const std::string& name,
                                     Completion completion) {
    const auto account = credentials();
    postMultipart(kLivenessPath, livenessBody(blob, idNumber, name, account.value_or(Credentials{})),
                  std::move(completion));
}

void FaceCloudClient::verifyIdNumber(const std::string& idNumber, const std::string& name,
                                     std::function<void(const fnd::Bytes&)> success,
                                     std::function<void(const net::HttpError&)> failure) {
    std::string problem;
    const auto account = credentials(&problem);
    if (!account) {
        fnd::AppLog::log("face cloud not called: " + problem);
        fnd::dispatch::main([failure] {
            if (failure) failure(refused());
        });
        return;
    }
    PostHttpRequest::POSTRequestUrlStr(account->base + kPolicePath, policeBody(idNumber, name, *account), std::nullopt,
                                       std::move(success), std::move(failure));
}

FaceCloudClient::FrontSide FaceCloudClient::readFront(const std::optional<fnd::Bytes>& reply) {
    FrontSide out;
    const auto object = readObject(reply);
    const auto* info = object ? jsonMember(*object, "info") : nullptr;
    if (!info || !info->is_object()) return out;
    // Recognised unless all three are null: {"name":null,"number":null,"address":null} is not
    // recognised, while an empty info object is, with every field empty.
    out.recognised = !(isNull(*info, "name") && isNull(*info, "number") && isNull(*info, "address"));
    // The text is computed before the null test, so a null field costs one wasted decode and gives
    // none.
    const auto unlessNull = [&](const char* key, std::string text) -> std::optional<std::string> {
        if (isNull(*info, key)) return std::nullopt;
        return text;
    };
    out.name = unlessNull("name", decodedField(*info, "name"));
    // The number alone is not percent-decoded.
    out.number = unlessNull("number", fieldText(*info, "number"));
    out.address = unlessNull("address", decodedField(*info, "address"));
    out.sex = unlessNull("sex", decodedField(*info, "sex"));
    out.nation = unlessNull("nation", decodedField(*info, "nation"));
    // Date parts never become none; a null reads as empty.
    out.year = fieldText(*info, "year");
    out.month = fieldText(*info, "month");
    out.day = fieldText(*info, "day");
    return out;
}

FaceCloudClient::BackSide FaceCloudClient::readBack(const std::optional<fnd::Bytes>& reply, std::int64_t today) {
    BackSide out;
    const auto object = readObject(reply);
    const auto* info = object ? jsonMember(*object, "info") : nullptr;
    // No "info" object leaves accepted false and every text empty.
    if (!info || !info->is_object()) return out;
    // Set before the null and type checks, so a rejected reply can still carry the authority
    // (empty when null).
    out.authority = decodedField(*info, "authority");
    const auto* limit = jsonMember(*info, "timelimit");
    if (isNull(*info, "authority") || !limit || !limit->is_string()) return out;
    out.timelimit = limit->get<std::string>();
    // Only the part between the first and second '-' is the end date: "A-B" and "A-B-C" both give
    // "B".
    const auto dash = out.timelimit.find('-');
    if (dash == std::string::npos) return out;
    out.accepted = true;
    const auto next = out.timelimit.find('-', dash + 1);
    out.endDate = out.timelimit.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
    // This end date is never compared, so expired stays false.
    if (out.endDate == "长期") return out;
    // The leading digits as a whole number, against today's yyyyMMdd.
    std::int64_t end = 0;
    // Digits are read up to the first non-digit: "2030.01.01" reads 2030, less than any yyyyMMdd,
    // so it counts as expired; no leading digit reads 0, also expired.
    for (const char c : out.endDate) {
        if (c < '0' || c > '9') break;
        // Stops before the next digit could overflow, keeping the digits read so far.
        if (end > (std::numeric_limits<std::int64_t>::max() - 9) / 10) break;
        end = end * 10 + (c - '0');
    }
    // Comparing yyyyMMdd as integers orders dates correctly because year, month and day run from
    // most to least significant.
    out.expired = end < today;
    return out;
}

std::int64_t FaceCloudClient::todayNumber() {
    return fnd::integerValue(fnd::DateFormatter("yyyyMMdd").string(fnd::Date::now()));
}

bool FaceCloudClient::isNameMatch(const std::optional<fnd::Bytes>& reply) {
    const auto object = readObject(reply);
    const auto* validity = object ? jsonMember(*object, "validity") : nullptr;
    if (!validity) return false;
    // A text counts by its integer value.
    if (validity->is_string()) return fnd::intValue(validity->get<std::string>()) == 1;
    if (validity->is_boolean()) return validity->get<bool>();
    if (validity->is_number_integer()) return validity->get<std::int64_t>() == 1;
    if (validity->is_number_unsigned()) return validity->get<std::uint64_t>() == 1;
    // A float counts when its whole part is 1: 1.9 passes, 0.99 and 2.0 fail.
    if (validity->is_number_float()) {
        const double d = validity->get<double>();
        return d >= 1 && d < 2;
    }
    return false;
}

double FaceCloudClient::verifyScore(const std::optional<fnd::Bytes>& reply) {
    const auto object = readObject(reply);
    const auto* score = object ? jsonMember(*object, "verify_score") : nullptr;
    float value = 0;
    // Texts go through floatValue; booleans, null and other types leave 0.
    if (score && score->is_number())
        value = narrowed(score->get<double>());
    else if (score && score->is_string())
        value = fnd::floatValue(score->get<std::string>());
    // Widened only after narrowing, so the comparison with 0.7 sees the float's value.
    return static_cast<double>(value);
}

bool FaceCloudClient::isLivenessPassed(const std::optional<fnd::Bytes>& reply) {
    return verifyScore(reply) >= kPassingScore;
}

}  // namespace kvn
