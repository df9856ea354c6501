// The app: options, settings, then the application loop with AppDelegate as its delegate.

#include "app/AppRunner.h"

int main(int argc, char** argv) { return kvn::AppRunner::main(argc, argv); }
