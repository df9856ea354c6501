// The engine's modules: each is its archive, whole (the window module: display/; the web
// module: webkit/), with its entry point (kvnWindowTable, kvnWebTable), and the engine's
// stamp in an ELF note (see ModuleFile.h), which the program reads in the file before it
// loads the module.
#include "platform/engine/EngineStamp.h"
#include "platform/engine/ModuleFile.h"

// (The note's name and type are ModuleFile.h's kStampNoteName and kStampNoteType.)
static_assert(sizeof(KVN_ENGINE_STAMP) - 1 == 64 && engine::kStampNoteType == 1 &&
              sizeof(engine::kStampNoteName) == 8);
__asm__(".pushsection .note.korvena.engine,\"a\",%note\n"
        ".balign 4\n"
        ".long 8\n"    // the name's size, its terminating zero included
        ".long 64\n"   // the stamp's
        ".long 1\n"    // the note's type
        ".asciz \"Korvena\"\n"
        ".ascii \"" KVN_ENGINE_STAMP "\"\n"
        ".balign 4\n"
        ".popsection\n");
