/*
 * Answers the three face-cloud paths with JSON built from the "facecloud" fixture. handle picks
 * the path, and each handler checks its request in a set order, returning an error object at the
 * first check that fails. The two multipart paths share parseForm, which yields the parts in body
 * order so a handler can require an exact field sequence by name. The police and liveness checks
 * share the register lookup, and the OCR answer is shaped by an atomically stored mode that may
 * change between requests. Every reply, errors included, carries HTTP status 200.
 */
#include "sandbox/FaceCloud.h"

#include "platform/foundation/text.h"
#include "platform/kits/LivenessBlob.h"
#include "platform/ui/Image.h"

#include <vector>

namespace sandbox {

namespace {

constexpr const char* kOcr = "/ocr/idcard";
constexpr const char* kPolice = "/police/idnumber_verification";
constexpr const char* kLiveness = "/identity/liveness_idnumber_verification";
constexpr double kDefaultScore = 0.93;
constexpr std::size_t kMinFrames = 4;

struct FormPart {
    std::string name;
    std::optional<std::string> filename;
    std::string contentType;
    std::string data;
};

// The quoted value of `key="..."` in a header line.
std::optional<std::string> quoted(const std::string& line, const std::string& key) {
    // Searching for "; " before the key keeps "name" from matching inside "; filename=". The 4
    // skipped after the match are the "; " and the "=\"" around the key. For example, `;
    // name="side"` gives the text from after the opening quote up to the next quote, which is
    // "side".
    const auto at = line.find("; " + key + "=\"");
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + key.size() + 4;
    const auto end = line.find('"', start);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(start, end - start);
}

// A multipart/form-data body read strictly: it opens with the delimiter, every part
// has a form-data disposition, and it ends with the closing delimiter and CRLF.
std::optional<std::vector<FormPart>> parseForm(const std::string& contentType, const std::string& body) {
    const std::string prefix = "multipart/form-data; boundary=";
    if (!contentType.starts_with(prefix)) return std::nullopt;
    // The boundary is everything after the prefix. An empty boundary leaves a two-byte delimiter,
    // which is refused below.
    const std::string delimiter = "--" + contentType.substr(prefix.size());
    if (delimiter.size() <= 2 || !body.starts_with(delimiter + "\r\n")) return std::nullopt;
    std::vector<FormPart> parts;
    std::size_t at = delimiter.size() + 2;
    while (true) {
        // Each part runs up to the next CRLF that is followed by the delimiter. A body with no
        // further delimiter is malformed.
        const auto next = body.find("\r\n" + delimiter, at);
        if (next == std::string::npos) return std::nullopt;
        const std::string part = body.substr(at, next - at);
        const auto blank = part.find("\r\n\r\n");
        if (blank == std::string::npos) return std::nullopt;
        FormPart out;
        std::size_t lineStart = 0;
        const std::string headers = part.substr(0, blank);
        // Every header line must be a form-data disposition or a Content-Type. Any other header,
        // including an empty line, refuses the whole body, and a later disposition line overwrites
        // the name.
        while (lineStart <= headers.size()) {
            auto lineEnd = headers.find("\r\n", lineStart);
            if (lineEnd == std::string::npos) lineEnd = headers.size();
            const std::string line = headers.substr(lineStart, lineEnd - lineStart);
            if (line.starts_with("Content-Disposition: form-data")) {
                const auto name = quoted(line, "name");
                if (!name) return std::nullopt;
                out.name = *name;
                out.filename = quoted(line, "filename");
            } else if (line.starts_with("Content-Type: ")) {
                out.contentType = line.substr(14);
            } else {
                return std::nullopt;
            }
            lineStart = lineEnd + 2;
        }
        // A part with no disposition line has no name and is refused.
        if (out.name.empty()) return std::nullopt;
        out.data = part.substr(blank + 4);
        parts.push_back(std::move(out));
        // After a delimiter only two endings are accepted. "--\r\n" as the very last bytes closes
        // the form, and a CRLF starts another part. Anything else, including bytes after the
        // close, is malformed.
        at = next + 2 + delimiter.size();
        if (body.compare(at, 4, "--\r\n") == 0 && at + 4 == body.size()) return parts;
        if (body.compare(at, 2, "\r\n") != 0) return std::nullopt;
        at += 2;
    }
}

SandboxReply json(const fnd::Json& value, const std::string& note) {
    return SandboxReply{200, "application/json;charset=UTF-8", fnd::writeJson(value), note};
}

SandboxReply error(const std::string& message) {
    return json(fnd::Json{{"error", message}}, "error");
}

// The names of the parts, in order, as "a,b,c".
std::string order(const std::vector<FormPart>& parts) {
    std::string out;
    // For example, parts named file, api_id and side give "file,api_id,side". The handlers compare
    // this against one exact string, so a missing, extra or reordered field fails.
    for (const auto& part : parts) out += (out.empty() ? "" : ",") + part.name;
    return out;
}

bool isPng(const std::string& data) {
    static const std::string signature = "\x89PNG\r\n\x1a\n";
    // Both the signature prefix and a successful decode by the platform image loader are required.
    return data.starts_with(signature) && ui::Image::fromData(fnd::Bytes(data.begin(), data.end())) != nullptr;
}

// Returns none for a non-object, a missing key or a non-string value. Callers that compare the
// result with a string therefore treat all three as a mismatch.
std::optional<std::string> textOf(const fnd::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

bool FaceCloud::serves(const std::string& path) { return path == kOcr || path == kPolice || path == kLiveness; }

// Any path that is neither OCR nor police falls through to liveness.
SandboxReply FaceCloud::handle(const std::string& path, const std::string& contentType, const std::string& body) const {
    if (path == kOcr) return ocr(contentType, body);
    if (path == kPolice) return police(body);
    return liveness(contentType, body);
}

SandboxReply FaceCloud::ocr(const std::string& contentType, const std::string& body) const {
    const auto parts = parseForm(contentType, body);
    if (!parts) return error("malformed multipart body");
    if (order(*parts) != "file,api_id,api_secret,auto_rotate,side") return error("unexpected form fields");
    const auto& file = (*parts)[0];
    // The file part must carry the filename "file.png" and the content type "image/jpeg", and its
    // data must also pass isPng further down.
    if (file.filename != "file.png" || file.contentType != "image/jpeg") return error("unexpected file part");
    if ((*parts)[1].data != keys_.apiId || (*parts)[2].data != keys_.apiSecret) return error("invalid api_id or api_secret");
    if ((*parts)[3].data != "true") return error("auto_rotate must be true");
    const std::string side = (*parts)[4].data;
    if (side != "front" && side != "back") return error("side must be front or back");
    if (!isPng(file.data)) return error("the picture does not decode");

    const auto& fixture = fixtures_.get("facecloud");
    fnd::Json reply = fnd::Json::object();
    reply["request_id"] = "sandbox-ocr";
    // The mode is read once, so a single reply never mixes two modes if setOcrMode runs meanwhile.
    const auto mode = ocrMode_.load();
    if (mode == OcrMode::NoInfo) return json(reply, "no info");
    // A side missing from the fixture starts as an empty object.
    fnd::Json info = fixture.contains(side) ? fixture[side] : fnd::Json::object();
    // AllNull nulls every field the fixture gave, then adds the five named fields as null so they
    // appear even when the fixture lacks them.
    if (mode == OcrMode::AllNull) {
        for (auto& [key, value] : info.items()) value = nullptr;
        for (const char* key : {"name", "number", "address", "timelimit", "authority"}) info[key] = nullptr;
    } else if (side == "back") {
        // The date variants only touch the back side's "timelimit". It is taken from the fixture's
        // "backVariants" entry, or "" when that entry is missing. Normal mode and every front-side
        // request keep the fixture's fields as they are.
        const char* variant = mode == OcrMode::Expired ? "expired" : mode == OcrMode::LongTerm ? "longTerm"
                            : mode == OcrMode::NoDash  ? "noDash" : nullptr;
        if (variant) info["timelimit"] = textOf(fixture["backVariants"], variant).value_or("");
    }
    reply["info"] = std::move(info);
    // The note is the side, for example "back".
    return json(reply, side);
}

std::optional<fnd::Json> FaceCloud::registered(const std::string& idNumber, const std::string& name) const {
    // Rows are searched in order, and the first row whose "id_number" and "name" both equal the
    // pair wins. Rows lacking either field never match, and a missing or non-array register
    // matches nothing.
    const auto& rows = fixtures_.get("facecloud")["register"];
    if (!rows.is_array()) return std::nullopt;
    for (const auto& row : rows)
        if (textOf(row, "id_number") == idNumber && textOf(row, "name") == name) return row;
    return std::nullopt;
}

SandboxReply FaceCloud::police(const std::string& body) const {
    const auto request = fnd::parseJson(body);
    if (!request || !request->is_object()) return error("body is not a JSON object");
    // A missing or non-string api_id compares unequal to the key, so it is refused the same way as
    // a wrong one.
    if (textOf(*request, "api_id") != keys_.apiId || textOf(*request, "api_secret") != keys_.apiSecret)
        return error("invalid api_id or api_secret");
    const auto idNumber = textOf(*request, "id_number");
    const auto name = textOf(*request, "name");
    if (!idNumber || !name) return error("id_number and name are required");
    fnd::Json reply = fnd::Json::object();
    reply["request_id"] = "sandbox-police";
    const auto row = registered(*idNumber, *name);
    // An unregistered pair, or a row without "validity", answers validity 0. A registered row's
    // value is passed through as stored, whether number or string.
    reply["validity"] = row && row->contains("validity") ? (*row)["validity"] : fnd::Json(0);
    return json(reply, row ? "registered" : "not registered");
}

SandboxReply FaceCloud::liveness(const std::string& contentType, const std::string& body) const {
    const auto parts = parseForm(contentType, body);
    if (!parts) return error("malformed multipart body");
    if (order(*parts) != "liveness_data_file,api_id,api_secret,id_number,name") return error("unexpected form fields");
    const auto& file = (*parts)[0];
    if (file.filename != "liveness_data_file.jpg") return error("unexpected file part");
    if ((*parts)[1].data != keys_.apiId || (*parts)[2].data != keys_.apiSecret) return error("invalid api_id or api_secret");
    // The blob is read with the liveness key. A blob that fails to read yields none, and the
    // request is refused before any frame is counted.
    const auto blob = kit::LivenessBlob::read(fnd::Bytes(file.data.begin(), file.data.end()), keys_.livenessKey);
    if (!blob) return error("liveness data invalid");
    if (blob->frames.size() < kMinFrames) return error("too few frames");
    // Fields 3 and 4 are id_number and name, as fixed by the order check above.
    const auto row = registered((*parts)[3].data, (*parts)[4].data);
    if (!row) return error("id_number not found");
    fnd::Json reply = fnd::Json::object();
    reply["request_id"] = "sandbox-liveness";
    // For example, a row without "verify_score" answers 0.93.
    reply["verify_score"] = row->contains("verify_score") ? (*row)["verify_score"] : fnd::Json(kDefaultScore);
    return json(reply, "scored");
}

}  // namespace sandbox
