/*
 * Builds the liveness kit through a replaceable maker and stores what the set-up calls give it.
 * Each call logs its name in setUpCalls, so the order of the calls can be checked. Callbacks go
 * through deliver, which holds the delegate weakly and runs on the given queue, or on the main run
 * loop when none was given.
 */
#include "platform/kits/LivenessCaptureController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/kits/LocalLivenessCaptureController.h"

#include <mutex>

namespace kit {

namespace {

std::mutex makerMutex;
LivenessCaptureController::Maker& maker() {
    static LivenessCaptureController::Maker instance;
    return instance;
}

}  // namespace

std::shared_ptr<LivenessCaptureController> LivenessCaptureController::initWithDuration(double duration,
                                                                                       std::string bundlePath,
                                                                                       std::string trackModelPath,
                                                                                       std::string livenessModelPath) {
    // The maker is copied under the lock and called after the lock is released, so a maker that
    // itself calls setMaker does not block on the non-recursive mutex.
    Maker make;
    {
        std::lock_guard lock(makerMutex);
        make = maker();
    }
    // With no maker installed the local kit is used; a maker that returns null makes
    // initWithDuration return null too.
    std::shared_ptr<LivenessCaptureController> kit = make ? make() : LocalLivenessCaptureController::create();
    if (!kit) return nullptr;
    kit->setUpCalls_.push_back("initWithDuration");
    kit->duration_ = duration;
    kit->bundlePath_ = std::move(bundlePath);
    kit->trackModelPath_ = std::move(trackModelPath);
    kit->livenessModelPath_ = std::move(livenessModelPath);
    return kit;
}

void LivenessCaptureController::setMaker(Maker make) {
    std::lock_guard lock(makerMutex);
    maker() = std::move(make);
}

void LivenessCaptureController::setDelegate(std::weak_ptr<LivenessCaptureDelegate> delegate, CallbackQueue queue,
                                            std::vector<int> sequence) {
    // Calling this again replaces the delegate, queue and sequence, and records the name a second
    // time.
    setUpCalls_.push_back("setDelegate");
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
    sequence_ = std::move(sequence);
}

void LivenessCaptureController::setOutputType(int outputType, int complexity) {
    setUpCalls_.push_back("setOutputType");
    outputType_ = outputType;
    complexity_ = complexity;
}

void LivenessCaptureController::setBVoicePrompt(bool on) {
    setUpCalls_.push_back("setBVoicePrompt");
    voicePrompt_ = on;
}

void LivenessCaptureController::deliver(std::function<void(LivenessCaptureDelegate&)> call) const {
    // The delegate is locked only when the block runs, so a delegate released in the meantime gets
    // no call.
    auto block = [weak = delegate_, call = std::move(call)] {
        if (auto d = weak.lock()) call(*d);
    };
    if (queue_)
        queue_(std::move(block));
    else
        fnd::dispatch::main(std::move(block));
}

}  // namespace kit
