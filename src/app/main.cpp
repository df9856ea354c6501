// The app: options, settings, then the application loop with AppDelegate as its delegate.

#include "app/AppRunner.h"
#include "platform/engine/Engine.h"

namespace {

// Runs before every other initialiser of the program (the lowest priority a program
// may take): the stop signals are blocked before any of its initialisers can start a
// thread, so every thread inherits the block and the app's own stop takes them. The
// environment that keeps the GL driver out of the app's process is set here too,
// before any thread can read it.
__attribute__((constructor(101))) void blockStopSignalsFirst() {
    kvn::AppRunner::blockStopSignals();
    engine::keepGlOutOfThisProcess();
}

}  // namespace

int main(int argc, char** argv) { return kvn::AppRunner::main(argc, argv); }
