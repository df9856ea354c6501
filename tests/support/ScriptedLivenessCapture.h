#pragma once
// A liveness kit double: installed as the kit's maker for the fixture's life, it makes
// scripted kits that do nothing on their own; the test ends a run as the kit would
// (success with frames and a blob, failure, cancel), through the kit's callback queue.

#include "platform/kits/LivenessCaptureController.h"

#include <memory>
#include <vector>

namespace kvntest {

class ScriptedLivenessKit : public kit::LivenessCaptureController {
public:
    // Success with `frames` frames of a small picture, motions from the sequence.
    void succeed(std::size_t frames, fnd::Bytes blob = fnd::Bytes{'K', 'V', 'N'});
    void fail(int errorType = kit::LivenessErrorCapture);
    void cancel();
};

class ScriptedLivenessCapture {
public:
    ScriptedLivenessCapture();   // installs the maker
    ~ScriptedLivenessCapture();  // back to the local kit
    ScriptedLivenessCapture(const ScriptedLivenessCapture&) = delete;
    ScriptedLivenessCapture& operator=(const ScriptedLivenessCapture&) = delete;

    // The kits made so far, oldest first.
    const std::vector<std::shared_ptr<ScriptedLivenessKit>>& kits() const { return kits_; }

private:
    std::vector<std::shared_ptr<ScriptedLivenessKit>> kits_;
};

}  // namespace kvntest
