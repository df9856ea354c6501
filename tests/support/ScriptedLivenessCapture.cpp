/*
 * Makes scripted liveness kits and ends their runs for the test. The constructor installs a maker
 * that records each kit it makes in kits_, and the destructor removes that maker. Each of succeed,
 * fail and cancel hands the kit's delegate one callback through deliver().
 */
#include "support/ScriptedLivenessCapture.h"

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace kvntest {

void ScriptedLivenessKit::succeed(std::size_t count, fnd::Bytes blob) {
    std::vector<kit::LivenessFrame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        // Motion kinds cycle through sequence(), or are 1 when it is empty: with {2,3} and count 3
        // the kinds are 2, 3, 2. The blue channel cycles 0.5, 0.6, 0.7, 0.8.
        const int kind = sequence().empty() ? 1 : sequence()[i % sequence().size()];
        frames.push_back({ui::Image::filled(ui::Color::rgba(0.8, 0.6, 0.5 + 0.1 * static_cast<double>(i % 4), 1),
                                            {48, 64}, 1),
                          static_cast<int>(i), kind});
    }
    deliver([blob, frames](kit::LivenessCaptureDelegate& d) { d.livenessDidSuccessfulGetData(blob, frames); });
}

void ScriptedLivenessKit::fail(int errorType) {
    deliver([errorType](kit::LivenessCaptureDelegate& d) {
        d.livenessDidFailWithErrorType(errorType, 1, 0, fnd::Bytes{}, {});
    });
}

void ScriptedLivenessKit::cancel() {
    deliver([](kit::LivenessCaptureDelegate& d) { d.livenessDidCancelWithDetectionType(1, 0); });
}

ScriptedLivenessCapture::ScriptedLivenessCapture() {
    // The maker captures this, so the destructor must clear it before the fixture goes.
    kit::LivenessCaptureController::setMaker([this] {
        auto made = ui::ViewController::make<ScriptedLivenessKit>();
        kits_.push_back(made);
        return std::shared_ptr<kit::LivenessCaptureController>(made);
    });
}

ScriptedLivenessCapture::~ScriptedLivenessCapture() { kit::LivenessCaptureController::setMaker({}); }

}  // namespace kvntest
