#pragma once
// What follows a finished liveness capture, the same for the real-name check and the
// password reset: the face cloud compares the capture with the register's photo for
// the ID number and name (a score of 0.7 or more passes), the pictures made from the
// first four frames (LivenessImageSet) are uploaded, and the score is reported with
// the eight picture addresses ("logonin/jvrlivingscan"). The owner supplies its own
// upload and report body and hears each outcome; the run stops quietly once the owner
// is gone.

#include "platform/foundation/Bytes.h"
#include "platform/kits/LivenessCaptureController.h"
#include "realname/UploadFileRequest.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvn {

class LivenessPipeline {
public:
    static constexpr const char* kReportPath = "/app/logonin/jvrlivingscan";
    static constexpr double kPassingScore = 0.7;

    // The step a run ended at.
    enum class Step { Verify, Pictures, Upload, Report };

    struct Hooks {
        // The run goes on only while this lives.
        std::weak_ptr<const void> owner;
        // The cloud's score, passing or not.
        std::function<void(float score)> scored;
        // Sends the pictures (handed over, so they are held once); the owner chooses the
        // upload's form.
        std::function<void(std::vector<std::string> images, UploadFileRequest::Completion done)> upload;
        // The upload's addresses (eight or more), before the report.
        std::function<void(const std::vector<std::string>& addresses)> uploaded;
        // The report's body, read once the addresses are stored.
        std::function<std::string()> reportBody;
        std::function<void(Step step)> failed;
        // The server accepted the report.
        std::function<void()> reported;
    };

    static void run(const fnd::Bytes& blob, const std::vector<kit::LivenessFrame>& frames,
                    const std::string& idNumber, const std::string& name, Hooks hooks);

    // The addresses joined with "," and the first eight in upload order (img1-img8);
    // slots beyond the addresses are emptied.
    static void storeAddresses(const std::vector<std::string>& addresses, std::string& joined,
                               const std::array<std::string*, 8>& slots);

    // The path of a liveness model file in the app's resources; empty when missing.
    static std::string resource(const std::string& name, const std::string& ext);
};

}  // namespace kvn
