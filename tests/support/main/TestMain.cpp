// The suites' main: GoogleTest's, and a wait of the main run loop that reaches its
// hang guard fails the test that waited, at the wait's own line, even when what it
// waited for holds by then (it came true without waking the loop).
//
// KVN_HANG_GUARD=<seconds> lowers the guard for a run, to find waits that end only
// at it on a quiet machine.

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* guard = std::getenv("KVN_HANG_GUARD")) fnd::RunLoop::setHangGuard(std::atof(guard));
    fnd::RunLoop::setHangHandler([](const std::source_location& where, double guardSeconds) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "this wait reached its hang guard (" << guardSeconds
            << " s of real time): it ended on no event of its own";
    });
    return RUN_ALL_TESTS();
}
