/*
 * Chains the steps after a liveness capture as callbacks. run asks the face cloud for a score,
 * uploadPictures builds the pictures and hands them to the owner's upload hook, and report posts
 * the owner's body. The hooks are moved into one shared object that every callback captures, so
 * they live until the last reply. Each callback first checks that the owner still lives and stops
 * silently otherwise. A failing step calls failed with its Step.
 */
#include "realname/LivenessPipeline.h"

#include "core/CommonFunc.h"
#include "core/PostHttpRequest.h"
#include "core/ServerAddress.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/HttpError.h"
#include "realname/FaceCloudClient.h"
#include "realname/FaceRecognitionViewController.h"

#include <iterator>
#include <utility>

namespace kvn {

namespace {

using Hooks = LivenessPipeline::Hooks;
using Step = LivenessPipeline::Step;

void report(const std::shared_ptr<Hooks>& hooks) {
    PostHttpRequest::POSTRequestUrlStr(
        ServerAddress::host() + LivenessPipeline::kReportPath, hooks->reportBody(), CommonFunc::bodyKey(),
        [hooks](const fnd::Bytes& reply) {
            // An empty reply, or one without a success code, counts as a report failure.
            if (!hooks->owner.lock()) return;
            if (!reply.empty() && PostHttpRequest::getRespCodeisSuccess(PostHttpRequest::getResultData(reply)))
                hooks->reported();
            else
                hooks->failed(Step::Report);
        },
        [hooks](const net::HttpError& error) {
            fnd::AppLog::log("liveness report failed: " + error.description);
            // The error is logged even when the owner is gone; failed is called only while it
            // lives.
            if (hooks->owner.lock()) hooks->failed(Step::Report);
        });
}

// The frames go once their pictures are made, before the upload is written.
void uploadPictures(const std::shared_ptr<Hooks>& hooks, std::vector<kit::LivenessFrame> frames) {
    auto set = LivenessImageSet::build(frames);
    // The frames are released as soon as the pictures exist, before the upload starts.
    frames = {};
    // When building fails, nothing is uploaded or reported.
    if (!set) return hooks->failed(Step::Pictures);
    hooks->upload(std::vector<std::string>(std::make_move_iterator(set->images.begin()),
                                           std::make_move_iterator(set->images.end())),
                  [hooks](UploadFileRequest::Outcome outcome, const std::vector<std::string>& addresses) {
                      if (!hooks->owner.lock()) return;
                      // An accepted upload that returns fewer than eight addresses still counts as
                      // an upload failure.
                      if (outcome != UploadFileRequest::Outcome::Accepted || addresses.size() < 8)
                          return hooks->failed(Step::Upload);
                      // uploaded runs before report so the owner can store the addresses before
                      // reportBody is read.
                      hooks->uploaded(addresses);
                      report(hooks);
                  });
}

}  // namespace

void LivenessPipeline::run(const fnd::Bytes& blob, const std::vector<kit::LivenessFrame>& frames,
                           const std::string& idNumber, const std::string& name, Hooks hooks) {
    auto shared = std::make_shared<Hooks>(std::move(hooks));
    // The frames are let go as soon as the answer comes: the pictures are made from them
    // then, and nothing holds them while the upload and the report run.
    auto kept = std::make_shared<std::vector<kit::LivenessFrame>>(frames);
    FaceCloudClient::verifyLiveness(
        blob, idNumber, name,
        [shared, kept](const std::optional<fnd::Bytes>& reply, const std::optional<net::HttpError>&) {
            // The frames are taken before the owner check, so they are released even when the run
            // stops here.
            auto taken = std::exchange(*kept, {});
            if (!shared->owner.lock()) return;
            if (!reply) return shared->failed(Step::Verify);
            const auto score = static_cast<float>(FaceCloudClient::verifyScore(reply));
            shared->scored(score);
            // The negated comparison also fails a NaN score; for example, 0.85 goes on to the
            // upload and 0.5 stops here.
            if (!(static_cast<double>(score) >= kPassingScore)) return shared->failed(Step::Verify);
            uploadPictures(shared, std::move(taken));
        });
}

void LivenessPipeline::storeAddresses(const std::vector<std::string>& addresses, std::string& joined,
                                      const std::array<std::string*, 8>& slots) {
    joined.clear();
    // For example, {"a", "b"} gives "a,b"; no addresses give an empty text.
    for (std::size_t i = 0; i < addresses.size(); ++i) joined += (i ? "," : "") + addresses[i];
    // Every slot must point to a string. Addresses past the eighth appear only in the joined text.
    for (std::size_t i = 0; i < slots.size(); ++i) *slots[i] = i < addresses.size() ? addresses[i] : std::string();
}

std::string LivenessPipeline::resource(const std::string& name, const std::string& ext) {
    // A missing resource gives an empty path, so the text is empty.
    return fnd::Bundle::pathForResource(name, ext).value_or(std::filesystem::path()).string();
}

}  // namespace kvn
