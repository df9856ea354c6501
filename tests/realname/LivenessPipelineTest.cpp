// The liveness run after a passed capture, against the in-process sandbox's face cloud:
// the frames it was given are let go once the cloud answers, before the upload is
// written, and the upload gets the eight pictures.

#include "ActivationFixture.h"

#include "realname/LivenessPipeline.h"

#include <algorithm>
#include <optional>

namespace {

using kvn::LivenessPipeline;
using kvn::UploadFileRequest;

class LivenessPipelineTest : public activationtest::ActivationTest {};

TEST_F(LivenessPipelineTest, TheFramesGoBeforeTheUploadIsWritten) {
    const auto face = *ui::Image::named("scene_face_1")->jpegData(0.8);
    kit::LivenessBlob blob{{1, 3, 2, 4}, 1, 1, {}};
    std::vector<kit::LivenessFrame> frames;
    std::vector<std::weak_ptr<ui::Image>> watched;
    for (int motion : {1, 3, 2, 4}) {
        blob.frames.push_back({motion, face});
        auto picture = ui::Image::fromData(face);
        ASSERT_TRUE(picture);
        watched.push_back(picture);
        frames.push_back({picture, motion, motion});
    }

    const auto owner = std::make_shared<int>(0);
    std::optional<bool> framesGoneAtUpload;
    std::size_t pictures = 0;
    std::optional<LivenessPipeline::Step> failedAt;
    LivenessPipeline::Hooks hooks;
    hooks.owner = owner;
    hooks.scored = [](float) {};
    hooks.upload = [&](std::vector<std::string> images, UploadFileRequest::Completion done) {
        framesGoneAtUpload = std::all_of(watched.begin(), watched.end(), [](const auto& w) { return w.expired(); });
        pictures = images.size();
        done(UploadFileRequest::Outcome::NoReply, {});
    };
    hooks.failed = [&](LivenessPipeline::Step step) { failedAt = step; };
    LivenessPipeline::run(blob.write(fnd::Settings::shared().string(kit::LivenessBlob::kKeySetting)), frames,
                          "110101199001011234", "沙盒用户", std::move(hooks));
    frames.clear();
    ASSERT_TRUE(clock.runUntil([&] { return failedAt.has_value(); }, 60));

    EXPECT_EQ(*failedAt, LivenessPipeline::Step::Upload);
    ASSERT_TRUE(framesGoneAtUpload);
    EXPECT_TRUE(*framesGoneAtUpload);
    EXPECT_EQ(pictures, 8u);
}

}  // namespace
