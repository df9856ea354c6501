// The engine linked into the program (test programs, benchmarks): no loading.
#include "platform/engine/Engine.h"

const engine::Table* engine::table(bool) { return kvnEngineTable(); }
