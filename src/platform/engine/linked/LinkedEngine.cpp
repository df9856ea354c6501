// The engine's modules linked into the program (test programs, benchmarks): no loading.
#include "platform/engine/Engine.h"

const engine::WindowTable* engine::windowTable(bool) { return kvnWindowTable(); }

const engine::WebTable* engine::webTable(bool) { return kvnWebTable(); }
